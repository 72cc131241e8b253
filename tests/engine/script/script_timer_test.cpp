#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/script/lua_port.h"
#include "engine/script/script.h"
#include "engine/script/script_fakes.h"
#include "engine/script/script_limits.h"
#include "engine/script/script_timer.h"
#include "graphics/core/app_ledger.h"
#include "support/fake_clock.h"

using scriptfake::Element;

namespace {

// A page whose scripts set timers through a SetTimer / CancelTimer of their
// own (the script library's are not part of this layer) and log firings.
class Page {
public:
    explicit Page(int n) : host(Element(n)) {
        lua_State* L = host.GetState();
        lua_register(L, "SetTimer", [](lua_State* L) -> int {
            CLTimer::GetInstance()->SetTimer(L, static_cast<int64_t>(lua_tonumber(L, 1)),
                                             static_cast<int64_t>(lua_tonumber(L, 2)),
                                             lua_tostring(L, 3));
            return 0;
        });
        lua_register(L, "CancelTimer", [](lua_State* L) -> int {
            CLTimer::GetInstance()->KillTimer(L, static_cast<int64_t>(lua_tonumber(L, 1)));
            return 0;
        });
        Run("fired = ''\n"
            "function log(id) fired = fired .. id .. ',' end\n"
            "function other(id) fired = fired .. 'o' .. id .. ',' end");
    }
    void Run(const std::string& text) {
        const char* result = nullptr;
        ASSERT_EQ(host.LoadScript(text.c_str(), &result), 1) << (result ? result : "");
    }
    std::string Fired() {
        const char* result = nullptr;
        host.LoadScript("local f = fired fired = '' return f", &result);
        return result ? result : "?";
    }

    CScript host;
};

class ScriptTimer : public scriptfake::HostTest {
protected:
    testsupport::FakeClock clock;
};

TEST_F(ScriptTimer, DueOrderAndEqualDelays) {
    Page page(0);
    page.Run("SetTimer(1, 100, 'log') SetTimer(2, 100, 'log') SetTimer(3, 200, 'log')\n"
             "SetTimer(4, 100, 'other') SetTimer(5, 50, 'log')");
    ScriptTick();
    EXPECT_EQ(page.Fired(), "");
    clock.advance(99);
    ScriptTick();
    EXPECT_EQ(page.Fired(), "5,");
    clock.advance(1);
    ScriptTick();
    EXPECT_EQ(page.Fired(), "1,2,o4,");
    clock.advance(500);
    ScriptTick();
    EXPECT_EQ(page.Fired(), "3,");
    EXPECT_EQ(CLTimer::GetInstance()->GetCount(), 0);

    page.Run("SetTimer(1, 200, 'log') SetTimer(2, 100, 'log')");
    clock.advance(300);
    ScriptTick();
    EXPECT_EQ(page.Fired(), "2,1,");
}

TEST_F(ScriptTimer, DelayZeroFiresAtTheNextTickNotInsideSetTimer) {
    Page page(0);
    page.Run("SetTimer(7, 0, 'log') direct = fired");
    const char* result = nullptr;
    page.host.LoadScript("return direct", &result);
    EXPECT_STREQ(result, "");
    ScriptTick();
    EXPECT_EQ(page.Fired(), "7,");
    // Set again from inside a callback with delay 0: the same pass.
    page.Run("function chain(id) log(id) if id < 3 then SetTimer(id + 1, 0, 'chain') end end\n"
             "SetTimer(1, 0, 'chain')");
    ScriptTick();
    EXPECT_EQ(page.Fired(), "1,2,3,");
}

TEST_F(ScriptTimer, ACallbackThatKeepsRearmingCannotHoldTheFrame) {
    Page page(0);
    page.Run("count = 0\n"
             "function again(id) count = count + 1 SetTimer(id, 0, 'again') end\n"
             "SetTimer(1, 0, 'again')");
    ScriptTick();
    const char* result = nullptr;
    page.host.LoadScript("return count", &result);
    EXPECT_STREQ(result, "1001");  // the one pending, then the ones it added
    ScriptTick();
    page.host.LoadScript("return count", &result);
    EXPECT_STREQ(result, "2002");
}

// Twenty timers due together, each spinning: one frame's budget bounds them
// all. The first spends it; the others fire one a frame after it, in their
// order, and the well-behaved timer behind them in the frame after those.
TEST_F(ScriptTimer, TimersPastTheFramesBudgetWaitForTheNextFrameInOrder) {
    ScriptLimits limits;
    limits.callTimeMs = 50;
    ScriptLimits_Set(limits);
    Page page(0);
    page.Run("function spin(id) log(id) while true do end end\n"
             "for i = 1, 20 do SetTimer(i, 0, 'spin') end\n"
             "SetTimer(99, 0, 'log')");
    clock.stepPerRead(1000);  // every look at the clock finds 1 ms gone
    std::vector<std::string> frames;
    for (int frame = 0; frame < 22; ++frame) {
        LuaPort_BeginFrame();
        ScriptTick();
        LuaPort_BeginFrame();  // so that reading the log is not cut
        frames.push_back(page.Fired());
    }
    std::vector<std::string> expected;
    for (int i = 1; i <= 20; ++i) expected.push_back(std::to_string(i) + ",");
    expected.push_back("99,");
    expected.push_back("");
    EXPECT_EQ(frames, expected);
    EXPECT_EQ(CLTimer::GetInstance()->GetCount(), 0);
    ScriptLimits_Set(ScriptLimits{});
}

TEST_F(ScriptTimer, CancelRemovesTheFirstDueWithThatId) {
    Page page(0);
    page.Run("SetTimer(5, 300, 'log') SetTimer(5, 100, 'other') SetTimer(6, 100, 'log')\n"
             "CancelTimer(5) CancelTimer(42)");
    clock.advance(1000);
    ScriptTick();
    EXPECT_EQ(page.Fired(), "6,5,");
}

TEST_F(ScriptTimer, APagesTimersGoWithIt) {
    Page stays(1);
    stays.Run("SetTimer(1, 10, 'log')");
    {
        Page leaves(2);
        leaves.Run("SetTimer(2, 10, 'log') SetTimer(3, 20, 'log')");
        EXPECT_EQ(CLTimer::GetInstance()->GetCount(), 3);
        // The page cancels its host's timers as it goes.
        EXPECT_EQ(leaves.host.CancelTimers(), 1);
        EXPECT_EQ(CLTimer::GetInstance()->GetCount(), 1);
        leaves.Run("SetTimer(4, 10, 'log')");  // set without cancelling afterwards
    }
    clock.advance(50);
    ScriptTick();  // the gone page's timer is dropped without a call
    EXPECT_EQ(stays.Fired(), "1,");
    EXPECT_EQ(CLTimer::GetInstance()->GetCount(), 0);
    // Cancelling without a timer service answers 0.
    CLTimer::DestroyInstance();
    EXPECT_EQ(stays.host.CancelTimers(), 0);
}

TEST_F(ScriptTimer, TimersOfACoroutineStateAreDroppedWithoutACall) {
    Page page(0);
    page.Run("co = coroutine.create(function() SetTimer(8, 0, 'log') end) coroutine.resume(co)");
    EXPECT_EQ(CLTimer::GetInstance()->GetCount(), 1);
    ScriptTick();
    EXPECT_EQ(page.Fired(), "");
    EXPECT_EQ(CLTimer::GetInstance()->GetCount(), 0);
}

TEST_F(ScriptTimer, TheTickWrapNeverStopsATimer) {
    Page page(0);
    clock.setTickMs(0xFFFFFF00u);
    page.Run("SetTimer(1, 512, 'log') SetTimer(2, 100, 'log')");
    clock.advance(0x100);  // the tick wraps to 0
    ScriptTick();
    EXPECT_EQ(page.Fired(), "2,");
    clock.advance(0xFF);
    ScriptTick();
    EXPECT_EQ(page.Fired(), "");
    clock.advance(1);
    ScriptTick();
    EXPECT_EQ(page.Fired(), "1,");
    // A clock set back adds no time and fires nothing early.
    page.Run("SetTimer(3, 1000, 'log')");
    clock.advance(-5000);
    ScriptTick();
    EXPECT_EQ(page.Fired(), "");
    clock.advance(999);
    ScriptTick();
    EXPECT_EQ(page.Fired(), "");
    clock.advance(1);
    ScriptTick();
    EXPECT_EQ(page.Fired(), "3,");
}

// A page may ask for timers without end: each application has a bound of
// pending timers of its own, each timer is charged to it until it fires or
// goes, and what is past the bound is simply not set.
TEST_F(ScriptTimer, EachApplicationHasABoundOfPendingTimersAndPaysForThem) {
    AppLedger_SetCurrent("timers-b");
    Page other(1);
    const int32_t b = AppLedger_Current();
    AppLedger_SetCurrent("timers-a");
    Page page(0);
    const int32_t a = AppLedger_Current();
    lua_State* L = page.host.GetState();
    // What the application holds besides the state's own memory.
    auto besides = [](int32_t app, lua_State* state) {
        return AppLedger_Bytes(app) - LuaPort_MemoryInUse(state);
    };
    const uint64_t before = besides(a, L);
    const int64_t bound = CLTimer::kTasksPerApp;
    page.Run("for i = 1, " + std::to_string(bound + 100) + " do SetTimer(i, 1000 + i, 'log') end");
    EXPECT_EQ(CLTimer::GetInstance()->CountFor(a), bound);
    EXPECT_EQ(CLTimer::GetInstance()->GetCount(), bound);
    EXPECT_GE(besides(a, L) - before, static_cast<uint64_t>(bound) * sizeof(CLTimer::CTask));
    // Another application still sets its own.
    other.Run("SetTimer(1, 10, 'log')");
    EXPECT_EQ(CLTimer::GetInstance()->CountFor(b), 1);
    // Firing and cancelling give the room and the bytes back.
    page.Run("CancelTimer(1) CancelTimer(2)");
    EXPECT_EQ(CLTimer::GetInstance()->CountFor(a), bound - 2);
    page.Run("SetTimer(-1, 0, 'log')");
    clock.advance(1);
    ScriptTick();
    EXPECT_EQ(page.Fired(), "-1,");
    EXPECT_EQ(other.Fired(), "");
    clock.advance(1099);  // 1100 ms after they were set
    ScriptTick();
    EXPECT_EQ(other.Fired(), "1,");
    EXPECT_EQ(page.Fired(), "3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,"
                            "31,32,33,34,35,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50,51,52,53,54,55,"
                            "56,57,58,59,60,61,62,63,64,65,66,67,68,69,70,71,72,73,74,75,76,77,78,79,80,"
                            "81,82,83,84,85,86,87,88,89,90,91,92,93,94,95,96,97,98,99,100,");
    EXPECT_EQ(CLTimer::GetInstance()->CountFor(a), bound - 100);
    page.host.CancelTimers();
    EXPECT_EQ(CLTimer::GetInstance()->CountFor(a), 0);
    EXPECT_EQ(besides(a, L), before);
    AppLedger_SetCurrent(nullptr);
}

// An application held at its ceiling has no room even for the call of a
// handler: its due timers wait, in their order, and fire once room returns;
// meanwhile another application's timers fire as ever.
TEST_F(ScriptTimer, ATimerWhoseCallCannotBeMadeWaitsInItsPlace) {
    AppLedger_SetCurrent("timers-b");
    Page other(1);
    AppLedger_SetCurrent("timers-a");
    Page page(0);
    const int32_t a = AppLedger_Current();
    page.Run("SetTimer(1, 10, 'log') SetTimer(2, 10, 'log') SetTimer(3, 20, 'log')");
    other.Run("SetTimer(1, 10, 'other')");
    // Held from outside, topped up before each tick: a collection of the
    // page's garbage after a refused call brings no room back.
    uint64_t held = 0;
    auto hold = [&] {
        AppLedger_SettleAhead(a);
        const uint64_t ceiling = ScriptLimits_Get().stateMemoryBytes;
        const uint64_t bytes = AppLedger_Bytes(a);
        if (bytes >= ceiling) return;
        AppLedger_AddBytes(a, static_cast<int64_t>(ceiling - bytes));
        held += ceiling - bytes;
    };
    hold();
    clock.advance(30);
    ScriptTick();
    EXPECT_EQ(other.Fired(), "o1,");
    EXPECT_EQ(CLTimer::GetInstance()->CountFor(a), 3);
    hold();
    clock.advance(30);
    ScriptTick();
    EXPECT_EQ(CLTimer::GetInstance()->CountFor(a), 3);
    AppLedger_AddBytes(a, -static_cast<int64_t>(held));
    ScriptTick();
    EXPECT_EQ(CLTimer::GetInstance()->CountFor(a), 0);
    EXPECT_EQ(page.Fired(), "1,2,3,");
    AppLedger_SetCurrent(nullptr);
}

}  // namespace
