// The animation module in a real page script: constants, creating and
// driving animations by handle, callbacks with their arguments, easing from
// scripts, and handles that must not be taken (forged, of dead elements, of
// another page).
#include <gtest/gtest.h>
#include <lua.hpp>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/script/script.h"
#include "engine/script/script_modules.h"
#include "graphics/core/app_ledger.h"
#include "graphics/core/engine_state.h"
#include "platform/base/mem.h"
#include "platform/time/clock.h"
#include "script_api/animation_module.h"
#include "sprites/act/sprite_act_ctrl.h"
#include "sprites/base/base_sprite.h"
#include "sprites/services/sprite_script.h"
#include "sprites/services/sprites_init.h"
#include "support/app_room.h"
#include "support/fake_clock.h"

namespace {

// Records what animations set on it.
class CTarget : public CBaseSprite {
public:
    explicit CTarget(CEngineState* engine) : CBaseSprite(engine) { AllocHandlerSlots(); }
    int SetProperty(const char* name, const char* value, int) override {
        sets.emplace_back(name, value);
        return 1;
    }
    std::string Last() const { return sets.empty() ? "" : sets.back().second; }
    std::vector<std::pair<std::string, std::string>> sets;
};

int CallVariant(CScript* host, const char* function, _tagDISPPARAMS* params) {
    return host->CallFunction_Variant(function, params, nullptr);
}

// One page with its controller and script host, a target element in it and
// a stray element outside any page.
class AnimationModule : public ::testing::Test {
protected:
    void SetUp() override {
        Sprites_Init();
        SpriteScriptOps ops{};
        ops.callVariant = CallVariant;
        SpriteScript_SetOps(&ops);
        ScriptApi_RegisterModule(&kAnimationModule);
        ScriptModulesInit();
        page = MakePage();
        target = new CTarget(&state);
        page->AddChild(target);
        stray = new CTarget(&state);
        host = new CScript(page);
        page->m_script = host;
        SetGlobal("target", target);
        SetGlobal("stray", stray);
        ASSERT_EQ(Eval("function done(h, u, f) result = {h, u, f} end\n"
                       "function step(h, u, e, d) steps = (steps or 0) + 1; last = {u, e, d} end"),
                  "nil");
    }
    void TearDown() override {
        delete host;
        delete page;
        delete stray;
        ScriptModulesExit();
        ScriptApi_ClearModules();
        SpriteScript_SetOps(nullptr);
        Sprites_Exit();
    }

    CBaseSprite* MakePage() {
        auto* root = new CBaseSprite(&state);
        root->AllocHandlerSlots();
        root->m_flags2 |= kSpritePageRoot | kSpriteOwnsActCtrl;
        root->m_actCtrl = new CSpriteActCtrl(root);
        return root;
    }
    void SetGlobal(const char* name, const void* object) {
        lua_State* L = host->GetState();
        lua_pushnumber(L, static_cast<lua_Number>(reinterpret_cast<uintptr_t>(object)));
        lua_setglobal(L, name);
    }
    // Runs text; its one result as text ("nil" for none), or "ERR:" and why.
    std::string Eval(const std::string& text) {
        const char* result = nullptr;
        if (!host->LoadScript(text.c_str(), &result))
            return std::string("ERR:") + (result ? result : "");
        return result ? result : "nil";
    }
    void Tick(int64_t ms) {
        clock.advance(ms);
        page->m_actCtrl->Tick(Sys_GetTickMs());
    }

    testsupport::FakeClock clock;
    CEngineState state;
    CBaseSprite* page = nullptr;
    CTarget* target = nullptr;
    CTarget* stray = nullptr;
    CScript* host = nullptr;
};

TEST_F(AnimationModule, Constants) {
    const std::pair<const char*, int> constants[] = {
        {"TWEEN_LINEAR", 0},   {"TWEEN_QUAD", 1},        {"TWEEN_CUBIC", 2},
        {"TWEEN_QUART", 3},    {"TWEEN_QUINT", 4},       {"TWEEN_SIN", 5},
        {"TWEEN_EXP", 6},      {"TWEEN_SQRT", 7},        {"TWEEN_ELASTIC", 8},
        {"TWEEN_BACK", 9},     {"TWEEN_BOUNCE", 10},     {"TWEEN_TYPE_COUNT", 11},
        {"TWEEN_EASEIN", 0},   {"TWEEN_EASEOUT", 1},     {"TWEEN_EASEINOUT", 2},
        {"TWEEN_EASE_COUNT", 3},
    };
    for (const auto& c : constants)
        EXPECT_EQ(Eval(std::string("return ") + c.first), std::to_string(c.second)) << c.first;
}

TEST_F(AnimationModule, LinearAlphaHalfwayThenTheEndCallback) {
    ASSERT_EQ(Eval("h = SpriteAct_CreateNumber(target, 'alpha', 0, 255, 1000, TWEEN_LINEAR)\n"
                   "return tostring(SpriteAct_SetCallback(h, 5, 'done'))"),
              "true");
    Tick(500);
    EXPECT_EQ(target->Last(), "127.500000");
    EXPECT_EQ(Eval("return SpriteAct_GetStatus(h)"), "0");
    Tick(500);
    EXPECT_EQ(target->Last(), "255.000000");
    EXPECT_EQ(Eval("return tostring(result[1] == h) .. ',' .. result[2] .. ',' .. "
                   "tostring(result[3])"),
              "true,5,false");
    EXPECT_EQ(Eval("return SpriteAct_GetStatus(h)"), "2") << "swept: answered as ended";
}

TEST_F(AnimationModule, EndStopsWhereItStandsOrJumpsToTheEnd) {
    Eval("a = SpriteAct_CreateNumber(target, 'alpha', 0, 100, 1000)");
    Tick(300);
    Eval("SpriteAct_End(a, true)");
    EXPECT_EQ(target->Last(), "30.000000");
    Eval("b = SpriteAct_CreateNumber(target, 'alpha', 0, 100, 1000)");
    Tick(300);
    Eval("SpriteAct_End(b)");
    EXPECT_EQ(target->Last(), "100.000000");
}

TEST_F(AnimationModule, PauseResumeAndThePageWideForms) {
    Eval("a = SpriteAct_CreateNumber(target, 'alpha', 0, 1000, 1000)");
    Tick(100);
    Eval("SpriteAct_Pause(a)");
    EXPECT_EQ(Eval("return SpriteAct_GetStatus(a)"), "1");
    Tick(5000);
    Eval("SpriteAct_Resume(a)");
    Tick(100);
    EXPECT_EQ(target->Last(), "200.000000");
    Eval("SpriteAct_PauseAll()");
    EXPECT_EQ(Eval("return SpriteAct_GetStatus(a)"), "1");
    Eval("SpriteAct_ResumeAll()");
    EXPECT_EQ(Eval("return SpriteAct_GetStatus(a)"), "0");
    Eval("SpriteAct_EndAll()");
    EXPECT_EQ(target->Last(), "1000.000000");
}

TEST_F(AnimationModule, TweenFromScripts) {
    EXPECT_EQ(Eval("return SpriteAct_Tween(0.5, 0, 1, 1, TWEEN_QUAD, TWEEN_EASEIN)"), "0.25");
    EXPECT_EQ(Eval("return SpriteAct_Tween(0.5, 0, 1, 1, TWEEN_BOUNCE, TWEEN_EASEOUT)"),
              "0.765625");
    EXPECT_EQ(Eval("return SpriteAct_Tween(0.5, 0, 1, 1)"), "0.5");
    // Negative type and mode count from the top: -1 is bounce, -2 ease-out.
    EXPECT_EQ(Eval("return SpriteAct_Tween(0.5, 0, 1, 1, -1, -2)"), "0.765625");
    EXPECT_EQ(Eval("return SpriteAct_Tween(0.5, 0, 1, 1, 1e300, -1e300)"),
              Eval("return SpriteAct_Tween(0.5, 0, 1, 1, 9.2e18, -9.2e18)"));
    EXPECT_EQ(Eval("return SpriteAct_Tween(0.5, 0, 1)").substr(0, 4), "ERR:");
}

TEST_F(AnimationModule, AnEmptyAnimationCallsItsCallbacksOnThePage) {
    Eval("e = SpriteAct_CreateEmpty(7, 'done', nil, 300)");
    Tick(299);
    EXPECT_EQ(Eval("return result"), "nil");
    Tick(1);
    EXPECT_EQ(Eval("return tostring(result[1] == e) .. ',' .. result[2] .. ',' .. "
                   "tostring(result[3])"),
              "true,7,false");
    Eval("s = SpriteAct_CreateEmpty(1, nil, 'step', 200)");
    Tick(100);
    Tick(100);
    EXPECT_EQ(Eval("return steps .. ':' .. table.concat(last, ',')"), "2:1,200,200");
    EXPECT_EQ(Eval("return SpriteAct_CreateEmpty(1, nil, nil, 100)"), "0");
}

TEST_F(AnimationModule, ColourRectangleAndDelayedText) {
    Eval("SpriteAct_CreateColor(target, 'color', '#FF0000', '0000FF', 1000)");
    Tick(1000);
    EXPECT_EQ(target->Last(), "#ff");
    Eval("SpriteAct_CreateRect(target, 0, 0, 100, 100, 0, 0, 100, 200, 1000)");
    Tick(500);
    EXPECT_EQ(target->m_rect, (CanvasRect{0, 0, 100, 150}));
    Eval("SetSpritePropertyDelay(target, 'text', 'later', 200)");
    Eval("SpriteAct_CreateString(target, 'text', 'now', 0)");
    Tick(1);
    EXPECT_EQ(target->Last(), "now");
    Tick(199);
    EXPECT_EQ(target->Last(), "later");
}

TEST_F(AnimationModule, HandlesThatNameNothingUsableAreRefused) {
    // Forged and stale animation handles.
    EXPECT_EQ(Eval("return SpriteAct_GetStatus(12345)"), "2");
    EXPECT_EQ(Eval("return tostring(SpriteAct_SetCallback(12345, 1, 'done'))"), "false");
    EXPECT_EQ(Eval("SpriteAct_End(12345); SpriteAct_Pause(nil); return 1"), "1");
    // Elements: missing, forged, outside any page, dead.
    EXPECT_EQ(Eval("return SpriteAct_CreateNumber(nil, 'alpha', 0, 1, 10)"), "0");
    EXPECT_EQ(Eval("return SpriteAct_CreateNumber(4096, 'alpha', 0, 1, 10)"), "0");
    EXPECT_EQ(Eval("return SpriteAct_CreateNumber(stray, 'alpha', 0, 1, 10)"), "0");
    EXPECT_EQ(Eval("return SpriteAct_CreateNumber(target, nil, 0, 1, 10)"), "0");
    EXPECT_EQ(Eval("return SpriteAct_CreateColor(target, 'c', nil, '#fff', 10)"), "0");
    EXPECT_EQ(Eval("return SpriteAct_CreateString(target, 'text', nil, 10)"), "0");
    delete stray;
    stray = nullptr;
    EXPECT_EQ(Eval("return SpriteAct_CreateRect(stray, 0, 0, 1, 1, 0, 0, 2, 2, 10)"), "0");
    EXPECT_EQ(Eval("return SpriteAct_CreateNumber(target, 'alpha', 0, 1)").substr(0, 4), "ERR:");
}

TEST_F(AnimationModule, AnimationsOfAnotherPageAreNotFound) {
    CBaseSprite* other = MakePage();
    auto* elsewhere = new CTarget(&state);
    other->AddChild(elsewhere);
    SetGlobal("elsewhere", elsewhere);
    // Made through this page's script, it belongs to the other page.
    Eval("h = SpriteAct_CreateNumber(elsewhere, 'alpha', 0, 1, 1000)");
    EXPECT_EQ(other->m_actCtrl->Count(), 1);
    EXPECT_EQ(Eval("return SpriteAct_GetStatus(h)"), "2");
    EXPECT_EQ(Eval("return tostring(SpriteAct_SetCallback(h, 1, 'done'))"), "false");
    delete other;
}

TEST_F(AnimationModule, ACoroutineFindsItsPage) {
    EXPECT_EQ(Eval("local co = coroutine.create(function()\n"
                   "  return SpriteAct_CreateEmpty(0, 'done', nil, 10)\n"
                   "end)\n"
                   "local ok, h = coroutine.resume(co)\n"
                   "return SpriteAct_GetStatus(h)"),
              "0");
}

// Animations made with their application a given number of bytes short of
// where the engine's charges are refused, for every such number up to what
// one takes: each call answers 0 (or false, the animation as it was) or
// makes an animation that does what it was made for, never one that lost
// the property it sets or the callbacks it calls.
class AnimationCeiling : public AnimationModule {
protected:
    void SetUp() override {
        AppLedger_ChargeAllocations();
        ceiling_ = AppLedger_Ceiling();
        AppLedger_SetCeiling(uint64_t{8} << 20);
        AppLedger_SetCurrent("animation-ceiling");
        app_ = AppLedger_Current();
        AnimationModule::SetUp();
    }
    void TearDown() override {
        AnimationModule::TearDown();
        AppLedger_SetCurrent(nullptr);
        AppLedger_SetCeiling(ceiling_);
        Mem_SetChargeHooks(MemChargeHooks{});
    }
    // Calls the global function with the application room bytes short of
    // the refusals: its one result as text. The function is compiled before
    // and the state's garbage collected, so that the script takes nothing
    // of the room.
    std::string CallAt(uint64_t room, const char* function) {
        lua_State* L = host->GetState();
        lua_gc(L, LUA_GCCOLLECT, 0);
        lua_getglobal(L, function);
        AppLedgerScope acting(app_);
        int status = 0;
        {
            testsupport::AppRoom at(app_, room);
            status = lua_pcall(L, 0, 1, 0);
        }
        const char* text = lua_tostring(L, -1);
        const std::string result = status != 0 ? "ERR:" + std::string(text ? text : "")
                                                : text ? text : "nil";
        lua_pop(L, 1);
        return result;
    }
    uint64_t ceiling_ = 0;
    int32_t app_ = 0;
};

TEST_F(AnimationCeiling, EachAnimationIsMadeWholeOrNotAtAll) {
    // Names longer than the controller's record of an animation, so that a
    // room the animation and that record fit in is too small for a name.
    ASSERT_EQ(Eval("long = string.rep('n', 300)\n"
                   "_G['done' .. long] = done\n"
                   "function before(h, u) result = {h, u} end\n"
                   "function Number()\n"
                   "  return SpriteAct_CreateNumber(target, 'alpha' .. long, 0, 255, 10)\n"
                   "end\n"
                   "function Colour()\n"
                   "  return SpriteAct_CreateColor(target, 'color' .. long, '#000000', '#0000FF', 10)\n"
                   "end\n"
                   "function Empty() return SpriteAct_CreateEmpty(7, 'done' .. long, nil, 10) end\n"
                   "function Rename()\n"
                   "  return tostring(SpriteAct_SetCallback(kept, 9, 'done' .. long))\n"
                   "end\n"
                   "kept = SpriteAct_CreateEmpty(1, 'before', nil, 100000)\n"
                   "return tostring(kept ~= 0)"),
              "true");
    const std::string n(300, 'n');
    int made = 0, refused = 0;
    for (uint64_t room = 0; room <= 2048; room += 8) {
        SCOPED_TRACE(room);
        target->sets.clear();
        Eval("result = nil");
        const std::string number = CallAt(room, "Number");
        const std::string colour = CallAt(room, "Colour");
        Tick(10);
        auto set = [&](const char* name, const char* value) {
            return std::find(target->sets.begin(), target->sets.end(),
                             std::make_pair(std::string(name), std::string(value))) !=
                   target->sets.end();
        };
        if (number != "0") EXPECT_TRUE(set(("alpha" + n).c_str(), "255.000000")) << number;
        if (colour != "0") EXPECT_TRUE(set(("color" + n).c_str(), "#ff")) << colour;
        const std::string empty = CallAt(room, "Empty");
        Tick(10);
        if (empty != "0") EXPECT_EQ(Eval("return result and result[2]"), "7") << empty;
        // Set again with new names, or left as it was.
        const std::string renamed = CallAt(room, "Rename");
        Eval("result = nil SpriteAct_End(kept)");
        EXPECT_EQ(Eval("return result and result[2]"), renamed == "true" ? "9" : "1") << renamed;
        Eval("kept = SpriteAct_CreateEmpty(1, 'before', nil, 100000)");
        made += number != "0";
        refused += number == "0";
    }
    // The sweep went from none made to every one made.
    EXPECT_GT(made, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
