// Script states: the engine allocator under the state's memory ceiling, the
// time budget of a frame's page code, the panic function that leaves to a
// safe point, and the standard libraries with the engine's adaptations.
#include <atomic>
#include <clocale>
#include <csetjmp>
#include <cstdint>
#include <cstring>

#include "engine/script/lua_port.h"
#include "engine/script/lua_port_internal.h"
#include "engine/script/script_charge.h"
#include "engine/script/script_limits.h"
#include "graphics/core/app_ledger.h"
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
    int32_t app;      // the application the state belongs to
    bool refused;     // an allocation was refused since the last full collection
};

// The state that asks for room while its application's kept pages are
// released: it is in use even outside a safe point, and is never closed.
const StateMemory* g_growing = nullptr;

// Whether bytes more fit under the application's ceiling, releasing the
// pages it keeps, oldest first, until they do.
bool RoomFor(StateMemory* memory, uint64_t bytes) {
    const uint64_t ceiling = ScriptLimits_Get().stateMemoryBytes;
    for (;;) {
        const uint64_t held = AppLedger_Bytes(memory->app);
        if (held <= ceiling && bytes <= ceiling - held) return true;
        const StateMemory* outer = g_growing;
        g_growing = memory;
        const bool released = AppLedger_ReleaseKept(memory->app);
        g_growing = outer;
        if (!released) return false;
    }
}

void* Allocate(void* user, void* block, size_t oldSize, size_t newSize) {
    auto* memory = static_cast<StateMemory*>(user);
    if (newSize == 0) {
        Mem_Free(block);
        memory->used -= oldSize;
        AppLedger_AddBytes(memory->app, -static_cast<int64_t>(oldSize));
        return nullptr;
    }
    if (newSize > oldSize && !RoomFor(memory, newSize - oldSize)) {
        memory->refused = true;
        return nullptr;
    }
    void* moved = Mem_Realloc(block, newSize);
    // The interpreter counts on a block that shrinks staying where it is.
    if (!moved && block && newSize <= oldSize) moved = block;
    if (moved) {
        memory->used = memory->used - oldSize + newSize;
        AppLedger_AddBytes(memory->app,
                           static_cast<int64_t>(newSize) - static_cast<int64_t>(oldSize));
    }
    return moved;
}

// The time budget of the page code run between two frames. Every entry of
// the engine into page code (the outermost safe point) adds the time it took
// to the frame's; calls that the page makes back into the engine, and page
// code that the engine runs for them, are inside that entry already. Time
// outside page code is not counted: a frame's painting and native work leave
// its page code its whole budget.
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
};
Entry g_entry;
// g_entry.active as other threads may read it, set once the entry's start
// has been read from the clock.
std::atomic<bool> g_inPageCode{false};

// Instructions between two looks at the clock.
constexpr int kHookInstructions = 10000;

void CountHook(lua_State* L, lua_Debug*);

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

int CollectAll(lua_State* L) {
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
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
    lua_cpcall(L, CollectAll, nullptr);
}

struct SafePoint {
    lua_State* state;
    SafePoint* outer;
    jmp_buf jump;
};

// The safe points of the running calls, innermost first. Scripts run on the
// main thread only.
SafePoint* g_safePoints = nullptr;

// Runs when an error escapes every protected call. The text is dropped
// (script errors are never logged); the engine is asked to stop, and the call
// that entered the state at its safe point answers failure instead.
int Panic(lua_State* L) {
    (void)lua_tostring(L, -1);
    luaport::RequestExit();
    for (SafePoint* point = g_safePoints; point; point = point->outer) {
        if (point->state == L) longjmp(point->jump, 1);
    }
    // No safe point: every entry of the engine into a state has one, so this
    // is reached only by a caller that bypassed LuaPort_SafeCall.
    return 0;
}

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
    return 0;
}

}  // namespace

lua_State* LuaPort_NewState() {
    // The interpreter reads and writes numbers with the process's decimal
    // point; scripts always write ".".
    const lconv* numbers = localeconv();
    if (numbers && numbers->decimal_point && std::strcmp(numbers->decimal_point, ".") != 0)
        setlocale(LC_NUMERIC, "C");
    auto* memory = static_cast<StateMemory*>(Mem_Calloc(1, sizeof(StateMemory)));
    if (!memory) return nullptr;
    memory->app = AppLedger_Current();
    AppLedger_AddHolder(memory->app, 1);
    lua_State* L = lua_newstate(Allocate, memory);
    if (!L) {
        AppLedger_AddBytes(memory->app, -static_cast<int64_t>(memory->used));
        AppLedger_AddHolder(memory->app, -1);
        Mem_Free(memory);
        return nullptr;
    }
    lua_atpanic(L, Panic);
    // Every thread the state makes inherits the hook.
    lua_sethook(L, CountHook, LUA_MASKCOUNT, kHookInstructions);
    return L;
}

void LuaPort_CloseState(lua_State* L) {
    if (!L) return;
    void* memory = nullptr;
    lua_getallocf(L, &memory);
    lua_close(L);
    ScriptCharge_ForgetState(L);
    // The state's blocks are freed; what its charges held goes with it.
    auto* held = static_cast<StateMemory*>(memory);
    AppLedger_AddBytes(held->app, -static_cast<int64_t>(held->used + held->native));
    AppLedger_AddHolder(held->app, -1);
    Mem_Free(memory);
}

bool LuaPort_IsRunning(lua_State* L) {
    for (SafePoint* point = g_safePoints; point; point = point->outer)
        if (point->state == L) return true;
    void* user = nullptr;
    return L && lua_getallocf(L, &user) == Allocate && user && user == g_growing;
}

uint64_t LuaPort_MemoryInUse(lua_State* L) {
    void* memory = nullptr;
    if (!L || lua_getallocf(L, &memory) != Allocate || !memory) return 0;
    return static_cast<StateMemory*>(memory)->used;
}

bool LuaPort_AddNative(lua_State* L, uint64_t bytes) {
    void* user = nullptr;
    if (!L || lua_getallocf(L, &user) != Allocate || !user) return false;
    auto* memory = static_cast<StateMemory*>(user);
    if (!RoomFor(memory, bytes)) return false;
    memory->native += bytes;
    AppLedger_AddBytes(memory->app, static_cast<int64_t>(bytes));
    return true;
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

bool LuaPort_BudgetSpent() {
    // Outside page code nothing is timed, and there is no page code to stop.
    if (!g_entry.active) return false;
    if (g_frame.spent) return true;
    const uint32_t elapsed = Sys_GetTickMs() - g_entry.start;
    if (g_frame.used + elapsed >= ScriptLimits_Get().callTimeMs) {
        g_frame.spent = true;
        LookAtEveryInstruction(g_entry.state);
    }
    return g_frame.spent;
}

bool LuaPort_FrameSpent() {
    return LuaPort_BudgetSpent() || g_frame.spent;
}

bool LuaPort_InPageCode() { return g_inPageCode.load(std::memory_order_acquire); }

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
        g_entry.active = true;
        g_entry.start = Sys_GetTickMs();
        g_entry.state = L;
        g_inPageCode.store(true, std::memory_order_release);
    }
    // Past the frame's budget page code is cut at its first instruction: what
    // the engine does at the safe point itself still runs.
    if (g_frame.spent)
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
    if (outermost) {
        const uint32_t elapsed = Sys_GetTickMs() - g_entry.start;
        g_frame.used += elapsed;
        if (g_frame.used >= ScriptLimits_Get().callTimeMs) g_frame.spent = true;
        g_inPageCode.store(false, std::memory_order_release);
        g_entry = Entry();
        LookAtTheUsualPace(L);
    }
    if (result) CollectAfterRefusal(L);
    return result;
}
