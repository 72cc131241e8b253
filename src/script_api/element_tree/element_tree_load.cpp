// Element tree functions that build markup into elements, fill templates
// from JSON data, walk a subtree calling a page function, and write a tree
// out for inspection.
#include "engine/data/template.h"
#include "engine/page/page_loader.h"
#include "engine/script/lua_port.h"
#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "platform/files/protected_path.h"
#include "platform/text/str.h"
#include "engine/script/script_charge.h"
#include "script_api/binding/binding.h"
#include "script_api/binding/script_meter.h"
#include "script_api/element_tree/element_charge.h"
#include "script_api/element_tree/element_limit.h"
#include "script_api/element_tree/element_tree_functions.h"
#include "sprites/base/base_sprite.h"

namespace elementtree {

namespace {

// The options record the page loader hands to the fetcher of missing header
// files: when they have arrived, the element a receives the element event b
// (the fetcher looks the element up among the live ones first).
constexpr int64_t kNotifyElement = 45;

PageBuildTarget ReadTarget(lua_State* L, int first) {
    PageBuildTarget target{kNotifyElement, nullptr, 0};
    if (Arg_Count(L) >= first + 1) {
        int64_t a = Arg_Integer(L, first);
        target.eventId = Arg_Integer(L, first + 1);
        target.observer = reinterpret_cast<CToy*>(static_cast<intptr_t>(a));
    }
    return target;
}


}  // namespace

// e, path [, a, b] -> 1 built, 2 waiting for fetched header files, 0 failed.
// A "?" splits the path from the query the page's script receives.
int LoadSprite(lua_State* L) {
    CBaseSprite* e = Arg_Element(L, 1);
    const char* path = Arg_Text(L, 2);
    PageBuildTarget target = ReadTarget(L, 3);
    int result = 0;
    RequireElementRoom(L, "LoadSprite");
    if (e) {
        // A page file past the document bound is a script error, not a page
        // that merely failed to load; the loader refuses it either way.
        const char* question = Str_Chr(path, '?');
        const int64_t bytes = question ? question - path : Str_Len(path);
        WChar wide[kBindingPathUnits];
        const int64_t units = Str_Utf8ToWBuf(path, bytes, nullptr, 0);
        if (units < kBindingPathUnits) {
            Str_Utf8ToWBuf(path, bytes, wide, kBindingPathUnits);
            wide[units] = 0;
            Arg_CheckDocumentFile(L, wide, "LoadSprite");
        }
    }
    if (e) {
        char* copy = Str_Dup(path);
        if (copy) {
            char* question = Str_Chr(copy, '?');
            if (question) *question = 0;
            result = LoadPageFile(e, copy, question ? question + 1 : nullptr, &target);
        }
        Mem_Free(copy);
    }
    // A read the frame's budget cut short ends the call with the time error.
    LuaPort_CheckBudget(L);
    RequireElementRoom(L, "LoadSprite");
    lua_pushinteger(L, result);
    return 1;
}

int LoadSpriteFromString(lua_State* L) {
    CBaseSprite* e = Arg_Element(L, 1);
    const char* markup = Arg_Document(L, 2, "LoadSpriteFromString");
    PageBuildTarget target = ReadTarget(L, 3);
    RequireElementRoom(L, "LoadSpriteFromString");
    int result = e ? LoadPageText(e, markup, &target) : 0;
    RequireElementRoom(L, "LoadSpriteFromString");
    lua_pushinteger(L, result);
    return 1;
}

// e, XML node handle: the node must be one the XML functions handed out.
int LoadSpriteFromNode(lua_State* L) {
    CBaseSprite* e = Arg_Element(L, 1);
    auto* node = static_cast<mxml_node_t*>(const_cast<void*>(Arg_Live(L, 2, kHandleXmlNode)));
    PageBuildTarget target{kNotifyElement, nullptr, 0};
    RequireElementRoom(L, "LoadSpriteFromNode");
    int result = e && node ? BuildPage(e, node, nullptr, &target) : 0;
    RequireElementRoom(L, "LoadSpriteFromNode");
    lua_pushinteger(L, result);
    return 1;
}

// e, template element: e gets copies of the template's children.
int LoadSpriteFromSprite(lua_State* L) {
    CBaseSprite* e = Arg_Element(L, 1);
    CBaseSprite* model = Arg_Element(L, 2);
    if (!e || !model) {
        lua_pushinteger(L, 0);
        return 1;
    }
    RequireElementRoom(L, "LoadSpriteFromSprite", SubtreeSize(model, ScriptCharge_ElementLimit()));
    // The copies' texts are charged once they are made; whether they fit is
    // known before, so a refused copy is never made.
    lua_State* host = Binding_HostState(L);
    uint64_t texts = SubtreeTextBytes(model);
    if (!ScriptCharge_Borrow(host, texts))
        luaL_error(L, "LoadSpriteFromSprite: the text does not fit in the page's memory");
    ScriptCharge_Return(host, texts);
    CBaseSprite* last = e->m_firstChild;
    while (last && last->m_nextSibling) last = last->m_nextSibling;
    int result = CloneTemplateChildren(e, model);
    // The copies follow the children e had (all of them when it had none).
    if (result && (!last || ScriptHandles_IsLive(kHandleElement, last)))
        ChargeCopies(L, last ? last->m_nextSibling : e->m_firstChild, "LoadSpriteFromSprite");
    lua_pushinteger(L, result);
    return 1;
}

// e, JSON file path, dataset key -> 1 when the file was read and applied to
// e's template, else 0. The file is page input: it is read, parsed and read
// as a dataset metered and charged to the page as it grows, so that it stops
// at the frame's deadline or at the page's ceiling inside the call.
int BindingPlateforJson(lua_State* L) {
    CBaseSprite* e = Arg_Element(L, 1);
    const char* path = Arg_Text(L, 2);
    const char* key = Arg_Text(L, 3);
    WChar wide[kBindingPathUnits];
    bool read = false;
    RequireElementRoom(L, "BindingPlateforJson");
    if (e && e->m_templateNode && Binding_ToWide(path, wide, kBindingPathUnits)) {
        Arg_CheckDocumentFile(L, wide, "BindingPlateforJson");
        ScriptMeter meter;
        ScriptMeter_Init(&meter, L);
        Template_ApplyJsonFile(e, key, wide, &meter.meter, &read);
        ScriptMeter_RaiseIfStopped(L, &meter, "BindingPlateforJson", "document");
        // A read, or copies, that the deadline cut short.
        LuaPort_CheckBudget(L);
    }
    RequireElementRoom(L, "BindingPlateforJson");
    lua_pushinteger(L, read ? 1 : 0);
    return 1;
}

namespace {

bool IsLive(CBaseSprite* e) { return ScriptHandles_IsLive(kHandleElement, e); }

bool Below(CBaseSprite* e, CBaseSprite* top) {
    for (CBaseSprite* p = e ? e->m_parent : nullptr; p; p = p->m_parent)
        if (p == top) return true;
    return false;
}

// name(element) in protected mode; false stops the walk: an error, or a
// numeric result of 0.
bool Visit(lua_State* L, const char* name, CBaseSprite* e) {
    int top = lua_gettop(L);
    lua_getfield(L, LUA_GLOBALSINDEX, name);
    Push_Handle(L, e);
    bool go = LuaPort_PCall(L, 1, 1) == 0 && !(lua_type(L, -1) == LUA_TNUMBER && lua_tonumber(L, -1) == 0);
    lua_settop(L, top);
    return go;
}

}  // namespace

// e, function name [, recursive = true]: name(child) for each child of e in
// order, each child's subtree right after it when recursive. The function
// may change the tree: the walk ends when the element it was to visit next
// is gone or has left the subtree.
int WalkThroughSprite(lua_State* L) {
    CBaseSprite* top = Arg_Element(L, 1);
    const char* name = Arg_Text(L, 2);
    bool recursive = Arg_OptFlag(L, 3, true);
    CBaseSprite* e = top ? top->m_firstChild : nullptr;
    while (e) {
        CBaseSprite* next = WalkSprites_Next(e, top, recursive ? 1 : 0);
        if (!Visit(L, name, e)) {
            // A visit that ran out of time ends the caller too.
            LuaPort_CheckBudget(L);
            break;
        }
        if (!IsLive(top) || (next && (!IsLive(next) || !Below(next, top)))) break;
        e = next;
    }
    return 0;
}

// e [, path]: with a path the tree is written there as XML; a page may not
// write a protected file.
int TraceSpritesTree(lua_State* L) {
    CBaseSprite* e = Arg_Element(L, 1);
    const char* path = Arg_OptText(L, 2, nullptr);
    WChar wide[kBindingPathUnits];
    if (e && path && Binding_ToWide(path, wide, kBindingPathUnits) &&
        ProtectedPath_ResolveForPageWrite(wide, nullptr, 0))
        TraceSpriteTree(e, path);
    return 0;
}

}  // namespace elementtree
