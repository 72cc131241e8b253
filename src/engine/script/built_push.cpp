#include "engine/script/built_push.h"

#include "engine/script/lua_port.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"

namespace {

char g_builtKey;

struct BuiltPush {
    void (*push)(lua_State*, void*);
    void* data;
};

// Leaves the built value in the registry: a protected call of the C API
// keeps no results.
int PushIntoRegistry(lua_State* L) {
    auto* built = static_cast<BuiltPush*>(lua_touserdata(L, 1));
    lua_pushlightuserdata(L, &g_builtKey);
    built->push(L, built->data);
    lua_rawset(L, LUA_REGISTRYINDEX);
    return 0;
}

struct BuiltValues {
    int (*push)(lua_State*, void*);
    void* data;
    int count;
};

// The values in a table of the registry, with their number: held there
// until the built data is gone.
int PushValuesIntoRegistry(lua_State* L) {
    auto* built = static_cast<BuiltValues*>(lua_touserdata(L, 1));
    lua_pushlightuserdata(L, &g_builtKey);
    lua_newtable(L);
    const int table = lua_gettop(L);
    const int count = built->push(L, built->data);
    for (int i = count; i >= 1; --i) lua_rawseti(L, table, i);
    built->count = count;
    lua_rawset(L, LUA_REGISTRYINDEX);
    return 0;
}

struct BuiltText {
    char* text;
    size_t length;
};

void PushText(lua_State* L, void* data) {
    auto* built = static_cast<BuiltText*>(data);
    lua_pushlstring(L, built->text ? built->text : "", built->text ? built->length : 0);
}

void FreeText(void* data) { Mem_Free(static_cast<BuiltText*>(data)->text); }

}  // namespace

void Push_Built(lua_State* L, void (*push)(lua_State*, void*), void* data,
                void (*release)(void*)) {
    BuiltPush built{push, data};
    int failed = lua_cpcall(L, PushIntoRegistry, &built);
    if (release) release(data);
    if (failed == LUA_ERRMEM) LuaPort_MemoryError(L);
    if (failed) lua_error(L);
    // Reading the value back and clearing its entry allocate nothing.
    lua_pushlightuserdata(L, &g_builtKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, &g_builtKey);
    lua_pushnil(L);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

int Push_BuiltValues(lua_State* L, int (*push)(lua_State*, void*), void* data,
                     void (*release)(void*)) {
    BuiltValues built{push, data, 0};
    int failed = lua_cpcall(L, PushValuesIntoRegistry, &built);
    if (release) release(data);
    if (failed == LUA_ERRMEM) LuaPort_MemoryError(L);
    if (failed) lua_error(L);
    lua_pushlightuserdata(L, &g_builtKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    const int table = lua_gettop(L);
    lua_pushlightuserdata(L, &g_builtKey);
    lua_pushnil(L);
    lua_rawset(L, LUA_REGISTRYINDEX);
    // Only the stack may grow from here on, and the built data is gone.
    luaL_checkstack(L, built.count, "too many results");
    for (int i = 1; i <= built.count; ++i) lua_rawgeti(L, table, i);
    lua_remove(L, table);
    return built.count;
}

void Push_BuiltText(lua_State* L, char* text, size_t length) {
    BuiltText built{text, length};
    Push_Built(L, PushText, &built, FreeText);
}

void Push_BuiltText(lua_State* L, char* text) {
    Push_BuiltText(L, text, text ? static_cast<size_t>(Str_Len(text)) : 0);
}

void Push_BuiltWText(lua_State* L, WChar* text) {
    char* utf8 = text ? WStr_ToUtf8Dup(text) : nullptr;
    const bool refused = text && !utf8;
    Mem_Free(text);
    // A text the ceiling kept from being converted is no empty text.
    if (refused) LuaPort_MemoryError(L);
    Push_BuiltText(L, utf8);
}

void Push_WTextCopy(lua_State* L, const WChar* text) {
    char* utf8 = text ? WStr_ToUtf8Dup(text) : nullptr;
    if (text && !utf8) LuaPort_MemoryError(L);
    Push_BuiltText(L, utf8);
}
