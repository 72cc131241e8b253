// The list view module: the list view's item family, the sub-items of its
// list items, and its scrolling calls.
#include "script_api/binding/binding.h"
#include "script_api/binding/binding_modules.h"
#include "script_api/containers/item_family.h"
#include "script_api/list_view/list_view_functions.h"

namespace {

using namespace listview;

// Maps each global script name to its handler. SpriteListView_ names take a list view first, and
// SpriteListViewItem_ names take a list item. SpriteListView_Adjust is served by the shared
// itemfamily::Adjust. The trailing null pair marks the end of the table, as in luaL_Reg tables.
const ScriptFunction kFunctions[] = {
    {"SpriteListView_GetListItemCount", GetListItemCount},
    {"SpriteListView_GetListItem", GetListItem},
    {"SpriteListView_AddListItem", AddListItem},
    {"SpriteListView_InsertListItem", InsertListItem},
    {"SpriteListView_RemoveListItem", RemoveListItem},
    {"SpriteListView_ClearListItem", ClearListItem},
    {"SpriteListView_LoadListItem", LoadListItem},
    {"SpriteListView_SetCurItem", SetCurItem},
    {"SpriteListView_GetCurItem", GetCurItem},
    {"SpriteListView_Adjust", itemfamily::Adjust},
    {"SpriteListViewItem_GetIndex", ItemGetIndex},
    {"SpriteListViewItem_AddSubItem", AddSubItem},
    {"SpriteListViewItem_InsertSubItem", InsertSubItem},
    {"SpriteListViewItem_RemoveSubItem", RemoveSubItem},
    {"SpriteListViewItem_LoadSubItem", LoadSubItem},
    {"SpriteListView_SetStartItem", SetStartItem},
    {"SpriteListView_SetContentPos", SetContentPos},
    {"SpriteListView_GetEyeableItem", GetEyeableItem},
    {"SpriteListView_GetOffset", GetOffset},
    {"SpriteListView_MoveList", MoveList},
    {"SpriteListView_ExpandItem", ExpandItem},
    {"SpriteListView_SaveViewSnapshot", SaveViewSnapshot},
    {nullptr, nullptr},
};

int Open(lua_State* L) {
    return Binding_OpenModule(L, nullptr, kFunctions);
}

}  // namespace

// Only Open is supplied; both later slots are null, so the module has no exit step.
const ScriptModule kListViewModule = {"list view", Open, nullptr, nullptr};
