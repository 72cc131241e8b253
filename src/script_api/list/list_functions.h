#pragma once
// The grid list's script functions: the item family and the paging calls
// (list module), and the layout snapshots that animate a grid list's items
// into their new places (element tree module).
#include <lua.hpp>

class CBaseSprite;

namespace gridlist {

// ---- Item family (list_items.cpp) ----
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

// ---- Paging and key navigation (list_paging.cpp) ----
int GetLineCount(lua_State* L);
int GetColCount(lua_State* L);
int GetItemPerPage(lua_State* L);
int GetPrePageItemCount(lua_State* L);
int GetStartItem(lua_State* L);
int SetStartItem(lua_State* L);
int AddKeyListOut(lua_State* L);
// Hangs child's key-navigation node last under parent's: both elements
// must have a node, and a node never goes below itself. The node first
// leaves the place it had. 1 when moved, else 0.
int AppendKeyNode(CBaseSprite* parent, CBaseSprite* child);

// ---- Layout snapshots (layout_snapshot.cpp) ----
int LayoutSnapshot(lua_State* L);
int LayoutPlay(lua_State* L);
int LayoutRelease(lua_State* L);

}  // namespace gridlist
