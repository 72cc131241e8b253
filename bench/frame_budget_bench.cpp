// bench-layer: engine
// What bounding a frame's page code costs an ordinary page. A frame of a
// page with a few timers and handlers (four timers, four touch handlers and
// two answers, each doing a little work: numbers, a formatted text, a small
// table) is run the way the engine runs it: every entry through the one
// budgeted call, the timers through the timer service that stops once the
// frame's budget is spent, the count hook watching the time. Against it:
// - the same frame with a budget of its own for each handler call and for
//   the timers, as page code was timed before the frame had one budget (the
//   per-frame bound should cost nothing over it);
// - the same frame with the watchdog off (the thread that stops page code
//   at the deadline by the clock): what watching every entry costs should
//   not be measurable;
// - the same calls made bare, as protected calls on a state without the
//   hook and without a budget (what safe points and bound cost together,
//   reported).
// The pieces take turns, round by round, so all see the same load of the
// machine.
#include <lua.hpp>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "bench_summary.h"
#include "engine/script/lua_port.h"
#include "engine/script/script.h"
#include "engine/script/script_timer.h"

namespace {

const char kPage[] = R"LUA(
count, last, answers, shown = 0, 0, {}, {}
function OnTimer(id)
  count = count + 1
  shown[id] = string.format("%d of %d", id, count)
end
function OnTouch(e, x, y)
  local s = 0
  for i = 1, 20 do s = s + (x * i + y) % 7 end
  last = s
  return 1
end
function OnAnswer(text)
  answers[#answers % 8 + 1] = {text = text, length = #text}
  local co = coroutine.wrap(function(t) coroutine.yield(#t) return 0 end)
  co(text) co()
end
)LUA";

constexpr int kTimers = 4;
constexpr int kTouches = 4;
constexpr int kAnswers = 2;

// A token for the element the touches reach; nothing reads it.
char g_element;

// The engine's way: timers set for this frame fire from the script tick;
// the handlers are called by name through the host.
struct EnginePage {
    CScript host{nullptr};

    EnginePage() {
        const char* result = nullptr;
        if (!host.LoadScript(kPage, &result)) std::fprintf(stderr, "page failed\n");
    }
    // One frame; with budgetPerCall every handler call (and the timers
    // together) begins a budget of its own.
    bool Frame(bool budgetPerCall) {
        lua_State* L = host.GetState();
        CLTimer* timers = CLTimer::GetInstance();
        for (int id = 1; id <= kTimers; ++id) timers->SetTimer(L, id, 0, "OnTimer");
        ScriptTick();
        auto* element = reinterpret_cast<CBaseSprite*>(&g_element);
        bool ok = true;
        for (int i = 0; i < kTouches; ++i) {
            if (budgetPerCall) LuaPort_BeginFrame();
            ok = host.CallFunction_SpritePoint("OnTouch", element, 10 + i, 20) == 1 && ok;
        }
        for (int i = 0; i < kAnswers; ++i) {
            if (budgetPerCall) LuaPort_BeginFrame();
            ok = host.CallFunction_String("OnAnswer", "{\"state\": 1, \"items\": []}") && ok;
        }
        // The frame is drawn: the next one has a budget of its own.
        LuaPort_BeginFrame();
        return ok;
    }
};

// The arguments of the bare calls: a timer's id; a touch's element, x and y;
// an answer's text.
int PushTimer(lua_State* L, int id) {
    lua_pushnumber(L, id);
    return 1;
}
int PushTouch(lua_State* L, int x) {
    lua_pushnumber(L, static_cast<lua_Number>(reinterpret_cast<uintptr_t>(&g_element)));
    lua_pushinteger(L, x);
    lua_pushinteger(L, 20);
    return 3;
}
int PushAnswer(lua_State* L, int) {
    lua_pushstring(L, "{\"state\": 1, \"items\": []}");
    return 1;
}

// The same calls, bare.
struct BarePage {
    lua_State* L = LuaPort_NewState();

    BarePage() {
        LuaPort_OpenLibs(L);
        lua_sethook(L, nullptr, 0, 0);
        if (luaL_dostring(L, kPage) != 0) std::fprintf(stderr, "page failed\n");
    }
    ~BarePage() { LuaPort_CloseState(L); }
    bool Call(const char* name, int (*push)(lua_State*, int), int value) {
        lua_getglobal(L, name);
        const int n = push(L, value);
        const bool ok = lua_pcall(L, n, 1, 0) == 0;
        lua_settop(L, 0);
        return ok;
    }
    bool Frame() {
        bool ok = true;
        for (int id = 1; id <= kTimers; ++id) ok = Call("OnTimer", PushTimer, id) && ok;
        for (int i = 0; i < kTouches; ++i) ok = Call("OnTouch", PushTouch, 10 + i) && ok;
        for (int i = 0; i < kAnswers; ++i) ok = Call("OnAnswer", PushAnswer, 0) && ok;
        return ok;
    }
};

}  // namespace

int main() {
    ScriptModulesInit();
    bool ok = true;
    {
        EnginePage engine;
        BarePage bare;
        bench::SideBySide pieces;
        const std::string bounded = "a frame, one budget";
        const std::string perCall = "a frame, a budget per call";
        const std::string bareCalls = "the same calls, bare";
        auto frames = [](const std::function<bool()>& frame) {
            return [frame](int64_t n) {
                bool good = true;
                for (int64_t f = 0; f < n; ++f) good = frame() && good;
                return good;
            };
        };
        const std::string unwatched = "a frame, one budget, no watchdog";
        pieces.Add(bounded, frames([&] { return engine.Frame(false); }));
        pieces.Add(unwatched, frames([&] {
            LuaPort_SetWatchdog(false);
            const bool good = engine.Frame(false);
            LuaPort_SetWatchdog(true);
            return good;
        }));
        pieces.Add(perCall, frames([&] { return engine.Frame(true); }));
        pieces.Add(bareCalls, frames([&] { return bare.Frame(); }));
        ok = pieces.Run(31, 0.02);
        pieces.Print();
        pieces.TimeRatioRow(
            "frame budget: a page's frame (4 timers, 6 handlers), one budget / "
            "a budget per call",
            bounded, perCall, 1.10);
        pieces.TimeRatioRow(
            "frame budget: a page's frame (4 timers, 6 handlers, 4 coroutine resumes), "
            "watched / no watchdog",
            bounded, unwatched, 1.05);
        pieces.SpeedRow("frame budget: a page's frame, budgeted entries against bare calls",
                        bounded, bareCalls, 0);
    }
    CLTimer::DestroyInstance();
    ScriptModulesExit();
    return ok ? 0 : 1;
}
