// bench-layer: engine
// Page scripts on the engine's interpreter port against the interpreter as
// it comes (its own string library, no hook): the engine's pattern matcher,
// which bounds its depth and looks at the call's time budget, on find,
// match, gmatch and gsub over a 64 KB text; and a plain loop, which pays for
// the count hook that watches the budget. Each case runs the same chunk in
// both states, inside a call entered as the engine enters scripts.
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <string>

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

const char* const kCases[] = {
    // gsub of every word
    "return select(2, string.gsub(text, '%a+', string.upper))",
    // gmatch over every key=value pair
    "local n = 0 for k, v in string.gmatch(text, '(%w+)=(%w+)') do n = n + #k + #v end return n",
    // find of something at the very end, with backtracking on the way
    "return string.find(text .. '!', '%a+%.!$')",
    // match of a date with captures, scanning from each position
    ("local n, at = 0, 1 while true do local s, e, y = string.find(text, '(%d+)%-%d+%-%d+', at) "
     "if not s then break end n, at = n + 1, e + 1 end return n"),
    // balanced parentheses
    "local n = 0 for b in string.gmatch(text, '%b()') do n = n + 1 end return n",
    // a plain loop: the cost of the count hook
    "local n = 0 for i = 1, 200000 do n = n + i % 7 end return n",
};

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

void Run(benchmark::State& state, lua_State* L) {
    Chunk chunk{kCases[state.range(0)], false};
    for (auto _ : state) {
        LuaPort_SafeCall(L, RunChunk, &chunk);
        if (!chunk.ok) {
            state.SkipWithError("the chunk failed");
            break;
        }
    }
}

void BM_StockLibrary(benchmark::State& state) {
    lua_State* L = Stock();
    Run(state, L);
    lua_close(L);
}

void BM_EnginePort(benchmark::State& state) {
    lua_State* L = Port();
    Run(state, L);
    LuaPort_CloseState(L);
}

void Cases(benchmark::internal::Benchmark* b) {
    for (int i = 0; i < static_cast<int>(sizeof kCases / sizeof kCases[0]); ++i) b->Arg(i);
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_StockLibrary)->Apply(Cases);
BENCHMARK(BM_EnginePort)->Apply(Cases);

}  // namespace

BENCHMARK_MAIN();
