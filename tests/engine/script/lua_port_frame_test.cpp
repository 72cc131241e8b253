// One time budget for all page code of a frame: entries of the engine into
// page code add up, an entry that begins with budget left runs on within its
// own call's time, an entry past the spent budget runs no instruction, and
// nothing a page does catches the time error for good.
#include <gtest/gtest.h>

#include <string>

#include "engine/script/lua_port.h"
#include "engine/script/lua_test_util.h"
#include "engine/script/script_limits.h"
#include "platform/time/clock.h"
#include "support/fake_clock.h"

namespace {

// Every look at the clock finds 1 ms gone; the frame's budget is 50 ms.
class FrameBudget : public ::testing::Test {
protected:
    void SetUp() override {
        clock_.stepPerRead(1000);
        ScriptLimits limits;
        limits.callTimeMs = 50;
        ScriptLimits_Set(limits);
        LuaPort_BeginFrame();
    }
    void TearDown() override {
        ScriptLimits_Set(ScriptLimits{});
        LuaPort_BeginFrame();
    }
    static bool OutOfTime(const std::string& result) {
        return result.rfind("ERR:", 0) == 0 &&
               result.find("script call ran out of time (50 ms)") != std::string::npos;
    }

    testsupport::FakeClock clock_;
};

// A loop of 300,000 instructions: about 30 looks at the clock, 30 ms.
const char kThirtyMs[] = "for i = 1, 300000 do end return 'done'";

TEST_F(FrameBudget, EntriesOfOneFrameShareItsBudget) {
    luatest::State a, b;
    EXPECT_EQ(a.EvalInFrame(kThirtyMs), "done");
    EXPECT_FALSE(LuaPort_FrameSpent());
    // Begun with 20 ms of the frame left, the second runs past the frame's
    // budget within its own call's, whichever page runs it: it is not cut
    // half way for what the first spent.
    EXPECT_EQ(b.EvalInFrame(kThirtyMs), "done");
    EXPECT_TRUE(LuaPort_FrameSpent());
    // Spent: an entry is cut before its first instruction.
    EXPECT_TRUE(OutOfTime(a.EvalInFrame("marked = true return 1")));
    EXPECT_EQ(a.Eval("return marked"), "nil");
    EXPECT_TRUE(LuaPort_FrameSpent());
    // The next frame has the whole budget again, for both, and the cut
    // state looks at the clock at its usual pace again.
    LuaPort_BeginFrame();
    EXPECT_FALSE(LuaPort_FrameSpent());
    EXPECT_EQ(a.EvalInFrame(kThirtyMs), "done");
    LuaPort_BeginFrame();
    EXPECT_EQ(b.EvalInFrame("return 1"), "1");
}

// However much of the frame's budget is left when it begins, one entry runs
// at most one call's budget: a frame takes at most its budget and one call's.
TEST_F(FrameBudget, AnEntryEndsAtItsOwnCallsBudget) {
    const struct {
        const char* name;
        const char* before;  // run first, in the same frame
    } cases[] = {
        {"alone in its frame", nullptr},
        {"after 30 ms of the frame", kThirtyMs},
    };
    for (const auto& c : cases) {
        luatest::State s;
        LuaPort_BeginFrame();
        if (c.before) ASSERT_EQ(s.EvalInFrame(c.before), "done") << c.name;
        const uint32_t start = Sys_GetTickMs();
        EXPECT_TRUE(OutOfTime(s.EvalInFrame("while true do end"))) << c.name;
        const uint32_t took = Sys_GetTickMs() - start;
        EXPECT_GE(took, 50u) << c.name;
        EXPECT_LT(took, 60u) << c.name;
        EXPECT_TRUE(LuaPort_FrameSpent()) << c.name;
    }
}

// What the engine does at the safe point itself (opening modules, setting
// globals) needs no budget: only page code is cut.
TEST_F(FrameBudget, TheEnginesOwnWorkAtASpentFrameStillRuns) {
    luatest::State s;
    EXPECT_TRUE(OutOfTime(s.EvalInFrame("while true do end")));
    struct Work {
        int done;
    } work{0};
    int safe = LuaPort_SafeCall(
        s.L,
        [](lua_State* L, void* user) {
            lua_pushinteger(L, 7);
            lua_setglobal(L, "set_by_engine");
            static_cast<Work*>(user)->done = 1;
        },
        &work);
    EXPECT_EQ(safe, 1);
    EXPECT_EQ(work.done, 1);
    EXPECT_EQ(s.Eval("return set_by_engine"), "7");
}

// A native that calls page code in protected mode and goes on, as the
// engine's walks and callbacks do; it answers how many calls failed.
int DroppingNative(lua_State* L) {
    int failed = 0;
    for (int i = 0; i < 3; ++i) {
        lua_pushvalue(L, 1);
        if (LuaPort_PCall(L, 0, 0) != 0) {
            ++failed;
            lua_pop(L, 1);
        }
    }
    lua_pushinteger(L, failed);
    return 1;
}

// Every way a page can catch an error, around a call that spends the budget
// inside a loop that counts the catches: once the budget is spent no
// instruction of the page runs, so the count stays 0 and the entry ends with
// the time error.
TEST_F(FrameBudget, NothingThePageDoesCatchesTheTimeError) {
    const struct {
        const char* name;
        const char* catcher;
    } cases[] = {
        {"pcall", "pcall(spin)"},
        {"xpcall", "xpcall(spin, function(e) return e end)"},
        {"xpcall with a handler that spins too", "xpcall(spin, spin)"},
        {"coroutine.resume", "coroutine.resume(coroutine.create(spin))"},
        {"coroutine.wrap in pcall", "pcall(coroutine.wrap(spin))"},
        {"load's reader", "load(spin)"},
        {"load's reader giving tiny pieces", "load(function() return ' ' end)"},
        {"gsub's replacement function", "pcall(string.gsub, 'abc', '%w', spin)"},
        {"table.sort's order function", "pcall(table.sort, {3, 2, 1}, spin)"},
        {"an __index metamethod",
         "pcall(function() return setmetatable({}, {__index = spin}).x end)"},
        {"an __lt metamethod in table.sort",
         "local m = {__lt = spin} pcall(table.sort, {setmetatable({}, m), setmetatable({}, m)})"},
        {"a native that drops the error", "dropping(spin)"},
        {"tostring's __tostring", "pcall(tostring, setmetatable({}, {__tostring = spin}))"},
    };
    for (const auto& c : cases) {
        luatest::State s;
        lua_register(s.L, "dropping", DroppingNative);
        LuaPort_BeginFrame();
        std::string result =
            s.EvalInFrame(std::string("caught = 0\nfunction spin() while true do end end\n"
                                      "for i = 1, 1000 do ") +
                          c.catcher + " caught = caught + 1 end");
        EXPECT_TRUE(OutOfTime(result)) << c.name << ": " << result;
        EXPECT_EQ(s.Eval("return caught"), "0") << c.name;
    }
}

// The engine's page work (a page built for a navigation that waited) is
// timed as one entry: the entries it makes into page code are nested in it,
// so none of them is cut when the frame's budget passes during the work; its
// own steps between them spend the frame's budget as page code does; and its
// page code past one call's budget of the work is cut.
TEST_F(FrameBudget, PageWorkIsTimedAsOneEntry) {
    luatest::State a, b;
    ASSERT_EQ(a.EvalInFrame(kThirtyMs), "done");
    ASSERT_FALSE(LuaPort_FrameSpent());
    ASSERT_TRUE(LuaPort_BeginPageWork());
    // Native steps of the work: ten looks at the clock, 10 ms.
    for (int i = 0; i < 10; ++i) Sys_GetWorkTickMs();
    // The frame's budget passes during this entry, and is spent after it.
    EXPECT_EQ(b.EvalInFrame("for i = 1, 100000 do end return 'built'"), "built");
    EXPECT_TRUE(LuaPort_FrameSpent());
    // A later entry of the same work still runs: the work began with budget.
    EXPECT_EQ(b.EvalInFrame("return 'handler'"), "handler");
    // Past one call's budget of the work, its page code is cut.
    EXPECT_TRUE(OutOfTime(b.EvalInFrame(kThirtyMs)));
    LuaPort_EndPageWork();
    EXPECT_TRUE(LuaPort_FrameSpent());

    // A work's native steps alone spend a frame.
    LuaPort_BeginFrame();
    ASSERT_TRUE(LuaPort_BeginPageWork());
    for (int i = 0; i < 60; ++i) Sys_GetWorkTickMs();
    LuaPort_EndPageWork();
    EXPECT_TRUE(LuaPort_FrameSpent());

    // Inside page code the work is the running entry's own: nothing begins.
    LuaPort_BeginFrame();
    lua_register(a.L, "BeginPageWork", [](lua_State* L) {
        lua_pushboolean(L, LuaPort_BeginPageWork());
        return 1;
    });
    EXPECT_EQ(a.EvalInFrame("return tostring(BeginPageWork())"), "false");
}

}  // namespace
