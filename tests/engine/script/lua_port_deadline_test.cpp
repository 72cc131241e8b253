// The frame's deadline is found by the clock, not by counting instructions:
// a watchdog that reads the engine's clock stops page code at its next
// instruction once the deadline has passed, on whichever thread the page code
// runs, and natives that work through page data stop inside one call.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/script/lua_port.h"
#include "engine/script/lua_test_util.h"
#include "engine/script/script_limits.h"
#include "support/fake_clock.h"

namespace {

using luatest::StartsWith;

struct ScopedLimits {
    explicit ScopedLimits(uint32_t timeMs) {
        ScriptLimits limits;
        limits.callTimeMs = timeMs;
        ScriptLimits_Set(limits);
    }
    ~ScopedLimits() {
        ScriptLimits_Set(ScriptLimits{});
        LuaPort_BeginFrame();
    }
};

bool OutOfTime(const std::string& result) {
    return StartsWith(result, "ERR:") &&
           result.find("script call ran out of time (50 ms)") != std::string::npos;
}

testsupport::FakeClock* g_clock = nullptr;
std::atomic<int> g_armed{-1};

// A native that holds its thread as one long operation would, running no
// instruction: it moves the clock past the deadline and waits (60 s at most)
// for the hook of the thread it was called on to be set to fire at the next
// instruction. Nothing but the clock can have set it: the clock stands still
// otherwise, and no instruction runs meanwhile.
int HoldPastTheDeadline(lua_State* L) {
    g_clock->advance(100);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int armed = 0;
    while (std::chrono::steady_clock::now() < until) {
        if (lua_gethookcount(L) == 1) {
            armed = 1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    g_armed = armed;
    return 0;
}

TEST(LuaPortDeadline, TheClockStopsPageCodeAtItsNextInstructionOnTheThreadItRunsOn) {
    testsupport::FakeClock clock;
    g_clock = &clock;
    ScopedLimits limits(50);
    const struct {
        const char* name;
        const char* code;
    } cases[] = {
        {"the page's own thread", "hold() after = true"},
        {"a coroutine",
         "local co = coroutine.create(function() hold() after = true end)\n"
         "coroutine.resume(co) after = true"},
        {"a wrapped coroutine in a protected call",
         "pcall(coroutine.wrap(function() hold() after = true end)) after = true"},
    };
    luatest::State s;
    lua_register(s.L, "hold", HoldPastTheDeadline);
    for (const auto& c : cases) {
        g_armed = -1;
        ASSERT_EQ(s.Eval("after = nil"), "");
        std::string result = s.EvalAsEngine(c.code);
        EXPECT_EQ(g_armed.load(), 1) << c.name << ": the hook was never set";
        EXPECT_TRUE(OutOfTime(result)) << c.name << ": " << result;
        // Not one instruction ran after the held call.
        EXPECT_EQ(s.Eval("return after"), "nil") << c.name;
        // The next frame runs as usual.
        EXPECT_EQ(s.EvalAsEngine("local n = 0 for i = 1, 100000 do n = n + 1 end return n"),
                  "100000")
            << c.name;
    }
    g_clock = nullptr;
}

// The watchdog off for a test, on again after it.
struct NoWatchdog {
    NoWatchdog() { LuaPort_SetWatchdog(false); }
    ~NoWatchdog() { LuaPort_SetWatchdog(true); }
};

// One call of a native that works through page data stops at the deadline
// inside the call: the instruction after it never runs. Every look at the
// clock finds 1 ms gone, so a call stops after about fifty looks. The
// watchdog is off: the natives' own looks must find the deadline (the
// watchdog's looks would move this clock too).
TEST(LuaPortDeadline, OneCallOfLongNativeWorkStopsInsideTheCall) {
    testsupport::FakeClock clock;
    clock.stepPerRead(1000);
    ScopedLimits limits(50);
    NoWatchdog off;
    const struct {
        const char* name;
        const char* setUp;
        const char* call;
    } cases[] = {
        {"table.concat of short items with a 65,535-byte separator",
         "t = {} for i = 1, 1000 do t[i] = 'ab' end sep = string.rep(',', 65535)",
         "table.concat(t, sep)"},
        {"table.concat of 20,000 pieces of 2 KB",
         "local piece = string.rep('p', 2048) t = {} for i = 1, 20000 do t[i] = piece end",
         "table.concat(t)"},
        {"string.find with a long set tried at every character",
         "s = string.rep('b', 800) p = '[' .. string.rep('ac', 20000) .. 'b]*X'",
         "s:find(p)"},
        {"string.gsub with a long replacement",
         "s = string.rep('a', 1000) r = string.rep('x', 20000)", "s:gsub('.', r)"},
        {"string.rep of 64 MB", "", "string.rep('x', 2^26)"},
        {"string.format of 200 texts of 256 KB",
         "big = string.rep('x', 2^18) t = {} for i = 1, 200 do t[i] = big end"
         " f = string.rep('%s', 200)",
         "string.format(f, unpack(t))"},
        {"string.format quoting 4 MB of NUL bytes", "big = string.rep('\\0', 2^22)",
         "string.format('%q', big)"},
        // It moves every element between the position and the list's end.
        {"table.insert at a position far below a short list", "t = {1, 2, 3}",
         "table.insert(t, -2^31, 'x')"},
    };
    luatest::State s;
    for (const auto& c : cases) {
        ASSERT_EQ(s.Eval(std::string(c.setUp) + " done = nil"), "") << c.name;
        std::string result = s.EvalAsEngine(std::string("local r = ") + c.call + " done = true");
        EXPECT_TRUE(OutOfTime(result)) << c.name << ": " << result;
        EXPECT_EQ(s.Eval("return done"), "nil") << c.name;
        EXPECT_EQ(s.Eval("t, s, p, r, sep, big, f = nil collectgarbage()"), "") << c.name;
    }
}

// Natives whose work grows with a name or a format of the page's look at the
// clock as they work: at a deadline of five looks (about five megabytes
// copied, or twenty thousand dates converted), a long one stops inside the
// call, where the work done before the first look would otherwise decide.
// A list that could never fit under the ceiling is refused as it is asked
// for, before it is made.
TEST(LuaPortDeadline, NativesSizedByANameOrAFormatStopInsideTheCall) {
    testsupport::FakeClock clock;
    clock.stepPerRead(1000);
    ScopedLimits limits(5);
    NoWatchdog off;
    const char* const kOutOfTime = "script call ran out of time (5 ms)";
    const char* const kNoMemory = "not enough memory";
    const struct {
        const char* name;
        const char* setUp;
        const char* call;
        const char* ending;
    } cases[] = {
        // Each candidate is as long as the name, and the list of the files
        // tried holds nine of them.
        {"require of a 1 MB name", "n = string.rep('m', 2^20)", "require(n)", kOutOfTime},
        {"require of a 4 MB name with folders", "n = string.rep('abc.', 2^20)", "require(n)",
         kOutOfTime},
        // A list of a gigabyte.
        {"a searcher of a 1 MB name along a path of a thousand templates",
         "n = string.rep('m', 2^20) package.path = string.rep('?;', 1000)",
         "package.loaders[2](n)", kNoMemory},
        // Each conversion is 24 bytes of text: 12 and 192 MB.
        {"os.date of a 1 MB format", "n = string.rep('%c', 2^19)", "os.date(n, 0)", kOutOfTime},
        {"os.date of a 16 MB format", "n = string.rep('%c', 2^23)", "os.date(n, 0)", kOutOfTime},
    };
    for (const auto& c : cases) {
        luatest::State s;
        ASSERT_EQ(s.Eval(std::string(c.setUp) + " done = nil"), "") << c.name;
        std::string result = s.EvalAsEngine(std::string("local r = ") + c.call + " done = true");
        EXPECT_TRUE(StartsWith(result, "ERR:") && result.find(c.ending) != std::string::npos)
            << c.name << ": " << result.substr(0, 200);
        EXPECT_EQ(s.Eval("return done"), "nil") << c.name;
    }
}

// Moves the clock past the deadline and returns: no look at the clock is
// made until the next one page code makes.
int PassTheDeadline(lua_State*) {
    g_clock->advance(100);
    return 0;
}

// A protected call whose body fails once the frame's time is up ends with
// the time error, whatever the body raised: the caught text would tell the
// page's log of something else (a search of module files that the deadline
// cut says the module was not found). The body raises its own error right
// after the deadline passed, before any look at the clock found it.
TEST(LuaPortDeadline, AnErrorCaughtOnceTheTimeIsUpEndsTheCallAsATimeOut) {
    testsupport::FakeClock clock;
    g_clock = &clock;
    ScopedLimits limits(50);
    NoWatchdog off;
    const struct {
        const char* name;
        const char* code;
        bool caught;  // with time left the code catches the error (in done)
    } cases[] = {
        {"pcall", "local ok, e = pcall(function() pass() error('plain') end) done = e", true},
        {"xpcall",
         "local ok, e = xpcall(function() pass() error('plain') end, function(m) return m end)"
         " done = e", true},
        {"coroutine.resume",
         "local ok, e = coroutine.resume(coroutine.create(function() pass() error('plain') end))"
         " done = e", true},
        {"a wrapped coroutine", "coroutine.wrap(function() pass() error('plain') end)() done = true",
         false},
        {"a wrapped coroutine in pcall",
         "local ok, e = pcall(coroutine.wrap(function() pass() error('plain') end)) done = e", true},
        // The searchers end past the deadline, and require says the module
        // was not found.
        {"require in pcall",
         "package.loaders = {function(name) pass() end}"
         " local ok, e = pcall(require, 'plain') done = e", true},
    };
    luatest::State s;
    lua_register(s.L, "pass", PassTheDeadline);
    for (const auto& c : cases) {
        ASSERT_EQ(s.Eval("done = nil"), "") << c.name;
        const std::string result = s.EvalAsEngine(c.code);
        EXPECT_TRUE(OutOfTime(result)) << c.name << ": " << result;
        EXPECT_EQ(result.find("plain"), std::string::npos) << c.name << ": " << result;
        EXPECT_EQ(s.Eval("return done"), "nil") << c.name;
        // With time left, the same code meets the body's own error.
        ASSERT_EQ(s.Eval("done = nil pass = function() end"), "") << c.name;
        const std::string inTime = s.EvalAsEngine(c.code);
        const std::string seen = c.caught ? s.Eval("return done") : inTime;
        EXPECT_NE(seen.find("plain"), std::string::npos) << c.name << ": " << seen;
        lua_register(s.L, "pass", PassTheDeadline);
    }
    g_clock = nullptr;
}

// Each code answers and fails on the engine's state as on a plain state of
// the installed library.
void ExpectAnswersAsTheLibrary(const std::vector<const char*>& codes) {
    luatest::State engine;
    lua_State* plain = luaL_newstate();
    luaL_openlibs(plain);
    for (const char* code : codes) {
        const int top = lua_gettop(plain);
        std::string expected;
        if (luaL_loadstring(plain, code) != 0 || lua_pcall(plain, 0, LUA_MULTRET, 0) != 0)
            expected = "ERR:" + luatest::Describe(plain, lua_gettop(plain));
        else
            expected = luatest::Describe(plain, top + 1);
        lua_settop(plain, top);
        const std::string got = engine.Eval(code);
        if (StartsWith(expected, "ERR:")) {
            // The engine's error texts carry a traceback after the message,
            // and the chunks are named apart: the messages are compared.
            const size_t from = expected.find(":1: "), at = got.find(":1: ");
            ASSERT_TRUE(from != std::string::npos && at != std::string::npos) << got;
            EXPECT_TRUE(StartsWith(got.substr(at), expected.substr(from)))
                << code << "\n" << got << "\n" << expected;
        } else {
            EXPECT_EQ(got, expected) << code;
        }
    }
    lua_close(plain);
}

// The engine's table.insert, table.remove and unpack answer and fail as the
// library's: lists, holes, positions past either end, other arguments.
TEST(LuaPortDeadline, TableInsertRemoveAndUnpackAnswerAsTheLibrary) {
    ExpectAnswersAsTheLibrary({
        "return unpack({1, 2, 3})",
        "return unpack({1, 2, 3}, 2)",
        "return unpack({1, 2, 3}, 2, 5)",
        "return unpack({1, 2, 3}, -1, 1)",
        "return unpack({1, 2, 3}, 3, 1)",
        "return unpack({1, nil, 3})",
        "return unpack({}, 1, 0)",
        "return unpack({1, 2}, 1.9, 2.9)",
        "return unpack({}, 1, 1e6)",
        "return unpack('abc')",
        "return unpack({}, 'p')",
        "local t = {1, 2, 3} table.insert(t, 'x') return unpack(t, 1, 5)",
        "local t = {1, 2, 3} table.insert(t, 1, 'x') return unpack(t, 1, 5)",
        "local t = {1, 2, 3} table.insert(t, 2, 'x') return unpack(t, 1, 5)",
        "local t = {1, 2, 3} table.insert(t, 6, 'x') return unpack(t, 1, 7)",
        "local t = {1, 2, 3} table.insert(t, 0, 'x') return t[-1], t[0], unpack(t, 1, 5)",
        "local t = {1, 2, 3} table.insert(t, -2, 'x') return t[-3], t[-2], t[-1], t[0], #t",
        "local t = {1, 2, 3} table.insert(t, 2.7, 'x') return unpack(t, 1, 5)",
        "local t = {1, nil, 3} table.insert(t, 'x') return unpack(t, 1, 5)",
        "local t = {} table.insert(t, nil) return #t, t[1]",
        "return table.insert({}, 1, 2, 3)",
        "return table.insert({})",
        "return table.insert('abc', 1)",
        "return table.insert({}, 'p', 1)",
        "local t = {1, 2, 3} return table.remove(t), #t, unpack(t, 1, 4)",
        "local t = {1, 2, 3} return table.remove(t, 1), #t, unpack(t, 1, 4)",
        "local t = {1, 2, 3} return table.remove(t, 2), unpack(t, 1, 4)",
        "local t = {1, 2, 3} return table.remove(t, 7), unpack(t, 1, 4)",
        "local t = {1, 2, 3} return table.remove(t, 0), t[0], unpack(t, 1, 4)",
        "local t = {1, 2, 3} return table.remove(t, -1), t[-1], t[0], unpack(t, 1, 4)",
        "local t = {[0] = 'z'} return table.remove(t), table.remove(t, 0), t[0]",
        "return table.remove({})",
        "return table.remove('abc')",
        "return table.remove({1}, 'p')",
    });
    // A range of 2^31 values is refused as too many (the library's own
    // count overflows and it writes past the end of its stack).
    luatest::State engine;
    EXPECT_TRUE(StartsWith(engine.Eval("return pcall(unpack, {1, 2, 3}, 0, 2^31 - 1)"),
                           "false|too many results to unpack"));
}

// The engine's table.concat answers and fails as the library's does: the
// same code run on a plain state of the installed library gives the same.
TEST(LuaPortDeadline, TableConcatAnswersAsTheLibrary) {
    const char* const codes[] = {
        "return table.concat({1, 'b', 2.5, 1e100, -0.1})",
        "return table.concat({'a', 'b', 'c'}, ', ')",
        "return table.concat({'a', 'b', 'c'}, '-', 2), table.concat({'a', 'b', 'c'}, '-', 2, 2)",
        "return table.concat({'a'}, '-', 3, 2), table.concat({}), table.concat({'x'}, nil, 1, 1)",
        "return table.concat({[0] = 'z', 'a'}, '+', 0), table.concat({'a', 'b'}, 7, '1', 2.9)",
        "return table.concat({'a', {}, 'c'})",
        "return table.concat({'a'}, '', 1, 3)",
        "return table.concat({'a', 'b', nil, 'd'}, ',', 1, 4)",
        "return table.concat('abc')",
        "return table.concat({}, {})",
        "return table.concat({}, '', 'x')",
        "return table.concat({}, '', 1, 'y')",
        "return table.concat(setmetatable({}, {__index = function() return 'm' end}), '', 1, 2)",
    };
    ExpectAnswersAsTheLibrary(std::vector<const char*>(std::begin(codes), std::end(codes)));
    luatest::State engine;
    // A list whose text passes the state's memory is refused as memory.
    EXPECT_EQ(engine.Eval("local t = {} for i = 1, 1000 do t[i] = 'x' end"
                          " return pcall(table.concat, t, string.rep('-', 2^20))"),
              "false|not enough memory");
}

}  // namespace
