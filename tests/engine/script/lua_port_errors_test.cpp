#include <gtest/gtest.h>

#include <cstring>

#include "engine/script/lua_port.h"
#include "engine/script/lua_test_util.h"
#include "platform/port/sys_info.h"
#include "support/vfs_root.h"

using luatest::Count;
using luatest::StartsWith;

TEST(LuaPortErrors, ErrorFunctionGivesMessageBlankCrLfAndTraceback) {
    luatest::State s;
    std::string e = s.Eval("local function handler()\n  error('x')\nend\nhandler()", "@page.lua");
    EXPECT_TRUE(StartsWith(e,
                           "ERR:page.lua:2: x \r\nstack traceback:\n\t[C]: in function 'error'\n"
                           "\tpage.lua:2: in function 'handler'\n"));
    EXPECT_EQ(Count(e, "stack traceback:"), 1);
}

TEST(LuaPortErrors, RuntimeErrorGivesPositionMessageCrLfAndTraceback) {
    luatest::State s;
    // Line 12 holds the error.
    std::string e = s.Eval(std::string(11, '\n') + "return y + 1", "@page.lua");
    EXPECT_TRUE(StartsWith(e,
                           "ERR:page.lua:12: attempt to perform arithmetic on global 'y' (a nil "
                           "value)\r\nstack traceback:\n\tpage.lua:12: in main chunk"));
}

TEST(LuaPortErrors, InlineChunkOfAPageCountsLinesFromItsCData) {
    luatest::State s;
    std::string code = std::string(11, '\n') + "return y + 1";
    // The markup reader found the page's first CDATA section on line 5.
    luatest::SetFirstCDataLine(5);
    std::string page = s.Eval(code, "@ORBITA:\\pages\\main.xml");
    std::string ktml = s.Eval(code, "@main.ktml");
    std::string other = s.Eval(code, "@main.xml.bak");
    luatest::SetFirstCDataLine(1);
    std::string plain = s.Eval(code, "@ORBITA:\\pages\\main.xml");
    EXPECT_TRUE(StartsWith(page, "ERR:ORBITA:\\pages\\main.xml:16: attempt")) << page;
    EXPECT_TRUE(StartsWith(ktml, "ERR:main.ktml:16: attempt")) << ktml;
    EXPECT_TRUE(StartsWith(other, "ERR:main.xml.bak:12: attempt")) << other;
    EXPECT_TRUE(StartsWith(plain, "ERR:ORBITA:\\pages\\main.xml:12: attempt")) << plain;
}

// Only the engine's loads of a page's scripts number a chunk named like a
// page file from the page's first CDATA line. The script library's loaders
// number from line 1, whatever the name: a chunk named by its own text that
// happens to end as a page file's name (a last comment "-- see index.xml"),
// a name the page gives, a file of its own.
TEST(LuaPortErrors, ChunksOfTheLibrarysLoadersAreNumberedFromLineOne) {
    testsupport::VfsRoot root;
    root.write("lib.xml", "return nil + 1\n");
    luatest::State s;
    const char* const loads[] = {
        "loadstring('return nil + 1\\n-- see index.xml')",
        "loadstring('return nil + 1\\n-- see index.ktml')",
        "loadstring('return nil + 1', '@ORBITA:\\\\pages\\\\main.xml')",
        "loadstring('return nil + 1', '=main.xml')",
        "load(function() local t = text text = nil return t end, '@main.xml')",
        "loadfile('ORBITA:\\\\lib.xml')",
    };
    luatest::SetFirstCDataLine(5);
    for (const char* load : loads) {
        const std::string e =
            s.Eval(std::string("text = 'return nil + 1' return select(2, pcall(") + load + "))");
        EXPECT_NE(e.find(":1: attempt to perform arithmetic on a nil value"), std::string::npos)
            << load << "\n" << e;
    }
    EXPECT_TRUE(StartsWith(s.Eval("dofile('ORBITA:\\\\lib.xml')"),
                           "ERR:ORBITA:\\lib.xml:1: attempt to perform arithmetic"));
    // The engine's own load of a page's inline script still takes the rule.
    EXPECT_TRUE(StartsWith(s.Eval("return nil + 1", "@ORBITA:\\pages\\main.xml"),
                           "ERR:ORBITA:\\pages\\main.xml:5: attempt"));
    luatest::SetFirstCDataLine(1);
}

TEST(LuaPortErrors, NativeErrorsCarryTheTracebackFromTheNativeFunction) {
    luatest::State s;
    std::string e = s.Eval("return string.rep()");
    EXPECT_TRUE(StartsWith(e,
                           "ERR:t:1: bad argument #1 to 'rep' (string expected, got no value) "
                           "\r\nstack traceback:\n\t[C]: in function 'rep'\n\tt:1: in main chunk"));
}

TEST(LuaPortErrors, ScriptsCatchTheSameTexts) {
    luatest::State s;
    struct Case {
        const char* code;
        const char* head;
    } cases[] = {
        {"return select(2, pcall(error, 'p'))", "p \r\nstack traceback:\n\t[C]: ?"},
        {"return select(2, pcall(function() local t; return t.x end))",
         "t:1: attempt to index local 't' (a nil value)\r\nstack traceback:\n\tt:1: in function"},
        {"return select(2, xpcall(function() error('y') end, function(m) return 'H:' .. m end))",
         "H:t:1: y \r\nstack traceback:"},
        {"local co = coroutine.create(function() local a; return a + 1 end)\n"
         "return select(2, coroutine.resume(co))",
         "t:1: attempt to perform arithmetic on local 'a' (a nil value)\r\nstack traceback:\n"
         "\tt:1: in function <t:1>"},
        {"local co = coroutine.create(function() error('c') end)\n"
         "return select(2, coroutine.resume(co))",
         "t:1: c \r\nstack traceback:\n\t[C]: in function 'error'"},
        {"local co = coroutine.create(function() return 1 end)\ncoroutine.resume(co)\n"
         "return select(2, coroutine.resume(co))",
         "cannot resume dead coroutine"},
    };
    for (const Case& c : cases) {
        std::string out = s.Eval(c.code);
        EXPECT_TRUE(StartsWith(out, c.head)) << c.code;
        EXPECT_LE(Count(out, "stack traceback:"), 1) << out;
    }
}

// Each code runs on a plain state of the installed library and on the
// engine's. A run-time error of the interpreter itself raised while a native
// function runs is answered as the library answers it, the message alone; an
// error a native raises through the library's error functions (argument
// errors, its own texts) is the library's message followed by a blank, CR LF
// and the traceback.
TEST(LuaPortErrors, RunTimeErrorsInsideNativesAreTheMessageAloneAsTheLibraryGivesThem) {
    struct Case {
        const char* code;
        bool traceback;
    } cases[] = {
        {"return pcall(next, {}, 'nokey')", false},
        {"return pcall(table.sort, {{}, {}})", false},
        {"return pcall(table.sort, {3, 'x', 2})", false},
        {"return pcall(rawset, {}, nil, 1)", false},
        {"return pcall(rawset, {}, 0/0, 1)", false},
        {"return pcall(5)", false},
        {"return pcall(setmetatable({}, {}))", false},
        {"local t = {} setmetatable(t, {__index = t}) return pcall(string.gsub, 'a', 'a', t)",
         false},
        {"local saved = tostring tostring = nil\n"
         "local r = {pcall(print, 1)} tostring = saved return unpack(r)",
         false},
        {"return pcall(string.gsub, 'a', 'a', true)", true},
        // The coroutine dies inside the native it calls last.
        {"return coroutine.resume(coroutine.create(function(...) return next(...) end), {}, 'k')",
         false},
        {"return pcall(coroutine.wrap(function(...) return next(...) end), {}, 'k')", false},
        {"return pcall(string.rep)", true},
        {"return pcall(string.char, 256)", true},
        {"return pcall(setmetatable, 1, {})", true},
        {"return pcall(table.concat, {{}})", true},
        {"return pcall(error, 'mine')", true},
        {"return pcall(error)", false},
    };
    luatest::State engine;
    lua_State* plain = luaL_newstate();
    luaL_openlibs(plain);
    for (const Case& c : cases) {
        const int top = lua_gettop(plain);
        ASSERT_EQ(luaL_loadbuffer(plain, c.code, std::strlen(c.code), "=t"), 0) << c.code;
        ASSERT_EQ(lua_pcall(plain, 0, LUA_MULTRET, 0), 0) << c.code;
        const std::string library = luatest::Describe(plain, top + 1);
        lua_settop(plain, top);
        const std::string got = engine.Eval(c.code);
        if (c.traceback)
            EXPECT_TRUE(StartsWith(got, library + " \r\nstack traceback:\n")) << c.code;
        else
            EXPECT_EQ(got, library) << c.code;
    }
    lua_close(plain);
}

TEST(LuaPortErrors, ATextGetsOneTracebackOnItsWayOut) {
    luatest::State s;
    // Through nested functions, a coroutine wrapper and the host's own call.
    std::string e = s.Eval(
        "local function f() error('deep') end\n"
        "local g = coroutine.wrap(function() f() end)\n"
        "g()");
    EXPECT_TRUE(StartsWith(e, "ERR:t:3: t:1: deep \r\nstack traceback:")) << e;
    EXPECT_EQ(Count(e, "stack traceback:"), 1) << e;
    // Values that are not text pass untouched.
    EXPECT_EQ(s.Eval("error({})"), "ERR:<table>");
    EXPECT_EQ(s.Eval("error(7, 0)"), "ERR:7");
}

TEST(LuaPortErrors, CoroutinesStillYieldAndResume) {
    luatest::State s;
    EXPECT_EQ(s.Eval("local co = coroutine.create(function(a) local b = coroutine.yield(a + 1)\n"
                     "return b * 2 end)\n"
                     "local _, x = coroutine.resume(co, 1)\n"
                     "local _, y = coroutine.resume(co, 10)\n"
                     "return x, y, coroutine.status(co)"),
              "2|20|dead");
    EXPECT_EQ(s.Eval("local gen = coroutine.wrap(function() for i = 1, 3 do coroutine.yield(i) end end)\n"
                     "return gen(), gen(), gen()"),
              "1|2|3");
}

TEST(LuaPortErrors, EngineErrorHelpersFormatLikeTheErrorFunction) {
    luatest::State s;
    lua_register(s.L, "needs_text", [](lua_State* L) -> int {
        if (!lua_isstring(L, 1)) return LuaPort_ArgError(L, 1, "text expected");
        return LuaPort_Error(L, "refused %s", lua_tostring(L, 1));
    });
    EXPECT_TRUE(StartsWith(s.Eval("needs_text({})"),
                           "ERR:t:1: bad argument #1 to 'needs_text' (text expected) \r\n"
                           "stack traceback:\n\t[C]: in function 'needs_text'"));
    EXPECT_TRUE(StartsWith(s.Eval("needs_text('it')"), "ERR:t:1: refused it \r\nstack traceback:"));
}

TEST(LuaPortPanic, AnUnprotectedErrorRequestsTheExitAndReturnsToTheSafePoint) {
    Sys_ClearExitRequest();
    luatest::State s;
    lua_pushinteger(s.L, 99);  // whatever the caller had is gone afterwards
    int r = LuaPort_SafeCall(
        s.L,
        [](lua_State* L, void*) {
            lua_pushliteral(L, "outside every protected call");
            lua_error(L);
        },
        nullptr);
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(Sys_IsExitRequested());
    EXPECT_EQ(lua_gettop(s.L), 0);
    // The state goes on working.
    EXPECT_EQ(s.Eval("return 1 + 1"), "2");
    Sys_ClearExitRequest();

    int value = 0;
    EXPECT_EQ(LuaPort_SafeCall(
                  s.L, [](lua_State*, void* user) { *static_cast<int*>(user) = 5; }, &value),
              1);
    EXPECT_EQ(value, 5);
    EXPECT_FALSE(Sys_IsExitRequested());
}

TEST(LuaPortPanic, OsExitOnlyRequestsTheExit) {
    Sys_ClearExitRequest();
    luatest::State s;
    EXPECT_EQ(s.Eval("os.exit(3)\nreturn 'still running'"), "still running");
    EXPECT_TRUE(Sys_IsExitRequested());
    Sys_ClearExitRequest();
}

// The rest of the debug library reads and writes locals, upvalues and
// metatables of any function, native ones included: pages keep only the
// traceback, under every name they could reach the library by.
TEST(LuaPortErrors, PagesGetTheTracebackAndNothingElseOfTheDebugLibrary) {
    luatest::State s;
    EXPECT_EQ(s.Eval("local names = {}\n"
                     "for name in pairs(debug) do names[#names + 1] = name end\n"
                     "return table.concat(names, ','), package.loaded.debug == debug,\n"
                     "  require('debug') == debug"),
              "traceback|true|true");
    for (const char* name :
         {"getinfo", "getlocal", "setlocal", "getupvalue", "setupvalue", "getmetatable",
          "setmetatable", "getregistry", "getfenv", "setfenv", "sethook", "gethook", "debug"}) {
        EXPECT_EQ(s.Eval(std::string("return debug.") + name), "nil") << name;
    }
    EXPECT_TRUE(StartsWith(s.Eval("return debug.traceback('here')"), "here\nstack traceback:"));
    // What used to corrupt memory: a native frame's local replaced, then a
    // collection.
    EXPECT_TRUE(
        StartsWith(s.Eval("return pcall(function() debug.setlocal(2, 1, nil) end)"), "false|"));
}
