// Animation callbacks through the script table the engine installs, as a
// loaded page meets them: the step callback of a number animation hears each
// step, end callbacks run once, and an empty callback name calls nothing.
#include <gtest/gtest.h>

#include <string>

#include "page_fixture.h"
#include "platform/time/clock.h"

namespace {

using librarytest::PageTest;

// Each test loads a page with one 50 by 50 node named box, plus a script that records each
// callback's arguments in steps and ends. Frames are driven by moving the test clock and ticking
// the page.
class AnimationCallbacks : public PageTest {
protected:
    void SetUp() override {
        WritePage("anim", "<node name='box' rect='0,0,50,50'/>",
                  "steps = {}\n"
                  "ends = {}\n"
                  "function step(h, user, elapsed, duration)\n"
                  "  steps[#steps + 1] = user .. ':' .. elapsed .. '/' .. duration\n"
                  "end\n"
                  "function done(h, user, flag)\n"
                  "  ends[#ends + 1] = user .. ':' .. tostring(flag)\n"
                  "end\n"
                  "function list(t) return table.concat(t, ' ') end\n");
        // Navigate must answer 1, and PumpAll lets the navigation finish before Current() is asked
        // for the page.
        ASSERT_EQ(Navigation()->Navigate(Url("anim").c_str(), 1, 1), 1);
        world_.PumpAll();
        page_ = Current();
        ASSERT_NE(page_, nullptr);
    }
    // One frame of the page tree ms later.
    void Frame(int64_t ms) {
        // The clock moves before OnTick, so Sys_GetTickMs gives the page the later time.
        clock_.advance(ms);
        page_->OnTick(Sys_GetTickMs());
    }
    std::string Steps() { return Eval(page_, "list(steps)"); }
    std::string Ends() { return Eval(page_, "list(ends)"); }

    CBaseSprite* page_ = nullptr;
};

TEST_F(AnimationCallbacks, ANumberAnimationReportsEachStepThenEndsOnce) {
    ASSERT_EQ(Run(page_,
                  "local box = FindChildSprite(GetCurScene(), 'box')\n"
                  "a = SpriteAct_CreateNumber(box, 'alpha', 0, 255, 100)\n"
                  "if a == 0 then fail('not created') end\n"
                  "expect('set', SpriteAct_SetCallback(a, 7, 'done', 'step'), true)\n"),
              "");
    // The first frame starts the animation at elapsed 0. The next three reach 40, 80 and 120 ms,
    // and 120 is reported as the duration, 100, as the end callback runs with flag false.
    Frame(0);
    Frame(40);
    Frame(40);
    Frame(40);
    // This frame, at 160 ms, adds nothing, because the animation has already ended.
    Frame(40);
    EXPECT_EQ(Steps(), "7:0/100 7:40/100 7:80/100 7:100/100");
    EXPECT_EQ(Ends(), "7:false");
}

TEST_F(AnimationCallbacks, ColourAndRectangleAnimationsCallTheirEnd) {
    ASSERT_EQ(Run(page_,
                  "local box = FindChildSprite(GetCurScene(), 'box')\n"
                  "local c = SpriteAct_CreateColor(box, 'bgcolor', '#000000', '#FFFFFF', 50)\n"
                  "local r = SpriteAct_CreateRect(box, 0, 0, 50, 50, 10, 10, 60, 60, 80)\n"
                  "expect('colour', SpriteAct_SetCallback(c, 1, 'done', nil), true)\n"
                  "expect('rect', SpriteAct_SetCallback(r, 2, 'done', ''), true)\n"),
              "");
    // Six 20 ms frames reach 120 ms, past both durations of 50 and 80, so each end callback runs
    // once. Passing nil or '' as the step name calls no step function.
    for (int i = 0; i < 6; ++i) Frame(20);
    EXPECT_EQ(Ends(), "1:false 2:false");
    EXPECT_EQ(Steps(), "") << "an empty step name calls nothing";
}

TEST_F(AnimationCallbacks, AnEmptyEndNameCallsNothing) {
    ASSERT_EQ(Run(page_,
                  "local box = FindChildSprite(GetCurScene(), 'box')\n"
                  "a = SpriteAct_CreateNumber(box, 'alpha', 0, 255, 30)\n"
                  "expect('set', SpriteAct_SetCallback(a, 3, '', 'step'), true)\n"),
              "");
    // Elapsed 0 at the first frame, then 40 ms passes the 30 ms duration and is reported as 30/30.
    // The second 40 ms frame adds no step, and the end name '' calls nothing.
    Frame(0);
    Frame(40);
    Frame(40);
    EXPECT_EQ(Steps(), "3:0/30 3:30/30");
    EXPECT_EQ(Ends(), "");
}

}  // namespace
