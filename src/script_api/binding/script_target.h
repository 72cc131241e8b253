#pragma once
// Where a late answer goes: the page state that asked, the serial that state
// got when it first asked, and the name of the global function to call. A
// state closed while a request was pending may have its address reused by a
// new state; the serial tells them apart, so a closed page's answer never
// reaches another page.
#include <lua.hpp>

#include <cstdint>

class CScript;

struct ScriptTarget {
    lua_State* state;
    int64_t serial;
    char* callback;  // owned copy
};

// A new target for the page state of L (a coroutine counts as its page) and
// a copy of the name, charged to that state while the target lives; null
// when it does not fit or without memory. Free it with ScriptTarget_Free.
// The state's serial is stored first (ScriptTarget_Serial), which may raise
// the memory error: a caller that holds what it made asks for the serial
// before it makes anything.
ScriptTarget* ScriptTarget_New(lua_State* L, const char* callback);
void ScriptTarget_Free(ScriptTarget* target);
// The host when the target's state is still the one it was made for, else
// null.
CScript* ScriptTarget_Host(const ScriptTarget* target);
// The serial of the page state of L, given on first ask (from 1). The first
// ask stores it in the state, which may raise the memory error; later asks
// allocate nothing.
int64_t ScriptTarget_Serial(lua_State* L);
