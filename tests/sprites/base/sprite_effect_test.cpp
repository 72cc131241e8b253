// Show, hide and move effects over time (the clock is driven by hand), the
// effect texts, the easing curves and the fling distances.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/core/engine_state.h"
#include "platform/time/clock.h"
#include "sprites/base/base_sprite.h"
#include "sprites/base/sprite_effect_curves.h"
#include "sprites/services/sprite_scale.h"
#include "support/fake_clock.h"
#include "support/fake_sprite_script.h"

namespace {

using testsupport::FakeClock;
using testsupport::FakeSpriteScript;
using testsupport::ScriptCall;
using Strings = std::vector<std::string>;

// The effect clock is the fake clock, advanced by hand. e sits at (10, 10) with size 50 x 50
// inside a 400 x 400 root that carries the script host. Its OnEffect handler is named "fx", so
// every step can be read back from the script's calls.
class EffectTest : public ::testing::Test {
protected:
    EffectTest() {
        // The scale is reset on construction and on destruction, so the 2.0 set by the move test
        // cannot leak into other tests.
        Sprite_ResetScale();
        root->m_script = script.host();
        root->SetRect(0, 0, 400, 400);
        // AddChild hands back the child it was given, which becomes e.
        e = root->AddChild(CBaseSprite::Create(&state));
        e->SetRect(10, 10, 50, 50);
        e->SetHandlerName(kHandlerOnEffect, "fx");
    }
    ~EffectTest() override { Sprite_ResetScale(); }
    // Advances the clock and lets the page tick.
    void Frame(int64_t ms) {
        clock.advance(ms);
        root->OnTick(Sys_GetTickMs());
    }
    // "index,percent" of every OnEffect call.
    Strings Reports() const {
        Strings out;
        for (const ScriptCall& c : script.calls) {
            if (c.function == "fx")
                out.push_back(std::to_string(c.values[0]) + "," + std::to_string(c.values[1]));
        }
        return out;
    }
    bool Visible() const { return (e->m_flags & kSpriteFlagVisible) != 0; }
    bool Framed() const { return (e->m_flags & kSpriteFlagFrame) != 0; }

    // Members are built in declaration order, so the clock exists before root is created and is
    // destroyed after it.
    FakeClock clock;
    CEngineState state;
    FakeSpriteScript script;
    std::unique_ptr<CBaseSprite> root{CBaseSprite::Create(&state)};
    CBaseSprite* e = nullptr;
};

// ---- Effect texts ----

TEST_F(EffectTest, EffectTextsFillTheSettings) {
    // The sixth field of expected is left 0 and never checked.
    struct Case {
        const char* text;
        SpriteEffectSetting expected;  // direction, curve, duration, distance, no-clip
    };
    // Fields may be split by commas or spaces, and names ignore case. A fourth-place TRUE goes to
    // no-clip, leaving the distance 0. "nope" leaves no-clip off, empty fields give 0, and an
    // unknown name yields 0 while a later number is still read.
    const Case cases[] = {
        {"left,linear,300,100", {1, 0, 300, 100, 0, 0}},
        {"left,linear,300,100,true", {1, 0, 300, 100, 1, 0}},
        {"Bottom Bounce_Out 400 TRUE", {4, 8, 400, 0, 1, 0}},
        {"top, cubic, 250, 60, nope", {3, 1, 250, 60, 0, 0}},
        {"inflate,back,,", {6, 3, 0, 0, 0, 0}},
        {"sideways,wobble,50", {0, 0, 50, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // A fresh element per case keeps earlier settings out; parsing alone must leave the effect
        // idle.
        std::unique_ptr<CBaseSprite> fresh(CBaseSprite::Create(&state));
        EXPECT_EQ(fresh->SetProperty("effect-out", c.text, 0), 1) << c.text;
        const SpriteEffectSetting& s = fresh->m_effect->settings[kSpriteEffectHide];
        EXPECT_EQ(s.direction, c.expected.direction) << c.text;
        EXPECT_EQ(s.curve, c.expected.curve) << c.text;
        EXPECT_EQ(s.duration, c.expected.duration) << c.text;
        EXPECT_EQ(s.distance, c.expected.distance) << c.text;
        EXPECT_EQ(s.noClip, c.expected.noClip) << c.text;
        EXPECT_EQ(fresh->m_effect->state, kSpriteEffectIdle);
    }
    // An unlisted name leaves an earlier setting as it was; an empty text
    // is refused.
    e->SetProperty("effect-in", "right,sinusoidal,100", 0);
    e->SetProperty("effect-in", "nowhere,nothing,200", 0);
    // The unknown names keep right (2) and sinusoidal (2), yet the duration still becomes 200.
    EXPECT_EQ(e->m_effect->settings[kSpriteEffectShow].direction, 2);
    EXPECT_EQ(e->m_effect->settings[kSpriteEffectShow].curve, 2);
    EXPECT_EQ(e->m_effect->settings[kSpriteEffectShow].duration, 200);
    EXPECT_EQ(e->SetProperty("effect-in", "", 0), 0);
}

// ---- Running effects ----

TEST_F(EffectTest, AShowEffectSlidesInOverItsDuration) {
    // Linear, 200 pixels over 1000 ms: the offset starts at -200. After 250 ms it is -200 * 0.75 =
    // -150, after 750 ms it is -50, and at 1000 ms it is 0. Percents reported: 0, 25, 75, 100.
    e->SetProperty("effect-in", "left,linear,1000,200", 0);
    e->SetVisible(0, 0);
    e->SetVisible(1, 1);
    EXPECT_TRUE(Visible());
    EXPECT_EQ(e->m_effect->xOffset, -200);
    EXPECT_TRUE(Framed());  // clipped while it slides
    Frame(250);
    EXPECT_EQ(e->m_effect->xOffset, -150);
    // Every step asks for a full repaint.
    EXPECT_TRUE(state.m_paintFlags & kPaintFullRepaint);
    Frame(500);
    EXPECT_EQ(e->m_effect->xOffset, -50);
    Frame(250);
    EXPECT_EQ(e->m_effect->xOffset, 0);
    EXPECT_EQ(e->m_effect->state, kSpriteEffectIdle);
    EXPECT_FALSE(Framed());
    EXPECT_EQ(e->m_rect, (CanvasRect{10, 10, 50, 50}));
    EXPECT_EQ(Reports(), (Strings{"0,0", "0,25", "0,75", "0,100"}));
    // Idle effects are not stepped.
    Frame(100);
    EXPECT_EQ(Reports().size(), 4u);
}

TEST_F(EffectTest, AHideEffectKeepsTheElementDrawnUntilItEnds) {
    // Bottom, 80 pixels over 400 ms: at 200 ms the offset is 80 * 0.5 = 40. The element stays
    // visible until the end, then it is hidden and the offset reset.
    e->SetProperty("effect-out", "bottom,linear,400,80", 0);
    e->SetVisible(0, 1);
    EXPECT_TRUE(Visible());
    EXPECT_EQ(e->m_effect->yOffset, 0);
    Frame(200);
    EXPECT_EQ(e->m_effect->yOffset, 40);
    EXPECT_TRUE(Visible());
    Frame(200);
    EXPECT_FALSE(Visible());
    EXPECT_EQ(e->m_effect->yOffset, 0);
    EXPECT_EQ(Reports(), (Strings{"1,0", "1,50", "1,100"}));
}

TEST_F(EffectTest, AMoveEffectMovesTheElementForGood) {
    // At scale 2 the 100-pixel move covers 200 screen pixels. Halfway the offset is 100 and m_rect
    // is untouched. At the end m_rect.x = 10 + 200 = 210, while the design rect moves by the
    // unscaled 100: 5 + 100 = 105. The frame is dropped during the move and restored after.
    Sprite_SetScale(2.0f);
    e->m_designRect = CanvasRect{5, 5, 25, 25};
    e->SetProperty("frame", "true", 0);
    e->PlayEffect("RIGHT", "Linear", 100, 100);
    EXPECT_FALSE(Framed());  // a move is not clipped
    Frame(50);
    EXPECT_EQ(e->m_effect->xOffset, 100);
    EXPECT_EQ(e->m_rect.x, 10);
    Frame(50);
    EXPECT_EQ(e->m_rect.x, 210);
    EXPECT_EQ(e->m_designRect.x, 105);
    EXPECT_EQ(e->m_effect->xOffset, 0);
    EXPECT_TRUE(Framed());
    EXPECT_EQ(Reports(), (Strings{"2,0", "2,50", "2,100"}));
}

TEST_F(EffectTest, MoveEffectsWithUnknownNamesOrNoTime) {
    // A null direction or curve name creates no effect record at all.
    e->PlayEffect(nullptr, "linear", 100, 100);
    e->PlayEffect("left", nullptr, 100, 100);
    EXPECT_EQ(e->m_effect, nullptr);
    // An unknown curve plays linearly; an unknown direction plays nothing.
    e->PlayEffect("up", "linear", 100, 100);
    EXPECT_EQ(e->m_effect->state, kSpriteEffectIdle);
    // wobbly plays as linear: 25 of 100 ms toward the top gives -25.
    e->PlayEffect("top", "wobbly", 100, 100);
    Frame(25);
    EXPECT_EQ(e->m_effect->yOffset, -25);
    // Without a duration the effect ends on its first step.
    script.calls.clear();
    // With duration 0 the whole 30 pixels apply at once: y = 10 + 30 = 40, with one report at
    // 100%.
    e->PlayEffect("bottom", "bounce", 0, 30);
    EXPECT_EQ(e->m_effect->state, kSpriteEffectIdle);
    EXPECT_EQ(e->m_rect.y, 40);
    EXPECT_EQ(Reports(), (Strings{"2,100"}));
}

TEST_F(EffectTest, TheStepsFollowTheClockAcrossItsWrap) {
    // 0x100 ms reaches the wrap and 244 more make 500 ms in all, so the linear offset is -200 +
    // 200 * 0.5 = -100.
    clock.setTickMs(0xFFFFFF00u);
    e->SetProperty("effect-in", "left,linear,1000,200", 0);
    e->SetVisible(0, 0);
    e->SetVisible(1, 1);
    Frame(0x100 + 244);  // 500 ms later, past the wrap
    EXPECT_EQ(e->m_effect->xOffset, -100);
}

// ---- Effects over running effects ----

TEST_F(EffectTest, ShowingDuringAHideEffectLeavesTheElementVisible) {
    e->SetProperty("effect-out", "bottom,linear,400,80", 0);
    e->SetVisible(0, 1);
    Frame(100);
    // Hiding again while on the way out changes nothing.
    e->SetVisible(0, 1);
    Frame(100);
    EXPECT_EQ(e->m_effect->yOffset, 40);
    // Without a show effect, showing simply cancels the hide: idle, with offset 0.
    e->SetVisible(1, 1);
    EXPECT_EQ(e->m_effect->state, kSpriteEffectIdle);
    EXPECT_EQ(e->m_effect->yOffset, 0);
    Frame(1000);
    EXPECT_TRUE(Visible());

    // With a show effect, the show takes over and the element stays.
    e->SetProperty("effect-in", "left,linear,300,100", 0);
    e->SetVisible(0, 1);
    Frame(100);
    // With a show effect set, showing during the hide starts the show instead.
    e->SetVisible(1, 1);
    EXPECT_EQ(e->m_effect->state, kSpriteEffectShow);
    Frame(1000);
    EXPECT_TRUE(Visible());
    EXPECT_EQ(e->m_effect->state, kSpriteEffectIdle);
}

// e starts unframed. The show frames it while running, and when a hide replaces the show, the end
// restores the original unframed state rather than the show's framing.
TEST_F(EffectTest, ANewEffectKeepsTheOriginalClipping) {
    ASSERT_FALSE(Framed());
    e->SetProperty("effect-in", "left,linear,300,100", 0);
    e->SetProperty("effect-out", "right,linear,300,100", 0);
    e->SetVisible(0, 0);
    e->SetVisible(1, 1);
    Frame(100);
    EXPECT_TRUE(Framed());
    e->SetVisible(0, 1);  // the hide replaces the running show
    Frame(400);
    EXPECT_FALSE(Visible());
    EXPECT_FALSE(Framed());

    // A move over a running show, too.
    e->SetVisible(1, 1);
    Frame(100);
    // Moving 10 left from x 10 ends at x 0, still unframed.
    e->PlayEffect("left", "linear", 100, 10);
    Frame(200);
    EXPECT_FALSE(Framed());
    EXPECT_EQ(e->m_rect.x, 0);
}

// ---- Curves ----

TEST(EffectCurves, NamesAndShapes) {
    // Name lookups ignore case; an unknown name or null gives -1.
    EXPECT_EQ(SpriteEffect_DirectionFromName("Deflate"), 5);
    EXPECT_EQ(SpriteEffect_DirectionFromName("up"), -1);
    EXPECT_EQ(SpriteEffect_CurveFromName("SINUSOIDAL_OUT"), 6);
    EXPECT_EQ(SpriteEffect_CurveFromName(nullptr), -1);

    EXPECT_FLOAT_EQ(SpriteEffect_Bounce(0.5f), 0.765625f);
    EXPECT_FLOAT_EQ(SpriteEffect_Bounce(0.0f), 0.0f);
    EXPECT_NEAR(SpriteEffect_Bounce(1.0f), 1.0f, 1e-6);
    EXPECT_NEAR(SpriteEffect_Back(0.0f), 0.0f, 1e-6);
    EXPECT_FLOAT_EQ(SpriteEffect_Back(1.0f), 1.0f);
    // "back" overshoots before it settles.
    EXPECT_GT(SpriteEffect_CurveFirst(3, 800, 1000), 1.04f);

    // Each sampled Bezier curve is 0 at 0, 1 at 1 and never falls across twenty steps; inputs past
    // 1 come back unchanged.
    for (auto bezier : {SpriteEffect_Bezier1, SpriteEffect_Bezier2}) {
        EXPECT_EQ(bezier(0.0f), 0.0f);
        EXPECT_NEAR(bezier(1.0f), 1.0f, 1e-6);
        EXPECT_EQ(bezier(1.5f), 1.5f);  // past every sample: p itself
        float last = 0;
        for (int i = 1; i <= 20; ++i) {
            const float v = bezier(static_cast<float>(i) / 20.0f);
            EXPECT_GE(v, last);
            last = v;
        }
    }
    // The first easing starts faster than the second.
    EXPECT_GT(SpriteEffect_Bezier1(0.2f), 0.6f);
    EXPECT_LT(SpriteEffect_Bezier2(0.2f), 0.3f);
}

TEST(EffectCurves, FirstAndSecondFunctions) {
    // For the linear curve 0, the first function is t / d and the second 1 - t / d: t = 250 gives
    // 0.25 and 0.75. Curves 8, 5 and 3 evaluate their shape at 1 - t / d first and at t / d
    // second. Curve 4 gives the same value both ways at 500, and the unknown curve 42 falls back
    // to linear.
    struct Case {
        int curve;
        float t;
        float first;
        float second;
    };
    const Case cases[] = {
        {0, 250, 0.25f, 0.75f},
        {0, 0, 0.0f, 1.0f},
        {4, 500, 0.765625f, 0.765625f},
        {8, 250, SpriteEffect_Bounce(0.75f), SpriteEffect_Bounce(0.25f)},
        {5, 100, SpriteEffect_Bezier1(0.9f), SpriteEffect_Bezier1(0.1f)},
        {3, 600, SpriteEffect_Back(0.6f), SpriteEffect_Back(0.4f)},
        {42, 250, 0.25f, 0.75f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(SpriteEffect_CurveFirst(c.curve, c.t, 1000), c.first) << c.curve;
        EXPECT_FLOAT_EQ(SpriteEffect_CurveSecond(c.curve, c.t, 1000), c.second) << c.curve;
    }
}

// At 500 ms, 100 * 0.765625 = 76.5625, and the offset comes out as -76, cut toward zero rather
// than rounded.
TEST_F(EffectTest, OutCurvesRunTheShapeBackwards) {
    // A show with "bounce_out": the displacement is N((d - t) / d) of the
    // distance, falling from the whole distance to nothing.
    e->SetProperty("effect-in", "top,bounce_out,1000,100", 0);
    e->SetVisible(0, 0);
    e->SetVisible(1, 1);
    EXPECT_EQ(e->m_effect->yOffset, -100);
    Frame(500);
    EXPECT_EQ(e->m_effect->yOffset, -76);
}

// ---- Fling ----

TEST(Fling, NoVelocityNoDistance) {
    // Zero velocity gives zero distance for any window or total duration.
    EXPECT_EQ(CBaseSprite::ComputeFlingDistance(0, 16, 0, 0), 0);
    EXPECT_EQ(CBaseSprite::ComputeFlingDistance(0, 16, 100, 500), 0);
}

// Any window reaching past 1433 ms gives the full 382, and the sign follows the velocity. With a
// 500 ms total, the window from 0 gets all 382, and nothing is left from 500 on. A small negative
// velocity never gives a positive step.
TEST(Fling, TheWholeFlingAndItsSign) {
    // v = 1000: the fling lasts 1433 ms and covers 382 pixels.
    EXPECT_EQ(CBaseSprite::ComputeFlingDistance(1000, 1433, 0, 0), 382);
    EXPECT_EQ(CBaseSprite::ComputeFlingDistance(-1000, 1433, 0, 0), -382);
    EXPECT_EQ(CBaseSprite::ComputeFlingDistance(1000, 5000, 0, 0), 382);
    // With a duration of its own the same distance is spread over it.
    EXPECT_EQ(CBaseSprite::ComputeFlingDistance(1000, 500, 0, 500), 382);
    EXPECT_EQ(CBaseSprite::ComputeFlingDistance(1000, 16, 500, 500), 0);
    EXPECT_LE(CBaseSprite::ComputeFlingDistance(-40, 16, 0, 0), 0);
}

// Consecutive 16 ms steps over 20 s must add up to the whole distance, and each step's size may
// exceed the previous one by at most 1 pixel.
TEST(Fling, StepsAddUpToTheWholeAndSlowDown) {
    for (int64_t v : {300, 2500, -9000}) {
        const int64_t whole = CBaseSprite::ComputeFlingDistance(v, 1 << 20, 0, 0);
        int64_t sum = 0;
        int64_t previous = -1;
        for (int64_t t = 0; t < 20000; t += 16) {
            const int64_t step = CBaseSprite::ComputeFlingDistance(v, 16, t, 0);
            sum += step;
            const int64_t size = step < 0 ? -step : step;
            if (previous >= 0) {
                EXPECT_LE(size, previous + 1) << v << " at " << t;
            }
            previous = size;
        }
        EXPECT_EQ(sum, whole) << v;
        EXPECT_EQ(whole < 0, v < 0) << v;
    }
}

TEST(Fling, TimesCloseToALongEndStayInTheTable) {
    // Duration 2^40: a step of 1 ms just before the end stays between 0 and the whole distance.
    const int64_t D = int64_t{1} << 40;
    const int64_t last = CBaseSprite::ComputeFlingDistance(5000, 1, D - 2, D);
    EXPECT_GE(last, 0);
    EXPECT_LE(last, CBaseSprite::ComputeFlingDistance(5000, D, 0, D));
}

}  // namespace
