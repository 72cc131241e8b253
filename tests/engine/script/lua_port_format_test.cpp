// The engine's string.format answers and fails as the installed library's
// does: the same code run on a plain state opened with the library gives the
// same text or the same error message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/script/lua_port.h"
#include "engine/script/lua_test_util.h"

namespace {

using luatest::StartsWith;

// What code answers on a plain state of the installed library: its results
// described, or "ERR:" and the error text.
std::string RunPlain(lua_State* plain, const std::string& code) {
    const int top = lua_gettop(plain);
    std::string out;
    if (luaL_loadbuffer(plain, code.data(), code.size(), "=t") != 0 ||
        lua_pcall(plain, 0, LUA_MULTRET, 0) != 0)
        out = "ERR:" + luatest::Describe(plain, lua_gettop(plain));
    else
        out = luatest::Describe(plain, top + 1);
    lua_settop(plain, top);
    return out;
}

TEST(LuaPortFormat, AnswersAndErrorsAsTheLibrary) {
    std::vector<std::string> codes = {
        // Plain text, "%%", embedded zeros in the format.
        "return string.format('')",
        "return string.format('plain text'), string.format('100%%'), string.format('%%%%')",
        "return string.format('a\\0b%dc\\0', 7)",
        // Integers through long.
        "return string.format('%d|%i|%5d|%-10d|%05d|%+d|% d|%.3d', 42, -7, 3, -3, 12, 5, 5, 9)",
        "return string.format('%d|%d|%d|%d', 3.99, -3.99, 2^53, -2^31)",
        "return string.format('%o|%u|%x|%X|%#x|%#o|%#X|%08x', 8, 42, 255, 255, 255, 8, 0, 48879)",
        "return string.format('%x|%o|%u', -1, -1.5, -2^31)",
        "return string.format('%d', '12'), string.format('%x', ' 0x1F ')",
        // Floating point.
        "return string.format('%f|%.2f|%5.1f|%-8.3f|%+.0f|%#.0f', 1.5, 3.14159, -2.25, 0.5, 2.5, 3)",
        "return string.format('%e|%E|%+.3e|%.0e|%12.4E', 12345.678, 0.000123, 12345.678, 5, -1)",
        "return string.format('%g|%G|%g|%.3g|%#g|%10.2g', 100000, 1e-10, 1e20, 3.14159, 1, 123)",
        "return string.format('%g|%g|%g|%G|%f|%e', 1/0, -1/0, 0/0, 1/0, -1/0, 0/0)",
        "local z = -0.0 return string.format('%g|%f|%e|%d', z, z, z, z)",
        "return string.format('%.99f', 1e308), string.format('%99.99e', -1e-300)",
        "return string.format('%99.99f', 2^60)",
        // Characters, NUL included.
        "return string.format('%c%c%c', 76, 117, 97)",
        "return string.format('%c', 0), string.format('[%5c]', 0), string.format('[%-5c]', 0)",
        "return string.format('%c|%-3c|%3c', 300, 65, 66)",
        // Texts: short ones through the C library, long ones whole.
        "return string.format('%s|%10s|%-10s|%5.2s|%.0s|%.3s', 'abc', 'abc', 'abc', 'abc', 'x', 12345)",
        "return string.format('[%s]', 'a\\0b')",
        "return string.format('%s', string.rep('a', 50) .. '\\0' .. string.rep('b', 60))",
        "return string.format('%s', string.rep('a', 98) .. '\\0')",
        "return string.format('%s', string.rep('a', 99) .. '\\0')",
        "return string.format('%99s|', string.rep('w', 120))",
        "return string.format('%.5s|%5.99s|', string.rep('p', 300), string.rep('q', 200))",
        "return string.format('%s %s', 1.5, 2^63)",
        "local big = string.rep('x', 300000) return #string.format('%s%s', big, big)",
        "local t = {} for i = 1, 200 do t[i] = 'item' .. i end"
        " return string.format(string.rep('%s,', 200), unpack(t))",
        "return string.format(string.rep('ab', 100000) .. '%d', 1) == string.rep('ab', 100000) .. '1'",
        // %q: quotes, backslashes, line breaks, carriage returns, NUL.
        "return string.format('%q', 'plain')",
        "return string.format('%q', 'a\\0b\\r\\n\"\\\\\\1\\255z')",
        "return string.format('%q', '\\0\\0'), string.format('%q', '')",
        "local s = '' for i = 0, 255 do s = s .. string.char(i) end return string.format('%q', s)",
        "return string.format('%10q|%-5.3q', 'ab', 'cd')",
        "return string.format('%q', 17), string.format('%q', string.rep('\\0', 200))",
        // Flags and sizes at their limits.
        "return string.format('%-----5d|', 1)",
        "return string.format('%-+ #0d|%0-5d|', 3, 4)",
        "return string.format('%99d|%.99d|', 1, 2)",
        "return string.format('%.d|%.x|%5.f|', 0, 0, 2.5)",
        // Errors, in the library's order.
        "return string.format()",
        "return string.format({})",
        "return string.format('%d')",
        "return string.format('%d %s', 1)",
        "return string.format('%5')",
        "return string.format('%', 1)",
        "return string.format('%-%')",
        "return string.format('%y', 1)",
        "return string.format('%5.2y', 1)",
        "return string.format('%\\0', 1)",
        "return string.format('%\\255', 1)",
        "return string.format('%------d', 1)",
        "return string.format('%000000d', 1)",
        "return string.format('%100d', 1)",
        "return string.format('%1.100f', 1)",
        "return string.format('%1.1.1f', 1)",
        "return string.format('%d', 'x')",
        "return string.format('%d', nil)",
        "return string.format('%c', {})",
        "return string.format('%f', true)",
        "return string.format('%s', nil)",
        "return string.format('%s', {})",
        "return string.format('%q')",
        "return string.format('%q', false)",
        "return string.format('%x %x', 1, '2', 'three')",
        "return string.format('%s%d', 'a', 'b')",
        "return ('%d'):format('x')",
        "return ('%d'):format()",
        "return (''):format(1)",
        "return string.format('%123q', 'x')",
    };
#if defined(__x86_64__)
    // Numbers outside the C type's range give what the processor's
    // conversion gives.
    codes.push_back("return string.format('%d|%d|%d|%d', 2^63, -1e30, 0/0, 1/0)");
    codes.push_back("return string.format('%x|%x|%x|%x|%x', 2^64, 1e30, 0/0, -2^63, -2^64)");
    codes.push_back("return string.format('%x|%u|%o', 2^63 + 2^12, 2^63, 2^64 - 2^11)");
    codes.push_back("return string.format('%c|%c|%c', 2^40, -1, -2^31)");
#endif
    luatest::State engine;
    lua_State* plain = luaL_newstate();
    luaL_openlibs(plain);
    for (const std::string& code : codes) {
        const std::string expected = RunPlain(plain, code);
        const std::string got = engine.Eval(code);
        if (StartsWith(expected, "ERR:")) {
            // The engine's error texts carry a traceback after the message:
            // the messages are compared.
            EXPECT_TRUE(StartsWith(got, expected)) << code << "\n" << got << "\n" << expected;
        } else {
            EXPECT_EQ(got, expected) << code;
        }
    }
    lua_close(plain);
}

// The text is made in one block of its length, counted against the state's
// memory (256 MB): a text of 100 MB is made beside the block it is copied
// from, and one larger than the state may hold is refused as memory, the
// state going on.
TEST(LuaPortFormat, TheTextIsMadeInTheStatesMemoryOrRefusedAsMemory) {
    luatest::State s;
    ASSERT_EQ(s.Eval("piece = string.rep('x', 2^20) pieces = {}"
                     " for i = 1, 300 do pieces[i] = piece end"),
              "");
    EXPECT_EQ(s.Eval("return #string.format(string.rep('%s', 100), unpack(pieces, 1, 100))"),
              "104857600");
    EXPECT_EQ(s.Eval("collectgarbage()"
                     " return pcall(string.format, string.rep('%s', 300), unpack(pieces))"),
              "false|not enough memory");
    EXPECT_EQ(s.Eval("pieces = nil collectgarbage() return string.format('%s-%d', 'ok', 1)"),
              "ok-1");
}

}  // namespace
