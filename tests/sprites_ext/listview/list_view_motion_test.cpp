// The list view in motion, driven by pointer events and frames on the fake
// clock: the pull past an edge, "limit", spring-back, the animated scroll,
// the fling and its limit, the rest before release, the automatic bar's
// fade and the slider drag.
#include <gtest/gtest.h>

#include "platform/base/mem.h"
#include "platform/containers/touch_set.h"
#include "sprites_ext/listview/list_fixture.h"

namespace {

using listtest::ElementAttributes;
using listtest::RectText;

// A list 100 x 200 at (0, 0) with twenty items 50 high: 800 to scroll.
class ListMotionTest : public listtest::ListFixture {
protected:
    void SetUp() override {
        ListFixture::SetUp();
        list = Build({});
    }
    CSpriteListView* Build(ElementAttributes attributes) {
        attributes.push_back({"OnMoveList", "Moved"});
        attributes.push_back({"OnHead", "Head"});
        attributes.push_back({"OnTrail", "Trail"});
        CSpriteListView* made = MakeList("0,0,100,200", attributes);
        AddItems(made, std::vector<int64_t>(20, 50));
        Finish(made);
        return made;
    }
    // The content offsets after each of n frames ms apart.
    std::vector<int64_t> Offsets(int n, int64_t ms = 16) {
        std::vector<int64_t> out;
        for (int i = 0; i < n; ++i) {
            Frame(ms);
            out.push_back(list->m_contentY);
        }
        return out;
    }
    CSpriteListView* list = nullptr;
};

TEST_F(ListMotionTest, PullPastTheStartMovesHalfAndLimitHoldsIt) {
    Down(50, 100);
    Move(50, 140);
    EXPECT_EQ(list->m_contentY, 20);
    EXPECT_EQ(CallsOf("Moved"), (std::vector<std::vector<int64_t>>{{20, 20, 0}}));
    Up(50, 140);
    EXPECT_EQ(CallsOf("Head").size(), 1u);  // pulled beyond the antenna
    EXPECT_EQ(page.root()->m_capturedChild, nullptr);

    page.script.calls.clear();
    delete list;
    list = Build({{"limit", "true"}});
    Down(50, 100);
    Move(50, 140);
    EXPECT_EQ(list->m_contentY, 0);
    EXPECT_TRUE(CallsOf("Moved").empty());
    Up(50, 140);
    EXPECT_TRUE(CallsOf("Head").empty());
}

TEST_F(ListMotionTest, FollowsTheFingerSmoothedWithoutLosingDistance) {
    Down(50, 150);
    Move(50, 147);  // within the slop: no scroll yet
    EXPECT_EQ(list->m_contentY, 0);
    EXPECT_EQ(list->m_touchMode, kListTouchNone);
    Move(50, 130);  // out of the slop
    EXPECT_EQ(list->m_touchMode, kListTouchScroll);
    for (int64_t y : {120, 117, 100, 99, 60}) Move(50, y);
    // Each step is the average of the last two; what it keeps back comes
    // when the finger stops.
    EXPECT_EQ(list->m_contentY, -72);
    EXPECT_EQ(list->m_stepRemainder, -15);
    Move(50, 60);
    EXPECT_EQ(list->m_contentY, -87);
    Move(80, 60);  // across the axis only
    EXPECT_EQ(list->m_contentY, -87);
    Up(80, 60);
    EXPECT_TRUE(CallsOf("Head").empty());
}

TEST_F(ListMotionTest, SpringsBackFromPastEitherEdge) {
    list->m_contentY = 100;
    EXPECT_EQ(Offsets(4), (std::vector<int64_t>{31, 9, 2, 0}));
    list->m_contentY = -900;
    std::vector<int64_t> past;
    for (int64_t o : Offsets(6)) past.push_back(o + 800);
    EXPECT_EQ(past, (std::vector<int64_t>{-32, -10, -4, -2, -1, 0}));
    EXPECT_EQ(Offsets(2), (std::vector<int64_t>{-800, -800}));
}

TEST_F(ListMotionTest, AnimatedScrollTakesTheLargerHalfEachFrame) {
    struct Case {
        int64_t pending;
        std::vector<int64_t> steps;
    };
    const Case cases[] = {
        {20, {10, 5, 3, 2, 0}}, {7, {4, 3, 0}}, {-3, {-3, 0}}, {-9, {-5, -2, -2, 0}}};
    for (const Case& c : cases) {
        list->m_contentY = -400;
        list->m_pendingScroll = c.pending;
        std::vector<int64_t> steps;
        int64_t last = -400;
        for (int64_t o : Offsets(static_cast<int>(c.steps.size()))) {
            steps.push_back(o - last);
            last = o;
        }
        EXPECT_EQ(steps, c.steps) << c.pending;
    }
}

TEST_F(ListMotionTest, FlingNeedsSpeedAndLastsByItsSpeed) {
    // 640 x 1136 and speed layer 10: the limit is 5680.
    Screen(640, 1136);
    list->ComputeFlingLimit();
    ASSERT_EQ(list->m_flingLimit, 5680);
    // max(500, min(2000, 200 + 3000 x 1200 / 5680)) = 833 ms; slow flings
    // last the least, fast ones the speed layer's 2000.
    EXPECT_EQ(list->FlingDuration(3000), 833);
    EXPECT_EQ(list->FlingDuration(-3000), 833);
    EXPECT_EQ(list->FlingDuration(1000), 500);
    EXPECT_EQ(list->FlingDuration(20000), 2000);
    struct Case {
        int64_t velocity;
        int64_t duration;
    };
    // 400 is below 5680 / 12 = 473: no fling at all.
    const Case cases[] = {{400, 0}, {-3000, 833}, {-1000, 500}, {5000, 1256}};
    // A list long enough that no fling reaches an end.
    AddItems(list, std::vector<int64_t>(80, 50));
    list->Adjust();
    ASSERT_EQ(list->m_contentLength, 4800);
    for (const Case& c : cases) {
        list->m_contentY = -2400;
        list->m_flingTime = 0;
        list->m_flingVelocity = c.velocity;
        page.env.clock.advance(20);
        list->m_lastActivity = Sys_GetTickMs();
        int64_t steps = 0;
        while (list->m_flingVelocity != 0 && steps < 500) {
            Frame(20);
            ++steps;
        }
        EXPECT_EQ(list->m_flingVelocity, 0) << c.velocity;
        if (c.duration == 0) {
            EXPECT_EQ(list->m_contentY, -2400);
            continue;
        }
        EXPECT_EQ(list->m_contentY < -2400, c.velocity < 0) << c.velocity;
        EXPECT_NE(list->m_contentY, -2400) << c.velocity;
        // It runs for most of its duration and never past it.
        EXPECT_GT(list->m_flingTime, c.duration / 2) << c.velocity;
        EXPECT_LE(list->m_flingTime, c.duration + 20) << c.velocity;
    }
}

TEST_F(ListMotionTest, AFingerRestingBeforeReleaseDoesNotFling) {
    SetTouchSpeed(-2000);
    for (bool rest : {false, true}) {
        list->SetContentPos(0, -200);
        Down(50, 150);
        Move(50, 120);
        Move(50, 100);
        const int64_t released = list->m_contentY;
        if (rest) Frame(200);
        Up(50, 100);
        Frame(16);
        Frame(16);
        if (rest)
            EXPECT_EQ(list->m_contentY, released);
        else
            EXPECT_LT(list->m_contentY, released - 5);
        // Any press stops a fling at once.
        Down(50, 100);
        EXPECT_EQ(list->m_flingVelocity, 0);
        Up(50, 100);
    }
}

TEST_F(ListMotionTest, AutomaticBarFadesOutAfterRest) {
    page.env.Put(u"MODULE:\\app\\slider.png", testsupport::ImageEnv::SolidPng(6, 20, 0xFF00FF00));
    list->SetProperty("scrollbar_slider", "MODULE:\\app\\slider.png", 0);
    list->SetProperty("scroll", "auto", 0);
    list->Layout(0, nullptr);
    ASSERT_EQ(list->m_scrollMode, kScrollModeAutoShown);
    std::vector<int64_t> alphas;
    for (int i = 0; i < 12; ++i) {
        Frame(250);
        alphas.push_back(list->m_scrollMode == kScrollModeAutoShown ? list->m_barAlpha : 0);
    }
    EXPECT_EQ(alphas, (std::vector<int64_t>{255, 255, 255, 255, 255, 215, 175, 135, 95, 0, 0, 0}));
    // A scroll shows it again at full strength.
    Down(50, 150);
    Move(50, 100);
    EXPECT_EQ(list->m_scrollMode, kScrollModeAutoShown);
    EXPECT_EQ(list->m_barAlpha, 255);
    Up(50, 100);
}

TEST_F(ListMotionTest, SliderDragMovesTheContentAlongWithIt) {
    page.env.Put(u"MODULE:\\app\\slider.png", testsupport::ImageEnv::SolidPng(6, 20, 0xFF00FF00));
    list->SetProperty("scrollbar_slider", "MODULE:\\app\\slider.png", 0);
    list->SetProperty("scroll", "show", 0);
    list->Adjust();
    // 180 x 200 / 1000 = 36 long, a track of 164.
    ASSERT_EQ(list->m_barGeometry[kBarSlider].length, 36);
    ASSERT_EQ(list->m_trackLength, 164);
    Down(97, 10);
    EXPECT_EQ(list->m_touchMode, kListTouchSlider);
    Move(97, 92);
    EXPECT_EQ(list->m_barGeometry[kBarSlider].position, 82);
    EXPECT_EQ(list->m_contentY, -400);
    Move(97, 400);
    EXPECT_EQ(list->m_barGeometry[kBarSlider].position, 164);
    EXPECT_EQ(list->m_contentY, -800);
    Up(97, 400);
    // Moving the content moves the slider.
    list->MoveList(0, 400, kListMoveInvalidate, 1, nullptr, 0);
    EXPECT_EQ(list->m_barGeometry[kBarSlider].position, 82);
}

TEST_F(ListMotionTest, OneFingerOfTwoLiftingHandsTheScrollToTheOther) {
    list->m_rect.x = 20;
    list->m_rect.y = 30;
    Down(70, 100);
    // Fingers 3 and 8 down; 3 lifts: the list goes on from finger 8.
    MemPtr<TouchSet> lift(TouchSet_Create(6, 2));
    lift->reserved = 3;
    TouchSet_SetPoint(lift.get(), 0, 3, 60, 130);
    TouchSet_SetPoint(lift.get(), 1, 8, 50, 150);
    page.env.clock.advance(16);
    EXPECT_EQ(list->OnTouchEvent(lift.get()), 1);
    EXPECT_EQ(list->m_lastTouchX, 30);
    EXPECT_EQ(list->m_lastTouchY, 120);
    EXPECT_EQ(list->m_flingVelocity, 0);
    Move(50, 110);
    EXPECT_EQ(list->m_contentY, -40);
    Up(50, 110);
    // Without a finger down, or for any other set, nothing is taken.
    EXPECT_EQ(list->OnTouchEvent(lift.get()), 0);
}

TEST_F(ListMotionTest, ADragNearAnEdgeScrollsTheList) {
    list->m_rect.y = 100;  // the list spans 100..300 in its parent
    list->SetContentPos(0, -400);
    struct Case {
        int64_t y;
        int64_t step;
    };
    // Beyond an edge by k: 5 below 20, 20 above 83, else k / 4.
    const Case cases[] = {{200, 0}, {300, -5}, {340, -10}, {400, -20},
                          {100, 5}, {90, 5},   {40, 15},   {10, 20}};
    for (const Case& c : cases) {
        list->SetContentPos(0, -400);
        int64_t x = 30, y = c.y;
        EXPECT_EQ(list->ScrollForDrag(&x, &y), c.step != 0 ? 1 : 0) << c.y;
        EXPECT_EQ(y, c.step) << c.y;
        EXPECT_EQ(x, 0);
        EXPECT_EQ(list->m_contentY, -400 + c.step) << c.y;
    }
    // Nothing past the ends.
    list->SetContentPos(0, 0);
    int64_t x = 30, y = 10;
    EXPECT_EQ(list->ScrollForDrag(&x, &y), 0);
    list->SetContentPos(0, -800);
    y = 400;
    EXPECT_EQ(list->ScrollForDrag(&x, &y), 0);
    EXPECT_EQ(list->m_contentY, -800);
}

}  // namespace
