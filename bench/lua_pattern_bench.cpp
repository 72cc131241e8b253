// bench-layer: engine
// Page scripts on the engine's interpreter port against the interpreter as
// it comes (its own string and table libraries, no hook): every native the
// engine has of its own, at ordinary sizes (many calls on short texts and
// lists, as page code makes them) and at large ones (64 KB texts, lists of
// thousands): string.rep, table.concat, string.format, the pattern
// matcher's find, match, gmatch and gsub, table.sort; and a plain loop,
// which pays for the count hook that watches the budget. Each case runs the
// same chunk in both states, inside a call entered as the engine enters
// scripts; the two states take turns, case by case, so both see the same
// load of the machine. The summary gives the port's speed against the stock
// library per case, with a goal of 0.9 for every native (the port may pay
// for its bounds and meters, but little), and over all of them. Each case's
// answers are first held against the stock library's, whole: a case whose
// answers differ, or that answers nothing (a nil among its answers, or
// none), gets no timing, and the program exits 1.
#include <lua.hpp>

#include <cstdio>
#include <string>

#include "bench_summary.h"
#include "engine/script/lua_port.h"

namespace {

// The subject: 64 KB of words, numbers and punctuation, and the lists the
// cases work on.
const char kSetUp[] = R"LUA(
local words = {"alpha", "beta", "gamma", "key=value", "2024-01-02", "(nested (text))", "end."}
local parts = {}
local n = 0
while n < 65536 do
  local w = words[#parts % #words + 1]
  parts[#parts + 1] = w
  n = n + #w + 1
end
text = table.concat(parts, " ")
eight = {"one", "two", "three", "four", "five", "six", "seven", "eight"}
pieces = {}
for i = 1, 20000 do pieces[i] = words[i % #words + 1] end
numbers = {}
for i = 1, 2000 do numbers[i] = (i * 7919) % 10007 end
-- Numbers from a seed of the caller's, the same in both states whatever
-- ran before.
function generator(seed)
  return function(n) seed = (seed * 1103515245 + 12345) % 2147483648 return seed % n end
end
)LUA";

struct Case {
    const char* name;
    const char* code;
    double goal;  // speed against the stock library, 0: reported only
};

constexpr double kNativeGoal = 0.9;

const Case kCases[] = {
    // string.rep
    {"rep, short texts",
     "local n, s = 0 for i = 1, 20000 do s = string.rep('ab', i % 16) n = n + #s end return n, s",
     kNativeGoal},
    {"rep of 3 MB", "local s = string.rep('abc', 1e6) return s", kNativeGoal},
    // table.concat
    {"concat of 8 short words",
     "local n, s = 0 for i = 1, 20000 do s = table.concat(eight, ' ') n = n + #s end return n, s",
     kNativeGoal},
    {"concat of 20,000 words", "return table.concat(pieces, ', ')", kNativeGoal},
    // string.format, the engine's own metered one against the library's
    {"format of numbers and short texts",
     "local t = {} for i = 1, 2000 do t[i] = string.format('%5d|%-8s|%.3f|%#x;', i, 'w' .. i, "
     "i / 7, i) end return table.concat(t)",
     kNativeGoal},
    {"format of short formats",
     "local n, s = 0 for i = 1, 20000 do s = string.format('%d', i) .. string.format('%s=%s', "
     "'k', i) n = n + #s end return n, s",
     kNativeGoal},
    {"format of the whole text, plain and quoted",
     "local n, s = 0 for i = 1, 20 do s = string.format('%s=%q;', text, text) n = n + #s end "
     "return n, s",
     kNativeGoal},
    {"format of 2000 numbers",
     "return string.format(string.rep('%d,', 2000), unpack(numbers))", kNativeGoal},
    // the pattern matcher
    {"find and match in short texts",
     "local n = 0 for i = 1, 2000 do local w = pieces[i] local s, e = string.find(w, '%a+') "
     "local m = string.match(w, '(%w+)=(%w+)') n = n + (s or 0) + (e or 0) + (m and #m or 0) end "
     "return n",
     kNativeGoal},
    {"gsub of short texts",
     "local out = {} for i = 1, 2000 do out[i] = string.gsub(pieces[i], '[aeiou]', '<%0>') end "
     "return table.concat(out, ',')",
     kNativeGoal},
    {"gsub of every word", "return string.gsub(text, '%a+', string.upper)", kNativeGoal},
    {"gmatch of key=value pairs",
     "local n, last = 0 for k, v in string.gmatch(text, '(%w+)=(%w+)') do n = n + #k + #v last = "
     "k .. v end return n, last",
     kNativeGoal},
    // something at the very end, with backtracking on the way
    {"find at the end, backtracking", "return string.find(text .. ' final.!', '%a+%.!$')",
     kNativeGoal},
    // a date with captures, scanning from each position
    {"find of dates with captures",
     "local n, at, last = 0, 1 while true do local s, e, y = string.find(text, "
     "'(%d+)%-%d+%-%d+', at) if not s then break end n, at, last = n + 1, e + 1, y end return n, "
     "last",
     kNativeGoal},
    {"match of the last date", "return string.match(text, '.*(%d%d%d%d%-%d+%-%d+)')",
     kNativeGoal},
    {"gmatch of balanced parentheses",
     "local n, last = 0 for b in string.gmatch(text, '%b()') do n = n + 1 last = b end return n, "
     "last",
     kNativeGoal},
    // table.sort
    {"sort of short lists",
     "local rnd, out = generator(17), {} for k = 1, 200 do local t = {} for i = 1, 20 do "
     "t[i] = rnd(1000) end "
     "table.sort(t) out[k] = t[1] + t[20] end return table.concat(out, ',')",
     kNativeGoal},
    {"sort of 20,000 numbers",
     "local rnd, t = generator(17), {} for i = 1, 20000 do t[i] = rnd(1e6) end table.sort(t) "
     "return t[1], t[10000], t[20000]",
     kNativeGoal},
    {"sort of 5,000 words by a function",
     "local rnd, t = generator(17), {} for i = 1, 5000 do t[i] = pieces[i] .. rnd(100) end "
     "table.sort(t, "
     "function(a, b) return a > b end) return table.concat(t, ',')",
     kNativeGoal},
    // the cost of the count hook
    {"plain loop", "local n = 0 for i = 1, 200000 do n = n + i % 7 end return n", 0},
};

constexpr int kCaseCount = static_cast<int>(sizeof kCases / sizeof kCases[0]);

lua_State* Stock() {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luaL_dostring(L, kSetUp);
    return L;
}

lua_State* Port() {
    lua_State* L = LuaPort_NewState();
    LuaPort_OpenLibs(L);
    luaL_dostring(L, kSetUp);
    return L;
}

struct Chunk {
    const char* code;
    bool ok;
};

// Runs the chunk as the engine enters a script: at a safe point, so the
// port's time budget is live (the stock state has no hook to look at it).
void RunChunk(lua_State* L, void* user) {
    auto* chunk = static_cast<Chunk*>(user);
    chunk->ok = luaL_dostring(L, chunk->code) == 0;
    lua_settop(L, 0);
}

// Runs the chunk `units` times; false when it failed.
bool RunChunks(lua_State* L, const char* code, int64_t units) {
    Chunk chunk{code, false};
    for (int64_t i = 0; i < units; ++i) {
        LuaPort_BeginFrame();  // each run a frame of its own, as a page's timer
        LuaPort_SafeCall(L, RunChunk, &chunk);
        if (!chunk.ok) return false;
    }
    return true;
}

// The chunk's answers as one text ("error: ..." when it failed), so that the
// port's results are held against the stock library's before any timing.
std::string Answers(lua_State* L, const char* code) {
    struct Run {
        std::string chunk;
        std::string text;
    } run{std::string("local function f() ") + code +
              " end local t = {f()} local out = {} for i = 1, table.maxn(t) do "
              "out[#out + 1] = t[i] == nil and '<nil>' or tostring(t[i]) end "
              "if #out == 0 then out[1] = '<nil>' end return table.concat(out, ',')",
          ""};
    LuaPort_BeginFrame();
    LuaPort_SafeCall(
        L,
        [](lua_State* L, void* user) {
            auto* run = static_cast<Run*>(user);
            const bool ok = luaL_dostring(L, run->chunk.c_str()) == 0;
            const char* text = lua_tostring(L, -1);
            run->text = std::string(ok ? "" : "error: ") + (text ? text : "(none)");
            lua_settop(L, 0);
        },
        &run);
    return run.text;
}

std::string StockName(int i) {
    return std::string("stock, ") + kCases[i].name;
}

std::string PortName(int i) {
    return std::string("port, ") + kCases[i].name;
}

}  // namespace

int main() {
    bench::SteadyHeap();
    lua_State* stock = Stock();
    lua_State* port = Port();
    // Case by case, the two states taking turns (and swapping who goes first
    // every round), so a case's two timings lie close together in time.
    double stockMedian[kCaseCount] = {}, portMedian[kCaseCount] = {};
    bool ok = true;
    for (int i = 0; i < kCaseCount; ++i) {
        const char* code = kCases[i].code;
        const std::string theirs = Answers(stock, code), ours = Answers(port, code);
        // A case that answers nothing would compare nothing.
        if (ours != theirs || ours.rfind("error: ", 0) == 0 ||
            theirs.find("<nil>") != std::string::npos) {
            std::printf("%s: the port answers \"%.200s\", the stock library \"%.200s\"\n",
                        kCases[i].name, ours.c_str(), theirs.c_str());
            bench::DifferentOutputRow(std::string("Lua port vs stock, ") + kCases[i].name,
                                      "answers");
            ok = false;
            continue;
        }
        bench::SideBySide pair;
        pair.Add(StockName(i), [&](int64_t n) { return RunChunks(stock, code, n); });
        pair.Add(PortName(i), [&](int64_t n) { return RunChunks(port, code, n); });
        ok = pair.Run(21, 0.025) && ok;
        pair.Print();
        pair.SpeedRow(std::string("Lua port vs stock, ") + kCases[i].name, PortName(i),
                      StockName(i), kCases[i].goal);
        stockMedian[i] = pair.Median(StockName(i));
        portMedian[i] = pair.Median(PortName(i));
    }
    lua_close(stock);
    LuaPort_CloseState(port);

    // Every case once, as a script doing all of them would.
    double stockAll = 0, portAll = 0;
    for (int i = 0; i < kCaseCount; ++i) {
        stockAll += stockMedian[i];
        portAll += portMedian[i];
    }
    bench::SpeedRow("Lua port vs stock, all cases", portAll, stockAll, 0);
    return ok ? 0 : 1;
}
