// table.sort as pages get it, against the installed library's sort run in a
// plain state beside it: the same answers (equal values and the order
// function's calls included) and the same errors, but no order that makes it
// quadratic, and a look at the frame's time as it works.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <cmath>
#include <string>

#include "engine/script/lua_port.h"
#include "engine/script/lua_test_util.h"
#include "engine/script/script_limits.h"
#include "support/fake_clock.h"

namespace {

// A state with the installed libraries as they are.
class StockState {
public:
    StockState() : L(luaL_newstate()) { luaL_openlibs(L); }
    ~StockState() { lua_close(L); }
    StockState(const StockState&) = delete;
    StockState& operator=(const StockState&) = delete;

    std::string Eval(const std::string& code) {
        int top = lua_gettop(L);
        std::string out;
        if (luaL_loadbuffer(L, code.data(), code.size(), "=t") != 0 ||
            lua_pcall(L, 0, LUA_MULTRET, 0) != 0)
            out = "ERR:" + luatest::Describe(L, lua_gettop(L));
        else
            out = luatest::Describe(L, top + 1);
        lua_settop(L, top);
        return out;
    }

    lua_State* L;
};

// An error text without the traceback the engine adds.
std::string FirstLine(const std::string& text) {
    std::string line = text.substr(0, text.find("\r\n"));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

// What both states share: a generator of numbers that does not hang on the
// library's random numbers, and a description of a table of records.
const char kHelpers[] = R"LUA(
local seed = 12345
function rnd(n) seed = (seed * 1103515245 + 12345) % 2147483648 return seed % n end
function ids(t) local out = {} for i = 1, #t do out[i] = t[i].id end return table.concat(out, ",") end
function values(t) local out = {} for i = 1, #t do out[i] = tostring(t[i]) end return table.concat(out, ",") end
-- Records with keys from make(i); the order function compares keys and logs
-- every call by the two records' ids.
function records(n, make)
  local t = {}
  for i = 1, n do t[i] = {id = i, key = make(i, n)} end
  return t
end
function logged()
  local log, calls = {}, 0
  local function before(a, b)
    calls = calls + 1
    if calls <= 20000 then log[#log + 1] = a.id .. ":" .. b.id end
    return a.key < b.key
  end
  return before, function() return calls .. ";" .. table.concat(log, " ") end
end
)LUA";

TEST(LuaPortSort, AnswersAsTheLibrarySortDoes) {
    const struct {
        const char* name;
        const char* code;  // sorts and returns what it saw
    } cases[] = {
        {"random numbers",
         "local t = {} for i = 1, 3000 do t[i] = rnd(100000) end table.sort(t) return values(t)"},
        {"numbers by an order function, greatest first",
         "local t = {} for i = 1, 2000 do t[i] = rnd(500) end\n"
         "table.sort(t, function(a, b) return a > b end) return values(t)"},
        {"texts",
         "local t = {} for i = 1, 2000 do t[i] = 'k' .. rnd(300) end\n"
         "table.sort(t) return values(t)"},
        {"records with equal keys, random",
         "local t = records(3000, function() return rnd(10) end)\n"
         "local before, seen = logged() table.sort(t, before) return ids(t), seen()"},
        {"records already in order, with equal keys",
         "local t = records(2000, function(i) return math.floor(i / 3) end)\n"
         "local before, seen = logged() table.sort(t, before) return ids(t), seen()"},
        {"records in reverse order",
         "local t = records(2000, function(i, n) return math.floor((n - i) / 2) end)\n"
         "local before, seen = logged() table.sort(t, before) return ids(t), seen()"},
        {"records all equal",
         "local t = records(1000, function() return 1 end)\n"
         "local before, seen = logged() table.sort(t, before) return ids(t), seen()"},
        {"records rising then falling",
         "local t = records(3000, function(i, n) return i <= n / 2 and i or n - i end)\n"
         "local before, seen = logged() table.sort(t, before) return ids(t), seen()"},
        {"records in a sawtooth",
         "local t = records(3000, function(i) return i % 37 end)\n"
         "local before, seen = logged() table.sort(t, before) return ids(t), seen()"},
        {"values ordered by __lt",
         "local m = {__lt = function(a, b) return a.key < b.key end}\n"
         "local t = records(1500, function() return rnd(50) end)\n"
         "for i = 1, #t do setmetatable(t[i], m) end table.sort(t) return ids(t)"},
        {"short tables",
         "local out = {} for n = 0, 6 do local t = records(n, function(i) return (i * 7) % 4 end)\n"
         "local before, seen = logged() table.sort(t, before) out[#out + 1] = ids(t) .. '/' .. "
         "seen()\n"
         "end return table.concat(out, ' | ')"},
        {"a nil order function", "local t = {3, 1, 2} table.sort(t, nil) return values(t)"},
        {"the length the table reports",
         "local t = {5, 4, 3, 2, 1, n = 10} table.sort(t) return values(t), t.n"},
    };
    for (const auto& c : cases) {
        StockState stock;
        luatest::State ours;
        const std::string code = std::string(kHelpers) + c.code;
        const std::string expected = stock.Eval(code);
        ASSERT_EQ(expected.rfind("ERR:", 0), std::string::npos) << c.name << ": " << expected;
        EXPECT_EQ(ours.Eval(code), expected) << c.name;
    }
}

TEST(LuaPortSort, FailsAsTheLibrarySortDoes) {
    const struct {
        const char* name;
        const char* code;  // sorts t in protected mode
    } cases[] = {
        {"no table", "t = {} return pcall(table.sort, nil)"},
        {"an order function that is no function", "t = {2, 1} return pcall(table.sort, t, 1)"},
        {"a hole in the list", "t = {3, 1, 4, 1, 5} t[3] = nil return pcall(table.sort, t)"},
        {"numbers and texts", "t = {1, 'x', 2} return pcall(table.sort, t)"},
        {"tables without an order",
         "t = {{id = 1}, {id = 2}, {id = 3}} return pcall(table.sort, t)"},
        {"an order function that raises",
         "t = {3, 2, 1} return pcall(table.sort, t, function() error('no order', 0) end)"},
        {"an order function that says always",
         "t = {} for i = 1, 100 do t[i] = i % 7 end\n"
         "return pcall(table.sort, t, function() return true end)"},
        {"an order function that says a <= b",
         "t = {} for i = 1, 200 do t[i] = i % 3 end\n"
         "return pcall(table.sort, t, function(a, b) return a <= b end)"},
    };
    for (const auto& c : cases) {
        StockState stock;
        luatest::State ours;
        const std::string code = c.code;
        const std::string expected = stock.Eval(code);
        ASSERT_EQ(expected.rfind("false|", 0), 0u) << c.name << ": " << expected;
        EXPECT_EQ(FirstLine(ours.Eval(code)), FirstLine(expected)) << c.name;
        // The table is left as the library leaves it at the same point.
        const char* dump =
            "local out = {} for i = 1, 200 do\n"
            "  out[i] = type(t[i]) == 'table' and 'T' .. t[i].id or tostring(t[i]) end\n"
            "return table.concat(out, ',')";
        EXPECT_EQ(ours.Eval(dump), stock.Eval(dump)) << c.name;
    }
}

// n numbers in an order crafted against the median-of-three pivot: at every
// split the first value of the range is the smallest left and the middle one
// the next smallest, so the split peels off just those two and the library
// makes about n^2 / 4 comparisons. (Found by running the library's sort with
// an adversary for an order function, which fixes each value only when a
// comparison needs it; the moves of a split are then always the same two
// exchanges, which this replays in linear time.)
const char kKiller[] = R"LUA(
function killer(n)
  local at, value, nextValue = {}, {}, 1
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
  return value
end
function counted(t)
  local calls = 0
  table.sort(t, function(a, b) calls = calls + 1 return a < b end)
  for i = 2, #t do assert(t[i - 1] <= t[i], "not sorted") end
  return calls
end
)LUA";

TEST(LuaPortSort, NoOrderMakesItQuadratic) {
    constexpr int kCount = 3000;
    StockState stock;
    ASSERT_EQ(stock.Eval(kKiller), "");
    const std::string order =
        stock.Eval("local k = killer(" + std::to_string(kCount) + ") return table.concat(k, ',')");
    ASSERT_EQ(order.find("ERR:"), std::string::npos) << order;
    // The order holds the library's sort for a quarter of n squared.
    const double quadratic = std::stod(stock.Eval("return counted({" + order + "})"));
    EXPECT_GT(quadratic, kCount * kCount / 5.0);

    luatest::State ours;
    ASSERT_EQ(ours.Eval(kKiller), "");
    const double bound = 12.0 * kCount * std::log2(kCount);
    const double calls = std::stod(ours.Eval("return counted({" + order + "})"));
    EXPECT_LT(calls, bound);
    // The plain order sorts it too, at the size that held the library's
    // sort for half a minute, and random orders stay n log n.
    EXPECT_EQ(ours.Eval("local t = killer(100000) table.sort(t)\n"
                        "for i = 1, #t do if t[i] ~= i then return i end end return 'sorted'"),
              "sorted");
    EXPECT_LT(
        std::stod(ours.Eval(
            "local t = {} for i = 1, 3000 do t[i] = math.random(1000) end return counted(t)")),
        bound);
}

// Past the splits the quicksort may take, the heap sort finishes: it sorts,
// and it moves values, never loses them, whatever the order function says.
// On the crafted order the quicksort peels off the smallest values two at a
// time and leaves the rest (all above 120 here) to the heap sort.
TEST(LuaPortSort, AHeapSortedRangeKeepsEveryValue) {
    luatest::State ours;
    ASSERT_EQ(ours.Eval(kKiller), "");
    EXPECT_EQ(ours.Eval("local t = killer(2000)\n"
                        "local keys = {} for i = 1, #t do keys[i] = {v = t[i], id = i} end\n"
                        "table.sort(keys, function(a, b) return a.v < b.v end)\n"
                        "for i = 1, #keys do if keys[i].v ~= i or t[keys[i].id] ~= i then\n"
                        "  return i end end\n"
                        "return 'sorted'"),
              "sorted");
    // Honest about the small values the quicksort takes, then answering at
    // random.
    EXPECT_EQ(ours.Eval("local t = killer(2000)\n"
                        "local n = 0\n"
                        "local ok = pcall(table.sort, t, function(a, b)\n"
                        "  if a <= 200 or b <= 200 then return a < b end\n"
                        "  n = n + 1 return n % 3 == 0 end)\n"
                        "local seen = {} for i = 1, #t do seen[t[i]] = (seen[t[i]] or 0) + 1 end\n"
                        "for v = 1, 2000 do if seen[v] ~= 1 then return 'lost ' .. v end end\n"
                        "return #t, n > 1000"),
              "2000|true");
}

// The plain order runs no page code, so the count hook never fires while a
// sort works: the sort looks at the frame's time itself.
TEST(LuaPortSort, ASortLooksAtTheFramesTimeAsItWorks) {
    testsupport::FakeClock clock;
    clock.stepPerRead(1000);  // every look at the clock finds 1 ms gone
    ScriptLimits limits;
    limits.callTimeMs = 50;
    ScriptLimits_Set(limits);
    luatest::State s;
    const struct {
        const char* name;
        const char* code;
    } cases[] = {
        {"numbers", "t = {} for i = 1, 3000 do t[i] = (i * 7919) % 3001 end"},
        {"long texts",
         "local long = string.rep('a', 64 * 1024) t = {} for i = 1, 3000 do t[i] = long end"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(s.Eval(c.code), "") << c.name;
        std::string result = s.EvalAsEngine("table.sort(t) return 'finished'");
        EXPECT_NE(result.find("script call ran out of time (50 ms)"), std::string::npos)
            << c.name << ": " << result;
    }
    ScriptLimits_Set(ScriptLimits{});
    LuaPort_BeginFrame();
}

}  // namespace
