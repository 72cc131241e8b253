#pragma once
// What the parts of the script host share. Internal to the engine layer.
#include <lua.hpp>

#include <cstdint>

#include "engine/script/script.h"

struct _tagDISPPARAMS;

namespace scripthost {

const ScriptHostServices& Services();

// Runs body in protected mode at a safe point and puts the stack back as it
// was. body receives data as a light userdata at index 1. 1 when body
// returned, 0 when it raised an error (or the state panicked). status (when
// given) is the protected call's (LUA_ERRMEM for the memory error), or -1
// when the call was never made.
int RunProtected(lua_State* L, lua_CFunction body, void* data, int* status = nullptr);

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
    // The caller needs no answer (an event, an animation's callback, a
    // service's answer): a call that would be cut at its first instruction
    // waits for the next frame with budget instead (DeferHandler).
    int notify = 0;
    int deferred = 0;  // out: 1 when the call waits for the next frame
    // out: 1 when the call could not be made: the page's memory had no room
    // for what calling it takes (the call itself, its name, its arguments),
    // so the function was never reached. Only the memory error counts: any
    // other error on the way is the call's failure, as it always was.
    int unmade = 0;
    // The caller keeps a call that could not be made and makes it again
    // later (a timer keeps its task); otherwise the host is told once.
    int keep = 0;
};
// 1 when the function ran without error, else 0 (the error is dropped). A
// notification that would be cut waits (see DeferHandler): 1 when it does.
int CallHandler(lua_State* L, HandlerCall* call);
// Keeps a handler call for the next frame with budget: its arguments are
// made now, as the function would have received them, and held by its state
// until it runs, after the calls kept before it. lent, when given, is a
// list the arguments name by handle (a copy the entry owns from now on,
// lent to the function while it runs). The entry is charged to the state's
// application, which may have kScriptDeferredPerApp waiting; what does
// not fit is refused (0) and told to the host once.
int DeferHandler(lua_State* L, const HandlerCall* call, _tagDISPPARAMS* lent);
// Tells the host once that a call could not wait (why: the reason).
void NoteCannotWait(const char* name, const char* why);
// The state closes or is released: the calls it keeps go with it.
void DropDeferred(lua_State* L);
// The script modules end: every kept call goes (their states are not
// touched).
void EndDeferred();
// An argument list is lent to a function that runs, and taken back after
// (ScriptHost_SetListWatch); null is ignored.
void LendList(const _tagDISPPARAMS* list);
void RetireList(const _tagDISPPARAMS* list);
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
