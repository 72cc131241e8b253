// Element tree functions: links between elements, lookups, creating
// elements by tag, adding and removing children.
#include "engine/script/lua_port.h"
#include "engine/script/script.h"
#include "graphics/core/engine_state.h"
#include "script_api/binding/binding.h"
#include "script_api/element_tree/element_limit.h"
#include "script_api/element_tree/element_tree_functions.h"
#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class_table.h"

namespace elementtree {

namespace {

// One element read from a link, as a handle (0 for none).
int PushLink(lua_State* L, CBaseSprite* (*link)(CBaseSprite*)) {
    CBaseSprite* e = Arg_Element(L, 1);
    Push_Handle(L, e ? link(e) : nullptr);
    return 1;
}

}  // namespace

int GetRootSprite(lua_State* L) {
    CBaseSprite* e = Arg_Element(L, 1);
    if (!e) {
        lua_pushnil(L);
        return 1;
    }
    Push_Handle(L, e->GetRoot());
    return 1;
}

int GetParentSprite(lua_State* L) {
    return PushLink(L, [](CBaseSprite* e) { return e->m_parent; });
}

int GetSpriteParent(lua_State* L) {
    return PushLink(L, [](CBaseSprite* e) { return e->m_parent; });
}

int GetFirstChildSprite(lua_State* L) {
    return PushLink(L, [](CBaseSprite* e) { return e->m_firstChild; });
}

int GetNextSprite(lua_State* L) {
    return PushLink(L, [](CBaseSprite* e) { return e->m_nextSibling; });
}

int GetPrevSprite(lua_State* L) {
    return PushLink(L, [](CBaseSprite* e) { return e->m_prevSibling; });
}

// e, n -> the n-th child counting from 0, or 0
int GetChildSprite(lua_State* L) {
    CBaseSprite* e = Arg_Element(L, 1);
    int64_t n = Arg_Integer(L, 2);
    CBaseSprite* child = nullptr;
    if (e && n >= 0) {
        child = e->m_firstChild;
        for (int64_t i = 0; child && i < n; ++i) child = child->m_nextSibling;
    }
    Push_Handle(L, child);
    return 1;
}

// e, name [, recursive = true]
int FindChildSprite(lua_State* L) {
    CBaseSprite* e = Arg_Element(L, 1);
    const char* name = Arg_Text(L, 2);
    bool recursive = Arg_OptFlag(L, 3, true);
    Push_Handle(L, e ? e->FindChildByName(name, nullptr, recursive ? 1 : 0) : nullptr);
    return 1;
}

// e, tag [, recursive = false]; an unknown tag finds nothing.
int FindChildSpriteByClass(lua_State* L) {
    CBaseSprite* e = Arg_Element(L, 1);
    const char* tag = Arg_Text(L, 2);
    bool recursive = Arg_OptFlag(L, 3, false);
    const char* className = GetClassNameByTag(tag);
    Push_Handle(L, e && className ? e->FindChildByClass(className, nullptr, recursive ? 1 : 0)
                                  : nullptr);
    return 1;
}

int IsKindOfSprite(lua_State* L) {
    CBaseSprite* e = Arg_Element(L, 1);
    const char* tag = Arg_Text(L, 2);
    lua_pushinteger(L, e && IsKindOfByTag(e, tag) ? 1 : 0);
    return 1;
}

// e -> depth & 15, -1 for none
int GetSpriteLevel(lua_State* L) {
    CBaseSprite* e = Arg_Element(L, 1);
    lua_pushinteger(L, e ? (e->GetDepth() & 15) : -1);
    return 1;
}

// [tag = "node" [, parent]] -> new handle or 0
int CreateSprite(lua_State* L) {
    const char* tag = Arg_OptText(L, 1, "node");
    CBaseSprite* parent = Arg_Given(L, 2) ? Arg_Element(L, 2) : nullptr;
    RequireElementRoom(L, "CreateSprite");
    CBaseSprite* e = CreateSpriteByTag(tag, CEngineState::GetInstance());
    // A parent that takes no child (its tree is as deep as trees may be)
    // gets none, and the script no element it did not ask for.
    if (e && parent && !parent->AddChild(e)) {
        delete e;
        e = nullptr;
    }
    Push_Handle(L, e);
    return 1;
}

int AddChildSprite(lua_State* L) {
    CBaseSprite* parent = Arg_Element(L, 1);
    CBaseSprite* child = Arg_Element(L, 2);
    if (parent && child) parent->AddChild(child);
    return 0;
}

// parent, child [, free = true]: an unlinked child waits on the delete list
// for the next script tick.
int RemoveChildSprite(lua_State* L) {
    CBaseSprite* parent = Arg_Element(L, 1);
    CBaseSprite* child = Arg_Element(L, 2);
    bool free = Arg_OptFlag(L, 3, true);
    if (parent && child && parent->RemoveChild(child) && free)
        CScript::GetDeleteList()->Add(child);
    return 0;
}

// e: its children go (page roots among them are only detached). While a
// handler of the tree runs they are taken out at once and deleted at the
// next script tick.
int ClearChildSprite(lua_State* L) {
    CBaseSprite* e = Arg_Element(L, 1);
    if (!e) return 0;
    if (!CBaseSprite::IsTreeInHandler(e)) {
        e->RemoveAllChildren();
        return 0;
    }
    while (CBaseSprite* child = e->m_firstChild) {
        e->RemoveChild(child);
        if (!child->IsPageRoot()) CScript::GetDeleteList()->Add(child);
    }
    return 0;
}

void DeleteElement(CBaseSprite* element) {
    if (!CBaseSprite::IsTreeInHandler(element)) {
        delete element;
        return;
    }
    if (element->m_parent) element->m_parent->RemoveChild(element);
    CScript::GetDeleteList()->Add(element);
}

// ---- Targets of the several-element calls ----

void ForEachTarget(lua_State* L, int tail, TargetFn fn, void* user) {
    int count = lua_gettop(L) - tail;
    if (count == 1 && lua_istable(L, 1)) {
        // The handles are taken out first: what runs for a target may run
        // scripts that change the table.
        int64_t n = 0;
        lua_pushnil(L);
        while (lua_next(L, 1) != 0) {
            ++n;
            lua_pop(L, 1);
        }
        auto* handles = static_cast<lua_Integer*>(
            lua_newuserdata(L, static_cast<size_t>(n > 0 ? n : 1) * sizeof(lua_Integer)));
        int64_t at = 0;
        lua_pushnil(L);
        while (lua_next(L, 1) != 0) {
            if (at < n) handles[at++] = lua_tointeger(L, -1);
            lua_pop(L, 1);
        }
        for (int64_t i = 0; i < at; ++i) {
            // A long table of targets is work sized by the page: it ends
            // with the call's time.
            LuaPort_CheckBudget(L);
            auto* e = reinterpret_cast<CBaseSprite*>(static_cast<intptr_t>(handles[i]));
            if (ScriptHandles_IsLive(kHandleElement, e)) fn(e, user);
        }
        lua_pop(L, 1);
        return;
    }
    for (int n = 1; n <= count; ++n) Arg_Integer(L, n);
    for (int n = count; n >= 1; --n) {
        auto* e = reinterpret_cast<CBaseSprite*>(static_cast<intptr_t>(lua_tointeger(L, n)));
        if (ScriptHandles_IsLive(kHandleElement, e)) fn(e, user);
    }
}

}  // namespace elementtree
