// bench-layer: engine
// What charging an application for its page code's memory costs that code:
// the same page code run in a page whose state counts every block against
// its application's ceiling and whose timers are charged to it (charged),
// and in a page whose state takes its blocks straight from the C library
// and whose timers are charged to nobody (uncharged), in one run. Cases:
// making and dropping a million small tables, making a million short texts,
// and setting a thousand timers that then fire. Each case is the page's
// call (and for the timers the engine's tick that fires them), timed by the
// CPU time of the engine's thread. The summary gives charged over uncharged
// per case, with a goal of 1.1: the count may cost page code a tenth more,
// no more.
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <string>

#include "bench_summary.h"
#include "engine/script/lua_port.h"
#include "engine/script/script.h"
#include "engine/script/script_limits.h"
#include "engine/script/script_timer.h"
#include "graphics/core/app_ledger.h"

namespace {

const char kTables[] = "for i = 1, 1000000 do local t = {i} end";
const char kStrings[] = "for i = 1, 1000000 do local s = 'k' .. i end";
const char kTimers[] = "for i = 1, 1000 do SetTimer(i, 0, 'tick') end";
constexpr int kTimerCount = 1000;

int IsAlive(CBaseSprite*) { return 1; }

// The page's SetTimer: the timer service itself, as the engine's module
// reaches it once it has asked room for the name.
int SetTimer(lua_State* L) {
    CLTimer::GetInstance()->SetTimer(L, static_cast<int64_t>(lua_tonumber(L, 1)),
                                     static_cast<int64_t>(lua_tonumber(L, 2)), lua_tostring(L, 3));
    return 0;
}

CBaseSprite* Token(int n) {
    static char tokens[4];
    return reinterpret_cast<CBaseSprite*>(&tokens[n]);
}

// The two pages, made once.
struct Pages {
    CScript* charged = nullptr;
    CScript* uncharged = nullptr;

    Pages() {
        ScriptLimits limits;
        limits.callTimeMs = 600000;  // no case is cut for time
        ScriptLimits_Set(limits);
        ScriptHostServices services{nullptr, IsAlive, nullptr, nullptr, nullptr, nullptr, nullptr};
        ScriptHost_SetServices(&services);
        ScriptModulesInit();
        // As the engine charges: every allocation of page code by default.
        AppLedger_ChargeAllocations();
        AppLedger_SetCurrent("charged");
        charged = Make(0);
        AppLedger_SetCurrent(nullptr);
        LuaPort_SetCounting(false);
        uncharged = Make(1);
        LuaPort_SetCounting(true);
    }

    static CScript* Make(int n) {
        auto* page = new CScript(Token(n));
        lua_register(page->GetState(), "SetTimer", SetTimer);
        const char* result = nullptr;
        page->LoadScript("fired = 0 function tick(id) fired = fired + 1 end", &result);
        return page;
    }
};

Pages& ThePages() {
    static Pages pages;
    return pages;
}

bool Run(CScript* page, const char* code) {
    const char* result = nullptr;
    return page->LoadScript(code, &result) == 1;
}

// The page code of a case in one page; the uncharged page's work is done
// for no application.
void Case(benchmark::State& state, const char* code, bool timers) {
    const bool charged = state.range(0) != 0;
    CScript* page = charged ? ThePages().charged : ThePages().uncharged;
    AppLedgerScope nobody(kAppReleased);
    for (auto _ : state) {
        if (!Run(page, code)) {
            state.SkipWithError("the page code failed");
            break;
        }
        if (timers) {
            LuaPort_BeginFrame();
            const int64_t before = CLTimer::GetInstance()->GetCount();
            ScriptTick();
            if (before != kTimerCount || CLTimer::GetInstance()->GetCount() != 0) {
                state.SkipWithError("the timers were not all set and fired");
                break;
            }
        }
    }
}

void BM_Tables(benchmark::State& state) { Case(state, kTables, false); }
void BM_Strings(benchmark::State& state) { Case(state, kStrings, false); }
void BM_Timers(benchmark::State& state) { Case(state, kTimers, true); }

BENCHMARK(BM_Tables)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Strings)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Timers)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void Ratio(const bench::SummaryReporter& r, const char* what, const std::string& name) {
    const double on = r.CpuSeconds(name + "/1");
    const double off = r.CpuSeconds(name + "/0");
    bench::TimeRatioRow(std::string("page code charged / uncharged: ") + what, on, off, 1.1);
}

}  // namespace

int main(int argc, char** argv) {
    bench::SteadyHeap();
    // The two pages' runs take turns, so both meet the same load.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    return bench::Main(static_cast<int>(args.size()), args.data(), 9,
                       [](const bench::SummaryReporter& r) {
                           Ratio(r, "1e6 small tables", "BM_Tables");
                           Ratio(r, "1e6 short strings", "BM_Strings");
                           Ratio(r, "1000 timers set and fired", "BM_Timers");
                       });
}
