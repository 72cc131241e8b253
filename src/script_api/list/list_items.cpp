// The grid list's item family: items are list items kept in the list's
// items array and, once added, among its children.
#include <vector>

#include "script_api/binding/binding.h"
#include "script_api/binding/binding_elements.h"
#include "script_api/containers/item_family.h"
#include "script_api/list/list_functions.h"
#include "sprites_ext/grid_list/sprite_list.h"
#include "sprites_ext/list_item/sprite_list_item.h"

namespace gridlist {

namespace {

CSpriteList* ArgList(lua_State* L, int n) {
    return Binding_As<CSpriteList>(Arg_Element(L, n), "CSpriteList");
}

CSpriteListItem* AsItem(CBaseSprite* e) {
    return Binding_As<CSpriteListItem>(e, "CSpriteListItem");
}

// An item that moves from another grid list leaves that list's array too,
// so no two lists name it.
void LeaveOtherList(CSpriteList* list, CBaseSprite* item) {
    CSpriteList* old = Binding_As<CSpriteList>(itemfamily::LiveParent(item), "CSpriteList");
    if (old && old != list) old->RemoveItem(item);
}

// Out of the array, then out of the children; queued when free and the
// list did hold it. 1 when removed.
int RemoveOne(CSpriteList* list, CBaseSprite* item, bool free) {
    if (!list->RemoveItem(item)) return 0;
    list->RemoveChild(item);
    if (free) itemfamily::QueueDelete(item);
    return 1;
}

CBaseSprite* MakeItem(CBaseSprite* container) {
    return CSpriteListItem::Create(container->GetEngine());
}

int AddToArray(CBaseSprite* container, CBaseSprite* item) {
    return static_cast<CSpriteList*>(container)->AddListItem(item);
}

const itemfamily::LoadSteps kLoad = {
    MakeItem, itemfamily::Attach::kChild, AddToArray, false, nullptr, nullptr, nullptr,
};

}  // namespace

int GetListItemCount(lua_State* L) {
    CSpriteList* list = ArgList(L, 1);
    lua_pushinteger(L, list ? static_cast<lua_Integer>(list->GetItemCount()) : 0);
    return 1;
}

int GetListItem(lua_State* L) {
    CSpriteList* list = ArgList(L, 1);
    int64_t index = Arg_Integer(L, 2);
    Push_Handle(L, list ? list->GetItem(index) : nullptr);
    return 1;
}

// list, item [, attach = true [, key parent = list]]
int AddListItem(lua_State* L) {
    CSpriteList* list = ArgList(L, 1);
    CBaseSprite* item = Arg_Element(L, 2);
    bool attach = Arg_OptFlag(L, 3, true);
    CBaseSprite* keyParent = Arg_Given(L, 4) ? Arg_Element(L, 4) : list;
    int result = 0;
    if (list && AsItem(item)) {
        if (attach) LeaveOtherList(list, item);
        result = list->AddListItem(item);
        if (result && attach) list->AddChild(item);
        if (result) {
            itemfamily::Unqueue(item);
            AppendKeyNode(keyParent, item);
        }
    }
    lua_pushinteger(L, result);
    return 1;
}

int InsertListItem(lua_State* L) {
    CSpriteList* list = ArgList(L, 1);
    int64_t index = Arg_Integer(L, 2);
    CBaseSprite* item = Arg_Element(L, 3);
    int result = 0;
    if (list && AsItem(item)) {
        LeaveOtherList(list, item);
        result = list->InsertItem(index, item);
        if (result) {
            list->AddChild(item);
            itemfamily::Unqueue(item);
        }
    }
    lua_pushinteger(L, result);
    return 1;
}

// list, item [, free = true]
int RemoveListItem(lua_State* L) {
    CSpriteList* list = ArgList(L, 1);
    CBaseSprite* item = Arg_Element(L, 2);
    bool free = Arg_OptFlag(L, 3, true);
    lua_pushinteger(L, list && AsItem(item) ? RemoveOne(list, item, free) : 0);
    return 1;
}

// list [, free = true] -> 0
int ClearListItem(lua_State* L) {
    CSpriteList* list = ArgList(L, 1);
    bool free = Arg_OptFlag(L, 2, true);
    if (list) {
        // An item the list holds without owning it (added with attach
        // false under another parent) stays.
        std::vector<CBaseSprite*> removed;
        list->RemoveAllItems(&removed);
        if (free) {
            itemfamily::QueueDeleteAll(removed.data(), static_cast<int64_t>(removed.size()));
        }
    }
    lua_pushinteger(L, 0);
    return 1;
}

int LoadListItem(lua_State* L) {
    return itemfamily::Load(L, ArgList(L, 1), kLoad);
}

int SetCurItem(lua_State* L) {
    CSpriteList* list = ArgList(L, 1);
    int64_t index = Arg_Integer(L, 2);
    if (list) list->SetCurItem(index);
    return 0;
}

int GetCurItem(lua_State* L) {
    CSpriteList* list = ArgList(L, 1);
    lua_pushinteger(L, list ? static_cast<lua_Integer>(list->GetCurItem()) : 0);
    return 1;
}

int ItemGetIndex(lua_State* L) {
    CBaseSprite* item = Arg_Element(L, 1);
    CSpriteList* list = AsItem(item)
                            ? Binding_As<CSpriteList>(itemfamily::LiveParent(item), "CSpriteList")
                            : nullptr;
    lua_pushinteger(L, list ? static_cast<lua_Integer>(list->GetItemIndex(item)) : -1);
    return 1;
}

}  // namespace gridlist
