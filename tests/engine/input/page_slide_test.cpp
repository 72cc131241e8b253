/*
 * Drives the engine's page slide from start to end. SetCurSceneForAnimate begins a slide towards
 * another page, and OnTouchCallback pointer events then move the slide's offset instead of
 * reaching the page. The release decides between completing and springing back, each Tick runs the
 * remaining distance out, and ApplySlide and PaintSlide place and draw both pages. The FakeClock
 * sets how long each drag takes, so the same offset can be slow or flung. Each case ends with
 * EndSlide and makes the current page the root again, so the next slide starts from the same
 * state.
 */
#include "engine/input/page_slide.h"

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"
#include "sprites/base/base_sprite.h"
#include "support/engine_env.h"
#include "support/fake_clock.h"
#include "support/fake_page.h"

using testsupport::ElementCall;
using testsupport::EngineEnv;
using testsupport::FakeClock;
using testsupport::FakePage;
using testsupport::RecordingElements;

namespace {
class PageSlide : public ::testing::Test {
protected:
    void SetUp() override {
        engine = env.engine();
        engine->Init(nullptr);
        // Real pages: a completed slide hands the other one to the navigation.
        current = CBaseSprite::Create(engine);
        other = CBaseSprite::Create(engine);
        engine->m_pageRoot = current;
    }

    // A drag from x0 to x1 taking the given time, then the release.
    void Drag(int x0, int x1, int64_t ms) {
        // The press, one move after ms milliseconds and a release at the move's point give a
        // release speed of (x1 − x0) × 1024 / ms: 100 px in 100 ms gives 1024, and 50 px gives
        // 512.
        engine->OnTouchCallback(kPointerDown, testsupport::PackPointer(x0, 300), 0);
        clock.advance(ms);
        engine->OnTouchCallback(kPointerMove, testsupport::PackPointer(x1, 300), 0);
        engine->OnTouchCallback(kPointerUp, testsupport::PackPointer(x1, 300), 0);
    }

    FakeClock clock;
    // At a width of 480 the half-way mark is 240, and a completing slide travels the whole 480:
    // offset −241 has −239 left to go, while −240 springs back with 240 to go.
    EngineEnv env{480, 800};
    RecordingElements elements;
    CEngine* engine = nullptr;
    CBaseSprite* current = nullptr;  // deleted with the engine
    CBaseSprite* other = nullptr;
};
}  // namespace

TEST_F(PageSlide, ReleaseCompletesPastHalfTheWidthOrWhenFlung) {
    struct Case {
        int direction;
        int x0, x1;
        int64_t ms;
        int64_t remaining;
        int finishing;
    };
    const Case cases[] = {
        {kSlideEnterFromRight, 400, 159, 10000, -239, 1},  // offset -241
        {kSlideEnterFromRight, 400, 160, 2458, 240, 0},    // offset -240, speed about -100
        {kSlideEnterFromRight, 400, 300, 100, -380, 1},    // flung: speed -1024
        {kSlideUncoverLeft, 400, 450, 100, 0, 0},          // dragging the wrong way: offset 0
        {kSlideEnterFromLeft, 0, 405, 10000, 75, 1},
        {kSlideUncoverRight, 100, 300, 10000, -200, 0},
        {kSlideUncoverRight, 100, 150, 100, 430, 1},  // flung: speed 512
    };
    for (const Case& c : cases) {
        // The slide starts at the press's x, so its offset is x1 − x0, and remaining is what is
        // left to reach ±480 or to return to 0. The flung UncoverRight drag from 100 to 150 has
        // offset 50 and 430 to go.
        ASSERT_EQ(engine->SetCurSceneForAnimate(other, c.x0, 0, c.direction, 0), 1);
        Drag(c.x0, c.x1, c.ms);
        ASSERT_NE(engine->m_slide, nullptr);
        EXPECT_EQ(engine->m_slide->active, 1);
        EXPECT_EQ(engine->m_slide->remaining, c.remaining) << c.direction << " " << c.x1;
        EXPECT_EQ(engine->m_slide->finishing, c.finishing) << c.direction << " " << c.x1;
        engine->EndSlide();
        engine->m_pageRoot = current;
    }
    // The page never saw the pointer: the slide took every event.
    EXPECT_TRUE(elements.Of("Pointer").empty());
    // One MarkPageRoot call is recorded per case, whether the slide completed or sprang back.
    EXPECT_EQ(elements.Of("MarkPageRoot").size(), std::size(cases));
}

TEST_F(PageSlide, ReleaseRunsOutThirtyPixelsPerTickThenEnds) {
    ASSERT_EQ(engine->SetCurSceneForAnimate(other, 0, 0, kSlideEnterFromLeft, 0), 1);
    // While a slide runs, a second SetCurSceneForAnimate is refused and the first slide keeps its
    // target.
    EXPECT_EQ(engine->SetCurSceneForAnimate(current, 0, 0, kSlideEnterFromLeft, 0), 0);
    EXPECT_EQ(engine->m_slide->element, other);
    Drag(0, 405, 10000);
    ASSERT_EQ(engine->m_slide->remaining, 75);
    // 405 plus 30 per tick gives 435 and then 465; the third tick stops at the width, 480, with
    // only 15 of its 30 used.
    const int expected[] = {435, 465, 480};
    for (int offset : expected) {
        engine->Tick();
        ASSERT_NE(engine->m_slide, nullptr);
        EXPECT_EQ(engine->m_slide->offset, offset);
    }
    EXPECT_EQ(engine->m_slide->remaining, 0);
    // One more tick after the offset arrives ends the slide and makes the other page the root.
    engine->Tick();
    EXPECT_EQ(engine->m_slide, nullptr);
    EXPECT_EQ(engine->m_pageRoot, other);  // the change of page completed
}

TEST_F(PageSlide, SpringingBackKeepsThePage) {
    ASSERT_EQ(engine->SetCurSceneForAnimate(other, 400, 0, kSlideEnterFromRight, 0), 1);
    // A slow 50 px drag is under half the width, so the offset goes −50, −20, 0, and the next tick
    // ends the slide, within the three ticks allowed.
    Drag(400, 350, 10000);
    for (int i = 0; i < 3 && engine->m_slide; ++i) engine->Tick();
    EXPECT_EQ(engine->m_slide, nullptr);
    EXPECT_EQ(engine->m_pageRoot, current);
}

TEST_F(PageSlide, BothPagesArePlacedByTheDirection) {
    struct Case {
        int direction;
        int64_t otherX;
    };
    const Case cases[] = {
        {kSlideEnterFromLeft, -100 - 480},
        {kSlideEnterFromRight, 480 - 100},
        {kSlideUncoverRight, 0},
        {kSlideUncoverLeft, 0},
    };
    for (const Case& c : cases) {
        elements.calls.clear();
        ASSERT_EQ(engine->SetCurSceneForAnimate(other, 0, 0, c.direction, 0), 1);
        // With the offset forced to −100, the current page always moves to (−100, 0). The entering
        // page sits a full width of 480 beyond that offset on its side; a page being uncovered
        // stays at 0.
        engine->m_slide->offset = -100;
        engine->ApplySlide();
        std::vector<ElementCall> moves = elements.Of("SetPosition");
        ASSERT_EQ(moves.size(), 2u);
        EXPECT_EQ(moves[0].element, current);
        EXPECT_EQ(moves[0].values, (std::vector<int64_t>{-100, 0}));
        EXPECT_EQ(moves[1].element, other);
        EXPECT_EQ(moves[1].values, (std::vector<int64_t>{c.otherX, 0}));
        engine->EndSlide();
    }
}

TEST(PageSlidePaint, DrawsTheOtherPageThenTheCurrentOneAndNothingWhilePaused) {
    EngineEnv env(64, 32);
    RecordingElements elements;
    FakePage page(64, 32, 0xFF0000FF);
    testsupport::FakeSprite* otherRoot = page.Add(nullptr, 0, 0, 64, 32, 0xFF00FF00);
    CEngine* engine = env.engine();
    engine->Init(nullptr);
    engine->m_pageRoot = page.rootHandle();
    auto* canvas = new CCanvas(engine);
    ASSERT_EQ(canvas->Create(64, 32, kDeviceModeSoftware), 1);
    engine->m_canvas = canvas;

    ASSERT_EQ(engine->SetCurSceneForAnimate(FakePage::Handle(otherRoot), 0, 0, kSlideUncoverRight,
                                            0), 1);
    engine->m_paintFlags |= kPaintPaused;
    // While kPaintPaused is set, Paint draws nothing and PaintSlide reports 0.
    engine->Paint();
    EXPECT_TRUE(page.drawn.empty());
    EXPECT_EQ(engine->PaintSlide(), 0);

    engine->m_paintFlags &= ~kPaintPaused;
    // Once unpaused, a small invalidated rect is enough for both roots to be drawn: the other page
    // first, so the current one covers it. The dirty state is then cleared.
    engine->InvalidateRect(CanvasRect{1, 1, 2, 2});
    engine->Paint();
    ASSERT_EQ(page.drawn.size(), 2u);
    EXPECT_EQ(page.drawn[0], otherRoot);
    EXPECT_EQ(page.drawn[1], page.root());
    EXPECT_EQ(page.popupDraws, 1);
    EXPECT_EQ(engine->m_paintFlags & (kPaintDirty | kPaintFullRepaint), 0u);
    EXPECT_EQ(engine->m_dirtyRect, CanvasRect{});
    engine->EndSlide();
}
