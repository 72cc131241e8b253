// string.find, match, gmatch and gsub on the engine's own matcher: the same
// answers and errors as the interpreter's library on every kind of pattern,
// and a clear error instead of a stack overflow for patterns nested too deep.
#include <gtest/gtest.h>

#include <string>

#include "engine/script/lua_port.h"
#include "engine/script/lua_test_util.h"

namespace {

using luatest::StartsWith;

// Calls the expression's function in protected mode inside the script and
// describes what came back; an error as "error: " and its first line (the
// engine's texts add a traceback after it).
const char* const kHarness = R"LUA(
local function show(v)
  if type(v) == "string" then return string.format("%q", v) end
  return tostring(v)
end
function describe(f, ...)
  local results = {pcall(f, ...)}
  if not results[1] then
    local text = tostring(results[2])
    local cut = text:find("\r\n", 1, true)
    if cut then text = text:sub(1, cut - 1) end
    return "error: " .. text:gsub(" $", "")
  end
  local parts = {}
  for i = 2, table.maxn(results) do parts[#parts + 1] = show(results[i]) end
  return table.concat(parts, ", ")
end
function all(s, p)
  local out = {}
  for a, b, c in string.gmatch(s, p) do
    out[#out + 1] = show(a) .. (b and "/" .. show(b) or "") .. (c and "/" .. show(c) or "")
  end
  return table.concat(out, " ")
end
)LUA";

// Runs each call in a state with the interpreter's own string library and in
// an engine state, and answers both descriptions.
class PatternTest : public ::testing::Test {
protected:
    // Builds a plain state with the interpreter's stock libraries and loads the harness into it
    // and into the engine state, so `describe` and `all` exist as globals in both before any call
    // runs. A fatal failure here keeps gtest from running the test body.
    void SetUp() override {
        stock_ = luaL_newstate();
        luaL_openlibs(stock_);
        ASSERT_EQ(luaL_dostring(stock_, kHarness), 0);
        // The harness chunk returns no values, so a clean load in the engine state describes as
        // the empty text.
        ASSERT_EQ(engine_.Eval(kHarness), "");
    }
    // Only `stock_` needs closing by hand; `engine_` is a member and goes with the fixture.
    void TearDown() override { lua_close(stock_); }

    // Prefixes "return" so the value of the call expression, the single description string
    // `describe` or `all` builds, stays on top of the stack. Errors raised inside the described
    // function are already caught by `pcall` in the harness, so "chunk error" appears only when
    // the chunk itself fails to load or run.
    std::string Stock(const std::string& call) {
        std::string code = "return " + call;
        if (luaL_dostring(stock_, code.c_str()) != 0) return "chunk error";
        // `lua_tostring` gives null for a value that is neither a string nor a number; "?" marks
        // that case instead of building a string from a null pointer.
        std::string out = lua_tostring(stock_, -1) ? lua_tostring(stock_, -1) : "?";
        // Empties the stack after each call so results do not pile up in `stock_` across the many
        // calls of one test.
        lua_settop(stock_, 0);
        return out;
    }
    // Runs the same "return" chunk through `EvalAsEngine`, the engine's entry, rather than the
    // plain `Eval` that `SetUp` used to load the harness.
    std::string Engine(const std::string& call) { return engine_.EvalAsEngine("return " + call); }

    // Null until `SetUp` opens it; `TearDown` closes whatever `SetUp` made.
    lua_State* stock_ = nullptr;
    luatest::State engine_;
};

// Each entry is the text of one `describe` expression, run unchanged in both states. The
// comparison therefore covers every returned value, quoted by `%q` when it is a string, and the
// first line of any error message.
TEST_F(PatternTest, AnswersAsTheInterpretersLibraryDoes) {
    const char* const calls[] = {
        // find: plain and pattern searches, positions, anchors, captures
        R"P(describe(string.find, "hello world", "o w"))P",
        R"P(describe(string.find, "hello", "l+"))P",
        R"P(describe(string.find, "hello", "^h"))P",
        R"P(describe(string.find, "hello", "^e"))P",
        R"P(describe(string.find, "hello", "o$"))P",
        R"P(describe(string.find, "hel$lo", "l$l"))P",
        R"P(describe(string.find, "a.b", ".", 1, true))P",
        R"P(describe(string.find, "a+b", "+", 1, true))P",
        R"P(describe(string.find, "abc", "b", -1))P",
        R"P(describe(string.find, "abc", "b", -10))P",
        R"P(describe(string.find, "abc", "", 10))P",
        R"P(describe(string.find, "abc", "", 4))P",
        R"P(describe(string.find, "", ""))P",
        R"P(describe(string.find, "aaa", "a-", 2))P",
        R"P(describe(string.find, "aaab", "a-b"))P",
        R"P(describe(string.find, "THE (quick) fox", "%((%a+)%)"))P",
        R"P(describe(string.find, "key = value", "(%w+)%s*=%s*(%w+)"))P",
        R"P(describe(string.find, "f(a(b)c)d", "%b()"))P",
        R"P(describe(string.find, "f(a(b c)d", "%b()"))P",
        R"P(describe(string.find, "THE (quick) fox", "%f[%a]%a+", 5))P",
        R"P(describe(string.find, "hello", "()ll()"))P",
        R"P(describe(string.find, "abcabc", "(abc)%1"))P",
        R"P(describe(string.find, "x-", "[%a-]+"))P",
        R"P(describe(string.find, "a-b", "[a-]+"))P",
        R"P(describe(string.find, "x]y", "[]]"))P",
        R"P(describe(string.find, "x^y", "[%^]"))P",
        R"P(describe(string.find, "abc", "[^a]+"))P",
        R"P(describe(string.find, "a\0b", "%z"))P",
        R"P(describe(string.find, "a\0b", "a%zb"))P",
        R"P(describe(string.find, "tab\there", "%s"))P",
        R"P(describe(string.find, "AbC9_", "%u%l%u%d%p"))P",
        R"P(describe(string.find, "a1 b2", "%W"))P",
        R"P(describe(string.find, "0x1F", "%x+", 3))P",
        R"P(describe(string.find, "\1\2x", "%c+"))P",
        R"P(describe(string.find, "ab", "a?b?c?"))P",
        R"P(describe(string.find, "aaa", "a*$"))P",
        R"P(describe(string.find, "a.b", "%."))P",
        R"P(describe(string.find, 12345, 3))P",
        R"P(describe(string.find, "THE END", "%f[%z]"))P",
        R"P(describe(string.find, "word", "%f[%w]%w+%f[%W]"))P",
        // match
        R"P(describe(string.match, "  trim me  ", "^%s*(.-)%s*$"))P",
        R"P(describe(string.match, "2024-01-02", "(%d+)-(%d+)-(%d+)"))P",
        R"P(describe(string.match, "abc", "()"))P",
        R"P(describe(string.match, "abc", "()", 3))P",
        R"P(describe(string.match, "x", "y"))P",
        R"P(describe(string.match, "[[x]]", "%[(%b[])%]"))P",
        R"P(describe(string.match, "name=ok", "^(%a+)=(.*)$"))P",
        // gmatch: every match; a leading "^" is a plain character here
        R"P(describe(all, "one two  three", "%a+"))P",
        R"P(describe(all, "k=v, a=b", "(%w+)=(%w+)"))P",
        R"P(describe(all, "abc", ""))P",
        R"P(describe(all, "^a^b", "^%a"))P",
        R"P(describe(all, "a1b2c3", "(%a)(%d)()"))P",
        // gsub: strings, tables, functions, counts, anchors, empty matches
        R"P(describe(string.gsub, "hello world", "o", "0"))P",
        R"P(describe(string.gsub, "hello", "", "-"))P",
        R"P(describe(string.gsub, "abc", "%w", "%0%0"))P",
        R"P(describe(string.gsub, "abc", "(a)(b)", "%2%1"))P",
        R"P(describe(string.gsub, "abc", "b", "%%"))P",
        R"P(describe(string.gsub, "abc", "b", "100%"))P",
        R"P(describe(string.gsub, "abc", "b", "%x"))P",
        R"P(describe(string.gsub, "abc", "%w", {a = "1", b = false}))P",
        R"P(describe(string.gsub, "abc", "%w", {a = 1}))P",
        R"P(describe(string.gsub, "abc", "%w", function(c) return c:upper() end))P",
        R"P(describe(string.gsub, "abc", "(%w)(%w)", function(a, b) return b .. a end))P",
        R"P(describe(string.gsub, "abc", "x*", "-"))P",
        R"P(describe(string.gsub, "hello world", "(%w+)", "<%1>", 1))P",
        R"P(describe(string.gsub, "hello world", "(%w+)", "<%1>", 0))P",
        R"P(describe(string.gsub, "abc", "^a", "x"))P",
        R"P(describe(string.gsub, "abc", "^", "x"))P",
        R"P(describe(string.gsub, "abc", "b", 5))P",
        R"P(describe(string.gsub, "abc", "()", "%1"))P",
        // errors, as the library words them
        R"P(describe(string.find, "a", "%"))P",
        R"P(describe(string.find, "a", "[a"))P",
        R"P(describe(string.find, "a", "[^"))P",
        R"P(describe(string.find, "a", "(a"))P",
        R"P(describe(string.find, "a", "a)"))P",
        R"P(describe(string.find, "a", "%1"))P",
        R"P(describe(string.find, "aa", "(a)%2"))P",
        R"P(describe(string.find, "a", "%f"))P",
        R"P(describe(string.find, "a", "%fa"))P",
        R"P(describe(string.find, "a", "%b"))P",
        R"P(describe(string.find, "a", "%ba"))P",
        R"P(describe(string.match, "a", "(()"))P",
        R"P(describe(string.find, "a", string.rep("()", 33)))P",
        R"P(describe(string.gsub, "abc", "%w", "%2"))P",
        R"P(describe(string.gsub, "abc", "%w", {a = {}}))P",
        R"P(describe(string.gsub, "abc", "%w", true))P",
        R"P(describe(string.gsub, "abc", "(", "x"))P",
        R"P(describe(string.find, nil, "x"))P",
        R"P(describe(string.gmatch, "a"))P",
    };
    // Worked example: `describe(string.find, "hello", "l+")` should give "3, 4" from both states,
    // the positions of the two l characters. `describe(string.find, "a", "%")` gives "error: "
    // followed by the message with any traceback after "\r\n" cut off and a trailing space
    // removed.
    for (const char* call : calls) {
        std::string stock = Stock(call);
        std::string engine = Engine(call);
        // Streaming the call text into the failure message names the case whose two descriptions
        // differ.
        EXPECT_EQ(engine, stock) << call;
    }
}

// Only the engine state runs these calls. The same patterns in the stock state would recurse once
// per item and overflow the process stack instead of returning.
TEST_F(PatternTest, PatternsNestedTooDeepAreRefusedNotOverflowed) {
    // The interpreter's matcher recurses once per item: a million optional
    // items on a million characters overflow the process's stack.
    const char* const calls[] = {
        R"P(describe(string.find, string.rep("a", 1e6), string.rep("a?", 1e6)))P",
        R"P(describe(string.match, string.rep("a", 1e5), string.rep("%w?", 1e4)))P",
        R"P(describe(string.gsub, string.rep("a", 1000), string.rep("a-", 1000) .. "$", ""))P",
        R"P(describe(all, string.rep("a", 1000), string.rep("a*", 1000) .. "b"))P",
        R"P(describe(string.find, string.rep("a", 1000), string.rep("%a?", 300)))P",
    };
    for (const char* call : calls) {
        // The "return" prefix and `describe` wrap each call, so a refusal comes back as a caught
        // error rather than a crash of the test process.
        std::string result = Engine(call);
        // A leading "error: " shows that `pcall` inside `describe` caught a raised error. A chunk
        // that failed outside the harness would not produce this prefix.
        EXPECT_TRUE(StartsWith(result, "error: ")) << call;
        // The result is printed alongside the call so a different error text can be seen directly.
        EXPECT_NE(result.find("pattern too complex"), std::string::npos) << call << ": " << result;
    }
    // Patterns within the depth answer as before.
    EXPECT_EQ(
        Engine(R"(describe(string.find, string.rep("a", 150), string.rep("a?", 150) .. "$"))"),
        "1, 150");
    // A single repeated item on 100000 characters must still match in full, 1 to 100000. A long
    // subject with a short pattern stays within the limit.
    EXPECT_EQ(Engine(R"(describe(string.find, string.rep("a", 100000), "a+$"))"), "1, 100000");
    // Ten thousand plain characters as a pattern must match the whole subject, answering "1,
    // 10000". A long pattern of plain items without optional suffixes is accepted.
    EXPECT_EQ(Engine(R"P(describe(string.find, string.rep("ab", 5000), string.rep("ab", 5000)))P"),
              "1, 10000");
}

}  // namespace
