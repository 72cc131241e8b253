// bench-layer: script_api
// The cost of a script call into the element API: a loop in Lua calling an
// element getter (the element's level, one number back) against the same
// loop calling a bare C function that reads its one argument and answers
// one number, in one run. The difference is what checking the element
// handle costs.
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include "bench_summary.h"
#include "graphics/core/engine_state.h"
#include "script_api/element_tree/element_tree_functions.h"
#include "sprites/base/base_sprite.h"

namespace {

constexpr int kCalls = 100000;

int BareCall(lua_State* L) {
    lua_pushinteger(L, lua_tointeger(L, 1) & 15);
    return 1;
}

// A Lua state holding both functions, a live element among a page's worth
// of others, and the loop.
struct CallSetup {
    CEngineState* engine = CEngineState::GetInstance();
    CBaseSprite* root = CBaseSprite::Create(engine);
    lua_State* L = luaL_newstate();

    CallSetup() {
        luaL_openlibs(L);
        // Many live elements, as on a real page: the lookup is not of one.
        for (int i = 0; i < 5000; ++i) root->AddChild(CBaseSprite::Create(engine));
        lua_register(L, "GetSpriteLevel", elementtree::GetSpriteLevel);
        lua_register(L, "BareCall", BareCall);
        lua_pushinteger(L, static_cast<lua_Integer>(
                               reinterpret_cast<intptr_t>(root->m_firstChild->m_nextSibling)));
        lua_setglobal(L, "element");
        luaL_dostring(L,
                      "function run(f, n) local s = 0 for i = 1, n do s = s + f(element) end "
                      "return s end");
    }
    ~CallSetup() {
        lua_close(L);
        delete root;
    }
    void Run(benchmark::State& state, const char* function) {
        for (auto _ : state) {
            lua_getglobal(L, "run");
            lua_getglobal(L, function);
            lua_pushinteger(L, kCalls);
            if (lua_pcall(L, 2, 1, 0) != 0) {
                state.SkipWithError(lua_tostring(L, -1));
                lua_pop(L, 1);
                break;
            }
            benchmark::DoNotOptimize(lua_tointeger(L, -1));
            lua_pop(L, 1);
        }
        state.SetItemsProcessed(state.iterations() * kCalls);
    }
};

CallSetup& Setup() {
    static CallSetup setup;
    return setup;
}

void BM_ElementGetter(benchmark::State& state) {
    Setup().Run(state, "GetSpriteLevel");
}
void BM_BareFunction(benchmark::State& state) {
    Setup().Run(state, "BareCall");
}

BENCHMARK(BM_ElementGetter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareFunction)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::Main(argc, argv, 5, [](const bench::SummaryReporter& r) {
        bench::TimeRatioRow("script call: element getter / bare function",
                            r.Seconds("BM_ElementGetter"), r.Seconds("BM_BareFunction"), 1.3);
    });
}
