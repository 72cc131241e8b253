// The engine's own natives (string.rep, table.concat, string.format, the
// pattern functions, table.sort) answer as the installed library does at
// every size. Each row runs the same code on a plain state of the installed
// library, with its own string and table functions, and on an engine state
// entered as the engine enters page code (on a fake clock that stands still,
// so the meters turn and look but no time passes); the answers are compared
// byte for byte. The sizes straddle every step the natives take inside: the
// stack buffer of short answers (8 KB), the piece copied between two turns
// of the meter (1 MB), the meter's own turns, the library's buffer, and the
// doubling copies of string.rep.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>
#include <vector>

#include "engine/script/lua_port.h"
#include "engine/script/lua_test_util.h"
#include "support/fake_clock.h"

namespace {

// One value a chunk answered: its type name and, for strings and numbers,
// its bytes.
struct Value {
    std::string type;
    std::string bytes;
};

std::vector<Value> Values(lua_State* L, int first) {
    std::vector<Value> out;
    for (int i = first; i <= lua_gettop(L); ++i) {
        Value v{luaL_typename(L, i), {}};
        if (lua_type(L, i) == LUA_TSTRING || lua_type(L, i) == LUA_TNUMBER ||
            lua_type(L, i) == LUA_TBOOLEAN) {
            lua_pushvalue(L, i);
            if (lua_type(L, -1) == LUA_TBOOLEAN) {
                v.bytes = lua_toboolean(L, -1) ? "true" : "false";
            } else {
                size_t n = 0;
                const char* s = lua_tolstring(L, -1, &n);
                v.bytes.assign(s, n);
            }
            lua_pop(L, 1);
        }
        out.push_back(std::move(v));
    }
    return out;
}

// An error text without the traceback and the chunk's position the engine's
// texts carry: the library's message alone.
std::string Message(std::string text) {
    text = text.substr(0, text.find("\r\n"));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    const size_t at = text.find(":1: ");
    return at == std::string::npos ? text : text.substr(at + 4);
}

// Where two answers part, said shortly (answers may be megabytes long).
std::string Difference(const std::vector<Value>& ours, const std::vector<Value>& theirs) {
    if (ours.size() != theirs.size())
        return "the engine answers " + std::to_string(ours.size()) + " values, the library " +
               std::to_string(theirs.size());
    for (size_t k = 0; k < ours.size(); ++k) {
        const Value& a = ours[k];
        const Value& b = theirs[k];
        if (a.type != b.type)
            return "value " + std::to_string(k + 1) + " is a " + a.type + ", the library's a " +
                   b.type + " (" + b.bytes.substr(0, 200) + ")";
        if (a.bytes == b.bytes) continue;
        size_t at = 0;
        while (at < a.bytes.size() && at < b.bytes.size() && a.bytes[at] == b.bytes[at]) ++at;
        return "value " + std::to_string(k + 1) + " (" + a.type + ") of " +
               std::to_string(a.bytes.size()) + " bytes against the library's " +
               std::to_string(b.bytes.size()) + ", first differing at byte " +
               std::to_string(at) + ": \"" + a.bytes.substr(at, 40) + "\" against \"" +
               b.bytes.substr(at, 40) + "\"";
    }
    return "";
}

struct Row {
    const char* name;
    std::string code;
};

// Code both states run first.
const char kShared[] = R"LUA(
local seed = 4321
function rnd(n) seed = (seed * 1103515245 + 12345) % 2147483648 return seed % n end
-- A text of n bytes made of words, numbers, punctuation and line feeds.
function prose(n)
  local words = {"alpha", "beta", "key=value", "2024-01-02", "(nested (text))", "end.", "\n"}
  local parts, size = {}, 0
  while size < n do
    local w = words[rnd(#words) + 1]
    parts[#parts + 1] = w
    size = size + #w + 1
  end
  return (table.concat(parts, " ")):sub(1, n)
end
-- A list of n texts of lengths cycling through the given ones.
function list(n, lengths)
  local t = {}
  for i = 1, n do t[i] = string.rep(string.char(97 + i % 26), lengths[i % #lengths + 1]) end
  return t
end
function values(t) local out = {} for i = 1, #t do out[i] = tostring(t[i]) end return table.concat(out, ",") end
)LUA";

class NativesTest : public ::testing::Test {
protected:
    void SetUp() override {
        stock_ = luaL_newstate();
        luaL_openlibs(stock_);
        ASSERT_EQ(luaL_dostring(stock_, kShared), 0) << lua_tostring(stock_, -1);
        ASSERT_EQ(engine_.Eval(kShared), "");
    }
    void TearDown() override { lua_close(stock_); }

    // Runs each row's code in both states and compares what comes back.
    void Compare(const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            const int stockTop = lua_gettop(stock_);
            const bool stockOk =
                luaL_loadbuffer(stock_, row.code.data(), row.code.size(), "=t") == 0 &&
                lua_pcall(stock_, 0, LUA_MULTRET, 0) == 0;
            const std::vector<Value> theirs =
                Values(stock_, stockOk ? stockTop + 1 : lua_gettop(stock_));
            lua_settop(stock_, stockTop);

            lua_State* L = engine_.L;
            const int top = lua_gettop(L);
            struct Run {
                const std::string* code;
                bool ok;
            } run{&row.code, false};
            LuaPort_BeginFrame();
            const int safe = LuaPort_SafeCall(
                L,
                [](lua_State* L, void* user) {
                    auto* r = static_cast<Run*>(user);
                    r->ok = LuaPort_LoadBuffer(L, r->code->data(), r->code->size(), "=t", 0) == 0 &&
                            LuaPort_PCall(L, 0, LUA_MULTRET) == 0;
                },
                &run);
            ASSERT_EQ(safe, 1) << row.name;
            std::vector<Value> ours = Values(L, run.ok ? top + 1 : lua_gettop(L));
            lua_settop(L, top);

            if (run.ok != stockOk) {
                ADD_FAILURE() << row.name << ": the engine "
                              << (run.ok ? "answers" : "fails: " + ours.back().bytes)
                              << ", the library "
                              << (stockOk ? "answers" : "fails: " + theirs.back().bytes);
                continue;
            }
            if (!stockOk) {
                EXPECT_EQ(Message(ours.back().bytes), Message(theirs.back().bytes)) << row.name;
                continue;
            }
            EXPECT_EQ(Difference(ours, theirs), "") << row.name;
        }
    }

    lua_State* stock_ = nullptr;
    luatest::State engine_;
    testsupport::FakeClock clock_;
};

std::string Num(double n) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", n);
    return text;
}

TEST_F(NativesTest, StringRepAtEverySize) {
    std::vector<Row> rows = {
        {"counts 0, 1, negative, fractions",
         "return string.rep('ab', 0), string.rep('ab', 1), string.rep('ab', -1),"
         " string.rep('ab', -2^31), string.rep('ab', 2.9), string.rep('ab', -0.5), string.rep('ab', 0.99)"},
        {"empty texts", "return string.rep('', 0), string.rep('', 5), string.rep('', 2^31 - 1)"},
        {"zero bytes", "return string.rep('\\0', 10), string.rep('a\\0b', 3000), string.rep('\\0\\0\\0', 400000)"},
        {"numbers as texts and counts", "return string.rep(12, 3), string.rep('x', '4'), string.rep(1.5, 2)"},
        {"counts the library cuts to an int",
         "return string.rep('xy', 2^32 + 3), string.rep('xy', 2^31), string.rep('xy', 1/0),"
         " string.rep('xy', -1/0), string.rep('xy', 0/0)"},
        {"errors, in the library's order", "return string.rep()"},
        {"a count that is no number", "return string.rep('x', 'y')"},
        {"a text that is no text", "return string.rep({}, 2)"},
        {"the text alone", "return string.rep('x')"},
    };
    // Around the stack buffer (8192), the copy piece (2^20) and past the
    // sizes where a capped doubling copy lands out of phase (2.6 MB, 3 MB).
    const struct {
        const char* text;
        double count;
    } sizes[] = {
        {"x", 8191},       {"x", 8192},       {"x", 8193},      {"ab", 4096},     {"ab", 4097},
        {"abc", 2730},     {"abc", 2731},     {"abc", 2732},    {"abc", 349525},  {"abc", 349526},
        {"abc", 1e6},      {"abcd", 262144},  {"abcd", 262145}, {"abcd", 1000000}, {"x", 1048575},
        {"x", 1048576},    {"x", 1048577},    {"x", 3145729},
        {"0123456789012345678901234567890", 123456},
        {"0123456789012345678901234567890", 264},
    };
    for (const auto& s : sizes) {
        const std::string code = std::string("return string.rep('") + s.text + "', " +
                                 Num(s.count) + ")";
        rows.push_back({s.text, code});
    }
    // Texts longer than the stack buffer and than the copy piece.
    rows.push_back({"a text of 8193 bytes, twice",
                    "local t = prose(8193) return string.rep(t, 2), string.rep(t, 1)"});
    rows.push_back({"a text of 1 MB and 1 byte, three times",
                    "return string.rep(prose(2^20 + 1), 3)"});
    rows.push_back({"a text of 4097 bytes, twice and three times",
                    "local t = prose(4097) return string.rep(t, 2), string.rep(t, 3)"});
    Compare(rows);
}

TEST_F(NativesTest, TableConcatAtEverySize) {
    std::vector<Row> rows = {
        {"counts 0 and 1, bounds", "local t = {'a', 'b', 'c'} return table.concat(t, ',', 1, 0),"
                                   " table.concat(t, ',', 3), table.concat(t, ',', 2, 2),"
                                   " table.concat(t, ',', -1, -3), table.concat({})"},
        {"negative and zero indices", "local t = {[-1] = 'm', [0] = 'z', 'a'} return table.concat(t, '+', -1, 1)"},
        {"empty items and separators",
         "return table.concat({'', '', ''}), table.concat({'', '', ''}, ','), table.concat({'a', ''}, '')"},
        {"zero bytes", "return table.concat({'a\\0', '\\0b'}, '\\0')"},
        {"numbers", "return table.concat({1, 2.5, -0.1, 1e300, 2^53}, ' ')"},
        {"a missing item", "return table.concat({'a', 'b'}, ',', 1, 3)"},
        {"a table item", "return table.concat({'a', {}, 'c'}, ',')"},
        {"a bad item past the stack buffer",
         "local t = list(3000, {3, 7}) t[2999] = true return table.concat(t, ',')"},
        {"a separator that is no text", "return table.concat({'a'}, {})"},
        {"bounds that are no numbers", "return table.concat({'a'}, ',', 'x')"},
    };
    // Joined lengths around the stack buffer: items of 7 bytes and a 1-byte
    // separator make 8 bytes an item.
    for (int n : {1023, 1024, 1025}) {
        const std::string count = std::to_string(n);
        rows.push_back({"7-byte items, 1-byte separator",
                        "return table.concat(list(" + count + ", {7}), ',')"});
        rows.push_back({"8-byte items, no separator", "return table.concat(list(" + count + ", {8}))"});
    }
    rows.push_back({"one item of 8192, 8193 bytes",
                    "return table.concat({string.rep('q', 8192)}), table.concat({string.rep('q', 8193)}),"
                    " table.concat({string.rep('q', 8191), 'r'}, ''), table.concat({string.rep('q', 8191), 'r'}, '-')"});
    rows.push_back({"a separator that overflows the stack buffer",
                    "return table.concat({'a', 'b'}, string.rep('-', 8191)),"
                    " table.concat({'a', 'b'}, string.rep('-', 8190))"});
    // Around the copy piece and many meter turns.
    rows.push_back({"items across 1 MB",
                    "return table.concat({prose(2^20 - 1), prose(2^20), prose(2^20 + 1)}, ';')"});
    rows.push_back({"a separator of 65,535 bytes", "return table.concat(list(40, {1, 0, 5}), string.rep(',', 65535))"});
    rows.push_back({"200,000 short items", "return table.concat(list(200000, {0, 1, 2, 3, 5, 8}), ', ')"});
    rows.push_back({"a separator of 1 MB and 1 byte",
                    "return table.concat({'a', 'b', 'c'}, prose(2^20 + 1))"});
    Compare(rows);
}

TEST_F(NativesTest, StringFormatAtEverySize) {
    std::vector<Row> rows = {
        {"an empty format", "return string.format(''), string.format('', 1, 2)"},
        {"zero bytes", "return string.format('a\\0%s\\0%q', 'b\\0c', 'd\\0e')"},
        {"short texts", "return string.format('%5d|%-8s|%.3f|%#x;%%', 42, 'w', 1 / 7, 255)"},
        {"padded numbers and texts",
         "return string.format('[%5d|%-5d|%1d|%99d|%-3i|%2s|%-2s|%12s|%-12s|%5c|%-5c|%3s]', -42, -42,"
         " 12345, -2^53, 7, 'long', 'long', 'a\\0b', 'a\\0b', 65, 66, 1.5)"},
        {"plain numbers and texts",
         "return string.format('%d %i %s %c %d %d %d %s', -0.5, 2^63, 'a\\0b', 0, -2^63, 0/0, -1/0, -0.0)"},
        {"texts of 99, 100 and 101 bytes",
         "local a, b, c = string.rep('p', 99), string.rep('q', 100), string.rep('r', 101)"
         " return string.format('%s|%s|%s|%5s|%.50s', a, b, c, c, c)"},
        {"texts of 99 and 100 bytes with a zero",
         "return string.format('%s|%s', string.rep('p', 98) .. '\\0', string.rep('q', 99) .. '\\0')"},
        {"a missing argument past the stack buffer",
         "return string.format(string.rep('%s', 3000), unpack(list(2999, {4})))"},
        {"a bad argument past the stack buffer",
         "local t = list(3000, {4}) t[2500] = {} return string.format(string.rep('%s', 3000), unpack(t))"},
        {"a bad option past the stack buffer", "return string.format(string.rep('x', 9000) .. '%y', 1)"},
    };
    // Texts around the stack buffer: a format of n bytes, a text of n bytes
    // after a prefix, a quoted text with escapes.
    for (int n : {8191, 8192, 8193}) {
        const std::string count = std::to_string(n);
        rows.push_back({"a plain format", "return string.format(string.rep('f', " + count + "))"});
        rows.push_back({"a text after a prefix",
                        "return string.format('<%s>', string.rep('t', " + count + " - 2))"});
        rows.push_back({"a quoted text",
                        "return string.format('%q', string.rep('\\0', 10) .. prose(" + count +
                            " - 22))"});
        rows.push_back({"numbers to the edge",
                        "local t = {} for i = 1, 1500 do t[i] = i end"
                        " return string.format(string.rep('%d,', 1500) .. string.rep('.', " +
                            count + " - 6393), unpack(t))"});
    }
    // Many directives: metered a block at a time.
    rows.push_back({"5000 directives of each kind",
                    "local t = {} for i = 1, 5000 do t[i] = i * 1.25 end local out = {}"
                    " for _, f in ipairs({'%d', '%5.2f', '%g', '%x', '%s', '%q', '%c', '%e'}) do"
                    " out[#out + 1] = string.format(string.rep(f .. ' ', 5000), unpack(t)) end"
                    " return unpack(out)"});
    // Around the copy piece: whole texts, quoted texts, a long format.
    rows.push_back({"texts across 1 MB",
                    "return string.format('%s|%s|%s', string.rep('a', 2^20 - 1), string.rep('b', 2^20),"
                    " string.rep('c', 2^20 + 1))"});
    rows.push_back({"a quoted text of 3 MB", "return string.format('%q', prose(3 * 2^20))"});
    rows.push_back({"a format of 1 MB and 1 byte", "return string.format(prose(2^20 + 1):gsub('%%', '%%%%') .. '%d', 7)"});
    rows.push_back({"a quoted run of 2 MB of zero bytes",
                    "return string.format('%q', string.rep('\\0', 2^21))"});
    Compare(rows);
}

// os.date builds its text as string.format does: a format around the stack
// buffer, the copy piece and a medium answer, of plain bytes and of
// conversions, gives the library's text byte for byte.
TEST_F(NativesTest, OsDateAtEverySize) {
    std::vector<Row> rows = {
        {"a date and a time", "return os.date('%Y-%m-%d %H:%M:%S', 946684800)"},
        {"in UTC, and every conversion of the C library",
         "return os.date('!%a %A %b %B %c %d %H %I %j %m %M %p %S %U %w %W %x %X %y %Y %%', 946684800)"},
        {"a '%' that ends the format, and unknown conversions",
         "return os.date('%', 0), os.date('a%', 0), os.date('%Q%E%', 0), os.date('', 0)"},
        {"a zero byte ends the format", "return os.date('%Y\0%m', 946684800)"},
        {"the table", "local t = os.date('!*t', 946684800)"
                      " return t.year, t.month, t.day, t.hour, t.min, t.sec, t.wday, t.yday, t.isdst"},
    };
    for (int n : {8191, 8192, 8193, (1 << 20) - 1, 1 << 20, (1 << 20) + 1}) {
        const std::string count = std::to_string(n);
        rows.push_back({"plain bytes", "return os.date(prose(" + count + "):gsub('%%', '.'), 0)"});
        rows.push_back({"plain bytes and a conversion",
                        "return os.date(string.rep('p', " + count + " - 5) .. '%Y', 946684800)"});
        // Each "%c" is 24 bytes.
        rows.push_back({"conversions", "return os.date(string.rep('%c', math.floor(" + count +
                                           " / 24)) .. string.rep('x', " + count + " % 24), 0)"});
    }
    rows.push_back({"conversions and plain runs of 3 MB",
                    "return os.date(string.rep('%c<' .. string.rep('-', 1000) .. '>', 3000), 0)"});
    Compare(rows);
}

// require's searchers build their candidates and the list of the files
// tried as the library does, at names around the stack buffer and the copy
// piece. The library's own searchers put "/" between a module's folders
// where the drives put "\\", so its names here have no dots; both states
// search the same templates, which name no file.
TEST_F(NativesTest, RequireAtEverySize) {
    const std::string paths =
        "package.path = 'p1/?.lua;;p2?x?;?;' package.cpath = 'c/?.so;?' ";
    std::vector<Row> rows = {
        {"a short name", paths + "return require('mod')"},
        {"the empty name", paths + "return require('')"},
        {"a name with a mark of its own", paths + "return require('a?b')"},
        {"no templates", "package.path = ';;' package.cpath = '' return require('mod')"},
        {"a path that is no text", "package.path = {} return require('mod')"},
        {"a path that is a number", "package.path = 42 package.cpath = 7 return require('mod')"},
    };
    for (int n : {8191, 8192, 8193, (1 << 20) - 1, 1 << 20, (1 << 20) + 1}) {
        const std::string count = std::to_string(n);
        rows.push_back({"a long name", paths + "return require(string.rep('n', " + count + "))"});
    }
    Compare(rows);
}

TEST_F(NativesTest, PatternFunctionsAtEverySize) {
    std::vector<Row> rows = {
        {"empty texts and patterns",
         "return string.find('', ''), string.match('', '.*'), string.gsub('', '', 'x'),"
         " string.gsub('abc', '', '')"},
        {"zero bytes", "return string.find('a\\0b', '\\0', 1, true), string.match('a\\0b', '%z(.)'),"
                       " string.gsub('\\0\\0', '%z', '%%0')"},
        {"counts 0, 1 and negative", "return string.gsub('aaa', 'a', 'b', 0), string.gsub('aaa', 'a', 'b', 1),"
                                     " string.gsub('aaa', 'a', 'b', -1)"},
        {"positions past either end", "return string.find('abc', 'c', -100), string.find('abc', 'c', 100),"
                                      " string.match('abc', '.', 0)"},
    };
    for (int n : {4095, 4096, 4097, 8191, 8192, 8193, 65535, 65536, 65537, 200000}) {
        const std::string count = std::to_string(n);
        const std::string text = "local s = prose(" + count + ") ";
        rows.push_back({"gsub of every word",
                        text + "return string.gsub(s, '%a+', string.upper)"});
        rows.push_back({"gsub with captures and a count",
                        text + "return string.gsub(s, '(%w+)=(%w+)', '%2=%1', " + count + " / 64)"});
        rows.push_back({"gsub by a table", text + "return string.gsub(s, '%a+', {alpha = 'A', beta = false})"});
        rows.push_back({"gsub of every byte", text + "return string.gsub(s, '.', '%0%0')"});
        rows.push_back({"find at the end, plain and by pattern",
                        text + "s = s .. '!end' return string.find(s, '!end', 1, true),"
                               " string.find(s, '(%a+)$'), string.find(s, '%p(%a+)$')"});
        rows.push_back({"match of the last date", text + "return string.match(s, '.*(%d%d%d%d%-%d+%-%d+)')"});
        rows.push_back({"gmatch of pairs and balanced parentheses",
                        text + "local out = {} for k, v in string.gmatch(s, '(%w+)=(%w+)') do"
                               " out[#out + 1] = k .. v end for b in string.gmatch(s, '%b()') do"
                               " out[#out + 1] = b end return table.concat(out, '|')"});
        rows.push_back({"back references along the text",
                        "local s = string.rep('ab', " + count + " / 2) return string.gsub(s, '(a)(b)%1%2', '%2%1')"});
    }
    // Repetitions over runs longer than the block a run is counted in.
    for (int n : {1023, 1024, 1025, 5000, 1 << 20}) {
        const std::string count = std::to_string(n);
        rows.push_back({"repetitions over a run",
                        "local s = string.rep('a', " + count + ") .. 'b' .. string.rep('ab', " + count +
                            ") .. 'c' return string.find(s, 'a+b'), string.find(s, '[ab]*c'),"
                            " string.match(s, '^(%a-)b'), string.match(s, '(%l+)$'), string.find(s, 'b[ab]-c')"});
    }
    rows.push_back({"a set tried at every byte of 1 MB",
                    "local s = string.rep('b', 2^20) .. 'c' return string.find(s, '[ac]'), string.find(s, '[^b]')"});
    rows.push_back({"a replacement of 1 MB", "return string.gsub('a.b', '%.', string.rep('r', 2^20 + 1))"});
    Compare(rows);
}

TEST_F(NativesTest, TableSortAtEverySize) {
    std::vector<Row> rows = {
        {"0 to 3 values", "local out = {} for n = 0, 3 do local t = {} for i = 1, n do t[i] = rnd(5) end"
                          " table.sort(t) out[#out + 1] = values(t) end return table.concat(out, '|')"},
        {"a bad order function", "return table.sort({3, 2, 1}, 7)"},
        {"values that do not compare", "return table.sort({1, 'x', 2})"},
    };
    // Random numbers and texts at sizes around the meter's turns (256
    // comparisons) and the split limit's steps.
    for (int n : {255, 256, 257, 4095, 4096, 4097, 70000}) {
        const std::string count = std::to_string(n);
        rows.push_back({"random numbers",
                        "local t = {} for i = 1, " + count + " do t[i] = rnd(1e6) end"
                        " table.sort(t) return values(t)"});
        rows.push_back({"numbers greatest first",
                        "local t = {} for i = 1, " + count + " do t[i] = rnd(100) end"
                        " table.sort(t, function(a, b) return a > b end) return values(t)"});
    }
    rows.push_back({"texts of 2 KB", "local t = {} for i = 1, 600 do t[i] = string.rep('k', 2048) .. rnd(1e4) end"
                                     " table.sort(t) return table.concat(t, ',')"});
    // An order crafted against the median of three: past the split limit the
    // engine finishes by a heap sort; distinct values sort to one answer.
    rows.push_back({"a crafted order",
                    R"LUA(
local n, at, value, nextValue = 2000, {}, {}, 1
for k = 1, n do at[k] = k end
local lo, up = 1, n
while up - lo > 2 do
  local mid = math.floor((lo + up) / 2)
  value[at[lo]], value[at[mid]] = nextValue, nextValue + 1
  nextValue = nextValue + 2
  at[mid], at[up - 1] = at[up - 1], at[mid]
  at[up - 1], at[lo + 1] = at[lo + 1], at[up - 1]
  lo = lo + 2
end
for k = lo, up do value[at[k]] = nextValue nextValue = nextValue + 1 end
table.sort(value) return values(value))LUA"});
    Compare(rows);
}

}  // namespace
