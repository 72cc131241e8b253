// Frame animations driven by the fake clock: time attributes, frames shown
// by their windows, looping, hidden time, the clock's wrap, removed frames,
// copies and drawing.
#include "sprites/animate/sprite_animate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/canvas/canvas.h"
#include "graphics/core/engine_state.h"
#include "graphics/device/gfx_device.h"
#include "platform/time/clock.h"
#include "sprites/classes/sprite_class_table.h"
#include "support/fake_clock.h"
#include "support/image_compare.h"

namespace {

using testsupport::FakeClock;

// Fills its rectangle with one colour.
class CFill : public CBaseSprite {
public:
    // The fill gets its handler slots here, at construction.
    CFill(CEngineState* engine, uint32_t color) : CBaseSprite(engine), color(color) {
        AllocHandlerSlots();
    }
    int OnDraw(CCanvas* canvas) override {
        // Fills from 0,0 with the element's own width and height, then returns whatever the base
        // OnDraw returns.
        canvas->FillRect(0, 0, static_cast<int32_t>(m_rect.w), static_cast<int32_t>(m_rect.h),
                         color);
        return CBaseSprite::OnDraw(canvas);
    }
    uint32_t color;
};

// One frame's start and delay as attribute text, passed unchanged to SetProperty so that the
// conversion of small values is exercised as well.
struct FrameSpec {
    const char* start;
    const char* delay;
};

class AnimateTest : public ::testing::Test {
protected:
    // Deleting the parent also deletes the animation and the frames built under it; parent stays
    // null in tests that never build one, where delete does nothing.
    ~AnimateTest() override { delete parent; }

    // An animation under a plain parent, built the way the page loader
    // builds it: attributes, children, then the end of the children.
    CSpriteAnimate* Build(const char* delay, bool loop, const std::vector<FrameSpec>& frames) {
        parent = CBaseSprite::Create(&state);
        auto* animate = static_cast<CSpriteAnimate*>(CSpriteAnimate::Create(&state));
        animate->SetProperty("rect", "0,0,32,24", 0);
        animate->SetProperty("delay", delay, 0);
        if (loop) animate->SetProperty("loop", "true", 0);
        // The animation joins its parent before its frames, so the tests can hide it through the
        // parent, as HiddenTimeDoesNotCount does.
        parent->AddChild(animate);
        for (const FrameSpec& f : frames) {
            CBaseSprite* frame = CSpriteAnimateFrame::Create(&state);
            frame->SetProperty("rect", "0,0,32,24", 0);
            frame->SetProperty("start", f.start, 0);
            frame->SetProperty("delay", f.delay, 0);
            animate->AddChild(frame);
        }
        // The frames added above become the animation's frames only here; calling it again appends
        // them a second time, as the copy test checks.
        animate->BuildChildrenFinished();
        return animate;
    }
    // Which frames are visible, as a text of 0 and 1.
    static std::string Shown(const CSpriteAnimate* animate) {
        std::string shown;
        for (int64_t i = 0; i < animate->GetFrameCount(); ++i)
            shown += (animate->GetFrame(i)->m_flags & kSpriteFlagVisible) ? '1' : '0';
        return shown;
    }
    // Advances the clock by ms and ticks the animation.
    void Step(CSpriteAnimate* animate, int64_t ms) {
        clock.advance(ms);
        // The animation is ticked with the same 32-bit tick that Sys_GetTickMs returns, which the
        // wrap test relies on.
        animate->OnTick(Sys_GetTickMs());
    }

    FakeClock clock;
    CEngineState state;
    CBaseSprite* parent = nullptr;
};

TEST_F(AnimateTest, TimeValuesBelowEightyCountInSteps) {
    struct Case {
        const char* text;
        int64_t ms;
    };
    // Values below 80 count in steps of 80 ms; larger ones are milliseconds. So 10 gives 800, 79
    // gives 6320, 80 stays 80 and 500 stays 500. Negative values are steps too, so -2 gives -160,
    // and the most negative text is expected as INT64_MIN.
    const Case cases[] = {{"10", 800},
                          {"80", 80},
                          {"0", 0},
                          {"79", 6320},
                          {"500", 500},
                          {"-2", -160},
                          {"-9223372036854775807", INT64_MIN}};
    for (const Case& c : cases) {
        std::unique_ptr<CSpriteAnimate> animate(
            static_cast<CSpriteAnimate*>(CSpriteAnimate::Create(&state)));
        std::unique_ptr<CSpriteAnimateFrame> frame(
            static_cast<CSpriteAnimateFrame*>(CSpriteAnimateFrame::Create(&state)));
        animate->SetProperty("delay", c.text, 0);
        frame->SetProperty("start", c.text, 0);
        frame->SetProperty("delay", c.text, 0);
        // The same text gives the same value for the animation's total and for a frame's start and
        // duration.
        EXPECT_EQ(animate->m_total, c.ms) << c.text;
        EXPECT_EQ(frame->m_start, c.ms) << c.text;
        EXPECT_EQ(frame->m_duration, c.ms) << c.text;
    }
}

TEST_F(AnimateTest, NewElementsAndTheirClasses) {
    std::unique_ptr<CBaseSprite> animate(CSpriteAnimate::Create(&state));
    std::unique_ptr<CBaseSprite> frame(CSpriteAnimateFrame::Create(&state));
    // The expected flag words differ from the plain element's 0x27, while the slot count is the
    // same 33.
    EXPECT_EQ(animate->m_flags, 0x23u);
    EXPECT_EQ(frame->m_flags, 0x01u);
    EXPECT_EQ(animate->GetHandlerSlotCount(), 33u);
    EXPECT_EQ(frame->GetHandlerSlotCount(), 33u);
    // CreateSpriteByTag needs the class tables; they are freed at the end so that each test builds
    // its own.
    ASSERT_EQ(BuildSpriteClassTables(), 1);
    std::unique_ptr<CBaseSprite> a(CreateSpriteByTag("animate", &state));
    std::unique_ptr<CBaseSprite> f(CreateSpriteByTag("animate-frame", &state));
    EXPECT_EQ(a->GetClassInfo(), &CSpriteAnimate::kClassNode);
    EXPECT_EQ(f->GetClassInfo(), &CSpriteAnimateFrame::kClassNode);
    EXPECT_STREQ(a->GetTagName(), "animate");
    EXPECT_STREQ(f->GetTagName(), "animate-frame");
    FreeSpriteClassTables();
}

TEST_F(AnimateTest, TwoHalvesAlternateWhileLooping) {
    CSpriteAnimate* animate = Build("1000", true, {{"0", "500"}, {"500", "500"}});
    ASSERT_EQ(animate->GetFrameCount(), 2);
    // Each tick shows the time the previous tick reached.
    const struct {
        int64_t step;
        const char* shown;
        uint64_t time;
    } ticks[] = {
        {0, "10", 0},     {250, "10", 250}, {250, "10", 500}, {250, "01", 750},  {250, "01", 0},
        {500, "10", 500}, {499, "01", 999}, {1, "01", 0},     {2600, "10", 600},  // a long frame
                                                                                  // wraps more than
                                                                                  // once
        {0, "01", 600},
    };
    // Frames cover 0 to 500 and 500 to 1000. The +250 step to 750 is still shown by 500, so "01".
    // The next +250 reaches 1000, which wraps to 0, while the frames are chosen by 750. The +2600
    // step from 0 keeps the remainder 600, while the frames are chosen by 0.
    for (const auto& t : ticks) {
        Step(animate, t.step);
        EXPECT_EQ(Shown(animate), t.shown) << "after +" << t.step;
        EXPECT_EQ(animate->m_time, t.time) << "after +" << t.step;
    }
}

TEST_F(AnimateTest, WithoutLoopEveryFrameEndsHidden) {
    CSpriteAnimate* animate = Build("1000", false, {{"0", "300"}, {"300", "300"}});
    Step(animate, 0);
    EXPECT_EQ(Shown(animate), "10");
    // 400 ms lands in the second frame's window of 300 to 600; the following tick of +0 makes it
    // shown.
    Step(animate, 400);
    Step(animate, 0);
    EXPECT_EQ(Shown(animate), "01");
    // With no loop the time is not reduced by the total, so 1400 lies past both windows and hides
    // both frames.
    Step(animate, 1000);
    Step(animate, 0);
    EXPECT_EQ(Shown(animate), "00");
    EXPECT_EQ(animate->m_time, 1400u);  // keeps growing
}

TEST_F(AnimateTest, HiddenTimeDoesNotCount) {
    CSpriteAnimate* animate = Build("1000", true, {{"0", "500"}, {"500", "500"}});
    Step(animate, 300);
    EXPECT_EQ(animate->m_time, 300u);
    // Hiding the parent stops the count: the 5000 ms that pass while hidden are not added, and the
    // frames keep their flags.
    parent->SetVisible(0, 0);
    Step(animate, 5000);
    EXPECT_EQ(animate->m_time, 300u);
    EXPECT_EQ(Shown(animate), "10");  // left as they were
    parent->SetVisible(1, 0);
    // Only the 250 ms after showing again count: 300 + 250 = 550, inside the second frame's
    // window.
    Step(animate, 250);
    EXPECT_EQ(animate->m_time, 550u);
    Step(animate, 0);
    EXPECT_EQ(Shown(animate), "01");
}

TEST_F(AnimateTest, TheTimeSurvivesTheClockWrap) {
    // 0xFFFFFF00 is 256 ms before the 32-bit tick wraps. The +512 step leaves the tick at 0x100,
    // and the animation still counts 512.
    clock.setTickMs(0xFFFFFF00u);
    CSpriteAnimate* animate = Build("1000", false, {{"0", "500"}, {"500", "500"}});
    Step(animate, 512);  // the 32-bit clock passes 0 in between
    EXPECT_EQ(Sys_GetTickMs(), 0x100u);
    EXPECT_EQ(animate->m_time, 512u);
    Step(animate, 0);
    EXPECT_EQ(Shown(animate), "01");
}

TEST_F(AnimateTest, AFrameWithoutASizeTakesTheBoundsOfItsChildren) {
    // Built by hand rather than through Build, so that the frame has a zero size.
    parent = CBaseSprite::Create(&state);
    auto* animate = static_cast<CSpriteAnimate*>(CSpriteAnimate::Create(&state));
    parent->AddChild(animate);
    CBaseSprite* frame = CSpriteAnimateFrame::Create(&state);
    frame->m_rect = CanvasRect{2, 3, 0, 0};
    animate->AddChild(frame);
    CBaseSprite* a = CBaseSprite::Create(&state);
    a->m_rect = CanvasRect{4, 5, 10, 6};
    CBaseSprite* b = CBaseSprite::Create(&state);
    b->m_rect = CanvasRect{8, 1, 3, 3};
    frame->AddChild(a);
    frame->AddChild(b);
    // Children that are not frames are not collected.
    animate->AddChild(CBaseSprite::Create(&state));
    animate->BuildChildrenFinished();
    // Only the frame counts; the plain child added after it is skipped.
    ASSERT_EQ(animate->GetFrameCount(), 1);
    // The union of the children runs over x from 4 to 14 and y from 1 to 11, giving 10 by 10 at
    // (4, 1). Moved by the frame's own (2, 3), it becomes (6, 4, 10, 10).
    EXPECT_EQ(frame->m_rect, (CanvasRect{6, 4, 10, 10}));
}

TEST_F(AnimateTest, ARemovedFrameIsNoLongerShownOrHidden) {
    CSpriteAnimate* animate = Build("1000", true, {{"0", "500"}, {"500", "500"}});
    CBaseSprite* second = animate->GetFrame(1);
    // Removed and deleted before any tick, the second frame must also leave the animation's frame
    // list, because the later ticks set flags on every listed frame.
    animate->RemoveChild(second);
    delete second;
    Step(animate, 600);
    Step(animate, 0);  // would show the second frame
    EXPECT_EQ(animate->m_time, 600u);
    // At 600 the first frame's window of 0 to 500 is over, so it is hidden, and it is the only
    // frame left to set.
    EXPECT_FALSE(animate->GetFrame(0)->m_flags & kSpriteFlagVisible);
}

TEST_F(AnimateTest, ACopyKeepsItsClockAndCollectsItsOwnFrames) {
    // The delays 10 and 5 are steps, giving 800 ms in all and frames starting at 0 and 400.
    CSpriteAnimate* animate = Build("10", true, {{"0", "5"}, {"5", "5"}});
    Step(animate, 120);
    CBaseSprite* target = CBaseSprite::Create(&state);
    parent->AddChild(target);
    // The copy goes under target. It keeps the 120 ms reached and the loop, and its frames are the
    // copied ones, whose parent is the copy.
    auto* copy = static_cast<CSpriteAnimate*>(CBaseSprite::CloneTree(animate, target));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->m_time, 120u);
    EXPECT_EQ(copy->m_total, 800);
    EXPECT_TRUE(copy->m_loop);
    ASSERT_EQ(copy->GetFrameCount(), 2);
    EXPECT_EQ(copy->GetFrame(0)->m_parent, copy);
    EXPECT_EQ(static_cast<CSpriteAnimateFrame*>(copy->GetFrame(1))->m_start, 400);
    // A second build appends the frames again.
    copy->BuildChildrenFinished();
    EXPECT_EQ(copy->GetFrameCount(), 4);
}

TEST_F(AnimateTest, TheShownFrameIsDrawn) {
    CCanvas canvas(&state);
    canvas.Create(64, 24, kDeviceModeSoftware);
    // A 64 by 24 software canvas holds both drawings side by side; it is cleared first so that the
    // reference compares only what is drawn.
    canvas.ClearRect(0, 0, 64, 24);
    CSpriteAnimate* animate = Build("1000", true, {{"0", "500"}, {"500", "500"}});
    auto* red = new CFill(&state, 0xFFE04040);
    red->m_rect = CanvasRect{4, 4, 16, 16};
    auto* blue = new CFill(&state, 0xFF4040E0);
    blue->m_rect = CanvasRect{12, 4, 16, 16};
    animate->GetFrame(0)->AddChild(red);
    animate->GetFrame(1)->AddChild(blue);
    Step(animate, 0);
    // At time 0 the first frame is shown, so the red fill is drawn with the animation at x 0.
    CBaseSprite::DrawThroughProtocol(animate, &canvas);
    Step(animate, 500);
    Step(animate, 0);
    // After 500 ms the second frame is shown; moving the animation to x 32 puts the blue fill in
    // the right half of the same canvas.
    animate->m_rect.x = 32;
    CBaseSprite::DrawThroughProtocol(animate, &canvas);
    // The row stride is 64 pixels of 4 bytes each.
    EXPECT_TRUE(testsupport::MatchesReference("sprites/animate.png", canvas.GetDevice()->pixels, 64,
                                              24, 64 * 4, 0));
}

}  // namespace
