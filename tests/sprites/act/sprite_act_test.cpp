// Property animations and their controller on a fake clock: values at
// points in time, ends with and without a jump to the final value, pauses,
// delays, dead targets, clock wraps and callbacks that add animations.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "graphics/core/engine_state.h"
#include "sprites/act/sprite_act.h"
#include "sprites/act/sprite_act_ctrl.h"
#include "sprites/act/tween.h"
#include "sprites/base/base_sprite.h"
#include "support/fake_clock.h"
#include "support/fake_sprite_script.h"

namespace {

using testsupport::FakeClock;
using testsupport::FakeSpriteScript;

// Records the attributes animations set and the hooks they call.
class CTarget : public CBaseSprite {
public:
    explicit CTarget(CEngineState* engine) : CBaseSprite(engine) { AllocHandlerSlots(); }
    // Records each write as a name and value pair and requires apply to be 1, so every animation
    // write in these tests must take effect at once.
    int SetProperty(const char* name, const char* value, int apply) override {
        sets.emplace_back(name, value);
        EXPECT_EQ(apply, 1);
        return 1;
    }
    // Records elapsed and duration for each step; onStep lets a test run code from inside a step,
    // while the controller is ticking.
    int OnActStep(CSpriteAct* act, int64_t elapsed, int64_t duration) override {
        steps.push_back({elapsed, duration});
        if (onStep) onStep(act);
        return 1;
    }
    // Records the flag each end passes on: the tests below pass 0 to jump to the final value and 1
    // to stop where the value stands.
    int OnActFinished(CSpriteAct*, int64_t flag) override {
        finished.push_back(flag);
        return 1;
    }
    // Returns an empty string when nothing has been set yet.
    std::string Last() const { return sets.empty() ? "" : sets.back().second; }

    std::vector<std::pair<std::string, std::string>> sets;
    std::vector<std::pair<int64_t, int64_t>> steps;
    std::vector<int64_t> finished;
    void (*onStep)(CSpriteAct*) = nullptr;
};

// Builds a page root that owns the fake script host, a target sprite as its child, and a
// controller over the page; script callbacks land in script.calls.
class ActTest : public ::testing::Test {
protected:
    ActTest() {
        page = new CTarget(&state);
        page->m_flags2 |= kSpritePageRoot;
        page->m_script = script.host();
        target = new CTarget(&state);
        page->AddChild(target);
        ctrl = std::make_unique<CSpriteActCtrl>(page);
    }
    // The controller is reset before the page is deleted, so it never outlives the page it was
    // built over.
    ~ActTest() override {
        ctrl.reset();
        delete page;
    }

    // A number animation of "alpha" on the target, handed to the controller.
    CSpriteActNumber* Number(double from, double to, int64_t duration) {
        auto* act = new CSpriteActNumber(&state, target, "alpha", from, to);
        act->SetDuration(duration);
        ctrl->Add(act);
        return act;
    }
    void Tick(int64_t advanceMs) {
        clock.advance(advanceMs);
        ctrl->Tick(Sys_GetTickMs());
    }
    std::vector<testsupport::ScriptCall> Callbacks(const std::string& name) const {
        std::vector<testsupport::ScriptCall> out;
        for (const auto& c : script.calls)
            if (c.function == name) out.push_back(c);
        return out;
    }
    // The animation's address as an integer, which is the first value every script callback
    // receives.
    static int64_t Handle(const void* act) { return reinterpret_cast<intptr_t>(act); }

    FakeClock clock;
    CEngineState state;
    FakeSpriteScript script;
    CTarget* page = nullptr;
    CTarget* target = nullptr;
    std::unique_ptr<CSpriteActCtrl> ctrl;
};

TEST_F(ActTest, LinearAlphaReachesHalfAtHalfTimeThenEndsWithItsCallback) {
    CSpriteActNumber* act = Number(0, 255, 1000);
    act->SetCallback(7, "done", nullptr);
    Tick(0);
    EXPECT_EQ(target->Last(), "0.000000");
    Tick(500);
    EXPECT_EQ(target->Last(), "127.500000");
    EXPECT_EQ(act->GetStatus(), kActRunning);
    // The tick lands at 1200 ms, but the final step reports elapsed 1000 of duration 1000.
    Tick(700);  // past the end: only the rest of the duration counts
    EXPECT_EQ(target->Last(), "255.000000");
    EXPECT_EQ(target->sets.back().first, "alpha");
    ASSERT_EQ(Callbacks("done").size(), 1u);
    // The callback values are the handle, the number given to SetCallback (7) and the end flag 0.
    EXPECT_EQ(Callbacks("done")[0].values, (std::vector<int64_t>{Handle(act), 7, 0}));
    EXPECT_EQ(target->finished, (std::vector<int64_t>{0}));
    EXPECT_EQ(target->steps.back(), (std::pair<int64_t, int64_t>{1000, 1000}));
    // Swept by the same tick: the handle finds nothing any more.
    EXPECT_EQ(ctrl->Count(), 0);
    EXPECT_EQ(ctrl->Find(act), nullptr);
}

// After 250 of 1000 ms the value is 0 + 100 * 250 / 1000 = 25; flag 0 then jumps to 100 and flag 1
// keeps 25.
TEST_F(ActTest, EndJumpsToTheFinalValueUnlessAskedToStopWhereItStands) {
    struct Case {
        int64_t flag;
        const char* expected;
    } cases[] = {{0, "100.000000"}, {1, "25.000000"}};
    for (const Case& c : cases) {
        target->sets.clear();
        target->finished.clear();
        CSpriteActNumber* act = Number(0, 100, 1000);
        Tick(250);
        EXPECT_EQ(act->End(c.flag), 1);
        EXPECT_EQ(act->End(c.flag), 0) << "a second end does nothing";
        EXPECT_EQ(target->Last(), c.expected) << c.flag;
        EXPECT_EQ(target->finished, (std::vector<int64_t>{c.flag}));
        // An ended animation is removed from the controller by the next tick.
        Tick(10);
        EXPECT_EQ(ctrl->Count(), 0);
    }
}

// Red goes from 255 to 0 and blue from 0 to 255. At half time each is 127.5, which prints as 7f,
// so the fraction is dropped. The end value 0x0000FF prints as "#ff".
TEST_F(ActTest, ColourChannelsEaseSeparatelyAndPrintWithoutLeadingZeros) {
    auto* act = new CSpriteActColor(&state, target, "color", 0xFF0000, 0x0000FF);
    act->SetDuration(1000);
    ctrl->Add(act);
    EXPECT_TRUE(act->IsClamped());
    Tick(0);
    EXPECT_EQ(target->Last(), "#ff0000");
    Tick(500);
    EXPECT_EQ(target->Last(), "#7f007f");
    Tick(500);
    EXPECT_EQ(target->Last(), "#ff");
}

// Only the height moves, from 100 to 200, giving 150 at half time. At the end both the rect and
// the design rect hold the target.
TEST_F(ActTest, RectangleEasesThroughTheRectSetter) {
    const int64_t from[4] = {0, 0, 100, 100};
    const int64_t to[4] = {0, 0, 100, 200};
    auto* act = new CSpriteActRect(&state, target, from, to);
    act->SetDuration(1000);
    ctrl->Add(act);
    Tick(500);
    EXPECT_EQ(target->m_rect, (CanvasRect{0, 0, 100, 150}));
    Tick(500);
    EXPECT_EQ(target->m_rect, (CanvasRect{0, 0, 100, 200}));
    EXPECT_EQ(target->m_designRect, (CanvasRect{0, 0, 100, 200}));
}

// 200 ms run, 5000 ms paused and 300 ms run give 500 ms elapsed, so the value is 500 of 1000.
TEST_F(ActTest, APauseIsNotCountedIntoTheElapsedTime) {
    CSpriteActNumber* act = Number(0, 1000, 1000);
    Tick(200);
    EXPECT_EQ(target->Last(), "200.000000");
    EXPECT_EQ(act->Resume(), 0) << "only a paused animation resumes";
    EXPECT_EQ(act->Pause(), 1);
    EXPECT_EQ(act->Pause(), 0);
    const size_t before = target->sets.size();
    Tick(5000);
    EXPECT_EQ(target->sets.size(), before) << "a paused animation stands still";
    EXPECT_EQ(act->GetStatus(), kActPaused);
    EXPECT_EQ(act->Resume(), 1);
    Tick(300);
    EXPECT_EQ(target->Last(), "500.000000");
}

// Each animation gets 10 ms before the pause and 40 ms after it; the 1000 paused ms are not
// counted, giving 50.
TEST_F(ActTest, PausingAndResumingTheWholePage) {
    CSpriteActNumber* a = Number(0, 100, 100);
    CSpriteActNumber* b = Number(0, 100, 100);
    Tick(10);
    ctrl->PauseAll();
    EXPECT_EQ(a->GetStatus(), kActPaused);
    EXPECT_EQ(b->GetStatus(), kActPaused);
    Tick(1000);
    ctrl->ResumeAll();
    Tick(40);
    EXPECT_EQ(a->GetElapsed(), 50);
    EXPECT_EQ(b->GetElapsed(), 50);
    // EndAll ends each remaining animation with the given flag, here once per animation.
    ctrl->EndAll(0);
    EXPECT_EQ(target->finished, (std::vector<int64_t>{0, 0}));
}

// The 5000 ms passed without a tick are counted when Pause is called, but only up to the 100 ms
// duration. The next tick after Resume then finishes the animation.
TEST_F(ActTest, APauseAtTheEndStillLetsTheAnimationEnd) {
    CSpriteActNumber* act = Number(0, 10, 100);
    act->SetCallback(0, "done", nullptr);
    Tick(50);
    clock.advance(5000);  // no tick: the pause accounts the rest at once
    act->Pause();
    EXPECT_EQ(act->GetElapsed(), 100);
    act->Resume();
    Tick(0);
    EXPECT_EQ(target->Last(), "10.000000");
    EXPECT_EQ(Callbacks("done").size(), 1u);
    EXPECT_EQ(ctrl->Count(), 0);
}

// For a text the duration acts as a delay. At delay - 1 nothing is set; the text is set exactly
// once when the delay is reached, and with a delay of 0 at the first tick.
TEST_F(ActTest, ADelayedTextIsSetOnceAtTheEndAndADelayOfZeroAtOnce) {
    for (int64_t delay : {300, 0}) {
        target->sets.clear();
        target->steps.clear();
        auto* act = new CSpriteActString(&state, target, "text", "hello");
        act->SetDuration(delay);
        act->SetCallback(3, "done", "step");
        ctrl->Add(act);
        if (delay > 0) {
            Tick(delay - 1);
            EXPECT_TRUE(target->sets.empty());
        }
        Tick(1);
        ASSERT_EQ(target->sets.size(), 1u) << delay;
        EXPECT_EQ(target->sets[0], (std::pair<std::string, std::string>{"text", "hello"}));
        EXPECT_TRUE(target->steps.empty()) << "texts have no steps";
        EXPECT_EQ(ctrl->Count(), 0) << delay;
    }
    EXPECT_EQ(Callbacks("done").size(), 2u);
    EXPECT_TRUE(Callbacks("step").empty());
}

// Three ticks of 100 ms report elapsed 100, 200 and 300 against duration 300. The third step also
// ends the animation.
TEST_F(ActTest, PlainAnimationCallsItsStepCallbackWithTheTimes) {
    auto* act = new CSpriteAct(&state, page);
    act->SetDuration(300);
    act->SetCallback(9, "done", "step");
    ctrl->Add(act);
    Tick(100);
    Tick(100);
    Tick(100);
    const auto steps = Callbacks("step");
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].values, (std::vector<int64_t>{Handle(act), 9, 100, 300}));
    EXPECT_EQ(steps[2].values, (std::vector<int64_t>{Handle(act), 9, 300, 300}));
    EXPECT_EQ(Callbacks("done").size(), 1u);
}

// Repeated ticks at an unchanged time add no value writes and no steps beyond those of the first
// tick.
TEST_F(ActTest, TickedTwiceWithTheSameTimeAdvancesNothing) {
    // Every element of a page that looked the controller up ticks it.
    Number(0, 100, 1000);
    auto* plain = new CSpriteAct(&state, page);
    plain->SetDuration(100);
    plain->SetCallback(0, nullptr, "step");
    ctrl->Add(plain);
    // Time 0 three times: the number writes its start value once and the plain animation steps
    // once.
    for (int i = 0; i < 3; ++i) ctrl->Tick(Sys_GetTickMs());
    EXPECT_EQ(target->sets.size(), 1u);
    EXPECT_EQ(Callbacks("step").size(), 1u);
    // After 100 ms the plain animation reaches its duration and steps a second time; the repeated
    // tick below adds nothing.
    Tick(100);
    const size_t before = target->sets.size();
    ctrl->Tick(Sys_GetTickMs());
    EXPECT_EQ(target->sets.size(), before);
    EXPECT_EQ(Callbacks("step").size(), 2u);
}

// The target is removed and deleted while its animation still runs. The next tick drops the
// animation without calling either script callback.
TEST_F(ActTest, AnAnimationOfADeadTargetEndsSilently) {
    CSpriteActNumber* act = Number(0, 100, 1000);
    act->SetCallback(0, "done", "step");
    page->RemoveChild(target);
    delete target;
    target = nullptr;
    Tick(100);
    EXPECT_EQ(ctrl->Count(), 0);
    EXPECT_TRUE(script.calls.empty());
}

// Starting at 0xFFFFFF00 and reaching 0x100 after the wrap, the time counts as (0xFFFFFFFF -
// 0xFFFFFF00) + 0x100 = 0x1FF, not 0x200.
TEST_F(ActTest, TheClockWrapCountsFromItsTopAndAClockSetBackAddsNothing) {
    clock.setTickMs(0xFFFFFF00u);
    CSpriteActNumber* act = Number(0, 100000, 100000);
    clock.advance(0x200);  // now 0x100 after the wrap
    EXPECT_EQ(act->Advance(Sys_GetTickMs()), 0x1FF);
    // Times behind the last tick (0x100) add 0 and leave it in place; 0x100 + 10 then adds exactly
    // 10.
    clock.advance(-100);
    EXPECT_EQ(act->Advance(Sys_GetTickMs()), 0);
    EXPECT_EQ(act->Advance(Sys_GetTickMs() + 50), 0) << "still behind the last tick";
    EXPECT_EQ(act->Advance(0x100 + 10), 10);
}

TEST_F(ActTest, AnimationsAddedByACallbackStepFromTheNextTick) {
    // These are statics because onStep is a plain function pointer, so the lambda below cannot
    // capture anything.
    static CSpriteActCtrl* controller;
    static CTarget* owner;
    static CSpriteActNumber* added;
    controller = ctrl.get();
    owner = target;
    added = nullptr;
    target->onStep = [](CSpriteAct*) {
        if (added) return;
        added = new CSpriteActNumber(nullptr, owner, "beta", 0, 10);
        added->SetDuration(100);
        controller->Add(added);
    };
    Number(0, 100, 1000);
    Tick(10);
    // An animation added during a step is counted at once, but it is not stepped in the tick that
    // added it.
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(ctrl->Count(), 2);
    EXPECT_EQ(added->GetElapsed(), 0);
    Tick(10);
    EXPECT_EQ(added->GetElapsed(), 10);
}

TEST_F(ActTest, TweenSettingsAndClamping) {
    CSpriteActNumber* act = Number(0, 100, 1000);
    // The arguments are type, mode and clamping. Back eased in dips below the start value at 300
    // of 1000 ms.
    act->SetTween(kTweenBack, kTweenEaseIn, 0);
    EXPECT_LT(act->Ease(300, 0, 100), 0) << "back overshoots below the start";
    // Passing -1 for type and mode keeps the current ones, while 1 turns clamping on, holding
    // results between the two ends.
    act->SetTween(-1, -1, 1);
    EXPECT_EQ(act->GetTweenType(), kTweenBack);
    EXPECT_EQ(act->GetEaseMode(), kTweenEaseIn);
    EXPECT_EQ(act->Ease(300, 0, 100), 0) << "clamped to the two ends";
    // 0x1FF is kept as type 0xFF and 0x13 as mode 3; a clamping value of -1 leaves clamping on.
    act->SetTween(0x1FF, 0x13, -1);
    EXPECT_EQ(act->GetTweenType(), 0xFF);
    EXPECT_EQ(act->GetEaseMode(), 3);
    EXPECT_TRUE(act->IsClamped());
    EXPECT_EQ(act->Ease(0, 5, 9), 5);
    EXPECT_EQ(act->Ease(1000, 5, 9), 9);
    EXPECT_EQ(act->Ease(2000, 5, 9), 9);
}

}  // namespace
