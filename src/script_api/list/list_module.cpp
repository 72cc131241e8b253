// The list module: the grid list's item family, its paging calls and the
// key-navigation link of list items. The grid list's layout snapshots sit
// in the element tree module.
#include "script_api/binding/binding.h"
#include "script_api/binding/binding_modules.h"
#include "script_api/containers/item_family.h"
#include "script_api/list/list_functions.h"

namespace {

using namespace gridlist;

const ScriptFunction kFunctions[] = {
    {"SpriteList_GetListItemCount", GetListItemCount},
    {"SpriteList_GetListItem", GetListItem},
    {"SpriteList_AddListItem", AddListItem},
    {"SpriteList_InsertListItem", InsertListItem},
    {"SpriteList_RemoveListItem", RemoveListItem},
    {"SpriteList_ClearListItem", ClearListItem},
    {"SpriteList_LoadListItem", LoadListItem},
    {"SpriteList_SetCurItem", SetCurItem},
    {"SpriteList_GetCurItem", GetCurItem},
    {"SpriteList_Adjust", itemfamily::Adjust},
    {"SpriteListItem_GetIndex", ItemGetIndex},
    {"SpriteList_GetLineCount", GetLineCount},
    {"SpriteList_GetColCount", GetColCount},
    {"SpriteList_GetItemPerPage", GetItemPerPage},
    {"SpriteList_GetPrePageItemCount", GetPrePageItemCount},
    {"SpriteList_GetStartItem", GetStartItem},
    {"SpriteList_SetStartItem", SetStartItem},
    {"Sprite_AddKeyListOut", AddKeyListOut},
    {nullptr, nullptr},
};

int Open(lua_State* L) {
    return Binding_OpenModule(L, nullptr, kFunctions);
}

}  // namespace

const ScriptModule kListModule = {"list", Open, nullptr, nullptr};
