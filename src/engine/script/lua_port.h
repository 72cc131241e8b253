#pragma once
// The script interpreter as the engine runs it: states that allocate through
// the engine allocator, standard libraries whose files, clock and environment
// go through the engine's virtual drives and clock, chunks loaded from the
// drives, error texts that carry their stack traceback, and an unprotected
// error that requests the engine's exit instead of ending the process.
//
// Page scripts get no way out of the process: no shell commands, no native
// libraries, files only on the virtual drives inside the application root
// (and none of the protected ones written, platform/files/protected_path.h),
// and precompiled chunks only from the bundled framework package.
#include <lua.hpp>

#include <cstddef>
#include <cstdint>

#include "platform/text/wstr.h"

struct FileHandle;

// The package that the engine trusts with precompiled chunks, and where it
// is mounted.
extern const WChar kFrameworkPackagePath[];  // "ORBITA:\framework.dat"
extern const WChar kFrameworkMountFolder[];  // "ORBITA:\framework\"

// A new state whose memory comes from the C library, counted by the port,
// and whose panic function requests the exit (see LuaPort_SafeCall). The state belongs to the
// current application (graphics/core/app_ledger.h): the memory of all its
// states and what they hold natively stays under the memory ceiling of
// ScriptLimits; when it would pass, the pages the application keeps are
// released, oldest first, before an allocation is refused. Its threads look
// at the frame's time budget every few thousand instructions, and a watchdog
// that reads the same clock stops them at the first instruction past the
// frame's deadline. Null when out of memory. Closed with LuaPort_CloseState.
lua_State* LuaPort_NewState();
void LuaPort_CloseState(lua_State* L);
// Whether the states made from now on count their memory as above (the
// default). A state made with counting off takes its blocks straight from
// the C library and is held to no ceiling: only for measuring what the
// count costs page code, against the same code in a counted state.
void LuaPort_SetCounting(bool on);
// Whether the state is in use: an entry into it has not returned, or it is
// the state asking for room. Such a state is never closed to make room.
bool LuaPort_IsRunning(lua_State* L);
// The state of a released page leaves its application: its memory and native
// charges stop counting against the ceiling at once, and it may grow no more.
// Its blocks stay until it is closed at the next safe point; at most one
// ceiling of such memory waits at a time (no page is released beyond it).
void LuaPort_DetachState(lua_State* L);
// The bytes the state holds (0 for a state not made here), with what it has
// charged its application ahead for its next blocks (at most 128 KB, none
// near the ceiling): what the state's own memory counts for its application.
uint64_t LuaPort_MemoryInUse(lua_State* L);
// The application the state belongs to (app_ledger.h): kAppReleased once it
// is detached, the acting application for a state not made here.
int32_t LuaPort_StateApp(lua_State* L);
// Native bytes held outside the state for its scripts (script_charge.h),
// counted with the state's own memory against its application's ceiling:
// past it the state allocates nothing more. AddNative adds nothing and
// answers false when the bytes would pass the ceiling even with the
// application's kept pages released (or the state is not made here).
bool LuaPort_AddNative(lua_State* L, uint64_t bytes);
void LuaPort_SubNative(lua_State* L, uint64_t bytes);
// Called by a native about to make bytes in the state of a page whose code
// runs it (a long text's block and its string): when they would not fit
// under the ceiling, the state's own garbage is collected first. The
// allocator cannot collect the state it allocates for, and the collector's
// steps between a few blocks of many megabytes free little: a page that
// drops each long text it makes would otherwise meet the ceiling with the
// most of it garbage. A native is a safe point for this: what it holds is
// on its stack.
void LuaPort_MakeRoom(lua_State* L, uint64_t bytes);

// The time budget of a frame: all page code the engine runs between two
// frames (timers, handlers, answers, callbacks, page chunks) shares
// ScriptLimits::callTimeMs; every outermost LuaPort_SafeCall adds its time.
// Once the frame's budget is spent nothing new starts: work that can wait
// (timers, network answers, page loads) asks LuaPort_FrameSpent and waits
// for the next frame, and an entry of the engine into page code that cannot
// wait is cut at its first instruction. An entry that began before runs on
// for at most ScriptLimits::callTimeMs of its own, so a frame's page code
// takes at most the frame's budget and one call's. Once the running entry
// must stop, this raises the script error "script call ran out of time",
// and from then on every instruction of page code raises it again until the
// entry ends: a protected call inside the page (pcall, xpcall,
// coroutine.resume, load's reader, a native calling back) cannot hold the
// error back. Long native work of the script library (patterns, long
// strings, sorting, the engine's functions) looks too.
void LuaPort_CheckBudget(lua_State* L);
// Whether the running page code must stop (see LuaPort_CheckBudget); looks
// at the clock. False outside page code, where no time is counted. Native
// work that must tidy up before it may raise the error (C++ objects with
// destructors on its way) stops when this answers true, tidies up, then
// calls LuaPort_CheckBudget.
bool LuaPort_BudgetSpent();
// What the running entry has left of its own budget, in ms (0 once it must
// stop); -1 outside page code, where no time is counted.
int64_t LuaPort_BudgetLeftMs();
// Native work whose amount grows with what a page hands it meters itself as
// it goes: units are about a byte copied or compared (a step of a loop over
// page data counts what the step costs). Every few tens of thousands of
// units the clock is looked at, and at once when the engine's watchdog has
// seen the frame's deadline pass. LuaPort_Work raises the time error there;
// LuaPort_WorkSpent answers true instead, for work that must tidy up first
// (then LuaPort_CheckBudget). Outside page code nothing stops.
void LuaPort_Work(lua_State* L, size_t units);
bool LuaPort_WorkSpent(size_t units);
// Whether the watchdog watches the entries that begin from now on (on by
// default); ignored while page code runs. Benchmarks turn it off to weigh
// what it costs, tests to see the natives' own looks at the clock alone.
void LuaPort_SetWatchdog(bool on);
// lua_resume for the engine's coroutines: page code in the coroutine is
// watched as the running thread, so the deadline stops it where it runs.
int LuaPort_Resume(lua_State* co, int narg);
// lua_checkstack for a coroutine about to be resumed with n values, which no
// protected call covers while it is suspended: the room is made as the
// engine's own step, past the ceiling (the values are on the resumer's stack
// already), and a block the C library refuses ends the step and the
// coroutine instead of the process. 1 when there is room, 0 when n is past
// what a stack may hold, -1 when memory ran out (the coroutine is dead).
int LuaPort_GrowThreadStack(lua_State* co, int n);

// The engine's own work on a state, which is no page code (a registry entry
// let go, a collection): runs work(L) with user as its one argument in a
// protected call, the state's blocks given past its ceiling meanwhile. What
// the work meets ends the call, never the process. Its status (lua_cpcall's).
int LuaPort_EngineWork(lua_State* L, lua_CFunction work, void* user);
// Whether the page code of this frame has spent the frame's budget (the
// running entry's time so far counted): work that can wait is not begun,
// and waits for the next frame in its order.
bool LuaPort_FrameSpent();
// Whether page code that the engine entered now would be cut at its first
// instruction: outside page code once the frame's budget is spent, inside it
// once the running entry must stop. An entry into page code that needs no
// answer waits for the next frame instead of being begun then.
bool LuaPort_EntryWouldBeCut();
// Native work the engine does for pages outside page code (building a page
// that waited for the frame) is page work: begun with LuaPort_BeginPageWork,
// it is timed as one entry into page code. The page code it runs is part of
// it (cut once the work has taken one call's budget), the steps that look
// at the deadline (reading the page's markup and files) stop there, and its
// whole time, native steps included, spends the frame's budget. Begin
// answers false, and nothing changes, inside page code: the running entry
// holds the work already. LuaPort_EndPageWork ends what Begin began.
bool LuaPort_BeginPageWork();
void LuaPort_EndPageWork();
// A new frame: its page code gets the whole budget again. The engine calls
// it once per frame, when the frame has been drawn, and when it starts.
// Ignored while page code runs: a page that makes the engine run a frame
// keeps the budget it has.
void LuaPort_BeginFrame();
// Whether page code runs now (on the engine's thread), or the engine's page
// work (LuaPort_BeginPageWork); the clock it started by has been read. Safe
// to ask from any thread.
bool LuaPort_InPageCode();

// Patterns of string.find, match, gmatch and gsub may nest this many items
// deep; a deeper one fails with "pattern too complex".
constexpr int kPatternMaxDepth = 200;

// Opens base, package, table, io, os, string, math and debug, in this order,
// with the engine's adaptations in place (of debug only the traceback is
// left). 1, or 0 when that failed (memory).
int LuaPort_OpenLibs(lua_State* L);

// A safe point: runs body, which may use the state outside any protected
// call. When an error escapes every protected call meanwhile, the panic
// function requests the engine's exit and comes back here instead of ending
// the process: the state's stack is then emptied and the result is 0;
// otherwise 1. body must not hold C++ objects with destructors (the way back
// skips its frames) and must touch no state but L. The outermost safe point
// is the engine's one way into page code: its time counts against the
// frame's budget.
using LuaPortBody = void (*)(lua_State* L, void* user);
int LuaPort_SafeCall(lua_State* L, LuaPortBody body, void* user);

// Loading. Each pushes the compiled function (result 0) or an error text
// (LUA_ERRSYNTAX, LUA_ERRMEM or LUA_ERRFILE).
//
// The engine's own loads of a page's scripts: a chunk whose name ends in
// ".xml" or ".ktml" (the text from its last "." exactly) counts its first
// line as the first CDATA line of the last markup read, so errors in a
// page's inline script (named "@" and the page's address) name lines of the
// page file. The script library's loaders (loadstring, load, loadfile,
// dofile, require) number every chunk from line 1, whatever its name.
// A precompiled chunk (first byte 1B) is refused unless allowPrecompiled is
// set; only the caller can know that the bytes came from the framework
// package (see LuaPort_IsFrameworkFile).
int LuaPort_LoadBuffer(lua_State* L, const char* data, size_t size, const char* chunkName,
                       int allowPrecompiled);
// A file of the virtual drives (UTF-8 path), as loadfile, dofile and require
// load them: a UTF-8 byte-order mark is skipped, a first line beginning with
// "#" is skipped, and a precompiled chunk is accepted only from the framework
// package. The chunk is named "@" + path and numbered from line 1.
int LuaPort_LoadFile(lua_State* L, const char* pathUtf8);

// Whether an open file is an entry of the framework package: it must have
// been served by a package (no real file shadows it), lie under the framework
// mount folder, and every package mounted over its path must be the framework
// package mounted at that folder.
int LuaPort_IsFrameworkHandle(FileHandle* file, const WChar* path);
// As above for a path, opened for reading to decide.
int LuaPort_IsFrameworkFile(const WChar* path);

// Calls the function below nargs arguments in protected mode, as lua_pcall
// does, with the engine's error texts: an error that is not yet formatted
// gets the traceback of the point where it was raised. Result as lua_pcall.
int LuaPort_PCall(lua_State* L, int nargs, int nresults);

// Raising errors from native script functions with the engine's error text
// (message, a blank, CR LF and the traceback). Never return.
// The format is lua_pushfstring's (%s %d %f %p %c %%), always a literal.
int LuaPort_Error(lua_State* L, const char* format, ...) __attribute__((format(printf, 2, 3)));
int LuaPort_ArgError(lua_State* L, int narg, const char* message);
// Raises the interpreter's memory error ("not enough memory") from a native
// whose answer could not be made (a copy the page's ceiling refused): its
// text is the one the interpreter keeps for it, so raising it takes no
// memory. Never returns; like every raise, it must not skip C++ objects with
// destructors.
int LuaPort_MemoryError(lua_State* L);
// A raise from a native is a run error to whatever catches it, the memory
// error above included. The engine, which must tell a call its page had no
// room for from a call that failed, forgets before the steps it watches and
// asks afterwards whether LuaPort_MemoryError was raised meanwhile.
void LuaPort_ForgetMemoryError();
bool LuaPort_MemoryErrorRaised();
