// The drawing view's touch input: the pointer stream, the ten-slot
// multi-touch table and the long press.
#include "shell/window/zerith_view.h"

#include <gtest/gtest.h>

#include <vector>

#include "shell/start/host_timers.h"
#include "shell/window/overlay_views.h"
#include "support/fake_clock.h"
#include "support/touch_recorder.h"

namespace {

using Pointer = testsupport::PointerEvent;

class ZerithViewTouch : public ::testing::Test {
protected:
    void SetUp() override {
        HostTimers_Reset();
        ASSERT_TRUE(view_.createTouchSet(1, 0));
    }
    void TearDown() override { HostTimers_Reset(); }
    void Wait(int64_t ms) {
        clock_.advance(ms);
        HostTimers_RunDue();
    }

    testsupport::FakeClock clock_;
    testsupport::TouchRecorder rec_;
    ZerithView view_;
};

}  // namespace

TEST_F(ZerithViewTouch, PositionsOnAScaledDeviceUnderAStatusBar) {
    // Scale 2 with the 40-pixel offset of a view lying under a status bar.
    ASSERT_TRUE(view_.createTouchSet(2, 40));
    TouchContact t{5, 10.7, 15.2};
    view_.touchesBegan(&t, 1);
    ASSERT_EQ(rec_.pointers.size(), 1u);
    EXPECT_EQ(rec_.pointers[0], (Pointer{5, 21, 0}));  // y: 30 - 40, held at 0
    ASSERT_EQ(rec_.records.size(), 1u);
    ASSERT_EQ(rec_.records[0].points.size(), 1u);
    // Multi-touch points are whole points scaled, with no offset.
    EXPECT_EQ(rec_.records[0].points[0].x, 20);
    EXPECT_EQ(rec_.records[0].points[0].y, 30);
    EXPECT_EQ(view_.PackedPosition(10.7, 15.2), 21u);
    EXPECT_EQ(view_.PackedPosition(100, 200), 200u | (360u << 16));
    // A finger dragged off the view's edges stays inside the packed halves.
    EXPECT_EQ(view_.PackedPosition(-5, 10), 0u);
    EXPECT_EQ(view_.PackedPosition(40000, 40000), 0xFFFFu | (0xFFFFu << 16));
}

TEST_F(ZerithViewTouch, FingersTakeTheLowestFreeSlots) {
    TouchContact two[2] = {{100, 1, 2}, {200, 3, 4}};
    view_.touchesBegan(two, 2);
    // One pointer event for the callback, one record per new finger.
    ASSERT_EQ(rec_.pointers.size(), 1u);
    EXPECT_EQ(rec_.pointers[0], (Pointer{5, 1, 2}));
    ASSERT_EQ(rec_.records.size(), 2u);
    EXPECT_EQ(rec_.records[0].kind, 5);
    EXPECT_EQ(rec_.records[0].points[0].id, 0);
    EXPECT_EQ(rec_.records[1].points[0].id, 1);
    EXPECT_EQ(rec_.records[1].points[0].x, 3);

    rec_.clear();
    TouchContact moved[2] = {{100, 11, 12}, {200, 13, 14}};
    view_.touchesMoved(moved, 2);
    ASSERT_EQ(rec_.records.size(), 1u);
    EXPECT_EQ(rec_.records[0].kind, 7);
    ASSERT_EQ(rec_.records[0].points.size(), 2u);
    EXPECT_EQ(rec_.records[0].points[1].id, 1);
    EXPECT_EQ(rec_.records[0].points[1].x, 13);
    EXPECT_EQ(rec_.pointers[0], (Pointer{7, 11, 12}));

    // The first finger lifts; a new one takes its slot 0.
    rec_.clear();
    view_.touchesEnded(&moved[0], 1);
    ASSERT_EQ(rec_.records.size(), 1u);
    EXPECT_EQ(rec_.records[0].kind, 6);
    EXPECT_EQ(rec_.records[0].points[0].id, 0);
    EXPECT_EQ(rec_.pointers[0], (Pointer{6, 11, 12}));
    TouchContact third{300, 5, 5};
    view_.touchesBegan(&third, 1);
    EXPECT_EQ(view_.TouchIndex[0], 300);
    EXPECT_EQ(view_.TouchIndex[1], 200);

    // A move naming a finger without a slot contributes nothing, but the
    // record still goes out.
    rec_.clear();
    TouchContact stranger{999, 1, 1};
    view_.touchesMoved(&stranger, 1);
    ASSERT_EQ(rec_.records.size(), 1u);
    EXPECT_TRUE(rec_.records[0].points.empty());
}

TEST_F(ZerithViewTouch, TheEleventhFingerGetsNoSlot) {
    for (int i = 0; i < kTouchSlots; ++i) {
        TouchContact t{i, double(i), 0};
        view_.touchesBegan(&t, 1);
    }
    rec_.clear();
    TouchContact eleventh{10, 50, 50};
    view_.touchesBegan(&eleventh, 1);
    EXPECT_TRUE(rec_.records.empty());
    ASSERT_EQ(rec_.pointers.size(), 1u);  // the pointer stream goes on
    EXPECT_EQ(rec_.pointers[0].code, 5);

    // A callback with more than ten touches sends no record at all.
    rec_.clear();
    std::vector<TouchContact> many;
    for (int i = 0; i < 11; ++i) many.push_back({i, 1, 1});
    view_.touchesMoved(many.data(), 11);
    view_.touchesEnded(many.data(), 11);
    EXPECT_TRUE(rec_.records.empty());
    EXPECT_EQ(rec_.pointers.size(), 2u);
    EXPECT_TRUE(view_.TouchIndex[9].has_value());  // kept until a cancel

    rec_.clear();
    view_.touchesCancelled(many.data(), 11);
    ASSERT_EQ(rec_.pointers.size(), 1u);
    EXPECT_EQ(rec_.pointers[0].code, 6);
    ASSERT_EQ(rec_.records.size(), 1u);
    EXPECT_EQ(rec_.records[0].kind, 0);
    EXPECT_EQ(rec_.records[0].points.size(), 10u);  // count n, at most 10
    for (int s = 0; s < kTouchSlots; ++s) EXPECT_FALSE(view_.TouchIndex[s].has_value());
}

TEST_F(ZerithViewTouch, LongPressTable) {
    const struct {
        const char* what;
        double dx, dy;   // a move after 100 ms (0, 0: no move)
        int64_t upAtMs;  // release time, -1 for none
        bool longPress;
    } cases[] = {
        {"held still", 0, 0, -1, true},
        {"moved 28 pixels", 28, -28, -1, true},
        {"moved 29 pixels across", 29, 0, -1, false},
        {"moved 29 pixels down", 0, 29, -1, false},
        {"released at 499 ms", 0, 0, 499, false},
        {"released at 500 ms", 0, 0, 500, true},  // the check runs first
    };
    for (const auto& c : cases) {
        HostTimers_Reset();
        ASSERT_TRUE(view_.createTouchSet(1, 0));
        rec_.clear();
        TouchContact t{1, 100, 200};
        view_.touchesBegan(&t, 1);
        Wait(100);
        if (c.dx != 0 || c.dy != 0) {
            TouchContact m{1, 100 + c.dx, 200 + c.dy};
            view_.touchesMoved(&m, 1);
        }
        for (int64_t ms = 100; ms < 600; ms += 1) {
            if (ms == c.upAtMs) view_.touchesEnded(&t, 1);
            Wait(1);
        }
        bool fired = false;
        for (const Pointer& p : rec_.pointers) {
            if (p.code != 8) continue;
            fired = true;
            EXPECT_EQ(p, (Pointer{8, 100, 200})) << c.what;  // the down position
        }
        EXPECT_EQ(fired, c.longPress) << c.what;
    }
}

TEST_F(ZerithViewTouch, OnlyThePressThatScheduledTheCheckCanBecomeLong) {
    TouchContact t{1, 10, 10};
    view_.touchesBegan(&t, 1);
    Wait(100);
    view_.touchesEnded(&t, 1);
    Wait(200);
    view_.touchesBegan(&t, 1);  // the second press is held
    Wait(200);            // the first press's check runs now: 500 ms after it
    for (const Pointer& p : rec_.pointers) EXPECT_NE(p.code, 8);
    Wait(300);  // the second press's own 500 ms
    EXPECT_EQ(rec_.pointers.back(), (Pointer{8, 10, 10}));
}

namespace {

// A shell view over the top left 20 x 20 pixels of the canvas.
class CornerView : public OverlayView {
public:
    ~CornerView() override { OverlayViews_Remove(this); }
    bool overlayShown() const override { return true; }
    OverlayFrame overlayFrame() const override { return {0, 0, 20, 20}; }
    bool overlayPicture(OverlayPicture*) override { return false; }
    void overlayTouch(OverlayTouch, double x, double y) override {
        touches.push_back({static_cast<int>(x), static_cast<int>(y)});
    }
    std::vector<std::pair<int, int>> touches;
};

}  // namespace

TEST_F(ZerithViewTouch, ATouchThatBeginsOnAShellViewIsThatViewsAlone) {
    CornerView corner;
    OverlayViews_Add(&corner);
    TouchContact on{1, 5, 6};
    view_.touchesBegan(&on, 1);
    TouchContact moved{1, 30, 30};
    view_.touchesMoved(&moved, 1);
    view_.touchesEnded(&moved, 1);
    EXPECT_TRUE(rec_.pointers.empty());
    EXPECT_TRUE(rec_.records.empty());
    EXPECT_EQ(corner.touches, (std::vector<std::pair<int, int>>{{5, 6}, {30, 30}, {30, 30}}));
    // Beginning elsewhere, the engine has the touch, even across the view.
    TouchContact off{2, 40, 40};
    view_.touchesBegan(&off, 1);
    view_.touchesEnded(&on, 1);
    EXPECT_EQ(rec_.pointers.size(), 2u);
    EXPECT_EQ(corner.touches.size(), 3u);
}
