#pragma once
// What the parts of the script host share. Internal to the engine layer.
#include <lua.hpp>

#include <cstdint>

#include "engine/script/script.h"

namespace scripthost {

const ScriptHostServices& Services();

// Runs body in protected mode at a safe point and puts the stack back as it
// was. body receives data as a light userdata at index 1. 1 when body
// returned, 0 when it raised an error (or the state panicked).
int RunProtected(lua_State* L, lua_CFunction body, void* data);

// A handler call: the global name is pushed, then push(L, user) pushes the
// arguments and answers how many; the call asks for nresults; on success
// read (when given) sees the results from index first on.
struct HandlerCall {
    const char* name;
    int (*push)(lua_State* L, void* user);
    void* user;
    int nresults;
    void (*read)(lua_State* L, int first, void* user);
    int succeeded;  // out: 1 when the function ran without error
    int rule;       // out: the handler result of the first result
};
// 1 when the function ran without error, else 0 (the error is dropped).
int CallHandler(lua_State* L, HandlerCall* call);
// Keeps, in the state's registry, the message handler through which handler
// calls learn where a handler stopped (for the host's note of the error);
// made with the state, so a handler call itself allocates nothing for it.
void InstallWhereHandler(lua_State* L);

// The handler result of the value at index: its number truncated toward zero
// (a numeric text counts), or 1 for any other value.
int HandlerRule(lua_State* L, int index);
// An engine object as scripts see it: its address as a number.
void PushHandle(lua_State* L, const void* object);
// A point of an element in page units.
void ToPageUnits(CBaseSprite* element, int* x, int* y);

}  // namespace scripthost
