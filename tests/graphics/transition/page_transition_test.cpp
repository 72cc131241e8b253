#include "graphics/transition/page_transition.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "graphics/canvas/canvas.h"
#include "graphics/core/engine_state.h"
#include "graphics/device/gfx_device.h"
#include "graphics/gl/gl_state.h"
#include "platform/containers/array.h"
#include "platform/port/objc_bridge.h"
#include "support/fake_clock.h"
#include "support/fake_page.h"
#include "support/gl_context.h"
#include "support/image_compare.h"

namespace {

using testsupport::FakePage;
using testsupport::FakeSprite;

constexpr int kW = 48;
constexpr int kH = 32;

// One drawing call of a transition: which operation, on which frame
// ('A' old, 'B' new), with which arguments.
struct Call {
    char op;     // 'N' no-blend copy, 'S' stretched copy, 'P' perspective, 'L' element list
    char frame;  // 'A', 'B' or '-'
    std::vector<int> args;
    bool operator==(const Call& o) const {
        return op == o.op && frame == o.frame && args == o.args;
    }
};

std::ostream& operator<<(std::ostream& out, const Call& c) {
    out << c.op << c.frame << "(";
    for (size_t i = 0; i < c.args.size(); ++i) out << (i ? "," : "") << c.args[i];
    return out << ")";
}

// The canvas with its frame operations recorded before they draw.
class RecordingCanvas : public CCanvas {
public:
    using CCanvas::CCanvas;
    std::vector<Call> calls;

    char FrameOf(const Bitmap* b) const {
        return b == GetOldFrame() ? 'A' : b == GetNewFrame() ? 'B' : '-';
    }
    void DrawBitmapNoBlend(const Bitmap* b, int32_t dx, int32_t dy, int32_t sx, int32_t sy,
                           int32_t w, int32_t h) override {
        calls.push_back({'N', FrameOf(b), {dx, dy, sx, sy, w, h}});
        CCanvas::DrawBitmapNoBlend(b, dx, dy, sx, sy, w, h);
    }
    void DrawBitmapNoBlendEx(const Bitmap* b, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                             int32_t sx, int32_t sy, int32_t sw, int32_t sh) override {
        calls.push_back({'S', FrameOf(b), {dx, dy, dw, dh, sx, sy, sw, sh}});
        CCanvas::DrawBitmapNoBlendEx(b, dx, dy, dw, dh, sx, sy, sw, sh);
    }
    void DrawBitmapNoBlendEx2(const Bitmap* b, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                              int32_t sx, int32_t sw, int32_t px, int32_t py, int32_t angle,
                              int32_t alpha) override {
        calls.push_back({'P', FrameOf(b), {dx, dy, dw, dh, sx, sw, px, py, angle, alpha}});
        CCanvas::DrawBitmapNoBlendEx2(b, dx, dy, dw, dh, sx, sw, px, py, angle, alpha);
    }
    void DrawSpriteList(int full, CPtrArray* list, int force) override {
        calls.push_back({'L', '-', {full, list ? static_cast<int>(list->GetSize()) : -1, force}});
        CCanvas::DrawSpriteList(full, list, force);
    }
};

class TransitionTest : public ::testing::Test {
protected:
    void SetUp() override {
        current_ = this;
        ObjCBridge bridge{};
        bridge.Flip = Flip;
        ObjC_Install(bridge);
        Transition_SetSleep(Sleep);
    }
    void TearDown() override {
        Transition_SetSleep(nullptr);
        ObjC_Reset();
        current_ = nullptr;
    }

    // A canvas of the size with the old page on it; mode 1 software, 2 GL
    // (false when GL is not available).
    bool Make(int w, int h, int mode = kDeviceModeSoftware) {
        // The previous canvas goes before its GL context, the previous page
        // before the new one installs its element table.
        canvas.reset();
        page.reset();
        gl_.reset();
        state.m_paintFlags = 0;
        if (mode == kDeviceModeGL) {
            gl_ = std::make_unique<testsupport::HeadlessGL>(w, h);
            if (!gl_->ok()) return false;
            GLDevice_SetDefaultFramebuffer(gl_->framebuffer());
        }
        state.m_screenRect = CanvasRect{0, 0, w, h};
        canvas = std::make_unique<RecordingCanvas>(&state);
        if (canvas->Create(w, h, mode) != 1) return false;
        state.m_glMode = mode == kDeviceModeGL ? 1 : 0;
        page = std::make_unique<FakePage>(w, h, 0xFFC03020);
        state.m_pageRoot = page->rootHandle();
        box = page->Add(page->root(), 4, 4, w / 2, h / 2, 0xFF2040C0);
        floating = page->Add(page->root(), w - 12, h - 10, 8, 6, 0xFFFFFFFF,
                             kSpriteFlagVisible | kSpriteFlagTopFloat);
        Paint();
        return true;
    }

    // What the engine's full paint does before presenting.
    void Paint() {
        CPtrArray none(128);
        canvas->DrawSpriteList(1, &none, 1);
    }

    // The script's road: effect set (old page captured), page changed, and
    // the next paint presents.
    void Play(int type, CanvasRect rect = {}) {
        state.m_effectType = type;
        state.m_effectRect = rect;
        canvas->RenderOffscreen(0);
        page->root()->color = 0xFF30A050;
        box->color = 0xFFE0C020;
        box->x = 10;
        state.m_pageChanged = 1;
        Paint();
        canvas->calls.clear();
        flips.clear();
        sleeps.clear();
        canvas->Present();
    }

    // The surface as RGBA rows, top first.
    std::vector<uint8_t> Surface() const {
        if (gl_) return gl_->ReadRGBA();
        const GfxDevice* d = canvas->GetDevice();
        return std::vector<uint8_t>(d->pixels, d->pixels + d->width * d->height * 4);
    }

    int Steps() const { return static_cast<int>(flips.size()) - 1; }

    static void Flip(int64_t x, int64_t y, int64_t w, int64_t h) {
        current_->flips.push_back({x, y, w, h});
        if (current_->captureAt == static_cast<int>(current_->flips.size()) - 1) {
            current_->captured = current_->Surface();
        }
        current_->clock.advance(current_->stepMs);
    }
    static void Sleep(int64_t ms) {
        current_->sleeps.push_back(ms);
        current_->clock.advance(ms);
    }

    static TransitionTest* current_;
    testsupport::FakeClock clock;
    int stepMs = 0;  // how long each presented step takes
    int captureAt = -1;
    std::vector<uint8_t> captured;
    std::vector<CanvasRect> flips;
    std::vector<int64_t> sleeps;
    CEngineState state;
    std::unique_ptr<testsupport::HeadlessGL> gl_;
    std::unique_ptr<RecordingCanvas> canvas;
    std::unique_ptr<FakePage> page;
    FakeSprite* box = nullptr;
    FakeSprite* floating = nullptr;
};

TransitionTest* TransitionTest::current_ = nullptr;

TEST_F(TransitionTest, StepCountFollowsTheTimeEachStepTakes) {
    struct Case {
        int type;
        int stepMs;
        int steps;
    } cases[] = {
        {3, 30, 6},                               // elapsed 0, 30, ..., 150; at 180 the time is up
        {3, 0, 18},                               // a fast device waits: 0, 10, ..., 170
        {3, 7, 18},                               // 7 ms of drawing and 3 ms of waiting
        {3, 200, 1},                              // the first step always shows
        {1, 45, 4},   {15, 20, 9}, {31, 30, 17},  // 500 ms: 0, 30, ..., 480
        {31, 0, 36},                              // 50 steps would fit; 36 is the cap
        {31, 10, 36},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Make(kW, kH));
        stepMs = c.stepMs;
        Play(c.type);
        EXPECT_EQ(Steps(), c.steps) << "type " << c.type << " at " << c.stepMs << " ms";
        for (int i = 0; i < Steps(); ++i) EXPECT_EQ(flips[i], (CanvasRect{0, 0, kW, kH}));
        EXPECT_EQ(flips.back(), (CanvasRect{0, 0, kW, kH}));
        if (c.stepMs >= 10) {
            EXPECT_TRUE(sleeps.empty()) << c.type << " " << c.stepMs;
        } else {
            for (int64_t s : sleeps) EXPECT_EQ(s, 10 - c.stepMs);
        }
        EXPECT_EQ(state.m_pageChanged, 0);
        EXPECT_EQ(canvas->GetOldFrame(), nullptr);
        EXPECT_EQ(canvas->GetNewFrame(), nullptr);
    }
}

TEST_F(TransitionTest, ProgressFollowsTheElapsedTime) {
    ASSERT_TRUE(Make(kW, kH));
    stepMs = 30;
    Play(3);
    // The width of the new page's strip: Rw/4 + elapsed/180 * (Rw - Rw/4).
    std::vector<int> widths;
    for (const Call& c : canvas->calls) {
        if (c.op == 'N' && c.frame == 'B' && c.args[4] != kW) widths.push_back(c.args[4]);
    }
    EXPECT_EQ(widths, (std::vector<int>{12, 18, 24, 30, 36, 42}));
}

TEST_F(TransitionTest, TheTransitionRectangleIsTheEffectRectangleWithinTheCanvas) {
    struct Case {
        CanvasRect effect;
        CanvasRect r;
    } cases[] = {
        {{100, 100, 0, 50}, {0, 0, 240, 320}},
        {{100, 100, 200, 200}, {100, 100, 140, 200}},
        {{-20, 10, 60, 30}, {0, 10, 40, 30}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Make(240, 320));
        stepMs = 30;
        Play(3, c.effect);
        ASSERT_EQ(Steps(), 6);
        for (int i = 0; i < Steps(); ++i) EXPECT_EQ(flips[i], c.r);
        EXPECT_EQ(flips.back(), (CanvasRect{0, 0, 240, 320}));
    }
}

TEST_F(TransitionTest, ARectangleOutsideTheCanvasShowsOnlyTheFinalFrame) {
    ASSERT_TRUE(Make(kW, kH));
    stepMs = 30;
    Play(4, CanvasRect{300, 300, 10, 10});
    // Empty steps present nothing; time moves by the waits alone.
    ASSERT_EQ(flips.size(), 1u);
    EXPECT_EQ(flips[0], (CanvasRect{0, 0, kW, kH}));
    EXPECT_EQ(sleeps.size(), 18u);
}

// The calls of the first step of each type, after the background it starts
// from, on a 48 x 32 canvas.
TEST_F(TransitionTest, FirstStepDrawsPerType) {
    using V = std::vector<Call>;
    struct Case {
        int type;
        CanvasRect effect;
        V first;  // background and first step, up to the top-float list
    } cases[] = {
        {3, {}, V{{'N', 'A', {0, 0, 0, 0, 48, 32}}, {'N', 'B', {0, 0, 36, 0, 12, 32}}}},
        {3, {8, 4, 24, 16}, V{{'N', 'A', {0, 0, 0, 0, 48, 32}}, {'N', 'B', {8, 4, 26, 4, 6, 16}}}},
        {4, {}, V{{'N', 'A', {0, 0, 0, 0, 48, 32}}, {'N', 'B', {36, 0, 0, 0, 12, 32}}}},
        {6, {}, V{{'N', 'A', {0, 0, 0, 0, 48, 32}}, {'N', 'B', {0, 24, 0, 0, 48, 8}}}},
        {8, {}, V{{'N', 'A', {0, 0, 0, 0, 48, 32}}, {'N', 'B', {46, 31, 0, 0, 2, 1}}}},
        {9, {}, V{{'N', 'A', {0, 0, 0, 0, 48, 32}}, {'S', 'B', {23, 0, 2, 1, 0, 0, 48, 32}}}},
        {13,
         {},
         V{{'P', 'A', {0, 0, 48, 32, 0, 48, 0, 16, 0, 255}},
           {'P', 'B', {0, 0, 0, 32, 0, 48, 48, 16, -90, 255}}}},
        {14,
         {},
         V{{'P', 'A', {0, 0, 48, 32, 0, 48, 48, 16, 0, 255}},
           {'P', 'B', {48, 0, 0, 32, 0, 48, 0, 16, 90, 255}}}},
        {17,
         {},
         V{{'N', 'A', {0, 0, 0, 0, 48, 32}},
           {'N', 'B', {0, 0, 36, 0, 12, 32}},
           {'N', 'A', {12, 0, 0, 0, 36, 32}}}},
        {20, {}, V{{'S', 'A', {1, 1, 45, 30, 0, 0, 48, 32}}}},
        {21, {}, V{{'N', 'B', {0, 0, 0, 0, 48, 32}}, {'N', 'A', {12, 0, 0, 0, 36, 32}}}},
        {24,
         {},
         V{{'N', 'A', {0, 0, 0, 0, 48, 32}},
           {'N', 'B', {0, 24, 0, 0, 48, 8}},
           {'N', 'A', {0, 0, 0, 8, 48, 24}}}},
        {26, {}, V{{'N', 'B', {0, 0, 0, 0, 48, 32}}, {'N', 'A', {0, 0, 0, 8, 48, 24}}}},
        {28, {}, V{{'N', 'A', {0, 0, 0, 0, 48, 32}}, {'N', 'B', {39, 0, 39, 0, 9, 32}}}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Make(kW, kH));
        stepMs = 30;
        Play(c.type, c.effect);
        // The new page is rendered first, without the top-float element.
        ASSERT_FALSE(canvas->calls.empty());
        EXPECT_EQ(canvas->calls[0], (Call{'L', '-', {1, 1, 0}})) << c.type;
        V first;
        for (size_t i = 1; i < canvas->calls.size() && canvas->calls[i].op != 'L'; ++i) {
            first.push_back(canvas->calls[i]);
        }
        EXPECT_EQ(first, c.first) << "type " << c.type;
    }
}

TEST_F(TransitionTest, BlindsCopyElevenStripsPerStep) {
    ASSERT_TRUE(Make(kW, kH));
    stepMs = 200;
    Play(1);
    std::vector<int> xs;
    for (const Call& c : canvas->calls) {
        if (c.op == 'N' && c.frame == 'B' && c.args[4] == 1) xs.push_back(c.args[0]);
    }
    // xi = trunc(i * 4.8), each strip trunc(48 / 40) = 1 wide.
    EXPECT_EQ(xs, (std::vector<int>{0, 4, 9, 14, 19, 24, 28, 33, 38, 43, 48}));
}

TEST_F(TransitionTest, EasedTurnUsesTheSquareOfTheProgress) {
    ASSERT_TRUE(Make(kW, kH));
    stepMs = 90;
    Play(15);
    // Elapsed 90 of 180: p^2 = 0.25, v = 25, d = 12, a = 22.
    std::vector<Call> turns;
    for (const Call& c : canvas->calls) {
        if (c.op == 'P') turns.push_back(c);
    }
    ASSERT_EQ(turns.size(), 2u);
    EXPECT_EQ(turns[1], (Call{'P', 'A', {0, 0, 36, 32, 0, 48, 0, 16, -22, 255}}));
}

TEST_F(TransitionTest, TopFloatsAfterEveryStepAndAFinalFullFrame) {
    ASSERT_TRUE(Make(kW, kH));
    stepMs = 30;
    Play(22);
    int lists = 0;
    for (const Call& c : canvas->calls) {
        if (c.op == 'L' && c.args == std::vector<int>{0, 1, 0}) ++lists;
    }
    EXPECT_EQ(lists, Steps() + 1);
    // The end: the whole new page, then the top-float element on it.
    const size_t n = canvas->calls.size();
    ASSERT_GE(n, 2u);
    EXPECT_EQ(canvas->calls[n - 2], (Call{'N', 'B', {0, 0, 0, 0, kW, kH}}));
    EXPECT_EQ(canvas->calls[n - 1], (Call{'L', '-', {0, 1, 0}}));
    // What stays on the surface is the new page with the floating element.
    std::vector<uint8_t> expected = Surface();
    Paint();
    EXPECT_TRUE(
        testsupport::ImagesMatch(expected.data(), kW * 4, Surface().data(), kW * 4, kW, kH, 0));
}

// Frames of a few effects as images: the third step (elapsed 60 ms; 120 ms
// for the 500 ms type) with steps 30 ms apart.
struct Shot {
    int type;
    const char* name;
};
const Shot kShots[] = {{3, "slide"}, {7, "veil"},  {11, "spin"}, {13, "cube"},
                       {19, "zoom"}, {27, "wipe"}, {31, "fade"}};

TEST_F(TransitionTest, StepImagesOnTheSoftwareDevice) {
    for (const Shot& s : kShots) {
        ASSERT_TRUE(Make(kW, kH));
        stepMs = s.type == 31 ? 60 : 30;
        captureAt = 2;
        Play(s.type);
        ASSERT_EQ(captured.size(), static_cast<size_t>(kW * kH * 4)) << s.name;
        EXPECT_TRUE(testsupport::MatchesReference(
            std::string("graphics/transition_") + s.name + "_soft.png", captured.data(), kW, kH,
            kW * 4, 0))
            << s.name;
    }
}

TEST_F(TransitionTest, StepImagesOnGL) {
    for (const Shot& s : kShots) {
        if (!Make(kW, kH, kDeviceModeGL)) GTEST_SKIP() << "no GL: " << gl_->error();
        stepMs = s.type == 31 ? 60 : 30;
        captureAt = 2;
        Play(s.type);
        ASSERT_EQ(captured.size(), static_cast<size_t>(kW * kH * 4)) << s.name;
        EXPECT_TRUE(
            testsupport::MatchesReference(std::string("graphics/transition_") + s.name + "_gl.png",
                                          captured.data(), kW, kH, kW * 4, 2))
            << s.name;
    }
}

// Copies and plain blends agree between the devices; the same transition
// step on both must give the same picture.
TEST_F(TransitionTest, GLAndSoftwareAgreeOnCopyingEffects) {
    for (int type : {3, 17, 24, 27}) {
        ASSERT_TRUE(Make(kW, kH));
        stepMs = 30;
        captureAt = 2;
        Play(type);
        std::vector<uint8_t> soft = captured;
        if (!Make(kW, kH, kDeviceModeGL)) GTEST_SKIP() << "no GL: " << gl_->error();
        captured.clear();
        Play(type);
        ASSERT_EQ(captured.size(), soft.size());
        EXPECT_TRUE(
            testsupport::ImagesMatch(captured.data(), kW * 4, soft.data(), kW * 4, kW, kH, 2))
            << "type " << type;
    }
}

// The steps with the saved pictures above that both devices draw alike:
// blends, stretches and moves, whose stretched edges may land a pixel apart.
// Spin and cube turn the page in perspective, which the two devices draw by
// different means (GL as a strip of slices, software column by column, with
// the alpha darkening), so they are left to their own pictures.
TEST_F(TransitionTest, GLAndSoftwareAgreeOnTheShotEffects) {
    for (const Shot& s : kShots) {
        if (s.type == 11 || s.type == 13) continue;
        // The zoom's GL stretch blends the one column and row at the edge of
        // a box with its surroundings, software does not: 6 pixels here.
        const int64_t unmatched = s.type == 19 ? 8 : 0;
        ASSERT_TRUE(Make(kW, kH));
        stepMs = s.type == 31 ? 60 : 30;
        captureAt = 2;
        Play(s.type);
        std::vector<uint8_t> soft = captured;
        if (!Make(kW, kH, kDeviceModeGL)) GTEST_SKIP() << "no GL: " << gl_->error();
        captured.clear();
        Play(s.type);
        ASSERT_EQ(captured.size(), soft.size());
        EXPECT_TRUE(testsupport::GLAgreesWithSoft(captured.data(), kW * 4, soft.data(), kW * 4, kW,
                                                  kH, 24, 2, kW * kH / 25, unmatched))
            << s.name;
    }
}

// Leaving a render-to-texture clears the screen surface. The capture of the
// old page must leave the page on screen, and effects without a background
// of their own (20, 31) must start from the new page, not from black.
TEST_F(TransitionTest, RenderingFramesInGLLeavesNoBlankScreen) {
    if (!Make(kW, kH, kDeviceModeGL)) GTEST_SKIP() << "no GL: " << gl_->error();
    std::vector<uint8_t> shown = Surface();
    state.m_paintFlags = 0;
    canvas->RenderOffscreen(0);
    // The old frame lacks the floating element; the surface shows the frame
    // until the repaint that was asked for puts the element back.
    EXPECT_EQ(state.m_paintFlags & kPaintFullRepaint, kPaintFullRepaint);
    std::vector<uint8_t> after = Surface();
    const int x = 2, y = kH - 2;  // page background, away from box and float
    EXPECT_EQ(after[(y * kW + x) * 4 + 0], shown[(y * kW + x) * 4 + 0]);
    EXPECT_EQ(after[(y * kW + x) * 4 + 3], 0xFF);
    canvas->FreeOffscreen();

    stepMs = 30;
    captureAt = 0;
    Play(31);
    // The first step of type 31: the shrunken old page over the new one.
    EXPECT_EQ(captured[(y * kW + x) * 4 + 1], 0xA0);  // new page green
    EXPECT_EQ(captured[(y * kW + x) * 4 + 3], 0xFF);
}

}  // namespace
