#pragma once
// The list view module's script functions: the list view's item family,
// the sub-items of its list items, and its scrolling calls.
#include <lua.hpp>

namespace listview {

// ---- List items (list_view_items.cpp) ----
int GetListItemCount(lua_State* L);
int GetListItem(lua_State* L);
int AddListItem(lua_State* L);
int InsertListItem(lua_State* L);
int RemoveListItem(lua_State* L);
int ClearListItem(lua_State* L);
int LoadListItem(lua_State* L);
int SetCurItem(lua_State* L);
int GetCurItem(lua_State* L);
int ItemGetIndex(lua_State* L);

// ---- Sub-items (list_view_items.cpp) ----
int AddSubItem(lua_State* L);
int InsertSubItem(lua_State* L);
int RemoveSubItem(lua_State* L);
int LoadSubItem(lua_State* L);

// ---- Scrolling and snapshots (list_view_scroll.cpp) ----
int SetStartItem(lua_State* L);
int SetContentPos(lua_State* L);
int GetEyeableItem(lua_State* L);
int GetOffset(lua_State* L);
int MoveList(lua_State* L);
int ExpandItem(lua_State* L);
int SaveViewSnapshot(lua_State* L);

}  // namespace listview
