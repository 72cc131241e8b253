#pragma once
// What a page's scripts made and did not free (XML trees, JSON trees, zip
// extractions) is freed when the page's script state closes. A module asks
// once per state, at open; closing the state calls its release step with the
// host state, which then frees every live object registered under that owner.
#include <lua.hpp>

using StateReleaser = void (*)(lua_State* owner);

// Makes release run when the host state of L closes. The key's address names
// the watch, so one module watches a state once. 1, or 0 when no memory.
int Binding_WatchStateClose(lua_State* L, const void* key, StateReleaser release);
