// The tree module: the items of a tree or of a tree item, and the tree's
// selection.
#include <vector>

#include "engine/page/page_loader.h"
#include "script_api/binding/binding.h"
#include "script_api/binding/binding_elements.h"
#include "script_api/binding/binding_modules.h"
#include "script_api/containers/item_family.h"
#include "sprites_ext/tree/sprite_tree.h"
#include "sprites_ext/tree/sprite_tree_item.h"

namespace {

CSpriteTree* AsTree(CBaseSprite* e) {
    return Binding_As<CSpriteTree>(e, "CSpriteTree");
}
CSpriteTreeItem* AsTreeItem(CBaseSprite* e) {
    return Binding_As<CSpriteTreeItem>(e, "CSpriteTreeItem");
}

// A tree or a tree item holds tree items.
CBaseSprite* ArgHolder(lua_State* L, int n) {
    CBaseSprite* e = Arg_Element(L, n);
    return AsTree(e) || AsTreeItem(e) ? e : nullptr;
}

CBaseSprite* MakeItem(CBaseSprite* container) {
    return CSpriteTreeItem::Create(container->GetEngine());
}

void ShowState(CBaseSprite*, CBaseSprite* item) {
    static_cast<CSpriteTreeItem*>(item)->UpdateStateChildren();
}

const itemfamily::LoadSteps kLoad = {
    MakeItem, itemfamily::Attach::kChild, nullptr, false, nullptr, ShowState, nullptr,
};

// The children tagged "treeitem" of any element.
int GetTreeItemCount(lua_State* L) {
    CBaseSprite* e = Arg_Element(L, 1);
    int64_t count = 0;
    for (CBaseSprite* c = e ? e->m_firstChild : nullptr; c; c = c->m_nextSibling)
        if (CSpriteTreeItem::IsTreeItem(c)) ++count;
    lua_pushinteger(L, static_cast<lua_Integer>(count));
    return 1;
}

int GetTreeItem(lua_State* L) {
    CBaseSprite* e = Arg_Element(L, 1);
    int64_t index = Arg_Integer(L, 2);
    CBaseSprite* found = nullptr;
    for (CBaseSprite* c = e && index >= 0 ? e->m_firstChild : nullptr; c; c = c->m_nextSibling) {
        if (CSpriteTreeItem::IsTreeItem(c) && index-- == 0) {
            found = c;
            break;
        }
    }
    Push_Handle(L, found);
    return 1;
}

// holder [, free = true] -> 1
int ClearTreeItem(lua_State* L) {
    CBaseSprite* holder = ArgHolder(L, 1);
    bool free = Arg_OptFlag(L, 2, true);
    CBaseSprite* c = holder ? holder->m_firstChild : nullptr;
    // Queued together once every item is out: unlinking runs no page code,
    // so the delete list ends as if each had been queued as it went.
    std::vector<CBaseSprite*> removed;
    while (c) {
        CBaseSprite* next = c->m_nextSibling;
        if (AsTreeItem(c) && holder->RemoveChild(c) && free) removed.push_back(c);
        c = next;
    }
    itemfamily::QueueDeleteAll(removed.data(), static_cast<int64_t>(removed.size()));
    lua_pushinteger(L, 1);
    return 1;
}

int LoadTreeItem(lua_State* L) {
    return itemfamily::Load(L, ArgHolder(L, 1), kLoad);
}

// item, flag -> boolean
int SetItemSelected(lua_State* L) {
    CSpriteTreeItem* item = AsTreeItem(Arg_Element(L, 1));
    if (!Arg_Given(L, 2)) luaL_checkany(L, 2);
    bool flag = lua_toboolean(L, 2) != 0;
    lua_pushboolean(L, item && item->Select(flag ? 1 : 0) != 0);
    return 1;
}

int GetSelectedItem(lua_State* L) {
    CSpriteTree* tree = AsTree(Arg_Element(L, 1));
    Push_Handle(L, tree ? tree->GetSelectedItem() : nullptr);
    return 1;
}

// The next selected tree item of the tree's subtree after e (null: from
// the start), in tree order, as CSpriteTree::GetSelectedItems lists them.
// Walked here, without a list to free, since filling the table may raise.
CBaseSprite* NextSelected(CSpriteTree* tree, CBaseSprite* e) {
    for (e = e ? WalkSprites_Next(e, tree, 1) : tree->m_firstChild; e;
         e = WalkSprites_Next(e, tree, 1)) {
        CSpriteTreeItem* item = CSpriteTreeItem::AsTreeItem(e);
        if (item && item->IsSelected()) return e;
    }
    return nullptr;
}

// tree -> {handle, handle, ...} in tree order
int GetAllSelected(lua_State* L) {
    CSpriteTree* tree = AsTree(Arg_Element(L, 1));
    int count = 0;
    for (CBaseSprite* e = tree ? NextSelected(tree, nullptr) : nullptr; e;
         e = NextSelected(tree, e))
        ++count;
    lua_createtable(L, count, 0);
    int key = 1;
    for (CBaseSprite* e = tree ? NextSelected(tree, nullptr) : nullptr; e;
         e = NextSelected(tree, e)) {
        Push_Handle(L, e);
        lua_rawseti(L, -2, key++);
    }
    return 1;
}

const ScriptFunction kFunctions[] = {
    {"SpriteTree_GetTreeItemCount", GetTreeItemCount},
    {"SpriteTree_GetTreeItem", GetTreeItem},
    {"SpriteTree_ClearTreeItem", ClearTreeItem},
    {"SpriteTree_LoadTreeItem", LoadTreeItem},
    {"SpriteTree_SetItemSelected", SetItemSelected},
    {"SpriteTree_GetSelectedItem", GetSelectedItem},
    {"SpriteTree_GetAllSelected", GetAllSelected},
    {"SpriteTree_Adjust", itemfamily::Adjust},
    {nullptr, nullptr},
};

int Open(lua_State* L) {
    return Binding_OpenModule(L, nullptr, kFunctions);
}

}  // namespace

const ScriptModule kTreeModule = {"tree", Open, nullptr, nullptr};
