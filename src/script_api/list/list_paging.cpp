// The grid list's page geometry and start item, and the key-navigation
// links that scripts add between elements.
#include "script_api/binding/binding.h"
#include "script_api/binding/binding_elements.h"
#include "script_api/list/list_functions.h"
#include "sprites_ext/grid_list/sprite_list.h"

namespace gridlist {

namespace {

using KeyList = CBaseSprite::KeyList;

CSpriteList* ArgList(lua_State* L, int n) {
    return Binding_As<CSpriteList>(Arg_Element(L, n), "CSpriteList");
}

// Pushes the value as a Lua integer and returns the result count 1, so each getter below can
// return it directly; a non-list argument gives 0.
int PushNumber(lua_State* L, int64_t value) {
    lua_pushinteger(L, static_cast<lua_Integer>(value));
    return 1;
}

// Takes the node out of its parent's children or its sibling chain.
void Unlink(KeyList* node) {
    // A node with no previous sibling is its parent's first child only when the parent says so;
    // the check keeps a node that has no place in its parent's chain from resetting the parent's
    // first child.
    if (node->prevSibling)
        node->prevSibling->nextSibling = node->nextSibling;
    else if (node->parent && node->parent->firstChild == node)
        node->parent->firstChild = node->nextSibling;
    if (node->nextSibling) node->nextSibling->prevSibling = node->prevSibling;
    // From here the node has no parent or siblings, so the append below starts from a detached
    // node.
    node->parent = node->prevSibling = node->nextSibling = nullptr;
}

}  // namespace

int GetLineCount(lua_State* L) {
    CSpriteList* list = ArgList(L, 1);
    return PushNumber(L, list ? list->GetLineCount() : 0);
}

int GetColCount(lua_State* L) {
    CSpriteList* list = ArgList(L, 1);
    return PushNumber(L, list ? list->GetColCount() : 0);
}

int GetItemPerPage(lua_State* L) {
    CSpriteList* list = ArgList(L, 1);
    return PushNumber(L, list ? list->GetItemPerPage() : 0);
}

int GetPrePageItemCount(lua_State* L) {
    CSpriteList* list = ArgList(L, 1);
    return PushNumber(L, list ? list->GetPrePageItemCount() : 0);
}

int GetStartItem(lua_State* L) {
    CSpriteList* list = ArgList(L, 1);
    return PushNumber(L, list ? list->GetStartItem() : 0);
}

int SetStartItem(lua_State* L) {
    CSpriteList* list = ArgList(L, 1);
    int64_t index = Arg_Integer(L, 2);
    if (list) list->SetStartItem(index);
    return 0;
}

int AppendKeyNode(CBaseSprite* parent, CBaseSprite* child) {
    KeyList* top = parent ? parent->m_keyList : nullptr;
    KeyList* node = child ? child->m_keyList : nullptr;
    if (!top || !node) return 0;
    // Walks from top up through its ancestors: if node is top itself or any ancestor of it (say
    // top's grandparent), hanging it under top would close a loop, so nothing moves.
    for (KeyList* p = top; p; p = p->parent)
        if (p == node) return 0;
    // Leaves the old place first, so the old parent and siblings no longer point at the node.
    Unlink(node);
    KeyList::AppendChild(top, node);
    return 1;
}

// a, b -> 0: b's key-navigation node hangs last under a's.
int AddKeyListOut(lua_State* L) {
    CBaseSprite* a = Arg_Element(L, 1);
    CBaseSprite* b = Arg_Element(L, 2);
    // The moved-or-not result is dropped; the script always gets 0.
    AppendKeyNode(a, b);
    lua_pushinteger(L, 0);
    return 1;
}

}  // namespace gridlist
