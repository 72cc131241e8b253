#pragma once
// The meter a script function hands to long work of a lower layer (a parser
// of a document the page gave, a listing of a folder it filled;
// platform/base/work_meter.h): the work is metered against the frame's
// deadline as it goes (LuaPort_WorkSpent), and the memory it takes is
// charged to the page while the call runs (ScriptCharge_Borrow), so that it
// stops at the deadline or at the page's memory ceiling, not after.
//
// What the work allocates through the engine allocator between Init and
// Finish is charged by the meter alone, never by default too (mem.h): the
// meter holds the thread's payer meanwhile and puts it back when it
// finishes. What is made of the work's result after that is charged as the
// caller says (a handle's charge, script memory, the default charge).
//
// No destructor: a script error skips C++ destructors. Every way out of the
// call gives the charge and the payer back first (ScriptMeter_Finish, or
// ScriptMeter_RaiseIfStopped).
#include <lua.hpp>

#include <cstdint>

#include "platform/base/work_meter.h"

struct ScriptMeter {
    WorkMeter meter;
    lua_State* host;    // the page's state the memory is charged to
    uint64_t charged;   // borrowed from the page's ceiling
    uint64_t used;      // of that, taken by the work
    bool outOfTime;     // the deadline stopped the work
    bool outOfMemory;   // the page's ceiling stopped it
    uint64_t outerPayer;  // the thread's payer (mem.h) before Init
    bool holdsPayer;      // Init took it and Finish has not put it back
};

// A meter for the running call of L's page.
void ScriptMeter_Init(ScriptMeter* meter, lua_State* L);
// Whether the meter stopped the work.
bool ScriptMeter_Stopped(const ScriptMeter* meter);
// Gives back what the work was charged (its memory is gone, or charged in
// its own right from now on). Again: nothing more.
void ScriptMeter_Finish(ScriptMeter* meter);
// Finishes the meter, then raises the time error when the deadline stopped
// the work, or "<function>: the <what> does not fit in the page's memory"
// when the ceiling did; returns when it did not stop. The caller has freed
// what the work built.
void ScriptMeter_RaiseIfStopped(lua_State* L, ScriptMeter* meter, const char* function,
                                const char* what);
