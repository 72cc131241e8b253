// Sight mode through the element base's routing: set-up of the zoom limits,
// taps and double taps, drags that hand over to an enclosing pager at the
// picture's edge, flings as animations, pinches with their limits and the
// hand-over to one finger, zooming back, and records cleared under a fling.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/pixmap/pixmap.h"
#include "platform/base/mem.h"
#include "platform/containers/touch_set.h"
#include "sprites/act/sprite_act.h"
#include "sprites/act/sprite_act_ctrl.h"
#include "sprites/image/sprite_image.h"
#include "sprites/image/sprite_image_sight.h"
#include "sprites/services/sprites_init.h"
#include "support/fake_sprite_script.h"
#include "support/image_env.h"

namespace {

using testsupport::ImageEnv;

// A pager-like parent: it takes the moves its captured child declines.
class CPager : public CBaseSprite {
public:
    // Handler slots are allocated here because the pager receives routed pointer events as a child
    // of the page.
    explicit CPager(CEngineState* engine) : CBaseSprite(engine) { AllocHandlerSlots(); }
    int OnMouseMove(int64_t x, int64_t y) override {
        // The base routing passes the move to the captured child. Only when nothing takes it does
        // the pager record the x and claim the move by returning 1. So takenOver lists exactly the
        // moves the image declined.
        if (CBaseSprite::OnMouseMove(x, y)) return 1;
        takenOver.push_back(x);
        return 1;
    }
    std::vector<int64_t> takenOver;
};

// A 300 x 480 screen (touch slop 10), a pager filling it and the image at
// (50, 100), 200 x 150, in sight mode.
class SightTest : public ::testing::Test {
protected:
    SightTest() {
        // Sprites_Init runs before any element is made, and Sprites_Exit runs after the page is
        // deleted in the destructor.
        Sprites_Init();
        page = new CBaseSprite(&env.state);
        page->AllocHandlerSlots();
        // With kSpriteOwnsActCtrl set, the page owns the action controller created below, where
        // fling actions are registered.
        page->m_flags2 |= kSpritePageRoot | kSpriteOwnsActCtrl;
        page->m_rect = CanvasRect{0, 0, 300, 480};
        // Script calls made by handlers (OnDbClick, OnSightMove) go to the fake script, which
        // records them and returns the result set for each function name.
        page->m_script = script.host();
        page->m_actCtrl = new CSpriteActCtrl(page);
        env.state.m_pageRoot = page;
        pager = new CPager(&env.state);
        pager->m_rect = CanvasRect{0, 0, 300, 480};
        page->AddChild(pager);
        // The photo (400 x 300) is exactly twice the 200 x 150 element in both directions. The
        // small picture (40 x 30) is a fifth of it.
        env.Put(u"MODULE:\\app\\photo.png", ImageEnv::PatternPng(400, 300));
        env.Put(u"MODULE:\\app\\small.png", ImageEnv::PatternPng(40, 30));
    }
    ~SightTest() override {
        env.state.m_pageRoot = nullptr;
        delete page;
        Sprites_Exit();
    }

    CSpriteImage* Make(const char* src, const char* options = nullptr) {
        auto* image = static_cast<CSpriteImage*>(CSpriteImage::Create(&env.state));
        image->m_rect = CanvasRect{50, 100, 200, 150};
        pager->AddChild(image);
        // "sightoption" is set before "sight" and "src", so the options are in place when the
        // sight record and the picture are set up.
        if (options) image->SetProperty("sightoption", options, 0);
        image->SetProperty("sight", "true", 0);
        image->SetProperty("src", src, 0);
        // The layout runs at once, so the zoom values can be checked without painting.
        Layout(image);
        return image;
    }
    // What each paint does before placing the picture.
    static void Layout(CSpriteImage* image) {
        CanvasRect source;
        // No layout is done while the picture is unavailable.
        if (image->GetPixmap(&source)) image->SightLayout(source);
    }
    // Pointer events in page coordinates.
    int Down(int64_t x, int64_t y) { return page->OnMouseDown(x, y); }
    int Move(int64_t x, int64_t y) { return page->OnMouseMove(x, y); }
    int Up(int64_t x, int64_t y) { return page->OnMouseUp(x, y); }
    // A press and release 50 ms apart, followed by another 50 ms. Two Tap calls in a row therefore
    // put 100 ms between the first release and the second press.
    void Tap(int64_t x, int64_t y) {
        Down(x, y);
        env.clock.advance(50);
        Up(x, y);
        env.clock.advance(50);
    }
    // Each point is {id, x, y}, and kind is the touch event code the page routes. The set is freed
    // when the MemPtr goes.
    int Touch(int64_t kind, std::vector<std::vector<int64_t>> points) {
        MemPtr<TouchSet> set(TouchSet_Create(kind, static_cast<int64_t>(points.size())));
        for (size_t i = 0; i < points.size(); ++i)
            TouchSet_SetPoint(set.get(), static_cast<int64_t>(i), points[i][0], points[i][1],
                              points[i][2]);
        return page->OnTouchEvent(set.get());
    }
    void Tick(int64_t ms) {
        // The fake clock is advanced before OnTick, so running flings, fades and zoom-backs see
        // the new time.
        env.clock.advance(ms);
        page->OnTick(Sys_GetTickMs());
    }
    static const SpriteImageSight& S(CSpriteImage* image) { return *image->m_sight; }

    ImageEnv env;
    testsupport::FakeSpriteScript script;
    CBaseSprite* page = nullptr;
    CPager* pager = nullptr;
};

TEST_F(SightTest, SetUpFitsThePictureAndSetsTheZoomLimits) {
    struct Case {
        const char* src;
        const char* options;
        double max, min, fit, tap;
        int64_t zoomedW;
    } cases[] = {
        {"file://photo.png", nullptr, 3.0, 0.8, 1.0, 2.0, 200},
        {"file://small.png", nullptr, 3.0, 0.8, 1.0, 2.0, 200},
        {"file://small.png", "smallimage", 0.8, 0.3, 0.8, 0.0, 160},
        {"file://photo.png", "smallimage", 3.0, 0.8, 1.0, 2.0, 200},
    };
    for (const Case& c : cases) {
        CSpriteImage* image = Make(c.src, c.options);
        const SpriteImageSight& s = S(image);
        EXPECT_EQ(s.maxZoom, c.max) << c.src;
        EXPECT_EQ(s.minZoom, c.min) << c.src;
        EXPECT_EQ(s.fitZoom, c.fit) << c.src;
        EXPECT_EQ(s.zoom, c.fit) << c.src;
        EXPECT_EQ(s.tapZoom, c.tap) << c.src;
        EXPECT_EQ(s.zoomedW, c.zoomedW) << c.src;
        // Each image is removed and deleted before the next case, so only one image lies under the
        // pointer.
        pager->RemoveChild(image);
        delete image;
    }
    // A picture four times the element gets a closer double-tap view.
    env.Put(u"MODULE:\\app\\huge.png", ImageEnv::PatternPng(700, 300));
    CSpriteImage* huge = Make("file://huge.png");
    EXPECT_EQ(S(huge).tapZoom, 3.0);
    // A small picture is centred in its fitted box.
    CSpriteImage* small = Make("file://small.png", "smallimage");
    // The fitted box is 160 x 120 inside 200 x 150, so it is offset by (200 - 160) / 2 = 20 and
    // (150 - 120) / 2 = 15.
    EXPECT_EQ(S(small).panX, 20);
    EXPECT_EQ(S(small).panY, 15);
}

TEST_F(SightTest, ATapStaysPendingAndTwoQuickTapsZoomInThenBackOut) {
    CSpriteImage* image = Make("file://photo.png");
    EXPECT_EQ(Down(150, 175), 1);
    // The press captures the pointer for the image.
    EXPECT_TRUE(CBaseSprite::IsTailCapture(image));
    env.clock.advance(80);
    EXPECT_EQ(Up(150, 175), 0) << "a first tap waits for a second";
    EXPECT_EQ(S(image).gesture, kSightGestureTapPending);
    // The capture is released while the tap waits for a second one.
    EXPECT_FALSE(CBaseSprite::IsTailCapture(image));
    env.clock.advance(100);
    // The second press comes 100 ms after the first release and 3 pixels away.
    Down(153, 176);  // the second press, near the first
    env.clock.advance(80);
    EXPECT_EQ(Up(153, 176), 1);
    EXPECT_EQ(S(image).zoom, 2.0);
    EXPECT_EQ(S(image).zoomedW, 400);
    EXPECT_EQ(S(image).zoomedH, 300);
    // Zoomed around the tap point (103, 76 in the element).
    EXPECT_EQ(S(image).panX, -103);
    EXPECT_EQ(S(image).panY, -76);
    Tap(150, 175);
    Tap(150, 175);
    // A second double tap returns to the fit zoom and clears the pan.
    EXPECT_EQ(S(image).zoom, 1.0);
    EXPECT_EQ(S(image).panX, 0);
}

TEST_F(SightTest, TapsTooSlowOrTooFarApartDoNotZoom) {
    CSpriteImage* image = Make("file://photo.png");
    Tap(150, 175);
    // With the 50 ms at the end of Tap, the second press comes 650 ms after the first release.
    env.clock.advance(600);
    Tap(150, 175);
    EXPECT_EQ(S(image).zoom, 1.0) << "too late";
    env.clock.advance(1000);
    Tap(100, 120);
    // The 25-pixel gap is not under the 10 + 10 distance, so the taps do not count as a double
    // tap.
    Tap(125, 120);  // 25 apart: not under 10 + 10
    EXPECT_EQ(S(image).zoom, 1.0) << "too far";
}

TEST_F(SightTest, OnDbClickCanSuppressTheZoomAndWithoutTheOptionNothingHappens) {
    CSpriteImage* image = Make("file://photo.png");
    image->SetProperty("OnDbClick", "twice", 0);
    // A result of 1 from the handler suppresses the zoom. The call records the function name and
    // the element that raised it.
    script.SetResult("twice", 1);
    Tap(150, 175);
    Tap(150, 175);
    ASSERT_EQ(script.calls.size(), 1u);
    EXPECT_EQ(script.calls[0].function, "twice");
    EXPECT_EQ(script.calls[0].element, image);
    EXPECT_EQ(S(image).zoom, 1.0);
    script.SetResult("twice", 0);
    Tap(150, 175);
    Tap(150, 175);
    EXPECT_EQ(S(image).zoom, 2.0) << "a handler answering 0 lets the zoom happen";

    script.calls.clear();
    // The option list is just "fly", so the double-tap option is off. The new image joins the
    // pager before the old one is removed, and the taps then reach only it.
    CSpriteImage* plain = Make("file://photo.png", "fly");
    pager->RemoveChild(image);
    delete image;
    plain->SetProperty("OnDbClick", "twice", 0);
    Tap(150, 175);
    Tap(150, 175);
    // Without the option, the OnDbClick handler is not even called.
    EXPECT_TRUE(script.calls.empty());
    EXPECT_EQ(S(plain).zoom, 1.0);
}

TEST_F(SightTest, ADragAtThePicturesEdgeIsLeftToThePager) {
    CSpriteImage* image = Make("file://photo.png");
    Down(150, 175);
    // 2 pixels is under half the slop of 10, so the image declines the move and the pager records
    // it.
    Move(152, 175);  // under half the slop: no drag yet, the image declines
    EXPECT_EQ(S(image).gesture, kSightGestureNone);
    Move(170, 175);
    EXPECT_EQ(S(image).gesture, kSightGestureDragging);
    // At the fit zoom the picture cannot pan, so the pager takes both the early move and the drag
    // move.
    EXPECT_EQ(pager->takenOver, (std::vector<int64_t>{152, 170}))
        << "the pager takes what the fitted picture cannot move";
    Up(170, 175);

    // Zoomed in, the picture moves until its edge.
    Tap(150, 175);
    // The double tap at (150, 175) zooms around element point (100, 75), so the pan starts at
    // -100.
    Tap(150, 175);
    ASSERT_EQ(S(image).zoom, 2.0);
    image->SetProperty("OnSightMove", "moved", 0);
    script.calls.clear();
    pager->takenOver.clear();
    Down(150, 175);
    EXPECT_EQ(Move(140, 175), 1);
    EXPECT_EQ(S(image).gesture, kSightGestureDragging);
    // A 10-pixel move left takes the pan from -100 to -110.
    EXPECT_EQ(S(image).panX, -110);
    ASSERT_EQ(script.calls.size(), 1u);
    EXPECT_EQ(script.calls[0].form, "Params");
    // OnSightMove receives "Params" with four values for this 10-pixel move left: {10, 0, -10, 0}.
    EXPECT_EQ(script.calls[0].values, (std::vector<int64_t>{10, 0, -10, 0}));
    script.SetResult("moved", 0);
    Move(40, 175);  // as far as the right edge allows, a slop beyond while dragging
    // The zoomed picture is 400 wide in a 200-wide element, so the edge is at pan -200. While
    // dragging, the pan may go one slop (10) beyond it, to -210.
    EXPECT_EQ(S(image).panX, -210);
    EXPECT_TRUE(pager->takenOver.empty());
    // At the edge, and with the handler answering 0, the move is passed to the pager. The pan
    // stays at -210.
    EXPECT_EQ(Move(20, 175), 1) << "at the edge the pager moves";
    EXPECT_EQ(pager->takenOver, (std::vector<int64_t>{20}));
    EXPECT_EQ(S(image).panX, -210);
    script.SetResult("moved", 1);
    pager->takenOver.clear();
    // A non-zero answer from OnSightMove keeps the move with the image, even at the edge.
    EXPECT_EQ(Move(10, 175), 1) << "a handler answering non-zero keeps the move";
    EXPECT_TRUE(pager->takenOver.empty());
}

TEST_F(SightTest, AQuickReleaseFlingsThePictureUntilItsEdge) {
    CSpriteImage* image = Make("file://photo.png");
    Tap(150, 175);
    Tap(150, 175);
    Down(150, 175);
    Move(130, 175);
    // The fake touch speed is read when the finger is released, and decides whether a fling
    // starts.
    env.touchSpeed[1] = -400;  // x: 100 after the shift, above the threshold of 50
    EXPECT_EQ(Up(130, 175), 1);
    CSpriteAct* fling = image->m_flingAct;
    ASSERT_NE(fling, nullptr);
    // The fling action is registered with the page's action controller and runs for 600 ms.
    EXPECT_EQ(page->m_actCtrl->Find(fling), fling);
    EXPECT_EQ(fling->GetDuration(), 600);
    EXPECT_EQ(S(image).secondX, -100);
    const int64_t start = S(image).panX;
    Tick(100);
    EXPECT_LT(S(image).panX, start);
    // The clock moves 1100 ms in all, well past the 600 ms duration.
    for (int i = 0; i < 10; ++i) Tick(100);
    // The image's pointer to the ended action is cleared, and the controller holds nothing.
    EXPECT_EQ(image->m_flingAct, nullptr) << "ended and forgotten";
    EXPECT_EQ(page->m_actCtrl->Count(), 0);
    // The fling stops at the picture's edge, so the pan never passes -200.
    EXPECT_GE(S(image).panX, -200);

    // A slow release does not fling, nor does one without "fly".
    env.touchSpeed[1] = -100;
    Down(150, 175);
    Move(130, 175);
    Up(130, 175);
    // A release at this lower speed does not start a fling.
    EXPECT_EQ(image->m_flingAct, nullptr);
}

TEST_F(SightTest, ClearingTheRecordUnderAFlingNeverTouchesIt) {
    // Three ways of discarding the sight record while a fling runs: a new "src", turning sight
    // off, and SightClean directly.
    for (const char* clear : {"src", "sight", "clean"}) {
        CSpriteImage* image = Make("file://photo.png");
        Tap(150, 175);
        Tap(150, 175);
        Down(150, 175);
        Move(130, 175);
        env.touchSpeed[1] = -800;
        Up(130, 175);
        ASSERT_NE(image->m_flingAct, nullptr) << clear;
        // The fling has run 50 ms when the record is cleared, so it is stopped mid-way.
        Tick(50);
        // The third argument is 1 here, as in the plain image tests, unlike the 0 used by Make().
        if (std::string(clear) == "src") image->SetProperty("src", "file://small.png", 1);
        if (std::string(clear) == "sight") image->SetProperty("sight", "false", 1);
        if (std::string(clear) == "clean") image->SightClean(0);
        // The image's pointer to the fling is cleared at once, and the next tick finds no action
        // left in the controller.
        EXPECT_EQ(image->m_flingAct, nullptr) << clear;
        Tick(100);
        EXPECT_EQ(page->m_actCtrl->Count(), 0) << clear;
        pager->RemoveChild(image);
        delete image;
    }
}

TEST_F(SightTest, PinchingZoomsWithinTheLimitsAndOneFingerDragsOn) {
    struct Case {
        const char* src;
        const char* options;
        double low, high;
    } cases[] = {{"file://photo.png", nullptr, 0.8, 3.0},
                 {"file://small.png", "smallimage", 0.3, 0.8}};
    for (const Case& c : cases) {
        CSpriteImage* image = Make(c.src, c.options);
        Down(140, 175);
        // Kind 5 with two points (ids 1 and 2) starts the pinch while the first finger is down.
        Touch(5, {{1, 140, 175}, {2, 160, 175}});
        EXPECT_EQ(S(image).gesture, kSightGesturePinching);
        EXPECT_EQ(S(image).phase, kSightPhaseTwoFingers);
        int64_t spread = 20;
        // Twenty steps widen the fingers by 40 pixels each, from 20 to 820 around x = 150, far
        // enough to push the zoom up to its maximum.
        for (int i = 0; i < 20; ++i) {
            spread += 40;
            Touch(7, {{1, 150 - spread / 2, 175}, {2, 150 + spread / 2, 175}});
        }
        EXPECT_EQ(S(image).zoom, c.high) << c.src;
        // The gap shrinks back by 40 per step and stops at 20 after twenty steps. The last ten
        // steps repeat that, keeping the zoom at its minimum.
        for (int i = 0; i < 30; ++i) {
            spread = spread > 20 ? spread - 40 : spread;
            Touch(7, {{1, 150 - spread / 2, 175}, {2, 150 + spread / 2, 175}});
        }
        EXPECT_EQ(S(image).zoom, c.low) << c.src;
        // One of the two lifted: the other drags on.
        Touch(6, {{0, 140, 175}, {2, 165, 175}});
        EXPECT_EQ(S(image).gesture, kSightGestureHandedOver);
        EXPECT_EQ(S(image).phase, kSightPhaseOneFinger);
        // The remaining finger is at page x 165, which is 165 - 50 = 115 in the element.
        EXPECT_EQ(S(image).lastX, 115) << "the finger still down";
        EXPECT_EQ(Move(116, 175), 1) << "a handed-over drag keeps small moves";
        Up(116, 175);
        // Below the fit zoom the tick brings the picture back.
        for (int i = 0; i < 10; ++i) Tick(20);
        EXPECT_EQ(S(image).zoom, S(image).fitZoom) << c.src;
        pager->RemoveChild(image);
        delete image;
    }
}

TEST_F(SightTest, AVectorPictureIsRasterisedAgainAtItsNewZoom) {
    CSpriteImage* image = Make("file://photo.png");
    // The picture is marked as vector by hand, so the test covers only the re-raster bookkeeping.
    image->m_sight->vector = 1;
    Tap(150, 175);
    Tap(150, 175);
    ASSERT_EQ(S(image).zoom, 2.0);
    Tap(150, 175);
    Tap(150, 175);
    // Zooming in and back out ends at the zoom the picture was last rasterised for, so nothing is
    // pending.
    EXPECT_EQ(S(image).rerasterPending, 0) << "back at the zoom it was rasterised for";
    // The zoom ends at 1.5, and the image is marked active so that ticks run.
    image->ZoomBy(0.5, 100, 75);
    EXPECT_TRUE(image->m_flags & kSpriteFlagActive);
    Down(150, 175);
    Touch(5, {{1, 140, 175}, {2, 160, 175}});
    // A pinch that starts and hands over to one finger leaves a new raster pending.
    Touch(6, {{0, 140, 175}, {2, 160, 175}});
    EXPECT_EQ(S(image).rerasterPending, 1);
    Up(160, 175);
    Tick(20);
    EXPECT_EQ(S(image).rerasterPending, 0);
    EXPECT_EQ(S(image).lastRasterZoom, 1.5);
    // After the release and one tick, the picture is rasterised at 1.5, giving a width of 1.5 *
    // 200 = 300.
    EXPECT_EQ(S(image).zoomedW, 300);
}

TEST_F(SightTest, APagerHandsADragToAZoomedPicture) {
    CSpriteImage* image = Make("file://photo.png");
    // At the fit zoom the picture has nowhere to pan, so it refuses the drag a pager offers.
    EXPECT_EQ(image->TakeOverDrag(30, 40), 0) << "at the fit zoom";
    Tap(150, 175);
    Tap(150, 175);
    EXPECT_EQ(image->TakeOverDrag(30, 40), 1);
    EXPECT_EQ(S(image).gesture, kSightGestureHandedOver);
    EXPECT_EQ(S(image).phase, kSightPhaseOneFinger);
    // The offered position becomes the drag's last point.
    EXPECT_EQ(S(image).lastX, 30);
    CBaseSprite* plain = CBaseSprite::Create(&env.state);
    // A plain element refuses the drag.
    EXPECT_EQ(plain->TakeOverDrag(1, 1), 0);
    delete plain;
}

TEST_F(SightTest, WithoutSightTheImageTakesNoGestures) {
    auto* image = static_cast<CSpriteImage*>(CSpriteImage::Create(&env.state));
    image->m_rect = CanvasRect{50, 100, 200, 150};
    // Here the element is enabled by hand and joins the pager only after its attributes, unlike
    // Make(), and "sight" is never set.
    image->m_flags |= kSpriteFlagEnable;
    image->SetProperty("OnDbClick", "twice", 0);
    image->SetProperty("OnSightMove", "moved", 0);
    image->SetProperty("src", "file://photo.png", 0);
    pager->AddChild(image);
    Tap(150, 175);
    Tap(150, 175);
    Down(150, 175);
    Move(100, 175);
    Up(100, 175);
    // No handler runs and no drag is taken, even though both handlers are named.
    EXPECT_TRUE(script.calls.empty());
    EXPECT_EQ(image->TakeOverDrag(1, 1), 0);
}

}  // namespace
