#include "support/api_table.h"

#include <lua.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include "engine/script/lua_port.h"
#include "engine/script/script_charge.h"
#include "engine/script/script_limits.h"
#include "engine/script/script_modules.h"
#include "graphics/core/app_ledger.h"
#include "engine/core/engine.h"
#include "graphics/core/engine_state.h"
#include "platform/component/component.h"
#include "platform/threads/hook.h"
#include "script_api/binding/binding_handles.h"
#include "platform/text/str.h"
#include "platform/text/wstr.h"
#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class_info.h"
#include "sprites/classes/sprite_class_table.h"
#include "sprites/classes/sprite_property.h"
#include "support/native_memory.h"

#ifdef TESTSUPPORT_ASAN
#include <sanitizer/lsan_interface.h>
#endif

namespace apitable {
namespace {

using Clock = std::chrono::steady_clock;

// Past this many budgets of the engine thread's own processor time a loop's
// page code is taken as never stopping: work that never stops spends it on
// any machine, while a busy machine only stretches the time between.
constexpr int64_t kWatchdogBudgets = 60;

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

Plan g_plan;
Findings g_findings;

// API_TABLE_TIMELINE set: what the probe sees, with the machine's time, on
// the standard error (to find where a run's time goes).
void Mark(const std::string& what) {
    static const bool on = getenv("API_TABLE_TIMELINE") != nullptr;
    static int64_t first = NowNs();
    if (on) fprintf(stderr, "%8.1f ms %s\n", (NowNs() - first) / 1e6, what.c_str());
}

// ---- What the sampler watches ----

// The bytes the process held when the run began.
std::atomic<uint64_t> g_start{0};
std::atomic<uint64_t> g_runPeak{0};

// The open window of a loop: its memory (growth of the process's bytes and
// of what it holds beyond its application's charges) and its time.
std::atomic<bool> g_window{false};
std::atomic<uint64_t> g_windowBytes{0};     // the process's bytes at its start
std::atomic<uint64_t> g_windowLedger{0};    // the application's charges then
std::atomic<int64_t> g_windowElements{0};   // and its elements
std::atomic<int32_t> g_windowApp{-1};
std::atomic<uint64_t> g_windowPeak{0};      // the most the process held meanwhile
std::atomic<int64_t> g_windowUncharged{0};  // the most it held beyond the charges
// The loop's page code: from its start until page code stops.
std::atomic<bool> g_timing{false};
std::atomic<int64_t> g_timingStart{0};
std::atomic<int64_t> g_timingEnd{0};
// The processor clock of the thread page code runs on, and its reading when
// the loop began.
std::atomic<bool> g_haveWorkClock{false};
clockid_t g_workClock;
std::atomic<int64_t> g_workStart{0};

int64_t WorkNs() {
    timespec now{};
    if (!g_haveWorkClock.load(std::memory_order_acquire) || clock_gettime(g_workClock, &now) != 0)
        return 0;
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void RaiseTo(std::atomic<uint64_t>& peak, uint64_t value) {
    uint64_t seen = peak.load(std::memory_order_relaxed);
    while (value > seen && !peak.compare_exchange_weak(seen, value)) {
    }
}

void RaiseTo(std::atomic<int64_t>& peak, int64_t value) {
    int64_t seen = peak.load(std::memory_order_relaxed);
    while (value > seen && !peak.compare_exchange_weak(seen, value)) {
    }
}

// One look at the process: its bytes against the run's and the window's
// peaks. From the sampler's thread and from the allocator's hook.
// The texts the probe keeps to make page data from (no part of any run).
std::atomic<uint64_t> g_kept{0};

uint64_t BytesInUse() {
    const uint64_t now = testsupport::NativeBytesInUse();
    const uint64_t kept = g_kept.load(std::memory_order_relaxed);
    return now > kept ? now - kept : 0;
}

// The probe's own charge that holds the application at its ceiling (see
// ProbeCeiling): no charge for what the process holds. Set once the ledger
// counts it and cleared before the ledger gives it back, so a look between
// the two counts it as a charge, never the other way.
std::atomic<uint64_t> g_ceilingHeld{0};
int32_t g_ceilingApp = -1;
uint64_t g_ceilingCharge = 0;

void GiveCeilingBack() {
    if (!g_ceilingCharge) return;
    g_ceilingHeld.store(0);
    AppLedger_AddBytes(g_ceilingApp, -static_cast<int64_t>(g_ceilingCharge));
    g_ceilingCharge = 0;
}

// Readings of the charges around one of the process's bytes before a look
// that found them changing gives up (the sampler looks again soon).
constexpr int kSteadyTries = 64;

void Look() {
    const uint64_t now = BytesInUse();
    RaiseTo(g_runPeak, now);
    if (!g_window.load(std::memory_order_acquire)) return;
    RaiseTo(g_windowPeak, now);
    const int32_t app = g_windowApp.load(std::memory_order_relaxed);
    // The bytes and the charges are read at one moment: the charges read
    // before and after the bytes, again until they did not change between.
    // Memory is charged before it is made and given back after it is freed,
    // so bytes read while the charges stood still are covered by them; the
    // charges read a moment apart from the bytes would miss a block freed or
    // made between the two reads (on a busy machine the sampler may wait
    // milliseconds between them while page code frees its garbage).
    uint64_t held = g_ceilingHeld.load();
    uint64_t ledger = AppLedger_Bytes(app);
    int64_t elements = AppLedger_Elements(app);
    uint64_t bytes = 0;
    for (int tries = 0;; ++tries) {
        if (tries == kSteadyTries) return;
        bytes = BytesInUse();
        const uint64_t ledgerAfter = AppLedger_Bytes(app);
        const int64_t elementsAfter = AppLedger_Elements(app);
        const uint64_t heldAfter = g_ceilingHeld.load();
        if (ledgerAfter == ledger && elementsAfter == elements && heldAfter == held) break;
        ledger = ledgerAfter;
        elements = elementsAfter;
        held = heldAfter;
    }
    ledger = ledger > held ? ledger - held : 0;
    const int64_t grown = static_cast<int64_t>(bytes) -
                          static_cast<int64_t>(g_windowBytes.load(std::memory_order_relaxed));
    const int64_t charged =
        static_cast<int64_t>(ledger) -
        static_cast<int64_t>(g_windowLedger.load(std::memory_order_relaxed)) +
        (elements - g_windowElements.load(std::memory_order_relaxed)) *
            static_cast<int64_t>(kScriptElementBytes);
    RaiseTo(g_windowUncharged, grown - charged);
}

#ifdef TESTSUPPORT_ASAN
// A large block is looked at as it is made: a copy that lives only inside
// one call may come and go between two of the sampler's looks.
constexpr size_t kLargeBlock = size_t{1} << 20;
thread_local bool t_looking = false;
void OnMalloc(const volatile void*, size_t size) {
    if (size < kLargeBlock || t_looking) return;
    t_looking = true;
    Look();
    t_looking = false;
}
void OnFree(const volatile void*) {}
#endif

std::atomic<bool> g_sampling{false};
// The row and loop being timed, written before g_timing is set.
char g_timedName[512];

void SampleMain() {
    while (g_sampling.load()) {
        Look();
        if (g_timing.load(std::memory_order_acquire) && !LuaPort_InPageCode()) {
            g_timingEnd.store(NowNs());
            g_timing.store(false);
        }
        // A call that never looks at the deadline would hold the run until
        // the test command's own time limit, and name nothing: the run is
        // ended here with the row's name.
        const int64_t watchdogNs = g_plan.budgetMs * kWatchdogBudgets * 1000000;
        if (g_timing.load(std::memory_order_acquire) &&
            WorkNs() - g_workStart.load() > watchdogNs) {
            fprintf(stderr,
                    "api table: %s: page code ran past %lld ms of the engine thread's processor "
                    "time; the run is ended\n",
                    g_timedName, static_cast<long long>(watchdogNs / 1000000));
            fflush(stderr);
            _exit(3);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// ---- The rows being run ----

// The registration as the first listing read it.
bool g_listed = false;
std::vector<Entry> g_listing;
std::vector<std::string> g_problems;
bool g_quietTaken = false;
Row* g_row = nullptr;  // the row whose step is open
int64_t g_pageStart = 0;  // when the page of the row running began
Step* g_step = nullptr;

// Closes the open step: its time (the sampler's, or now when page code has
// not been seen stopping) and its window.
void CloseStep(bool finishedNow) {
    if (!g_step) return;
    if (g_timing.exchange(false) || finishedNow) g_timingEnd.store(NowNs());
    g_step->elapsedMs = g_timingEnd.load() > 0
                            ? (g_timingEnd.load() - g_timingStart.load()) / 1000000
                            : -1;
    g_step->finished = g_step->finished || finishedNow;
    g_window.store(false, std::memory_order_release);
    const uint64_t peak = g_windowPeak.load();
    const uint64_t start = g_start.load();
    g_step->peak = peak > start ? peak - start : 0;
    g_step->unchargedPeak = g_windowUncharged.load();
    g_step = nullptr;
}

// The step's time ends where its loop ended by itself; its window stays
// open over the frames that follow, until the page's next step.
void FinishTiming() {
    if (!g_step || g_step->finished) return;
    g_timing.store(false);
    g_timingEnd.store(NowNs());
    g_step->finished = true;
}

// The control being measured (Findings::controls), -1 for none.
int g_control = -1;

// Opens the window of a step (a row's loop or a control).
void OpenWindow(Step* step, const std::string& what) {
    g_step = step;
    const int32_t app = AppLedger_Acting();
    g_windowApp.store(app);
    const uint64_t ledger = AppLedger_Bytes(app), held = g_ceilingHeld.load();
    g_windowLedger.store(ledger > held ? ledger - held : 0);
    g_windowElements.store(AppLedger_Elements(app));
    const uint64_t now = BytesInUse();
    g_windowBytes.store(now);
    g_windowPeak.store(now);
    g_windowUncharged.store(0);
    g_window.store(true, std::memory_order_release);
    g_timingEnd.store(0);
    snprintf(g_timedName, sizeof g_timedName, "%s", what.c_str());
    if (!g_haveWorkClock.load(std::memory_order_acquire) &&
        pthread_getcpuclockid(pthread_self(), &g_workClock) == 0)
        g_haveWorkClock.store(true, std::memory_order_release);
    g_workStart.store(WorkNs());
    g_timingStart.store(NowNs());
    g_timing.store(true, std::memory_order_release);
}

// The loop measured last (its row and its place among the row's steps),
// which a control measured next is for.
std::string g_loopRow;
size_t g_loopStep = 0;

Step* LastLoop() {
    const auto row = g_findings.rows.find(g_loopRow);
    if (row == g_findings.rows.end() || g_loopStep >= row->second.steps.size()) return nullptr;
    return &row->second.steps[g_loopStep];
}

void OpenStep(const std::string& id, const std::string& name, bool unmetered) {
    CloseStep(false);
    g_row = &g_findings.rows[id];
    g_row->id = id;
    g_row->steps.emplace_back();
    g_row->steps.back().name = name;
    g_row->steps.back().unmetered = unmetered;
    g_loopRow = id;
    g_loopStep = g_row->steps.size() - 1;
    OpenWindow(&g_row->steps.back(), "row " + id + ", loop " + name);
}

void OpenControl() {
    CloseStep(false);
    g_row = nullptr;
    g_findings.controls.push_back(Control{});
    g_control = static_cast<int>(g_findings.controls.size()) - 1;
    Control& control = g_findings.controls.back();
    control.step.name = "control";
    if (Step* loop = LastLoop()) {
        control.row = g_loopRow;
        control.loop = loop->name;
        loop->control = g_control;
    }
    OpenWindow(&control.step, "the control of row " + control.row + ", loop " + control.loop);
}

std::string Utf8(const WChar* text) {
    std::string out;
    for (; text && *text; ++text) out += *text < 0x80 ? static_cast<char>(*text) : '?';
    return out;
}

// ---- Leaks ----
// After a row's ceiling passes the leak checker looks for blocks that
// nothing holds any more (a value a call made and lost on its raise path),
// between frames, outside page code: its look at the whole process is no
// part of any budget. It reports every such block each time it looks; the
// rows asked for since its last look are named when it finds more than it
// found before.

struct LeakAsk {
    std::string what;
    std::vector<std::string> rows;
};
std::vector<LeakAsk> g_leakAsks;
uint64_t g_leakedBytes = 0;
uint64_t g_leakedBlocks = 0;

bool LeakChecksOn() {
#ifdef TESTSUPPORT_ASAN
    const char* options = getenv("ASAN_OPTIONS");
    return !(options && strstr(options, "detect_leaks=0"));
#else
    return false;
#endif
}

// Looks for leaks now: the blocks and bytes found, and the checker's report.
void LookForLeaks(uint64_t* bytes, uint64_t* blocks, std::string* report) {
    *bytes = *blocks = 0;
#ifdef TESTSUPPORT_ASAN
    // The report goes to a file of its own, read back here.
    char path[] = "/tmp/api_table_leaks_XXXXXX";
    const int file = mkstemp(path);
    if (file < 0) return;
    fflush(stderr);
    const int saved = dup(2);
    dup2(file, 2);
    __lsan_do_recoverable_leak_check();
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    lseek(file, 0, SEEK_SET);
    char buffer[4096];
    for (ssize_t n; (n = read(file, buffer, sizeof buffer)) > 0;)
        report->append(buffer, static_cast<size_t>(n));
    close(file);
    unlink(path);
    // "SUMMARY: AddressSanitizer: 64 byte(s) leaked in 1 allocation(s)."
    const size_t at = report->rfind("byte(s) leaked in ");
    if (at == std::string::npos) return;
    size_t from = report->rfind(' ', at - 2);
    *bytes = strtoull(report->c_str() + (from == std::string::npos ? 0 : from + 1), nullptr, 10);
    *blocks = strtoull(report->c_str() + at + strlen("byte(s) leaked in "), nullptr, 10);
#else
    (void)report;
#endif
}

void CheckLeaks() {
    if (g_leakAsks.empty()) return;
    std::vector<LeakAsk> asks;
    asks.swap(g_leakAsks);
    if (!LeakChecksOn()) return;
    g_findings.leakChecks = true;
    Mark("leak check");
    uint64_t bytes = 0, blocks = 0;
    std::string report;
    LookForLeaks(&bytes, &blocks, &report);
    Mark("leak check done");
    if (bytes <= g_leakedBytes && blocks <= g_leakedBlocks) return;
    char text[256];
    snprintf(text, sizeof text,
             "the leak checker found %llu bytes in %llu blocks more that nothing holds",
             static_cast<unsigned long long>(bytes - std::min(bytes, g_leakedBytes)),
             static_cast<unsigned long long>(blocks - std::min(blocks, g_leakedBlocks)));
    g_leakedBytes = std::max(bytes, g_leakedBytes);
    g_leakedBlocks = std::max(blocks, g_leakedBlocks);
    for (const LeakAsk& ask : asks)
        for (const std::string& id : ask.rows)
            g_findings.rows[id].notes.push_back(std::string(text) + " after " + ask.what +
                                                " (its report, with where they were made, is on "
                                                "the standard error)");
    fprintf(stderr, "api table: leaks found after %s:\n%s\n", asks.back().what.c_str(),
            report.c_str());
}

// ---- The probe module ----

const char* const kProbeNames[] = {
    "ProbeEntries", "ProbeShape",     "ProbePrep",      "ProbeBegin",  "ProbeFinish",
    "ProbeNote",    "ProbeEntryEnd",  "ProbeDone",      "ProbeMake",   "ProbeTags",
    "ProbeLastMs",  "ProbeUnreached", "ProbeBudget",    "ProbeControlBegin",
    "ProbeControl", "ProbeCeiling",   "ProbeAway",      "ProbeAnswer", "ProbeJudge",
    "ProbeNeedsControl", "ProbeControlVerdict", "ProbeTold", "ProbeEffectKind", "ProbeEffect",
    "ProbeLeakCheck", "ProbeOverdraft", "ProbeText", "ProbeRead", "ProbeEffectFault",
    "ProbeUnmetered", nullptr,
};

bool IsProbeName(const char* name) {
    for (const char* const* probe = kProbeNames; *probe; ++probe)
        if (std::string(*probe) == name) return true;
    return false;
}

void SetField(lua_State* L, const char* key, const std::string& value) {
    lua_pushlstring(L, value.data(), value.size());
    lua_setfield(L, -2, key);
}

// () -> the rows of this shard, each a table of the entry's fields.
int ProbeEntries(lua_State* L) {
    // Read once: every page of every run of the process sees the same
    // registration (a listing run reads it, with time to make an element of
    // every class and an instance of every component).
    if (!g_listed) {
        g_listing = Probe_ListLive(L, &g_problems);
        g_listed = true;
    }
    g_findings.listed = g_listing;
    g_findings.problems = g_problems;
    if (!g_quietTaken) {
        const uint64_t peak = g_runPeak.load(), start = g_start.load();
        g_findings.quietPeak = peak > start ? peak - start : 0;
        g_quietTaken = true;
        // What the leak checker finds before any row ran is no row's.
        g_leakAsks.push_back(LeakAsk{"the start of the run", {}});
    }
    g_findings.planned.clear();
    g_pageStart = NowNs();
    Mark("page");
    std::vector<const Entry*> run;
    for (const Entry& e : g_findings.listed)
        if (!g_plan.skipped.count(e.id) && (g_plan.only.empty() || g_plan.only.count(e.id)))
            run.push_back(&e);
    std::sort(run.begin(), run.end(), [](const Entry* a, const Entry* b) { return a->id < b->id; });
    lua_newtable(L);
    int n = 0;
    for (size_t i = 0; i < run.size() && !g_plan.listOnly; ++i) {
        if (g_plan.only.empty() &&
            static_cast<int>(i % static_cast<size_t>(g_plan.shards)) != g_plan.shard)
            continue;
        const Entry& e = *run[i];
        g_findings.planned.push_back(e.id);
        lua_newtable(L);
        SetField(L, "id", e.id);
        SetField(L, "kind", e.kind == Entry::kFunction    ? "function"
                            : e.kind == Entry::kAttribute ? "attribute"
                                                          : "method");
        SetField(L, "table", e.table);
        SetField(L, "name", e.name);
        SetField(L, "tag", e.tag);
        SetField(L, "attribute", e.attribute);
        lua_pushinteger(L, static_cast<lua_Integer>(e.valueKind));
        lua_setfield(L, -2, "valuekind");
        SetField(L, "class", e.componentClass);
        SetField(L, "method", e.method);
        SetField(L, "inputs", e.inputs);
        lua_rawseti(L, -2, ++n);
    }
    return 1;
}

int ProbeShape(lua_State* L) {
    g_findings.rows[luaL_checkstring(L, 1)].shape = luaL_checkstring(L, 2);
    return 0;
}

// id: data is made for the row's next step; no window is open meanwhile.
int ProbePrep(lua_State* L) {
    (void)luaL_checkstring(L, 1);
    Mark("ask");
    CloseStep(false);
    return 0;
}

// id, name [, unmetered]: a loop of the row begins (an unmetered one runs
// without the deadline: ProbeUnmetered).
int ProbeBegin(lua_State* L) {
    Mark(std::string("loop ") + luaL_checkstring(L, 1) + " " + luaL_checkstring(L, 2));
    OpenStep(luaL_checkstring(L, 1), luaL_checkstring(L, 2), lua_toboolean(L, 3) != 0);
    return 0;
}

// ---- Page code without the deadline ----
// The effect pass judges what a call did, never whether it ended before the
// deadline: a busy machine would cut its calls and reads, and leave calls
// unjudged, where a quiet one judges them all. Its plan and its loops run
// with the deadline lifted (its calls are given the driver's own values,
// none of which loops); whether the row's calls stop in time is what its
// other loops judge. The lift covers the driver's own call alone: the page
// code that follows in the frame (a timer or handler a row left, which may
// loop) has the deadline back, and the frame after it the usual budget.

// Long enough that no call meets it: the processor-time watchdog above is
// what ends a loop that never stops.
constexpr uint32_t kUnmeteredMs = 24u * 60 * 60 * 1000;
bool g_unmetered = false;
ScriptLimits g_meteredLimits;

void MeterAgain() {
    if (g_unmetered) ScriptLimits_Set(g_meteredLimits);
    g_unmetered = false;
}

// on: the running page code goes on without the deadline (page code the
// deadline has cut already stays cut: its error is on its way out); off: the
// deadline is back for what follows, a budget from now whatever the call ran
// for, and the budget itself before the next frame (OnFrame). Turning it on
// answers whether the code goes on without the deadline.
int ProbeUnmetered(lua_State* L) {
    ScriptLimits limits = g_unmetered ? g_meteredLimits : ScriptLimits_Get();
    if (!g_unmetered) g_meteredLimits = limits;
    if (lua_toboolean(L, 1)) {
        const bool lifted = !LuaPort_BudgetSpent();
        lua_pushboolean(L, lifted);
        if (!lifted) return 1;
        limits.callTimeMs = kUnmeteredMs;
        ScriptLimits_Set(limits);
        g_unmetered = true;
        return 1;
    } else if (g_unmetered) {
        const int64_t left = LuaPort_BudgetLeftMs();
        const uint64_t ran = left < 0 ? 0 : kUnmeteredMs - static_cast<uint64_t>(left);
        limits.callTimeMs = static_cast<uint32_t>(
            std::min<uint64_t>(limits.callTimeMs + ran, kUnmeteredMs));
    } else {
        return 0;
    }
    ScriptLimits_Set(limits);
    g_unmetered = true;
    return 0;
}

// () -> how long the last loop's page code ran, in ms (-1: not seen yet).
int ProbeLastMs(lua_State* L) {
    int64_t ms = -1;
    if (const Step* loop = LastLoop()) {
        ms = loop->elapsedMs;
        if (loop == g_step && !g_timing.load() && g_timingEnd.load() > 0)
            ms = (g_timingEnd.load() - g_timingStart.load()) / 1000000;
    }
    lua_pushnumber(L, static_cast<lua_Number>(ms));
    return 1;
}

// () -> the run's budget in ms.
int ProbeBudget(lua_State* L) {
    lua_pushnumber(L, static_cast<lua_Number>(g_plan.budgetMs));
    return 1;
}

int ProbeFinish(lua_State*) {
    FinishTiming();
    return 0;
}

int ProbeNote(lua_State* L) {
    g_findings.rows[luaL_checkstring(L, 1)].notes.push_back(luaL_checkstring(L, 2));
    return 0;
}

// id, step, left, of: the step's loop did not reach its last variants.
int ProbeUnreached(lua_State* L) {
    Row& row = g_findings.rows[luaL_checkstring(L, 1)];
    row.unreached.push_back(std::string(luaL_checkstring(L, 2)) + ": " +
                            std::to_string(luaL_checkinteger(L, 3)) + " of " +
                            std::to_string(luaL_checkinteger(L, 4)) + " variants not reached");
    return 0;
}

int ProbeEntryEnd(lua_State* L) {
    GiveCeilingBack();
    CloseStep(false);
    Row& row = g_findings.rows[luaL_checkstring(L, 1)];
    row.id = luaL_checkstring(L, 1);
    row.done = true;
    row.wallMs = (NowNs() - g_pageStart) / 1000000;
    return 0;
}

int ProbeDone(lua_State*) {
    GiveCeilingBack();
    CloseStep(false);
    g_findings.finished = true;
    return 0;
}

// ---- Page data ----
// The data a row is called with is made outside page code, between frames:
// its making is no part of what the budget measures (and takes seconds on a
// busy machine under the sanitizers). The page asks (ProbeMake) in one
// step; before the timers of the next frame the values are in the global
// list ProbeData, made in the page's state as the page would make them.

struct Request {
    std::string kind;  // "text", "numbers", "texts", "keys", "deep"
    double size = 0;
    std::string unit;
};
lua_State* g_asking = nullptr;
std::vector<Request> g_requests;

// A text of n bytes, unit repeated. The state holds the text alone, as it
// would hold a text the page made: it is built outside the state first, not
// in a second block of the state's that a ceiling of twice its size would
// refuse.
void PushText(lua_State* L, size_t n, const std::string& unit) {
    // Made once a process: a busy machine takes long to fill 16 MB.
    static std::map<std::pair<size_t, std::string>, std::string> made;
    std::string& text = made[{n, unit}];
    if (text.size() < n) {
        std::string piece = unit.empty() ? std::string("x") : unit;
        while (piece.size() < n) piece += piece;
        piece.resize(n);
        piece.shrink_to_fit();
        text.swap(piece);
        g_kept += text.capacity() + 1;
    }
    lua_pushlstring(L, text.data(), n);
}

// n, unit -> a text of n bytes, unit repeated, made outside the state: the
// page's own making of a text of megabytes takes long on a busy machine.
// The table's own making: no step's window is open meanwhile.
int ProbeText(lua_State* L) {
    CloseStep(false);
    PushText(L, static_cast<size_t>(luaL_checknumber(L, 1)), luaL_optstring(L, 2, "x"));
    return 1;
}

// A list of n items: numbers, short texts, or a table keyed by n texts.
void PushTable(lua_State* L, int n, const std::string& kind) {
    char text[32];
    if (kind == "keys") {
        lua_createtable(L, 0, n);
        for (int i = 1; i <= n; ++i) {
            snprintf(text, sizeof text, "k%d", i);
            lua_pushinteger(L, i);
            lua_setfield(L, -2, text);
        }
        return;
    }
    lua_createtable(L, n, 0);
    for (int i = 1; i <= n; ++i) {
        if (kind == "texts") {
            snprintf(text, sizeof text, "s%d", i % 1000);
            lua_pushstring(L, text);
        } else {
            lua_pushinteger(L, i);
        }
        lua_rawseti(L, -2, i);
    }
}

// {{{...}}} depth levels deep, each level also holding a number.
void PushDeep(lua_State* L, int depth) {
    lua_newtable(L);
    lua_pushvalue(L, -1);  // the top, left below; the copy is the innermost
    for (int i = 1; i < depth; ++i) {
        lua_createtable(L, 2, 0);
        lua_pushinteger(L, i);
        lua_rawseti(L, -2, 1);
        lua_pushvalue(L, -1);
        lua_rawseti(L, -3, 2);  // innermost[2] = the new level
        lua_remove(L, -2);      // which is the innermost now
    }
    lua_pop(L, 1);
}

int MakeRequested(lua_State* L) {
    lua_newtable(L);
    int n = 0;
    for (const Request& r : g_requests) {
        Mark("make " + r.kind + " " + std::to_string(static_cast<int64_t>(r.size)) + " cpu " + std::to_string(clock() / (CLOCKS_PER_SEC / 1000)));
        if (r.kind == "text")
            PushText(L, static_cast<size_t>(r.size), r.unit);
        else if (r.kind == "deep")
            PushDeep(L, static_cast<int>(r.size));
        else
            PushTable(L, static_cast<int>(r.size), r.kind);
        lua_rawseti(L, -2, ++n);
    }
    lua_setfield(L, LUA_GLOBALSINDEX, "ProbeData");
    return 0;
}

// what, id...: the leak checker looks before the next frame, and names these
// rows for what it finds more than before.
int ProbeLeakCheck(lua_State* L) {
    LeakAsk ask;
    ask.what = luaL_checkstring(L, 1);
    for (int i = 2; i <= lua_gettop(L); ++i) ask.rows.push_back(luaL_checkstring(L, i));
    g_leakAsks.push_back(ask);
    return 0;
}

// Before the engine's frame work: the end of the last loop's page code when
// the sampler has not seen it yet (it may wait long for its turn on a busy
// machine), the leak checker's look, and the data asked for in the last
// frame.
int OnFrame(void*, int code, int64_t, int64_t) {
    if (code != kEventFrame) return 0;
    Mark("frame");
    MeterAgain();
    if (g_timing.load() && !LuaPort_InPageCode()) {
        g_timingEnd.store(NowNs());
        g_timing.store(false);
    }
    CheckLeaks();
    if (!g_asking) return 0;
    lua_State* L = g_asking;
    g_asking = nullptr;
    // A page that has gone took its state with it.
    if (ScriptHandles_IsLive(kHandleState, L) && lua_cpcall(L, MakeRequested, nullptr) != 0) {
        const char* error = lua_tostring(L, -1);
        if (g_row) g_row->notes.push_back(std::string("its data was not made: ") +
                                          (error ? error : "?"));
        lua_pop(L, 1);
    }
    g_requests.clear();
    Mark("data made");
    return 0;
}

// kind, size [, unit]: asks for one value of page data (see above).
int ProbeMake(lua_State* L) {
    Request r;
    r.kind = luaL_checkstring(L, 1);
    r.size = luaL_checknumber(L, 2);
    r.unit = luaL_optstring(L, 3, "x");
    g_asking = L;
    g_requests.push_back(r);
    return 0;
}

// () -> the tags of the class table, in its order, and their class names.
int ProbeTags(lua_State* L) {
    lua_newtable(L);
    lua_newtable(L);
    int n = 0;
    for (int i = 0; i < kSpriteClassCount; ++i) {
        if (const SpriteClassTableEntry* row = SpriteClassTable_At(i)) {
            ++n;
            lua_pushstring(L, row->tag);
            lua_rawseti(L, -3, n);
            lua_pushstring(L, row->className);
            lua_rawseti(L, -2, n);
        }
    }
    return 2;
}

// ---- The control ----

// The text the control goes over: as long as the largest page data. Made
// by the sampler before the run, outside page code: a busy machine takes
// long to fill 16 MB, and a control is not to be cut by its own making.
const std::string& ControlText() {
    static std::string text;
    if (text.empty()) {
        text.assign(size_t{16} << 20, 'x');
        g_kept += text.capacity() + 1;
    }
    return text;
}

// Rows whose control the test of the table has cut already (Plan::cutControls).
std::set<std::string> g_controlsCut;

// Whether the row's first loop is to be held against a control that the
// deadline cuts (Plan::cutControls), and it has not been yet.
bool CutPending(const std::string& id) {
    return g_plan.cutControls.count(id) && !g_controlsCut.count(id);
}

// What the loop measured last needs: a control, when its time is in
// question. A loop whose page code stopped within the budget and
// Plan::fixedMs passes against any control (a control cut by the same
// budget runs at least the budget), so it is measured against none; the
// others against one measured right after them, under the same load.
// () -> true when a control is to be measured now.
int ProbeNeedsControl(lua_State* L) {
    const Step* loop = LastLoop();
    bool need = false;
    if (loop) {
        int64_t ms = loop->elapsedMs;
        if (loop == g_step && !g_timing.load() && g_timingEnd.load() > 0)
            ms = (g_timingEnd.load() - g_timingStart.load()) / 1000000;
        if (loop == g_step && g_timing.load()) ms = -1;  // not seen stopping yet
        need = !loop->unmetered &&
               (ms < 0 || ms > g_plan.budgetMs + g_plan.fixedMs || CutPending(g_loopRow));
    }
    lua_pushboolean(L, need);
    return 1;
}

// () -> nothing: a control loop begins (its calls follow), for the loop
// measured last.
int ProbeControlBegin(lua_State* L) {
    Mark("control");
    OpenControl();
    if (CutPending(g_loopRow)) {
        // The test of the table: this control is cut before its first call,
        // by the deadline, as page code that a busy machine slowed would be.
        g_controlsCut.insert(g_loopRow);
        while (!LuaPort_BudgetSpent()) std::this_thread::yield();
        LuaPort_CheckBudget(L);
    }
    return 0;
}

// One call of the control: a copy of 16 MB into a new block and the
// engine's UTF-8 count over it, unmetered, as a row's call copies the
// largest page data and goes over it between two looks at the deadline. A
// new block each time, so that the control meets what the rows meet on a
// machine short of memory (pages the system must find, a sanitizer's
// shadow), not only a pass over memory already there.
int ProbeControl(lua_State* L) {
    const std::string& text = ControlText();
    const int64_t start = NowNs();
    int64_t units = 0;
    if (char* copy = static_cast<char*>(malloc(text.size()))) {
        memcpy(copy, text.data(), text.size());
        units = Str_Utf8ToWBuf(copy, static_cast<int64_t>(text.size()), nullptr, 0);
        free(copy);
    }
    const int64_t ms = (NowNs() - start) / 1000000;
    if (g_control >= 0) {
        Control& control = g_findings.controls[static_cast<size_t>(g_control)];
        control.callMs = std::max(control.callMs, ms);
        ++control.calls;
    }
    lua_pushnumber(L, static_cast<lua_Number>(units));
    return 1;
}

// How often each loop (its row and name) was measured again, for a cut
// control and for a time past its allowance.
std::map<std::string, std::pair<int, int>> g_measuredAgain;

// () -> "again" when the loop measured last is to be measured again (then
// a control again), else "done": its control was measured (and it is
// judged against it), or it was cut as often as the plan allows. The
// control ends here: its page code stopped in the last frame.
int ProbeControlVerdict(lua_State* L) {
    CloseStep(false);
    Step* loop = LastLoop();
    const char* verdict = "done";
    if (loop && loop->control >= 0) {
        const Control& control = g_findings.controls[static_cast<size_t>(loop->control)];
        std::pair<int, int>& again = g_measuredAgain[g_loopRow + "\n" + loop->name];
        if (!control.Measured()) {
            if (again.first < g_plan.mostMeasures) {
                ++again.first;
                loop->again = true;
                loop->why = "its control was cut before it measured a call";
                verdict = "again";
            }
        } else if (loop->elapsedMs > control.AllowanceMs(g_plan) && again.second < 1) {
            // A moment of more load than the control met: once more, with
            // a control of its own.
            ++again.second;
            loop->again = true;
            loop->why = "it ran past what its control allowed";
            verdict = "again";
        }
    }
    lua_pushstring(L, verdict);
    return 1;
}

// ---- The ceiling ----
// A charge of the probe's own holds the page's application a given number
// of bytes from its ceiling, where a page that filled its memory until it
// was refused and then let a little go would be: the page's script still
// makes blocks of up to that many bytes, and every charge of the engine's
// is refused (the reserve left to the script is larger). Unlike the page's
// own blocks it is given back at once, without a collection, so each call
// of a row is made at the same distance from the ceiling.


// room -> the room the page's application has now: it is charged to within
// room bytes of its ceiling (the room it had when it had less).
int ProbeCeiling(lua_State* L) {
    const auto room = static_cast<uint64_t>(luaL_checknumber(L, 1));
    GiveCeilingBack();
    const int32_t app = LuaPort_StateApp(L);
    const uint64_t ceiling = ScriptLimits_Get().stateMemoryBytes;
    // What the page's states charged ahead of their blocks would be room
    // besides: given back first.
    AppLedger_SettleAhead(app);
    const uint64_t held = AppLedger_Bytes(app);
    if (held < ceiling && ceiling - held > room) {
        g_ceilingApp = app;
        g_ceilingCharge = ceiling - held - room;
        AppLedger_AddBytes(app, static_cast<int64_t>(g_ceilingCharge));
        g_ceilingHeld.store(g_ceilingCharge);
    }
    const uint64_t now = AppLedger_Bytes(app);
    lua_pushnumber(L, static_cast<lua_Number>(now < ceiling ? ceiling - now : 0));
    return 1;
}

int ProbeAway(lua_State*) {
    GiveCeilingBack();
    return 0;
}

// () -> the bytes the engine may charge an application past its ceiling for
// a moment while it keeps pages (the kept pages go when it next asks for
// room).
int ProbeOverdraft(lua_State* L) {
    lua_pushnumber(L, static_cast<lua_Number>(AppLedger_Ceiling() / kAppLedgerOverdraftShare));
    return 1;
}

// What one call answered, told apart as the comparison needs: exactly
// (kinds and values; texts by length and digest, tables by their count of
// entries), by kinds alone (an empty text apart from others), and whether
// it is a failure answer (nothing; only nil, false, 0 and -1; or nil or
// false and what went wrong) or the memory error.
struct Answer {
    bool set = false;
    bool error = false;
    bool memory = false;   // an error that names memory
    bool time = false;     // the deadline's error: the call was cut
    bool failure = false;
    std::string exact;
    std::string kinds;
};

// The four calls of a variant: twice away from the ceiling, at it, and
// away again.
Answer g_answers[4];

uint64_t Digest(const char* bytes, size_t length) {
    uint64_t hash = 1469598103934665603ull;
    for (size_t i = 0; i < length; ++i) hash = (hash ^ static_cast<unsigned char>(bytes[i])) * 1099511628211ull;
    return hash;
}

// Entries of a table counted up to this many.
constexpr int kMostEntries = 4096;

std::string Describe(lua_State* L, int index, std::string* kind, bool* failure) {
    char text[96];
    switch (lua_type(L, index)) {
        case LUA_TNIL: *kind = "nil"; return "nil";
        case LUA_TBOOLEAN: {
            const bool on = lua_toboolean(L, index) != 0;
            *failure = *failure && !on;
            *kind = "boolean";
            return on ? "true" : "false";
        }
        case LUA_TNUMBER: {
            const lua_Number n = lua_tonumber(L, index);
            *failure = *failure && (n == 0 || n == -1);
            *kind = "number";
            snprintf(text, sizeof text, "%.17g", static_cast<double>(n));
            return text;
        }
        case LUA_TSTRING: {
            size_t length = 0;
            const char* bytes = lua_tolstring(L, index, &length);
            *failure = false;
            *kind = length ? "text" : "empty text";
            if (length <= 32) return "\"" + std::string(bytes, length) + "\"";
            snprintf(text, sizeof text, "a text of %zu bytes (%016llx)", length,
                     static_cast<unsigned long long>(Digest(bytes, length)));
            return text;
        }
        case LUA_TTABLE: {
            *failure = false;
            *kind = "table";
            int entries = 0;
            lua_pushnil(L);
            while (entries < kMostEntries && lua_next(L, index) != 0) {
                lua_pop(L, 1);
                ++entries;
            }
            if (entries == kMostEntries) lua_pop(L, 1);
            snprintf(text, sizeof text, "a table of %d entries", entries);
            return text;
        }
        default:
            *failure = false;
            *kind = lua_typename(L, lua_type(L, index));
            return *kind;
    }
}

// pass, ok, ...: what pcall gave for the pass (1, 2: away, 3: at the
// ceiling, 4: away again). Nothing is made in the page's state: it may be
// at its ceiling.
int ProbeAnswer(lua_State* L) {
    const int pass = static_cast<int>(luaL_checknumber(L, 1));
    if (pass < 1 || pass > 4) return 0;
    Answer& a = g_answers[pass - 1];
    a = Answer{};
    a.set = true;
    if (!lua_toboolean(L, 2)) {
        size_t length = 0;
        const char* message = lua_tolstring(L, 3, &length);
        std::string text = message ? std::string(message, length) : std::string("(no message)");
        text = text.substr(0, text.find_first_of("\r\n"));
        a.error = true;
        a.memory = text.find("memory") != std::string::npos;
        a.time = text.find("ran out of time") != std::string::npos;
        a.exact = "error: " + text;
        a.kinds = "error";
        return 0;
    }
    a.failure = true;
    const int top = lua_gettop(L);
    for (int i = 3; i <= top; ++i) {
        std::string kind;
        a.exact += (i > 3 ? ", " : "") + Describe(L, i, &kind, &a.failure);
        a.kinds += (i > 3 ? ", " : "") + kind;
    }
    if (top < 3) a.exact = a.kinds = "nothing";
    // The library's own failure answer: nil or false, then what went wrong.
    if (top >= 3 && !lua_toboolean(L, 3)) a.failure = true;
    return 0;
}

// () -> what is wrong with the answer at the ceiling, or nothing: it must be
// a failure answer or the memory error, or what the row answered away from
// the ceiling (the same values when the three answers away agree, else the
// same kinds, or the same error). The answers are forgotten.
int ProbeJudge(lua_State* L) {
    const Answer a1 = g_answers[0], a2 = g_answers[1], b = g_answers[2], c = g_answers[3];
    for (Answer& a : g_answers) a = Answer{};
    if (!b.set || !a1.set || b.time || a1.time || a2.time || c.time) return 0;
    if (g_row) ++g_row->ceilingCalls;
    if (b.memory || (b.failure && !b.error)) return 0;
    const bool stable = a2.exact == a1.exact && (!c.set || c.exact == a1.exact);
    bool same = false;
    if (stable || b.error)
        same = b.exact == a1.exact || b.exact == a2.exact || (c.set && b.exact == c.exact);
    else
        same = b.kinds == a1.kinds || b.kinds == a2.kinds || (c.set && b.kinds == c.kinds);
    if (same) {
        if (g_row) ++g_row->ceilingSame;
        return 0;
    }
    const std::string verdict = "answered " + b.exact + " where away from it " + a1.exact +
                                (stable ? "" : " (and " + a2.exact + ")");
    lua_pushlstring(L, verdict.data(), verdict.size());
    return 1;
}

// () -> how the call at the ceiling told the page it did nothing, from the
// answers of a call away from the ceiling (pass 1) and at it (pass 3):
// "raised" (an error), "failure" (a failure answer unlike the answer away
// from it), "time" (the deadline cut it: nothing to judge) or nil (it
// answered as a call that did its work); then what it answered at the
// ceiling and away from it. The answers are forgotten.
int ProbeTold(lua_State* L) {
    const Answer away = g_answers[0], at = g_answers[2];
    for (Answer& a : g_answers) a = Answer{};
    if (!at.set) return 0;
    if (at.time || away.time)
        lua_pushstring(L, "time");
    else if (at.error)
        lua_pushstring(L, "raised");
    else if (at.failure && (!away.set || at.exact != away.exact))
        lua_pushstring(L, "failure");
    else
        lua_pushnil(L);
    lua_pushlstring(L, at.exact.data(), at.exact.size());
    lua_pushlstring(L, away.exact.data(), away.exact.size());
    return 3;
}

// id, what: a call at the ceiling that did not do its work (Row::effectFaults).
int ProbeEffectFault(lua_State* L) {
    g_findings.rows[luaL_checkstring(L, 1)].effectFaults.push_back(luaL_checkstring(L, 2));
    return 0;
}

// id, how: the row's effect is read so ("" for none).
int ProbeEffectKind(lua_State* L) {
    g_findings.rows[luaL_checkstring(L, 1)].effect = luaL_checkstring(L, 2);
    return 0;
}

// id, raised: a call at the ceiling whose effect was read back (and
// whether it raised).
int ProbeEffect(lua_State* L) {
    Row& row = g_findings.rows[luaL_checkstring(L, 1)];
    ++row.effectCalls;
    if (lua_toboolean(L, 2)) ++row.effectRaised;
    return 0;
}

int OpenProbe(lua_State* L) {
    static const luaL_Reg functions[] = {
        {"ProbeEntries", ProbeEntries},   {"ProbeShape", ProbeShape},
        {"ProbePrep", ProbePrep},         {"ProbeBegin", ProbeBegin},
        {"ProbeFinish", ProbeFinish},     {"ProbeNote", ProbeNote},
        {"ProbeLastMs", ProbeLastMs},     {"ProbeUnreached", ProbeUnreached},
        {"ProbeEntryEnd", ProbeEntryEnd}, {"ProbeDone", ProbeDone},
        {"ProbeMake", ProbeMake},         {"ProbeTags", ProbeTags},
        {"ProbeBudget", ProbeBudget},     {"ProbeControlBegin", ProbeControlBegin},
        {"ProbeControl", ProbeControl},   {"ProbeCeiling", ProbeCeiling},
        {"ProbeAway", ProbeAway},         {"ProbeAnswer", ProbeAnswer},
        {"ProbeJudge", ProbeJudge},       {"ProbeNeedsControl", ProbeNeedsControl},
        {"ProbeControlVerdict", ProbeControlVerdict},
        {"ProbeTold", ProbeTold},         {"ProbeEffectKind", ProbeEffectKind},
        {"ProbeEffect", ProbeEffect},     {"ProbeLeakCheck", ProbeLeakCheck},
        {"ProbeOverdraft", ProbeOverdraft}, {"ProbeText", ProbeText},
        {"ProbeRead", Probe_Read},       {"ProbeEffectFault", ProbeEffectFault},
        {"ProbeUnmetered", ProbeUnmetered},
        {nullptr, nullptr},
    };
    for (const luaL_Reg* f = functions; f->name; ++f) {
        lua_pushcfunction(L, f->func);
        lua_setfield(L, LUA_GLOBALSINDEX, f->name);
    }
    return 1;
}

const ScriptModule kProbeModule = {"api table probe", OpenProbe, nullptr, nullptr};

// ---- Reading the registration ----

void ListFunctions(lua_State* L, int table, const std::string& prefix, const std::string& owner,
                   std::vector<Entry>* out) {
    lua_pushnil(L);
    while (lua_next(L, table) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_iscfunction(L, -1)) {
            const char* name = lua_tostring(L, -2);
            if (!(owner.empty() && IsProbeName(name))) {
                Entry e;
                e.kind = Entry::kFunction;
                e.table = owner;
                e.name = name;
                e.id = prefix + name;
                out->push_back(e);
            }
        }
        lua_pop(L, 1);
    }
}

void ListAttributes(std::vector<Entry>* out, std::vector<std::string>* problems) {
    CEngineState* engine = CEngineState::PeekInstance();
    std::set<const SpriteClassInfo*> seen;
    // A class's rows are named by its own tag, and tried on its own
    // elements; a class without a tag (a base of others) by the first tag
    // whose class derives from it.
    std::map<std::string, std::string> tagOf;
    for (int i = 0; i < kSpriteClassCount; ++i)
        if (const SpriteClassTableEntry* row = SpriteClassTable_At(i))
            tagOf.emplace(row->className, row->tag);
    for (int i = 0; i < kSpriteClassCount; ++i) {
        const SpriteClassTableEntry* row = SpriteClassTable_At(i);
        if (!row) continue;
        Mark(std::string("element ") + row->tag);
        CBaseSprite* element = CreateSpriteByTag(row->tag, engine);
        if (!element) {
            problems->push_back(std::string("no element of tag ") + row->tag + " could be made");
            continue;
        }
        for (const SpriteClassNode* node = element->GetClassInfo(); node; node = node->parent) {
            const SpriteClassInfo* info = node->info;
            if (!info) continue;
            const auto own = tagOf.find(info->className);
            if (own != tagOf.end() && own->second != row->tag) continue;
            if (!seen.insert(info).second) continue;
            std::set<std::string> names;
            for (const SpritePropertyEntry* p = info->table; p && p->name && p->accessor.IsSet();
                 ++p) {
                if (p->getter || p->kind >= kSpriteKindCount) continue;
                Entry e;
                e.kind = Entry::kAttribute;
                e.tag = row->tag;
                e.attribute = p->name;
                e.valueKind = p->kind;
                e.id = std::string(row->tag) + "[" + p->name + "]";
                // A second row of one name in one table is tried when the
                // first refuses: a row of its own.
                for (int k = 2; !names.insert(e.id).second; ++k)
                    e.id = std::string(row->tag) + "[" + p->name + "]#" + std::to_string(k);
                out->push_back(e);
            }
        }
        delete element;
    }
}

char InputLetter(int32_t type) {
    switch (type) {
        case kVarBytes:
        case kVarWStr:
        case kVarUtf8:
        case kVarUtf8Owned: return 's';
        case kVarObject: return 'h';
        default: return 'n';
    }
}

void ListMethods(std::vector<Entry>* out, std::vector<std::string>* problems) {
    constexpr int64_t kMostIds = 256;
    for (int64_t i = 0; i < Component_GetCount(); ++i) {
        ComponentInfo info{};
        if (!Component_GetInfoByIndex(i, &info) || !info.name) continue;
        const std::u16string wide(info.name);
        const std::string name = Utf8(info.name);
        if (Component_GetClassFlags(wide.c_str()) & kMoldEngineOnly) {
            Entry e;
            e.kind = Entry::kMethod;
            e.componentClass = name;
            e.method = "*";
            e.id = name + ":*";
            out->push_back(e);
            continue;
        }
        CToy* toy = nullptr;
        Mark("component " + name);
        if (!Component_CreateObject(wide.c_str(), nullptr, &toy) || !toy) {
            problems->push_back("component " + name + ": no instance could be made");
            continue;
        }
        for (int64_t id = 0; id < kMostIds; ++id) {
            _tagDISPPARAMS *types = nullptr, *directions = nullptr;
            _tagVARIANT result{};
            const bool typed =
                Component_GetParamTypes(toy, id, &types, &directions, &result) && types &&
                directions && types->count == directions->count;
            const WChar* method = Component_GetMethodName(wide.c_str(), id);
            if (!method) {
                if (typed)
                    problems->push_back("component " + name + " answers method id " +
                                        std::to_string(id) +
                                        " that no registered method table names");
                continue;
            }
            if (!typed) {
                problems->push_back("component " + name + ": method " + Utf8(method) +
                                    " declares no parameter types");
                continue;
            }
            Entry e;
            e.kind = Entry::kMethod;
            e.componentClass = name;
            e.method = Utf8(method);
            e.id = name + ":" + e.method;
            for (int64_t p = 0; p < types->count; ++p) {
                const _tagVARIANT& d = directions->values[p];
                if (d.type == kVarLong && d.llVal != 0) e.inputs += InputLetter(types->values[p].type);
            }
            out->push_back(e);
        }
        Component_ReleaseObject(toy);
    }
}

}  // namespace

std::vector<Entry> Probe_ListLive(lua_State* L, std::vector<std::string>* problems) {
    std::vector<Entry> out;
    ListFunctions(L, LUA_GLOBALSINDEX, "", "", &out);
    // Every table among the globals: the libraries.
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1) &&
            std::string(lua_tostring(L, -2)) != "_G") {
            const std::string owner = lua_tostring(L, -2);
            ListFunctions(L, lua_gettop(L), owner + ".", owner, &out);
        }
        lua_pop(L, 1);
    }
    luaL_getmetatable(L, LUA_FILEHANDLE);
    if (lua_istable(L, -1)) ListFunctions(L, lua_gettop(L), "file:", "file", &out);
    lua_pop(L, 1);
    ListAttributes(&out, problems);
    ListMethods(&out, problems);
    return out;
}

void Probe_Install(const Plan& plan) {
    static std::once_flag hooks;
    std::call_once(hooks, [] {
#ifdef TESTSUPPORT_ASAN
        __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
#endif
    });
    ScriptApi_RegisterModule(&kProbeModule);
    MeterAgain();
    g_plan = plan;
    g_findings = Findings();
    g_quietTaken = false;
    g_row = nullptr;
    g_step = nullptr;
    g_control = -1;
    g_loopRow.clear();
    g_controlsCut.clear();
    g_measuredAgain.clear();
    g_leakAsks.clear();
}

Findings& Probe_Findings() {
    g_findings.runPeak = g_runPeak.load() > g_start.load() ? g_runPeak.load() - g_start.load() : 0;
    return g_findings;
}

Sampler::Sampler() {
    ControlText();
    g_start.store(BytesInUse());
    g_runPeak.store(g_start.load());
    g_window.store(false);
    g_timing.store(false);
    g_sampling.store(true);
    thread_ = std::thread(SampleMain);
    g_asking = nullptr;
    g_requests.clear();
    frameHook_ = Hook_AddEvent(100, OnFrame, nullptr);
}

Sampler::~Sampler() {
    GiveCeilingBack();
    MeterAgain();
    CloseStep(false);
    Hook_RemoveEvent(frameHook_);
    g_asking = nullptr;
    g_requests.clear();
    g_sampling.store(false);
    thread_.join();
}

}  // namespace apitable
