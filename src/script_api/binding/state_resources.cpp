/*
 * Ties a release step to the closing of a page's host state: a userdata kept in the registry under
 * the caller's key holds the host state and the step, and its __gc runs the step with that state.
 * A key already in the registry makes the call return at once.
 */
#include "script_api/binding/state_resources.h"

#include "script_api/binding/binding.h"

namespace {

struct Watch {
    lua_State* owner;
    StateReleaser release;
};

// The metatable's registry name; all watches share it.
const char kWatchMeta[] = "engine.state_watch";

// Runs while the state closes: every finaliser runs before anything is freed.
int RunWatch(lua_State* L) {
    auto* watch = static_cast<Watch*>(lua_touserdata(L, 1));
    if (watch && watch->release) {
        StateReleaser release = watch->release;
        // Cleared before the call, so a second run on the same block does nothing.
        watch->release = nullptr;
        release(watch->owner);
    }
    return 0;
}

}  // namespace

int Binding_WatchStateClose(lua_State* L, const void* key, StateReleaser release) {
    lua_State* host = Binding_HostState(L);
    lua_pushlightuserdata(L, const_cast<void*>(key));
    lua_rawget(L, LUA_REGISTRYINDEX);
    bool known = lua_type(L, -1) == LUA_TUSERDATA;
    lua_pop(L, 1);
    // Already watched: the first release step stays, this one is not stored.
    if (known) return 1;
    lua_pushlightuserdata(L, const_cast<void*>(key));
    auto* watch = static_cast<Watch*>(lua_newuserdata(L, sizeof(Watch)));
    // The host, not L, so a watch asked from a coroutine still releases the page's state.
    watch->owner = host;
    watch->release = release;
    if (luaL_newmetatable(L, kWatchMeta)) {
        lua_pushcfunction(L, RunWatch);
        lua_setfield(L, -2, "__gc");
        lua_pushboolean(L, 0);
        lua_setfield(L, -2, "__metatable");
    }
    lua_setmetatable(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
    return 1;
}
