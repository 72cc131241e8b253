// Script states: the engine allocator under the state's memory ceiling, the
// time budget of a frame's page code, the panic function that leaves to a
// safe point, and the standard libraries with the engine's adaptations.
#include <atomic>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "engine/script/lua_port.h"
#include "engine/script/lua_port_internal.h"
#include "engine/script/script_charge.h"
#include "engine/script/script_limits.h"
#include "graphics/core/app_ledger.h"
#include "graphics/core/app_maker.h"
#include "platform/base/mem.h"
#include "platform/time/clock.h"

namespace {

// What one state holds, counted by its allocator. The ceiling is its
// application's: every state of the application, with the native bytes held
// for it, counts against it (app_ledger.h). A block that does not fit once
// the application's kept pages are released is refused, and the interpreter
// raises "not enough memory".
struct StateMemory {
    uint64_t used;
    uint64_t native;  // held outside the state for its scripts (LuaPort_AddNative)
    int32_t app;      // the application the state belongs to (kAppReleased: detached)
    uint64_t detached;  // what the state held when it was detached
    bool refused;     // an allocation was refused since the last full collection
    lua_State* state;   // the main thread, once made
    StateMemory* next;  // every state, for the collection before a release
    StateMemory* prev;
    bool grown;         // it allocated since its last full collection
    bool tight;         // the collector runs without pause (near the ceiling)
    bool closing;       // its finalisers run: what they need is given
    // Bytes charged to the application ahead of the state's blocks and not
    // yet used by them: a block is taken from it and given back to it with
    // plain stores, and the application's count moves only when it runs
    // out or grows past kCreditMost (LuaPort_MemoryInUse counts it).
    uint64_t credit;
    // Near the ceiling: the state holds no credit, every block is charged
    // and given back as it is made and freed.
    bool exact;
    // Its garbage is collected after a call that met the ceiling: the few
    // bytes the collection's own call needs are given past it.
    bool collecting;
};

// What a state charges ahead when its credit runs out, and the most credit
// it keeps as blocks are freed. The count of the application passes what its
// states use by at most kCreditMost a state, and only while the application
// is more than kCreditNear below its ceiling or room is not asked for:
// nearer, a state charges each block exactly (as it had no credit), and
// making room or a native charge that does not fit takes the credit back
// first. So a block, a native charge or a timer is refused at the ceiling
// where it would be without credit.
constexpr uint64_t kCreditBatch = uint64_t{64} << 10;
constexpr uint64_t kCreditMost = 2 * kCreditBatch;
constexpr uint64_t kCreditNear = 4 * kCreditBatch;

StateMemory* g_states = nullptr;

// Whether a state of application a counts against the ceiling of
// application b: the names a page starts count against its own
// application's (app_ledger.h). A detached state counts against none.
bool SameCeiling(int32_t a, int32_t b) {
    return a >= 0 && b >= 0 && AppLedger_Account(a) == AppLedger_Account(b);
}

void Link(StateMemory* memory) {
    memory->next = g_states;
    if (g_states) g_states->prev = memory;
    g_states = memory;
}

void Unlink(StateMemory* memory) {
    if (memory->prev) memory->prev->next = memory->next;
    if (memory->next) memory->next->prev = memory->prev;
    if (g_states == memory) g_states = memory->next;
    memory->next = memory->prev = nullptr;
}

// The state that asks for room while its application's kept pages are
// released: it is in use even outside a safe point, and is never closed.
const StateMemory* g_growing = nullptr;

// Bytes of detached states not closed yet.
uint64_t g_detached = 0;

bool IsRunningState(lua_State* L);
void* Allocate(void* user, void* block, size_t oldSize, size_t newSize);

// The record of a state made here (any of its threads), else null.
StateMemory* MemoryOf(lua_State* L) {
    void* user = nullptr;
    return L && lua_getallocf(L, &user) == Allocate ? static_cast<StateMemory*>(user) : nullptr;
}

// The engine's own work on a state, which is no page code: a collection, a
// registry entry let go. It runs in a protected call, so whatever it meets
// (a block the C library refuses, an error of a finaliser) ends that call
// and never reaches the panic function, which would end the process for a
// state no call runs; and the state's blocks are made past the ceiling while
// it runs: the work gives back more than the little it takes (a collection
// shrinks the string table through a new, smaller block), and a refusal
// there would leave the room it was to make unmade. The status of the call.
int EngineWork(lua_State* L, lua_CFunction work, void* user) {
    StateMemory* memory = MemoryOf(L);
    const bool outer = memory && memory->collecting;
    if (memory) memory->collecting = true;
    const int status = lua_cpcall(L, work, user);
    if (memory) memory->collecting = outer;
    return status;
}

int CollectAll(lua_State* L) {
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}

// Garbage goes before any page does. The states of the application that no
// call runs (its kept pages) are collected in full; one that runs cannot be,
// under its own allocation, so near the ceiling its collector starts each
// cycle at once and works faster, and its garbage stays small. A state whose
// collection is under way already (its finaliser asked for room) is left to
// it.
bool CollectKept(int32_t app, const StateMemory* asking) {
    bool collected = false;
    for (StateMemory* other = g_states; other; other = other->next) {
        if (other == asking || !SameCeiling(other->app, app) || !other->grown || !other->state ||
            other->collecting || IsRunningState(other->state))
            continue;
        other->grown = false;
        const uint64_t before = other->used;
        EngineWork(other->state, CollectAll, nullptr);
        collected = collected || other->used < before;
    }
    return collected;
}

void Pace(StateMemory* memory, uint64_t held, uint64_t ceiling) {
    const bool tight = held > ceiling / 4 * 3;
    if (tight == memory->tight || !memory->state) return;
    memory->tight = tight;
    // Only the collector's settings change here: no collection runs inside
    // an allocation.
    lua_gc(memory->state, LUA_GCSETPAUSE, tight ? 100 : 200);
    lua_gc(memory->state, LUA_GCSETSTEPMUL, tight ? 400 : 200);
}

// Gives the state's credit back to its application.
void Settle(StateMemory* memory) {
    if (!memory->credit) return;
    AppLedger_AddBytes(memory->app, -static_cast<int64_t>(memory->credit));
    memory->credit = 0;
}

// Gives back the credit of every state of the application but skip: room
// is asked for, and what no block uses must not take it.
void SettleApp(int32_t app, const StateMemory* skip) {
    for (StateMemory* other = g_states; other; other = other->next)
        if (other != skip && SameCeiling(other->app, app)) Settle(other);
}

// A block of bytes is freed, or the old block of one that moved: they go to
// the state's credit, and past kCreditMost back to the application.
void GiveBack(StateMemory* memory, uint64_t bytes) {
    memory->credit += bytes;
    if (memory->credit <= kCreditMost && !memory->exact) return;
    const uint64_t kept = memory->exact ? 0 : kCreditBatch;
    AppLedger_AddBytes(memory->app, -static_cast<int64_t>(memory->credit - kept));
    memory->credit = kept;
}

// Whether bytes more fit under the application's ceiling: its kept pages'
// garbage is collected first, then the pages it keeps are released, oldest
// first, until they do. A release takes a page's memory off the count at
// once; its blocks go at the next safe point. asking (may be null) is the
// state that needs the room.
bool RoomForApp(int32_t app, StateMemory* asking, uint64_t bytes) {
    const uint64_t ceiling = ScriptLimits_Get().stateMemoryBytes;
    bool collected = false;
    bool settled = false;
    for (;;) {
        const uint64_t held = AppLedger_Bytes(app);
        if (held <= ceiling && bytes <= ceiling - held) return true;
        if (!settled) {
            settled = true;
            SettleApp(app, asking);
            continue;
        }
        // Making room is the engine's own work, charged to nobody
        // (app_ledger.h).
        MemNoCharge own;
        if (!collected) {
            collected = true;
            const StateMemory* outer = g_growing;
            if (asking) g_growing = asking;
            const bool freed = CollectKept(app, asking);
            g_growing = outer;
            // What the collection freed went to those states' credit.
            SettleApp(app, asking);
            if (freed) continue;
        }
        // Released pages' memory is freed only at the next safe point: past
        // one ceiling of it waiting, nothing more is released before then.
        if (g_detached >= ceiling) return false;
        const StateMemory* outer = g_growing;
        if (asking) g_growing = asking;
        const bool released = AppLedger_ReleaseKept(app);
        g_growing = outer;
        if (!released) return false;
    }
}

bool RoomFor(StateMemory* memory, uint64_t bytes) {
    // A released page's state waits to be closed and makes nothing new, but
    // its finalisers (which free what its handles hold) still run.
    if (memory->closing || memory->collecting) return true;
    if (memory->app == kAppReleased) return false;
    memory->grown = true;
    Pace(memory, AppLedger_Bytes(memory->app), ScriptLimits_Get().stateMemoryBytes);
    return RoomForApp(memory->app, memory, bytes);
}

// Charges the state for a block of bytes that replaces one of old bytes,
// when its credit does not hold the block: the ceiling is asked for the
// growth less the credit, as for every block, and a batch more is charged
// with it while the application is far from its ceiling. Near it the block
// is charged exactly, so a block is refused where it would be without
// credit.
bool Refill(StateMemory* memory, uint64_t bytes, uint64_t old) {
    const uint64_t growth = bytes - old;
    const uint64_t room = growth > memory->credit ? growth - memory->credit : 0;
    if (!memory->closing && memory->app != kAppReleased) {
        const uint64_t ceiling = ScriptLimits_Get().stateMemoryBytes;
        const uint64_t held = AppLedger_Bytes(memory->app);
        memory->grown = true;
        Pace(memory, held, ceiling);
        if (held <= ceiling && room <= ceiling - held && kCreditNear <= ceiling - held - room) {
            memory->exact = false;
            AppLedger_AddBytes(memory->app,
                               static_cast<int64_t>(bytes - memory->credit + kCreditBatch));
            memory->credit = bytes + kCreditBatch;
            return true;
        }
        memory->exact = true;
    }
    if (!RoomFor(memory, room)) return false;
    // Making room may have given this state's credit back (a charge made by
    // page code it ran settles every state's): the block is charged against
    // the credit left, so the count ends where it would have.
    if (memory->credit < bytes) {
        AppLedger_AddBytes(memory->app, static_cast<int64_t>(bytes - memory->credit));
        memory->credit = bytes;
    }
    return true;
}

void* Allocate(void* user, void* block, size_t oldSize, size_t newSize) {
    auto* memory = static_cast<StateMemory*>(user);
    if (newSize == 0) {
        free(block);
        memory->used -= oldSize;
        GiveBack(memory, oldSize);
        return nullptr;
    }
    // Counted here, against the state's application: never by default too,
    // and without the engine allocator's header (the interpreter tells the
    // size of every block it frees). A block that grows is charged whole
    // before it is made, and the old size given back once the old block is
    // gone: the new block is made while the old one is still held, and
    // whoever reads the charges meanwhile (another thread charging the
    // application, a look at what the process holds) must not find either
    // held for nobody. A shrink is given back once it is done.
    if (newSize > oldSize) {
        if (newSize > memory->credit && !Refill(memory, newSize, oldSize)) {
            memory->refused = true;
            return nullptr;
        }
        memory->credit -= newSize;
        memory->grown = true;
        void* moved = realloc(block, newSize);
        if (!moved) {
            memory->credit += newSize;
            return nullptr;
        }
        memory->used += newSize - oldSize;
        GiveBack(memory, oldSize);
        return moved;
    }
    // The interpreter counts on a block that shrinks staying where it is.
    void* moved = realloc(block, newSize);
    if (!moved) moved = block;
    memory->used -= oldSize - newSize;
    GiveBack(memory, oldSize - newSize);
    return moved;
}

// The time budget of the page code run between two frames. Every entry of
// the engine into page code (the outermost safe point) adds the time it took
// to the frame's; calls that the page makes back into the engine, and page
// code that the engine runs for them, are inside that entry already. Time
// outside page code is not counted: a frame's painting and native work leave
// its page code its whole budget. Once the frame's budget is spent no new
// entry starts its work; an entry that started before runs on to the end of
// its own call's budget, so a frame holds at most the frame's budget and one
// call's, and no entry is cut half way for time an earlier one spent.
struct FrameBudget {
    uint64_t used = 0;  // ms spent by the frame's entries that have ended
    bool spent = false;
};
FrameBudget g_frame;

// The entry running now.
struct Entry {
    bool active = false;
    uint32_t start = 0;
    lua_State* state = nullptr;
    // The entry must stop: it ran out of its own call's time, or it began
    // once the frame's budget was spent.
    bool cut = false;
};
Entry g_entry;
// g_entry.active as other threads may read it, set once the entry's start
// has been read from the clock.
std::atomic<bool> g_inPageCode{false};

// Instructions between two looks at the clock.
constexpr int kHookInstructions = 10000;

void CountHook(lua_State* L, lua_Debug*);

// The watchdog: a thread that reads the work clock while page code runs and,
// once the frame's deadline has passed by it, sets the hook of the thread
// page code runs on to fire at its next instruction. The count hook alone
// looks only every kHookInstructions instructions, and one instruction may
// cost as much as its operands are long (joining, comparing or converting
// texts of megabytes): ten thousand of them can hold the engine for minutes.
// With the watchdog a call stops at the first instruction after its deadline,
// whatever the instructions before it cost. The script library documents its
// hook as safe to set from outside the running call.
//
// The watchdog sleeps by the system's steady clock only to pace its looks;
// whether the deadline has passed is always read from the work clock (the
// engine's clock unless the host named another, clock.h), so a replaced
// clock (a test's, the headless run's host clock) decides alone.
struct Watch {
    std::mutex lock;
    std::condition_variable wake;
    bool started = false;
    bool stop = false;
    bool idle = false;       // the watchdog waits for an entry, without a time-out
    bool active = false;     // an outermost entry runs
    uint64_t generation = 0; // outermost entries begun
    uint32_t seen = 0;       // the last tick read for this entry
    uint32_t deadline = 0;   // the tick at which the frame's budget is spent
    lua_State* running = nullptr;  // the thread page code runs on now
    std::thread thread;

    ~Watch() {
        {
            std::lock_guard<std::mutex> hold(lock);
            stop = true;
        }
        wake.notify_all();
        if (thread.joinable()) thread.join();
    }
};

// The longest the watchdog sleeps between two looks while page code runs: a
// clock that tests move by hand is seen within this.
constexpr uint32_t kWatchMaxSleepMs = 50;
// Once the deadline is past, the hook is set again at this pace until the
// entry ends: the engine's own thread may have put the usual pace back in
// the meantime (it does when it finds a thread cut in an earlier frame).
constexpr uint32_t kWatchRearmMs = 10;

Watch& TheWatch() {
    static Watch watch;
    return watch;
}

// Set by the watchdog when the running entry's deadline has passed by the
// clock: natives that meter their work (LuaPort_Work) stop at once.
std::atomic<bool> g_overdue{false};

// Whether entries are handed to the watchdog (LuaPort_SetWatchdog).
bool g_watching = true;

void WatchMain(Watch* w) {
    std::unique_lock<std::mutex> hold(w->lock);
    while (!w->stop) {
        if (!w->active) {
            w->idle = true;
            w->wake.wait(hold);
            w->idle = false;
            continue;
        }
        const uint64_t generation = w->generation;
        const int32_t left = static_cast<int32_t>(w->deadline - w->seen);
        uint32_t sleepMs = kWatchRearmMs;
        if (left > 0)
            sleepMs = static_cast<uint32_t>(left) < kWatchMaxSleepMs ? static_cast<uint32_t>(left)
                                                                    : kWatchMaxSleepMs;
        w->wake.wait_for(hold, std::chrono::milliseconds(sleepMs), [w, generation] {
            return w->stop || !w->active || w->generation != generation;
        });
        if (w->stop || !w->active || w->generation != generation) continue;
        // The clock may take locks of its own (the headless run's does): it
        // is read with the watch unlocked.
        hold.unlock();
        const uint32_t now = Sys_GetWorkTickMs();
        hold.lock();
        if (w->stop || !w->active || w->generation != generation) continue;
        w->seen = now;
        if (static_cast<int32_t>(now - w->deadline) < 0) continue;
        g_overdue.store(true, std::memory_order_relaxed);
        // Under the lock: the thread stays alive until the engine has taken
        // it off the watch.
        if (w->running) lua_sethook(w->running, CountHook, LUA_MASKCOUNT, 1);
    }
}

// An outermost entry into page code begins, with used of its own budget
// spent already.
void WatchEntryBegins(lua_State* L, uint32_t start, uint64_t used) {
    if (!g_watching) return;
    Watch& w = TheWatch();
    const uint32_t budget = ScriptLimits_Get().callTimeMs;
    const uint32_t left = used >= budget ? 0 : static_cast<uint32_t>(budget - used);
    bool wake = false;
    {
        std::lock_guard<std::mutex> hold(w.lock);
        if (!w.started) {
            w.started = true;
            w.thread = std::thread(WatchMain, &w);
        }
        ++w.generation;
        w.active = true;
        w.seen = start;
        w.deadline = start + left;
        w.running = L;
        wake = w.idle;
    }
    g_overdue.store(false, std::memory_order_relaxed);
    if (wake) w.wake.notify_one();
}

void WatchEntryEnds() {
    if (!g_watching) return;
    Watch& w = TheWatch();
    {
        std::lock_guard<std::mutex> hold(w.lock);
        w.active = false;
        w.running = nullptr;
    }
    g_overdue.store(false, std::memory_order_relaxed);
}

// Page code moves to another thread (a coroutine, another page's state the
// engine runs for it); answers the one it left.
lua_State* WatchRunning(lua_State* L) {
    if (!g_watching) return nullptr;
    Watch& w = TheWatch();
    std::lock_guard<std::mutex> hold(w.lock);
    lua_State* previous = w.running;
    if (w.active) w.running = L;
    return previous;
}

// Once the budget is spent every instruction of the thread looks: an error
// dropped or caught anywhere (a native that calls page code in protected
// mode, a handler call the engine made inside the page's own call) leaves
// the page no instruction to go on with.
void LookAtEveryInstruction(lua_State* L) {
    if (L && lua_gethookcount(L) != 1) lua_sethook(L, CountHook, LUA_MASKCOUNT, 1);
}

void LookAtTheUsualPace(lua_State* L) {
    if (L && lua_gethookcount(L) != kHookInstructions)
        lua_sethook(L, CountHook, LUA_MASKCOUNT, kHookInstructions);
}

void CountHook(lua_State* L, lua_Debug*) {
    if (LuaPort_BudgetSpent()) {
        LuaPort_CheckBudget(L);
        return;
    }
    // A thread cut in an earlier frame goes back to the usual pace.
    LookAtTheUsualPace(L);
}

// Whether the states made from now on count their blocks (LuaPort_SetCounting).
bool g_counting = true;

// The allocator of a state that counts nothing: the interpreter's blocks as
// the C library makes them.
void* AllocatePlain(void*, void* block, size_t, size_t newSize) {
    if (newSize == 0) {
        free(block);
        return nullptr;
    }
    return realloc(block, newSize);
}

// After a call that met the ceiling its garbage is collected at once. The
// collector waits for the heap to double before its next cycle, and a heap
// held at the ceiling never doubles: without this the state could never
// allocate again.
void CollectAfterRefusal(lua_State* L) {
    void* user = nullptr;
    if (lua_getallocf(L, &user) != Allocate || !user) return;
    auto* memory = static_cast<StateMemory*>(user);
    if (!memory->refused) return;
    memory->refused = false;
    // The protected call makes a closure: at the ceiling that block would be
    // refused too, the garbage never collected, and the page could never
    // allocate again (EngineWork gives it past the ceiling).
    EngineWork(L, CollectAll, nullptr);
}

struct SafePoint {
    lua_State* state;
    SafePoint* outer;
    lua_State* running;  // the thread the watchdog watched before this entry
    jmp_buf jump;
};

// The safe points of the running calls, innermost first. Scripts run on the
// main thread only.
SafePoint* g_safePoints = nullptr;

// Room for a native charge of the application (app_ledger.h) that did not
// fit: made as for its scripts' own blocks. The garbage of a state that a
// call runs is not collected here: the native asking may hold its texts
// unanchored, or run inside the collector's own finaliser. The state is
// collected in full instead once its call is back at its safe point, so
// the page's next try finds that room.
bool MakeRoomForCharge(int32_t app, uint64_t bytes) {
    if (app < 0) return false;
    if (RoomForApp(app, nullptr, bytes)) return true;
    for (SafePoint* point = g_safePoints; point; point = point->outer) {
        void* user = nullptr;
        if (lua_getallocf(point->state, &user) != Allocate || !user) continue;
        auto* memory = static_cast<StateMemory*>(user);
        if (SameCeiling(memory->app, app)) memory->refused = true;
    }
    return false;
}

// Gives back what the application's states charged ahead of their blocks,
// for a charge that reads the count without making room (app_ledger.h).
void SettleAhead(int32_t app) { SettleApp(app, nullptr); }

// A step of the engine's on a thread that no protected call of its own
// covers (a suspended coroutine: only its resumption protects it), which the
// panic function leaves to instead of ending anything.
struct Guard {
    lua_State* thread;
    Guard* outer;
    jmp_buf jump;
};
Guard* g_guards = nullptr;

// Runs when an error escapes every protected call. The text is dropped
// (script errors are never logged); the engine is asked to stop, and the call
// that entered the state at its safe point answers failure instead. An error
// of a guarded step ends that step alone.
int Panic(lua_State* L) {
    (void)lua_tostring(L, -1);
    for (Guard* guard = g_guards; guard; guard = guard->outer) {
        if (guard->thread == L) longjmp(guard->jump, 1);
    }
    luaport::RequestExit();
    for (SafePoint* point = g_safePoints; point; point = point->outer) {
        if (point->state == L) longjmp(point->jump, 1);
    }
    // No safe point: every entry of the engine into a state has one, so this
    // is reached only by a caller that bypassed LuaPort_SafeCall.
    return 0;
}

// The registry key of the texts OpenAll keeps alive.
const char kPinnedKey = 0;

struct Library {
    const char* name;
    lua_CFunction open;
    void (*adapt)(lua_State* L);
};

int OpenAll(lua_State* L) {
    static const Library libraries[] = {
        {"", luaopen_base, luaport::AdaptBase},
        {LUA_LOADLIBNAME, luaopen_package, luaport::AdaptPackage},
        {LUA_TABLIBNAME, luaopen_table, nullptr},
        {LUA_IOLIBNAME, luaport::OpenIo, nullptr},
        {LUA_OSLIBNAME, luaopen_os, luaport::AdaptOs},
        {LUA_STRLIBNAME, luaopen_string, luaport::AdaptString},
        {LUA_MATHLIBNAME, luaopen_math, nullptr},
        {LUA_DBLIBNAME, luaopen_debug, luaport::AdaptDebug},
    };
    for (const Library& library : libraries) {
        lua_pushcfunction(L, library.open);
        lua_pushstring(L, library.name);
        lua_call(L, 1, 0);
        if (library.adapt) library.adapt(L);
        lua_settop(L, 0);
    }
    luaport::AdaptHeavy(L);
    // Texts the interpreter makes where no protected call covers it: a
    // coroutine resumed too deep is told "C stack overflow", one that cannot
    // be resumed the other, and an error in an error's handling the last, on
    // the coroutine's own stack before anything catches them. Kept alive
    // here, each is found rather than made there: no block is asked for
    // where a refusal would have nowhere to go.
    static const char* const kTextsMadeUnprotected[] = {
        "C stack overflow", "cannot resume non-suspended coroutine", "error in error handling"};
    lua_pushlightuserdata(L, const_cast<char*>(&kPinnedKey));
    lua_createtable(L, static_cast<int>(sizeof kTextsMadeUnprotected / sizeof *kTextsMadeUnprotected),
                    0);
    int i = 0;
    for (const char* text : kTextsMadeUnprotected) {
        lua_pushstring(L, text);
        lua_rawseti(L, -2, ++i);
    }
    lua_rawset(L, LUA_REGISTRYINDEX);
    return 0;
}

}  // namespace

lua_State* LuaPort_NewState() {
    // The interpreter reads and writes numbers with the process's decimal
    // point; scripts always write ".".
    const lconv* numbers = localeconv();
    if (numbers && numbers->decimal_point && std::strcmp(numbers->decimal_point, ".") != 0)
        setlocale(LC_NUMERIC, "C");
    if (!g_counting) {
        lua_State* L = lua_newstate(AllocatePlain, nullptr);
        if (!L) return nullptr;
        lua_atpanic(L, Panic);
        lua_sethook(L, CountHook, LUA_MASKCOUNT, kHookInstructions);
        return L;
    }
    auto* memory = static_cast<StateMemory*>(Mem_CallocUncharged(1, sizeof(StateMemory)));
    if (!memory) return nullptr;
    memory->app = AppLedger_Current();
    AppLedger_AddHolder(memory->app, 1);
    lua_State* L = lua_newstate(Allocate, memory);
    if (!L) {
        AppLedger_AddBytes(memory->app, -static_cast<int64_t>(memory->used + memory->credit));
        AppLedger_AddHolder(memory->app, -1);
        Mem_Free(memory);
        return nullptr;
    }
    memory->state = L;
    Link(memory);
    // States are made on the engine's thread: native charges made on it ask
    // for room as the states' own blocks do.
    AppLedger_SetRoomMaker(MakeRoomForCharge);
    AppLedger_SetSettler(SettleAhead);
    lua_atpanic(L, Panic);
    // Every thread the state makes inherits the hook.
    lua_sethook(L, CountHook, LUA_MASKCOUNT, kHookInstructions);
    return L;
}

void LuaPort_CloseState(lua_State* L) {
    if (!L) return;
    void* memory = nullptr;
    if (lua_getallocf(L, &memory) != Allocate || !memory) {
        lua_close(L);
        ScriptCharge_ForgetState(L);
        return;
    }
    // Its own collection at the close must not look for other states.
    Unlink(static_cast<StateMemory*>(memory));
    static_cast<StateMemory*>(memory)->state = nullptr;
    static_cast<StateMemory*>(memory)->closing = true;
    lua_close(L);
    ScriptCharge_ForgetState(L);
    // The state's blocks are freed; what its charges held goes with it.
    auto* held = static_cast<StateMemory*>(memory);
    g_detached -= held->detached < g_detached ? held->detached : g_detached;
    AppLedger_AddBytes(held->app, -static_cast<int64_t>(held->used + held->native + held->credit));
    AppLedger_AddHolder(held->app, -1);
    Mem_Free(memory);
}

void LuaPort_SetCounting(bool on) { g_counting = on; }

void LuaPort_DetachState(lua_State* L) {
    void* user = nullptr;
    if (!L || lua_getallocf(L, &user) != Allocate || !user) return;
    auto* memory = static_cast<StateMemory*>(user);
    if (memory->app == kAppReleased) return;
    Settle(memory);
    AppLedger_AddBytes(memory->app, -static_cast<int64_t>(memory->used + memory->native));
    AppLedger_AddHolder(memory->app, -1);
    memory->app = kAppReleased;
    memory->detached = memory->used + memory->native;
    g_detached += memory->detached;
}

namespace {
bool IsRunningState(lua_State* L) { return LuaPort_IsRunning(L); }
}  // namespace

bool LuaPort_IsRunning(lua_State* L) {
    for (SafePoint* point = g_safePoints; point; point = point->outer)
        if (point->state == L) return true;
    void* user = nullptr;
    return L && lua_getallocf(L, &user) == Allocate && user && user == g_growing;
}

int32_t LuaPort_StateApp(lua_State* L) {
    void* memory = nullptr;
    if (!L || lua_getallocf(L, &memory) != Allocate || !memory) return AppLedger_Acting();
    return static_cast<StateMemory*>(memory)->app;
}

uint64_t LuaPort_MemoryInUse(lua_State* L) {
    void* memory = nullptr;
    if (!L || lua_getallocf(L, &memory) != Allocate || !memory) return 0;
    const auto* held = static_cast<StateMemory*>(memory);
    return held->used + held->credit;
}

bool LuaPort_AddNative(lua_State* L, uint64_t bytes) {
    void* user = nullptr;
    if (!L || lua_getallocf(L, &user) != Allocate || !user) return false;
    auto* memory = static_cast<StateMemory*>(user);
    // The state's credit is no room for the native: it goes back first when
    // the bytes do not fit beside it.
    const uint64_t ceiling = ScriptLimits_Get().stateMemoryBytes;
    const uint64_t held = AppLedger_Bytes(memory->app);
    if (held > ceiling || bytes > ceiling - held) Settle(memory);
    if (!RoomFor(memory, bytes)) return false;
    memory->native += bytes;
    AppLedger_AddBytes(memory->app, static_cast<int64_t>(bytes));
    return true;
}

void LuaPort_MakeRoom(lua_State* L, uint64_t bytes) {
    void* user = nullptr;
    if (!L || lua_getallocf(L, &user) != Allocate || !user) return;
    const auto* memory = static_cast<StateMemory*>(user);
    if (memory->closing || memory->app == kAppReleased) return;
    const uint64_t ceiling = ScriptLimits_Get().stateMemoryBytes;
    const uint64_t held = AppLedger_Bytes(memory->app);
    // What fits needs nothing; what passes the ceiling alone is refused
    // whatever is collected.
    if ((held <= ceiling && bytes <= ceiling - held) || bytes > ceiling) return;
    // Collected as the engine's own work: the native's frames are never
    // jumped over by a block the collection itself was refused.
    EngineWork(L, CollectAll, nullptr);
}

void LuaPort_SubNative(lua_State* L, uint64_t bytes) {
    void* user = nullptr;
    if (!L || lua_getallocf(L, &user) != Allocate || !user) return;
    auto* memory = static_cast<StateMemory*>(user);
    const uint64_t back = bytes < memory->native ? bytes : memory->native;
    memory->native -= back;
    AppLedger_AddBytes(memory->app, -static_cast<int64_t>(back));
}

void LuaPort_CheckBudget(lua_State* L) {
    if (!LuaPort_BudgetSpent()) return;
    LookAtEveryInstruction(L);
    luaL_error(L, "script call ran out of time (%d ms)",
               static_cast<int>(ScriptLimits_Get().callTimeMs));
}

namespace {
// The running entry's time; notes on the way whether it has spent the
// frame's budget too.
uint32_t EntryElapsed() {
    const uint32_t elapsed = Sys_GetWorkTickMs() - g_entry.start;
    if (g_frame.used + elapsed >= ScriptLimits_Get().callTimeMs) g_frame.spent = true;
    return elapsed;
}
}  // namespace

bool LuaPort_BudgetSpent() {
    // Outside page code nothing is timed, and there is no page code to stop.
    if (!g_entry.active) return false;
    if (g_entry.cut) return true;
    if (EntryElapsed() >= ScriptLimits_Get().callTimeMs) {
        g_entry.cut = true;
        LookAtEveryInstruction(g_entry.state);
    }
    return g_entry.cut;
}

int64_t LuaPort_BudgetLeftMs() {
    if (!g_entry.active) return -1;
    if (LuaPort_BudgetSpent()) return 0;
    const uint32_t elapsed = Sys_GetWorkTickMs() - g_entry.start;
    const uint32_t budget = ScriptLimits_Get().callTimeMs;
    return elapsed < budget ? static_cast<int64_t>(budget - elapsed) : 0;
}

namespace {
// Work units between two looks at the clock: about a millisecond of copying
// or comparing at the slowest.
constexpr size_t kWorkPerLook = size_t{1} << 16;
// Units metered since the last look (natives run on the engine's thread).
size_t g_work = 0;
}  // namespace

bool LuaPort_WorkSpent(size_t units) {
    if (units < kWorkPerLook - g_work && !g_overdue.load(std::memory_order_relaxed)) {
        g_work += units;
        return false;
    }
    g_work = 0;
    return LuaPort_BudgetSpent();
}

void LuaPort_Work(lua_State* L, size_t units) {
    if (LuaPort_WorkSpent(units)) LuaPort_CheckBudget(L);
}

void LuaPort_SetWatchdog(bool on) {
    // Between entries only: an entry ends as it began.
    if (!g_entry.active) g_watching = on;
}

int LuaPort_EngineWork(lua_State* L, lua_CFunction work, void* user) {
    return L && work ? EngineWork(L, work, user) : LUA_ERRRUN;
}

int LuaPort_GrowThreadStack(lua_State* co, int n) {
    if (!co) return 0;
    // A thread that runs, or that resumed another, is inside a protected
    // call of its own already.
    lua_Debug frame;
    if (lua_status(co) == 0 && lua_getstack(co, 0, &frame)) return lua_checkstack(co, n) ? 1 : 0;
    // The arguments come from the resumer's own stack, so the growth is
    // bounded by what the page holds already: the engine's step, made past
    // the ceiling. What the C library itself refuses ends the step, and the
    // coroutine with it (the interpreter empties its stack on the way).
    StateMemory* memory = MemoryOf(co);
    const bool outer = memory && memory->collecting;
    if (memory) memory->collecting = true;
    Guard guard;
    guard.thread = co;
    guard.outer = g_guards;
    g_guards = &guard;
    volatile int result = -1;
    if (setjmp(guard.jump) == 0) result = lua_checkstack(co, n) ? 1 : 0;
    g_guards = guard.outer;
    if (memory) memory->collecting = outer;
    return result;
}

int LuaPort_Resume(lua_State* co, int narg) {
    if (!g_entry.active) return lua_resume(co, narg);
    lua_State* resumer = WatchRunning(co);
    const int status = lua_resume(co, narg);
    WatchRunning(resumer);
    return status;
}

bool LuaPort_FrameSpent() {
    if (!g_frame.spent && g_entry.active) EntryElapsed();
    return g_frame.spent;
}

bool LuaPort_InPageCode() { return g_inPageCode.load(std::memory_order_acquire); }

bool LuaPort_EntryWouldBeCut() { return g_entry.active ? LuaPort_BudgetSpent() : g_frame.spent; }

namespace {
// An outermost entry begins: into the state L, or into none for the engine's
// page work, whose entries into pages' states are nested in it, timed with it
// and watched as it is.
void BeginEntry(lua_State* L) {
    g_entry.active = true;
    g_entry.start = Sys_GetWorkTickMs();
    g_entry.state = L;
    g_entry.cut = g_frame.spent;
    g_inPageCode.store(true, std::memory_order_release);
    // An entry begun with budget left may run for one call's budget of its
    // own; one begun past it must stop at once.
    WatchEntryBegins(L, g_entry.start, g_frame.spent ? ScriptLimits_Get().callTimeMs : 0);
}

// The outermost entry has ended (off the watch): its time spends the frame's.
void EndEntry() {
    g_frame.used += Sys_GetWorkTickMs() - g_entry.start;
    if (g_frame.used >= ScriptLimits_Get().callTimeMs) g_frame.spent = true;
    g_inPageCode.store(false, std::memory_order_release);
    g_entry = Entry();
}
}  // namespace

bool LuaPort_BeginPageWork() {
    if (g_entry.active) return false;
    BeginEntry(nullptr);
    return true;
}

void LuaPort_EndPageWork() {
    if (!g_entry.active || g_entry.state) return;
    WatchEntryEnds();
    EndEntry();
}

void LuaPort_BeginFrame() {
    // Frames are the engine's to begin, between its entries into page code:
    // page code that makes the engine run a frame keeps the budget it has.
    if (g_entry.active) return;
    g_frame = FrameBudget();
}

int LuaPort_OpenLibs(lua_State* L) {
    if (!L) return 0;
    int top = lua_gettop(L);
    int status = lua_cpcall(L, OpenAll, nullptr);
    lua_settop(L, top);
    return status == 0 ? 1 : 0;
}

int LuaPort_SafeCall(lua_State* L, LuaPortBody body, void* user) {
    if (!L || !body) return 0;
    SafePoint point;
    point.state = L;
    point.outer = g_safePoints;
    // The engine enters page code: the entry's time starts. A nested entry
    // (the page called back into the engine) is timed with the outer one.
    const bool outermost = !g_entry.active;
    if (outermost) {
        BeginEntry(L);
        point.running = nullptr;
    } else {
        point.running = WatchRunning(L);
    }
    // Page code that may not go on (an entry begun past the frame's budget,
    // or past its own) is cut at its first instruction: what the engine does
    // at the safe point itself still runs. Work that can wait is not begun
    // in a spent frame at all (LuaPort_FrameSpent).
    if (LuaPort_BudgetSpent())
        LookAtEveryInstruction(L);
    else if (outermost)
        LookAtTheUsualPace(L);
    // What page code and the natives it calls make is made for the state's
    // application (app_ledger.h); the scope also undoes any inner scope an
    // error jumped over.
    void* memory = nullptr;
    const bool ours = lua_getallocf(L, &memory) == Allocate && memory;
    AppLedgerScope acting(ours ? static_cast<StateMemory*>(memory)->app : AppLedger_Acting());
    g_safePoints = &point;
    // What the page's code makes is its application's, whichever one it
    // made current.
    void* held = nullptr;
    const int32_t app = lua_getallocf(L, &held) == Allocate && held
                            ? static_cast<StateMemory*>(held)->app
                            : kAppNoMaker;
    const int32_t maker = AppLedger_SetMaker(app);
    int result = 1;
    if (setjmp(point.jump) == 0) {
        body(L, user);
    } else {
        // Back from the panic function: the interpreter has reset the stack
        // to the error value alone.
        lua_settop(L, 0);
        result = 0;
    }
    g_safePoints = point.outer;
    if (outermost)
        WatchEntryEnds();
    else
        WatchRunning(point.running);
    AppLedger_SetMaker(maker);
    if (outermost) {
        EndEntry();
        LookAtTheUsualPace(L);
    }
    if (result) CollectAfterRefusal(L);
    return result;
}
