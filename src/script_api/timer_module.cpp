// The timer module: one-shot script timers. A timer belongs to the page whose
// script set it, also when a coroutine of that page set it, and goes with the
// page.
#include "engine/script/lua_port.h"
#include "engine/script/script_charge.h"
#include "engine/script/script_timer.h"
#include "graphics/core/app_ledger.h"
#include "platform/text/str.h"
#include "script_api/binding/binding.h"
#include "script_api/binding/binding_modules.h"

namespace {

// id, delay in milliseconds, global function name; fires name(id) once.
// A timer that is not set raises, so that a page never waits for a timer
// that will not come: one that finds no memory raises the memory error, one
// past the application's bound of pending timers an error that says so
// (the timers set before it stay set).
int SetTimer(lua_State* L) {
    int64_t id = Arg_Integer(L, 1);
    int64_t delay = Arg_Integer(L, 2);
    const char* name = Arg_Text(L, 3);
    // The timer's copy of the name is charged to the page's application as
    // it is made (app_ledger.h), room asked for first: a timer whose name
    // does not fit is not set.
    if (name && !ScriptCharge_MakeRoom(Binding_HostState(L), static_cast<uint64_t>(Str_Len(name)) + 1))
        return LuaPort_MemoryError(L);
    CLTimer* timers = CLTimer::GetInstance();
    if (!timers) return LuaPort_MemoryError(L);
    if (timers->SetTimer(Binding_HostState(L), id, delay, name) || !name) return 0;
    if (timers->CountFor(AppLedger_Acting()) < CLTimer::kTasksPerApp) return LuaPort_MemoryError(L);
    return luaL_error(L,
                      "SetTimer: the application has %d timers pending, as many as it may: "
                      "no more are set",
                      static_cast<int>(CLTimer::kTasksPerApp));
}

// id: removes the first pending timer of the page with that id.
int CancelTimer(lua_State* L) {
    int64_t id = Arg_Integer(L, 1);
    if (CLTimer::HasInstance()) CLTimer::GetInstance()->KillTimer(Binding_HostState(L), id);
    return 0;
}

const ScriptFunction kFunctions[] = {
    {"SetTimer", SetTimer},
    {"CancelTimer", CancelTimer},
    {nullptr, nullptr},
};

int Open(lua_State* L) { return Binding_OpenModule(L, nullptr, kFunctions); }

void Exit() { CLTimer::DestroyInstance(); }

}  // namespace

const ScriptModule kTimerModule = {"timer", Open, nullptr, Exit};
