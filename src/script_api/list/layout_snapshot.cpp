// Layout snapshots: a grid list records where its shown items are, the
// script changes the list, and playing the snapshot slides the items that
// moved from their old places.
//
// A snapshot is handed out as a layout handle and is owned by the page
// state that took it: each one is held by a small userdata in that state's
// registry, so a snapshot the page never released goes when the state
// closes. Release deletes only a snapshot of the calling page that is still
// held; any other number does nothing.
#include "platform/containers/hash_table.h"
#include "script_api/binding/binding.h"
#include "script_api/binding/binding_elements.h"
#include "script_api/list/list_functions.h"
#include "sprites_ext/grid_list/sprite_list.h"

namespace gridlist {

namespace {

// Registry keys (their addresses): the table handle -> holder of a state,
// and the holders' metatable.
char g_heldKey;
char g_holderMetaKey;

struct Holder {
    CHashTable* table;  // null once released
};

void Free(Holder* holder) {
    if (!holder->table) return;
    ScriptHandles_Remove(kHandleLayout, holder->table);
    delete holder->table;
    holder->table = nullptr;
}

int CollectHolder(lua_State* L) {
    Free(static_cast<Holder*>(lua_touserdata(L, 1)));
    return 0;
}

// Pushes the state's table of held snapshots, made on first use.
void PushHeld(lua_State* L) {
    lua_pushlightuserdata(L, &g_heldKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushlightuserdata(L, &g_heldKey);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

void PushHolderMeta(lua_State* L) {
    lua_pushlightuserdata(L, &g_holderMetaKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) return;
    lua_pop(L, 1);
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, CollectHolder);
    lua_setfield(L, -2, "__gc");
    lua_pushlightuserdata(L, &g_holderMetaKey);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

}  // namespace

// list -> snapshot handle, 0 for a non-list
int LayoutSnapshot(lua_State* L) {
    CSpriteList* list = Binding_As<CSpriteList>(Arg_Element(L, 1), "CSpriteList");
    if (!list) {
        lua_pushinteger(L, 0);
        return 1;
    }
    // The holder exists before the table, so a failing allocation of the
    // interpreter leaves nothing behind.
    auto* holder = static_cast<Holder*>(lua_newuserdata(L, sizeof(Holder)));
    holder->table = nullptr;
    PushHolderMeta(L);
    lua_setmetatable(L, -2);
    CHashTable* table = CSpriteList::NewLayoutTable();
    if (!table || !ScriptHandles_Add(kHandleLayout, table)) {
        delete table;
        lua_pushinteger(L, 0);
        return 1;
    }
    holder->table = table;
    list->LayoutSnapshot(table);
    PushHeld(L);
    Push_Handle(L, table);
    lua_pushvalue(L, -3);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    Push_Handle(L, table);
    return 1;
}

// list, snapshot -> boolean
int LayoutPlay(lua_State* L) {
    CSpriteList* list = Binding_As<CSpriteList>(Arg_Element(L, 1), "CSpriteList");
    auto* table = static_cast<CHashTable*>(const_cast<void*>(Arg_Live(L, 2, kHandleLayout)));
    if (list && table) list->LayoutPlay(table);
    lua_pushboolean(L, list && table);
    return 1;
}

// snapshot: deleted when the calling page holds it.
int LayoutRelease(lua_State* L) {
    lua_Integer handle = static_cast<lua_Integer>(Arg_Integer(L, 1));
    if (handle == 0) return 0;
    PushHeld(L);
    lua_pushnumber(L, static_cast<lua_Number>(handle));
    lua_rawget(L, -2);
    if (auto* holder = static_cast<Holder*>(lua_touserdata(L, -1))) {
        Free(holder);
        lua_pushnumber(L, static_cast<lua_Number>(handle));
        lua_pushnil(L);
        lua_rawset(L, -4);
    }
    lua_pop(L, 2);
    return 0;
}

}  // namespace gridlist
