// bench-layer: engine
// Page scripts on the engine's interpreter port against the interpreter as
// it comes (its own string library, no hook): the engine's pattern matcher,
// which bounds its depth and looks at the call's time budget, on find,
// match, gmatch and gsub over a 64 KB text; the engine's string.format,
// which meters its work; and a plain loop, which pays for the count hook
// that watches the budget. Each case runs the same chunk in
// both states, inside a call entered as the engine enters scripts; the two
// states take turns, case by case, so both see the same load of the machine.
// The summary gives the port's speed against the stock library per case and
// over all of them (reported, no goal: the port pays for its bounds). Each
// case's answers are first held against the stock library's: a case whose
// answers differ gets no timing, and the program exits 1.
#include <lua.hpp>

#include <cstdio>
#include <string>

#include "bench_summary.h"
#include "engine/script/lua_port.h"

namespace {

// The subject: 64 KB of words, numbers and punctuation.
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
)LUA";

struct Case {
    const char* name;
    const char* code;
};

const Case kCases[] = {
    {"gsub of every word", "return select(2, string.gsub(text, '%a+', string.upper))"},
    {"gmatch of key=value pairs",
     "local n = 0 for k, v in string.gmatch(text, '(%w+)=(%w+)') do n = n + #k + #v end return n"},
    // something at the very end, with backtracking on the way
    {"find at the end, backtracking", "return string.find(text .. '!', '%a+%.!$')"},
    // a date with captures, scanning from each position
    {"find of dates with captures",
     "local n, at = 0, 1 while true do local s, e, y = string.find(text, '(%d+)%-%d+%-%d+', at) "
     "if not s then break end n, at = n + 1, e + 1 end return n"},
    {"gmatch of balanced parentheses",
     "local n = 0 for b in string.gmatch(text, '%b()') do n = n + 1 end return n"},
    // string.format, the engine's own metered one against the library's
    {"format of numbers and short texts",
     "local t = {} for i = 1, 2000 do t[i] = string.format('%5d|%-8s|%.3f|%#x;', i, 'w' .. i, "
     "i / 7, i) end return #table.concat(t), t[2000]"},
    {"format of the whole text, plain and quoted",
     "local n = 0 for i = 1, 20 do n = n + #string.format('%s=%q;', text, text) end return n"},
    // the cost of the count hook
    {"plain loop", "local n = 0 for i = 1, 200000 do n = n + i % 7 end return n"},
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
              "out[#out + 1] = tostring(t[i]) end return table.concat(out, ',')",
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
    lua_State* stock = Stock();
    lua_State* port = Port();
    // Case by case, the two states taking turns (and swapping who goes first
    // every round), so a case's two timings lie close together in time.
    double stockMedian[kCaseCount] = {}, portMedian[kCaseCount] = {};
    bool ok = true;
    for (int i = 0; i < kCaseCount; ++i) {
        const char* code = kCases[i].code;
        const std::string theirs = Answers(stock, code), ours = Answers(port, code);
        if (ours != theirs || ours.rfind("error: ", 0) == 0) {
            std::printf("%s: the port answers \"%s\", the stock library \"%s\"\n",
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
                      StockName(i), 0);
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
