// What a script call may spend: its time budget, watched by a count hook on
// the engine clock, and its state's memory ceiling, kept by the allocator.
// Past either the call ends with a script error and the state goes on.
#include <gtest/gtest.h>

#include "engine/script/lua_port.h"
#include "engine/script/lua_test_util.h"
#include "engine/script/script_limits.h"
#include "graphics/core/app_ledger.h"
#include "support/fake_clock.h"
#include "support/script_budget.h"

namespace {

using luatest::StartsWith;

// Limits set for one test and put back after it.
struct ScopedLimits {
    explicit ScopedLimits(uint32_t timeMs, uint64_t memoryBytes = 0) {
        ScriptLimits limits;
        limits.callTimeMs = timeMs;
        limits.stateMemoryBytes = memoryBytes;
        ScriptLimits_Set(limits);
    }
    ~ScopedLimits() { ScriptLimits_Set(ScriptLimits{}); }
};

TEST(LuaPortBudget, ACallPastItsTimeEndsWithAScriptError) {
    testsupport::FakeClock clock;
    clock.stepPerRead(1000);  // every look at the clock finds 1 ms gone
    ScopedLimits limits(50);
    const struct {
        const char* name;
        const char* code;
    } cases[] = {
        {"a loop", "while true do end"},
        {"a loop that calls", "local n = 0 while true do n = n + math.abs(-1) end"},
        {"pcall catching the error", "while true do pcall(function() while true do end end) end"},
        {"xpcall catching the error",
         "while true do xpcall(function() while true do end end, function(e) return e end) end"},
        {"a coroutine resumed again and again",
         "local co = coroutine.create(function() while true do end end)\n"
         "while true do coroutine.resume(co) end"},
        {"a wrapped coroutine",
         "while true do pcall(coroutine.wrap(function() while true do end end)) end"},
        {"a pattern that backtracks without end",
         "return string.find(string.rep('a', 40), string.rep('a*', 40) .. 'b')"},
        {"gsub with a replacement function that loops",
         "return string.gsub('abc', '%w', function() while true do end end)"},
    };
    luatest::State s;
    for (const auto& c : cases) {
        std::string result = s.EvalAsEngine(c.code);
        EXPECT_TRUE(StartsWith(result, "ERR:")) << c.name << ": " << result;
        EXPECT_NE(result.find("script call ran out of time (50 ms)"), std::string::npos)
            << c.name << ": " << result;
        // The state goes on, and the next call has a budget of its own.
        EXPECT_EQ(s.EvalAsEngine("local n = 0 for i = 1, 1000 do n = n + i end return n"), "500500")
            << c.name;
    }
}

// A loop around one native call that does long work runs few instructions
// per call: the count hook alone would look at the clock only after
// thousands of calls. These calls look themselves.
TEST(LuaPortBudget, LoopsAroundLongNativeWorkEndOnTime) {
    testsupport::FakeClock clock;
    clock.stepPerRead(1000);
    ScopedLimits limits(50);
    const struct {
        const char* name;
        const char* call;
        bool looks;  // whether the call looks at the clock (else its work is bounded)
    } cases[] = {
        {"string.rep of the empty text", "string.rep('', 2^31 - 1)", false},
        {"string.rep of a long text", "string.rep(s, 20)", true},
        {"string.upper of a long text", "string.upper(s)", true},
        {"string.sub of a long text", "s:sub(2)", true},
        {"table.insert at the front of a long list", "table.insert(t, 1, 0)", true},
        {"table.concat of a long list", "table.concat(t, ',', 1, 20000)", true},
        {"a full collection of a large heap", "collectgarbage()", true},
        {"compiling a long chunk", "loadstring(s)", true},
    };
    luatest::State s;
    for (const auto& c : cases) {
        ASSERT_EQ(s.Eval("s = string.rep('a', 100000) t = {} for i = 1, 100000 do t[i] = i end"
                         " calls = 0"),
                  "");
        std::string result =
            s.EvalAsEngine(std::string("while true do calls = calls + 1 ") + c.call + " end");
        EXPECT_NE(result.find("script call ran out of time (50 ms)"), std::string::npos)
            << c.name << ": " << result;
        // One look at the clock per call, a millisecond each: the call ends
        // after about fifty.
        if (c.looks) EXPECT_LE(std::stoi(s.Eval("return calls")), 60) << c.name;
    }
}

// string.rep makes its text in one block, whatever the count, and takes
// the count as the library takes it: a whole number cut to an int.
TEST(LuaPortBudget, StringRepAnswersAsBefore) {
    luatest::State s;
    EXPECT_EQ(s.Eval("return string.rep('ab', 3), string.rep('x', 0), string.rep('x', -1),"
                     " #string.rep('', 2^31 - 1), string.rep('x', 2.7), ('-'):rep('2')"),
              "ababab|||0|xx|--");
    EXPECT_TRUE(StartsWith(s.Eval("return string.rep('x', 2^31 - 1)"), "ERR:not enough memory"));
    EXPECT_EQ(s.Eval("return string.rep('x', 2^60), string.rep('x', 2^70), string.rep('xy', 2^32 + 3)"),
              "||xyxyxy");
    EXPECT_EQ(s.Eval("return #string.rep('abc', 1000001)"), "3000003");
}

TEST(LuaPortBudget, NestedEntriesShareTheOutermostCallsTime) {
    testsupport::FakeClock clock;
    clock.stepPerRead(1000);
    ScopedLimits limits(50);
    luatest::State outer, inner;
    // The outer script calls back into the engine, which runs the inner
    // state's loop: the inner call ends, and so does the outer one.
    lua_pushlightuserdata(outer.L, &inner);
    lua_pushcclosure(
        outer.L,
        [](lua_State* L) -> int {
            auto* other = static_cast<luatest::State*>(lua_touserdata(L, lua_upvalueindex(1)));
            std::string result = other->EvalAsEngine("while true do end");
            lua_pushstring(L, result.c_str());
            return 1;
        },
        1);
    lua_setglobal(outer.L, "engine_runs_inner");
    std::string result = outer.EvalAsEngine(
        "local inner = engine_runs_inner()\n"
        "assert(inner:find('ran out of time'), inner)\n"
        "while true do end");
    EXPECT_NE(result.find("ran out of time"), std::string::npos) << result;
}

TEST(LuaPortBudget, OutsideEveryEngineCallNothingIsTimed) {
    testsupport::FakeClock clock;
    clock.stepPerRead(1000);
    ScopedLimits limits(1);
    luatest::State s;
    // The tests' own Eval does not enter as the engine does.
    EXPECT_EQ(s.Eval("local n = 0 for i = 1, 200000 do n = n + 1 end return n"), "200000");
    EXPECT_FALSE(LuaPort_BudgetSpent());
}

TEST(LuaPortMemory, AStatePastItsCeilingGetsNotEnoughMemory) {
    // A test of the ceiling, not of time: the loops reach the ceiling
    // however long a busy machine takes to get there.
    ScopedLimits limits(testsupport::kUnreachableBudgetMs, uint64_t{8} << 20);
    const struct {
        const char* name;
        const char* code;
    } cases[] = {
        {"strings of a megabyte kept in a loop",
         "local t = {} for i = 1, 1000000 do t[i] = string.rep('x', 1000000) .. i end"},
        {"one block past the ceiling", "local s = string.rep('x', 64 * 1024 * 1024)"},
        {"a table that grows without end", "local t = {} for i = 1, 1e9 do t[i] = i end"},
    };
    luatest::State s;
    for (const auto& c : cases) {
        std::string result = s.EvalAsEngine(c.code);
        EXPECT_TRUE(StartsWith(result, "ERR:not enough memory")) << c.name << ": " << result;
        EXPECT_LE(LuaPort_MemoryInUse(s.L), uint64_t{8} << 20) << c.name;
        // What the call held is garbage now, collected when the call ended:
        // the next call has the room again.
        EXPECT_LT(LuaPort_MemoryInUse(s.L), uint64_t{1} << 20) << c.name;
        EXPECT_EQ(s.EvalAsEngine("return #string.rep('y', 1024 * 1024)"), "1048576") << c.name;
    }
}

// A call refused at the ceiling has its garbage collected when it ends,
// even when the ceiling is met to the last byte: the collection's own call
// needs a block, and without it the garbage would stay and the page could
// never allocate again.
TEST(LuaPortMemory, GarbageAtTheVeryCeilingIsCollectedAfterTheRefusedCall) {
    constexpr uint64_t kCeiling = uint64_t{4} << 20;
    ScopedLimits limits(testsupport::kUnreachableBudgetMs, kCeiling);
    AppLedger_SetCurrent("full-of-garbage");
    const int32_t app = AppLedger_Current();
    {
        luatest::State s;
        // A megabyte of tables, garbage once the call ends; the collector's
        // pause keeps it for now.
        EXPECT_EQ(s.EvalAsEngine("collectgarbage('stop') local t = {} for i = 1, 20000 do "
                                 "t[i] = {} end collectgarbage('restart') return 1"),
                  "1");
        const uint64_t garbage = LuaPort_MemoryInUse(s.L);
        ASSERT_GT(garbage, uint64_t{512} << 10);
        // Something else of the application's fills the ceiling exactly.
        const uint64_t rest = kCeiling - AppLedger_Bytes(app);
        AppLedger_AddBytes(app, static_cast<int64_t>(rest));
        // Past what the state charged ahead of its blocks.
        const std::string refused =
            s.EvalAsEngine("local t = {} for i = 1, 1e6 do t[i] = {} end return 1");
        EXPECT_TRUE(StartsWith(refused, "ERR:not enough memory")) << refused;
        EXPECT_LT(LuaPort_MemoryInUse(s.L), garbage / 2) << "the garbage was not collected";
        AppLedger_AddBytes(app, -static_cast<int64_t>(rest));
        EXPECT_EQ(s.EvalAsEngine("return #string.rep('y', 1024 * 1024)"), "1048576");
    }
    EXPECT_EQ(AppLedger_Bytes(app), 0u);
    AppLedger_SetCurrent(nullptr);
}

// A state charges its application ahead for its blocks, in batches, so
// that page code making and dropping small blocks does not move the
// application's count at each one; what it charged ahead never moves the
// ceiling. A state filled with small blocks reaches the ceiling within one
// few blocks; near it the count is exact, so what the state frees is room
// for the application at once (a timer, a native charge); and once the state
// closes nothing it charged stays.
TEST(LuaPortMemory, ChargingAheadMovesNeitherTheCeilingNorTheCount) {
    constexpr uint64_t kCeiling = uint64_t{4} << 20;
    ScopedLimits limits(testsupport::kUnreachableBudgetMs, kCeiling);
    AppLedger_SetCurrent("charged-ahead");
    const int32_t app = AppLedger_Current();
    ASSERT_EQ(AppLedger_Bytes(app), 0u);
    {
        luatest::State s;
        // Far from the ceiling: small blocks made and dropped, whatever
        // their number, leave the count where the state's memory is.
        EXPECT_EQ(s.EvalAsEngine("for i = 1, 200000 do local t = {i} end return 1"), "1");
        EXPECT_EQ(AppLedger_Bytes(app), LuaPort_MemoryInUse(s.L));
        EXPECT_GT(AppLedger_Bytes(app), 0u);
    }
    EXPECT_EQ(AppLedger_Bytes(app), 0u);
    {
        luatest::State s;
        // A list of texts of a kilobyte, kept until a block is refused.
        const std::string filled = s.EvalAsEngine(
            "list = nil local n = 0 while true do "
            "list = {string.rep('x', 1000) .. n, list} n = n + 1 end");
        ASSERT_TRUE(StartsWith(filled, "ERR:not enough memory")) << filled;
        const uint64_t full = AppLedger_Bytes(app);
        EXPECT_LE(full, kCeiling);
        // Within a few blocks: what the refused call left as garbage is
        // collected once it ended.
        EXPECT_GT(full, kCeiling - 16384) << "refused " << (kCeiling - full) << " bytes early";
        // A hundred texts dropped and collected: their room is the
        // application's again, not held as the state's credit.
        EXPECT_EQ(s.EvalAsEngine("for i = 1, 100 do list = list[2] end collectgarbage() return 1"),
                  "1");
        EXPECT_LE(AppLedger_Bytes(app) + 100 * 1000, full);
    }
    EXPECT_EQ(AppLedger_Bytes(app), 0u);
    AppLedger_SetCurrent(nullptr);
}

// The collector runs finalisers with every hook off, out of reach of the
// time budget: pages get no way to set one.
TEST(LuaPortBudget, PagesCannotMakeFinalisers) {
    luatest::State s;
    EXPECT_EQ(s.Eval("return newproxy, getmetatable(setmetatable({}, {__gc = 1}))"), "nil|<table>");
}

}  // namespace
