// The list view's item family (list items among its children) and the
// family of a list item's sub-items.
#include <vector>

#include "script_api/binding/binding.h"
#include "script_api/binding/binding_elements.h"
#include "script_api/containers/item_family.h"
#include "script_api/list_view/list_view_functions.h"
#include "sprites_ext/list_item/sprite_list_item.h"
#include "sprites_ext/list_item/sprite_sub_item.h"
#include "sprites_ext/listview/sprite_list_view.h"

namespace listview {

namespace {

// Callers treat a null result as "not a list view" and fall back to 0, -1 or no action.
CSpriteListView* AsView(CBaseSprite* e) {
    return Binding_As<CSpriteListView>(e, "CSpriteListView");
}
CSpriteListItem* AsItem(CBaseSprite* e) {
    return Binding_As<CSpriteListItem>(e, "CSpriteListItem");
}
CSpriteSubItem* AsSub(CBaseSprite* e) {
    return Binding_As<CSpriteSubItem>(e, "CSpriteSubItem");
}

CSpriteListView* ArgView(lua_State* L, int n) {
    return AsView(Arg_Element(L, n));
}
CSpriteListItem* ArgItem(lua_State* L, int n) {
    return AsItem(Arg_Element(L, n));
}

// Returns 1 so that a script function can end with return PushInteger(...) as its count of
// results.
int PushInteger(lua_State* L, int64_t value) {
    lua_pushinteger(L, static_cast<lua_Integer>(value));
    return 1;
}

// An item the container took is no longer to be deleted.
int Taken(CBaseSprite* item, int result) {
    // A zero result (the container refused the item) leaves the delete queue untouched.
    if (result) itemfamily::Unqueue(item);
    return result;
}

// The factories for itemfamily::Load; each new item is created on the container's engine.
CBaseSprite* MakeListItem(CBaseSprite* container) {
    return CSpriteListItem::Create(container->GetEngine());
}

CBaseSprite* MakeSubItem(CBaseSprite* container) {
    return CSpriteSubItem::Create(container->GetEngine());
}

// The static cast relies on Load being given a list view, as LoadListItem does.
void AdjustView(CBaseSprite* container) {
    static_cast<CSpriteListView*>(container)->Adjust();
}

// The finishing step of kLoadSubItems: lays out the list item once its sub-items are attached.
void LayoutItem(CBaseSprite* container) {
    container->Layout(0, nullptr);
}

// Differs from kLoadSubItems only in the factory and the finishing step: both attach as children,
// and this one ends with the view's Adjust.
const itemfamily::LoadSteps kLoadItems = {
    MakeListItem, itemfamily::Attach::kChild, nullptr, false, nullptr, nullptr, AdjustView,
};

const itemfamily::LoadSteps kLoadSubItems = {
    MakeSubItem, itemfamily::Attach::kChild, nullptr, false, nullptr, nullptr, LayoutItem,
};

}  // namespace

int GetListItemCount(lua_State* L) {
    CSpriteListView* view = ArgView(L, 1);
    return PushInteger(L, view ? view->GetListItemCount() : 0);
}

// The index-th child that is a list item.
int GetListItem(lua_State* L) {
    CSpriteListView* view = ArgView(L, 1);
    int64_t index = Arg_Integer(L, 2);
    CBaseSprite* found = nullptr;
    // The walk starts only for a view and a non-negative index. Non-item children are skipped
    // without counting, so for children [item, label, item] index 1 yields the third child.
    // Running past the end leaves found null.
    for (CBaseSprite* c = view && index >= 0 ? view->m_firstChild : nullptr; c;
         c = c->m_nextSibling) {
        if (!AsItem(c)) continue;
        if (index-- == 0) {
            found = c;
            break;
        }
    }
    Push_Handle(L, found);
    return 1;
}

int AddListItem(lua_State* L) {
    CSpriteListView* view = ArgView(L, 1);
    CSpriteListItem* item = ArgItem(L, 2);
    // The item leaves the delete queue only when AddItem reports success.
    return PushInteger(L, Taken(item, view && item ? view->AddItem(item) : 0));
}

int InsertListItem(lua_State* L) {
    CSpriteListView* view = ArgView(L, 1);
    int64_t index = Arg_Integer(L, 2);
    CSpriteListItem* item = ArgItem(L, 3);
    // The index goes to InsertItem as given; its range is the view's to check.
    return PushInteger(L, Taken(item, view && item ? view->InsertItem(index, item) : 0));
}

// list view, item [, free = true]: queued only when the view held it.
int RemoveListItem(lua_State* L) {
    CSpriteListView* view = ArgView(L, 1);
    CSpriteListItem* item = ArgItem(L, 2);
    // With the default true the removed item is queued; pass false to keep it, for example to add
    // it to another view.
    bool free = Arg_OptFlag(L, 3, true);
    int result = view && item ? view->RemoveItem(item) : 0;
    if (result && free) itemfamily::QueueDelete(item);
    return PushInteger(L, result);
}

// list view [, free = true] -> 1 when it had any child, else 0
int ClearListItem(lua_State* L) {
    CSpriteListView* view = ArgView(L, 1);
    bool free = Arg_OptFlag(L, 2, true);
    if (!view) return PushInteger(L, 0);
    // Read before RemoveAllItems empties the list, so the result reports the state before the
    // clear.
    const bool hadChildren = view->m_firstChild != nullptr;
    // One restack for the whole clear, not one per item.
    std::vector<CBaseSprite*> removed;
    // The removed sprites are collected so that they can be queued in a single call.
    view->RemoveAllItems(&removed);
    if (free) {
        itemfamily::QueueDeleteAll(removed.data(), static_cast<int64_t>(removed.size()));
    }
    // Scrolls the emptied view back to item 0, with select and deferred both 0, matching
    // SetStartItem's script defaults.
    view->SetStartItem(0, 0, 0);
    return PushInteger(L, hadChildren ? 1 : 0);
}

int LoadListItem(lua_State* L) {
    return itemfamily::Load(L, ArgView(L, 1), kLoadItems);
}

// list view, index [, flag = false]
int SetCurItem(lua_State* L) {
    CSpriteListView* view = ArgView(L, 1);
    int64_t index = Arg_Integer(L, 2);
    bool flag = Arg_OptFlag(L, 3, false);
    // The flag reaches the view as 1 or 0.
    if (view) view->SetCurItem(index, flag ? 1 : 0);
    return 0;
}

int GetCurItem(lua_State* L) {
    CSpriteListView* view = ArgView(L, 1);
    return PushInteger(L, view ? view->GetCurItem() : 0);
}

int ItemGetIndex(lua_State* L) {
    CSpriteListItem* item = ArgItem(L, 1);
    // The index comes from the item's live parent, so an item that is not inside a list view
    // yields -1.
    CSpriteListView* view = item ? AsView(itemfamily::LiveParent(item)) : nullptr;
    return PushInteger(L, view ? view->GetItemIndex(item) : -1);
}

int AddSubItem(lua_State* L) {
    CSpriteListItem* item = ArgItem(L, 1);
    CSpriteSubItem* sub = AsSub(Arg_Element(L, 2));
    // Same pattern as AddListItem: the sub-item leaves the delete queue only when the list item
    // took it.
    return PushInteger(L, Taken(sub, item && sub ? item->AddSubItem(sub) : 0));
}

int InsertSubItem(lua_State* L) {
    CSpriteListItem* item = ArgItem(L, 1);
    int64_t index = Arg_Integer(L, 2);
    CSpriteSubItem* sub = AsSub(Arg_Element(L, 3));
    return PushInteger(L, Taken(sub, item && sub ? item->InsertSubItem(index, sub) : 0));
}

// list item, sub-item [, free = true]
int RemoveSubItem(lua_State* L) {
    CSpriteListItem* item = ArgItem(L, 1);
    CSpriteSubItem* sub = AsSub(Arg_Element(L, 2));
    bool free = Arg_OptFlag(L, 3, true);
    int result = item && sub ? item->RemoveSubItem(sub) : 0;
    // Queued only when the list item held the sub-item and free is true.
    if (result && free) itemfamily::QueueDelete(sub);
    return PushInteger(L, result);
}

int LoadSubItem(lua_State* L) {
    // Sub-items are made and attached as children of the list item, which is then laid out.
    return itemfamily::Load(L, ArgItem(L, 1), kLoadSubItems);
}

}  // namespace listview
