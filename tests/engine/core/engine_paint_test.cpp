// The engine's paint on a software screen canvas with a stand-in page: full
// and partial repaints, the repaint outline, the paint broadcast, drawing
// one element at once, the effect capture and the level tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/core/engine.h"
#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"
#include "platform/component/component.h"
#include "support/engine_env.h"
#include "support/fake_page.h"

using testsupport::EngineEnv;
using testsupport::FakePage;
using testsupport::RecordingElements;

namespace {
// The screen size shared by the environment, the page and the canvas, so every coordinate read
// back below must lie within 32 by 16.
constexpr int kW = 32;
constexpr int kH = 16;

// The pixel as ARGB from the canvas's software surface.
uint32_t Pixel(CCanvas* canvas, int x, int y) {
    // The pixel bytes are read straight from the device's software memory, which assumes four
    // bytes per pixel and rows with no padding.
    GfxDevice* d = canvas->GetDevice();
    // Byte offset of the pixel; for (20, 10) on a 32-wide screen it is (10 * 32 + 20) * 4 = 1360.
    const uint8_t* p = d->pixels + (y * d->width + x) * 4;
    // Memory holds R, G, B, A in that order; this moves alpha to the top byte, so an opaque page
    // color such as 0xFF0000FF compares directly.
    return (uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

// Kept at namespace scope because the message callback is a lambda with no captures, which it must
// be to convert to a plain function pointer.
std::vector<int> g_broadcasts;
// Both create callbacks hand out this address as the object handle; only the address is used,
// never the value.
int g_handle;

class EnginePaint : public ::testing::Test {
protected:
    // The engine is initialised first, then the canvas is created and installed, then the page
    // root is set, so that the first Paint draws the page onto a surface that can be read.
    void SetUp() override {
        engine = env.engine();
        engine->Init(nullptr);
        // A software screen canvas made before the first paint, so the
        // pixels can be read back.
        auto* canvas = new CCanvas(engine);
        // ASSERT in SetUp only leaves SetUp, so a failed Create still runs the test body against a
        // canvas that was not created.
        ASSERT_EQ(canvas->Create(kW, kH, kDeviceModeSoftware), 1);
        engine->m_canvas = canvas;
        engine->m_pageRoot = page.rootHandle();
    }

    // Members are built in declaration order: the environment first, then the element recorder and
    // a page that is opaque 0xFF0000FF everywhere; the engine pointer is filled in SetUp.
    EngineEnv env{kW, kH};
    RecordingElements elements;
    FakePage page{kW, kH, 0xFF0000FF};
    CEngine* engine = nullptr;
};
}  // namespace

TEST_F(EnginePaint, APartialRepaintTouchesOnlyTheDirtyRectangle) {
    engine->InvalidateRect(CanvasRect{});  // the whole screen
    engine->Paint();
    EXPECT_EQ(Pixel(engine->m_canvas, 20, 10), 0xFF0000FFu);
    // A finished paint clears the dirty bit.
    EXPECT_EQ(engine->m_paintFlags & kPaintDirty, 0u);

    // The new color is invalidated only over the 8 by 8 corner, so (4, 4) turns green while (20,
    // 10), outside it, keeps the old color.
    page.root()->color = 0xFF00FF00;
    engine->InvalidateRect(CanvasRect{0, 0, 8, 8});
    engine->Paint();
    EXPECT_EQ(Pixel(engine->m_canvas, 4, 4), 0xFF00FF00u);
    EXPECT_EQ(Pixel(engine->m_canvas, 20, 10), 0xFF0000FFu);  // outside: as it was
    // The dirty rectangle is emptied after the partial paint.
    EXPECT_EQ(engine->m_dirtyRect, CanvasRect{});

    // A full repaint request repaints everything.
    engine->RequestFullRepaint();
    engine->Paint();
    EXPECT_EQ(Pixel(engine->m_canvas, 20, 10), 0xFF00FF00u);
    // A full repaint clears every paint flag, not only the dirty bit.
    EXPECT_EQ(engine->m_paintFlags, 0u);

    // Nothing dirty: nothing drawn.
    size_t drawn = page.drawn.size();
    engine->Paint();
    // The page's draw log does not grow, so Paint returns without drawing when nothing is dirty.
    EXPECT_EQ(page.drawn.size(), drawn);
}

TEST_F(EnginePaint, DirtyRectanglesBeyondThe32BitRangeRepaintWhatTheyCover) {
    // 2^40: as a coordinate it lies far outside the 32-bit range, and its low 32 bits are zero.
    constexpr int64_t kFar = int64_t{1} << 40;
    constexpr int64_t kMax = INT64_MAX;
    struct Case {
        const char* name;
        std::vector<CanvasRect> dirty;
    } cases[] = {
        {"one rectangle whose low bits are all zero", {{-kFar, -kFar, 2 * kFar, 2 * kFar}}},
        {"a union reaching the 64-bit limit", {{kMax - 10, kMax - 10, 100, 100}, {0, 0, 8, 8}}},
    };
    for (const Case& c : cases) {
        // Each case starts from a full blue frame, so a green pixel at (4, 4) can only come from
        // the repaint the case's rectangles cause.
        page.root()->color = 0xFF0000FF;
        engine->RequestFullRepaint();
        engine->Paint();
        page.root()->color = 0xFF00FF00;
        for (const CanvasRect& r : c.dirty) engine->InvalidateRect(r);
        engine->Paint();
        EXPECT_EQ(Pixel(engine->m_canvas, 4, 4), 0xFF00FF00u) << c.name;
        EXPECT_EQ(engine->m_dirtyRect, CanvasRect{}) << c.name;
    }
}

TEST_F(EnginePaint, TheOutlineMarksTheRepaintedRectangle) {
    engine->InvalidateRect(CanvasRect{});
    engine->Paint();
    // Turning the outline on makes the next paint frame the repainted rectangle in 0xFFFF00FF.
    engine->m_outline = 1;
    // The rectangle x 4, y 4, w 10, h 6 puts its outline corners at (4, 4) and (4 + 10, 4 + 6) =
    // (14, 10).
    engine->InvalidateRect(CanvasRect{4, 4, 10, 6});
    engine->Paint();
    EXPECT_EQ(Pixel(engine->m_canvas, 4, 4), 0xFFFF00FFu);
    EXPECT_EQ(Pixel(engine->m_canvas, 14, 10), 0xFFFF00FFu);  // the device's outline spans w + 1
    EXPECT_EQ(Pixel(engine->m_canvas, 8, 6), 0xFF0000FFu);  // inside: the page
    EXPECT_EQ(Pixel(engine->m_canvas, 2, 2), 0xFF0000FFu);  // outside: untouched
}

TEST_F(EnginePaint, PaintedFramesAreBroadcastToPaintingComponents) {
    g_broadcasts.clear();
    // Both components share this callback, so a second entry in g_broadcasts would mean that Quiet
    // heard the paint as well.
    auto onMessage = [](void*, int code, _tagDISPPARAMS*, _tagVARIANT*) {
        g_broadcasts.push_back(code);
        return 1;
    };
    // Painter is registered with kMoldPaint and Quiet with 0; this flag is the only difference
    // between them.
    ASSERT_EQ(Component_Register(u"Painter", [](const WChar*) -> void* { return &g_handle; },
                                 [](void*) { return 1; }, nullptr, nullptr, nullptr, onMessage,
                                 kMoldPaint, nullptr, nullptr),
              1);
    ASSERT_EQ(Component_Register(u"Quiet", [](const WChar*) -> void* { return &g_handle; },
                                 [](void*) { return 1; }, nullptr, nullptr, nullptr, onMessage, 0,
                                 nullptr, nullptr),
              1);
    CToy* painter = nullptr;
    CToy* quiet = nullptr;
    ASSERT_EQ(Component_CreateObject(u"Painter", nullptr, &painter), 1);
    ASSERT_EQ(Component_CreateObject(u"Quiet", nullptr, &quiet), 1);
    engine->InvalidateRect(CanvasRect{});
    engine->Paint();
    // Exactly one code is recorded, so the paint reached the kMoldPaint component and not the
    // other.
    EXPECT_EQ(g_broadcasts, std::vector<int>{0x888});
    EXPECT_EQ(page.popupDraws, 1);
}

TEST_F(EnginePaint, DrawSpriteNowDrawsOnlyWhatIsOnScreen) {
    // Its address goes in as the capture target; the null call below checks that passing no target
    // changes nothing.
    int capture = 0;
    // An element scrolled out of its clipping parent: nothing on screen.
    elements.screenRect[0] = 0;
    elements.screenRect[1] = 0;
    elements.screenRect[2] = 0;
    elements.screenRect[3] = 0;
    EXPECT_EQ(engine->DrawSpriteNow(RecordingElements::Element(3), &capture), 0);
    EXPECT_TRUE(page.drawn.empty());
    EXPECT_EQ(engine->DrawSpriteNow(RecordingElements::Element(3), nullptr), 0);

    // A 10 by 10 rectangle at (28, 12) runs past the 32 by 16 screen, so only columns 28 to 31 and
    // rows 12 to 15 are on screen.
    elements.screenRect[0] = 28;
    elements.screenRect[1] = 12;
    elements.screenRect[2] = 10;
    elements.screenRect[3] = 10;
    EXPECT_EQ(engine->DrawSpriteNow(RecordingElements::Element(3), &capture), 1);
    EXPECT_FALSE(page.drawn.empty());
    EXPECT_EQ(Pixel(engine->m_canvas, 30, 14), 0xFF0000FFu);  // drawn within the screen part
    // No full Paint ran in this test, so a pixel outside the element's on-screen part was never
    // given the page color.
    EXPECT_NE(Pixel(engine->m_canvas, 10, 5), 0xFF0000FFu);   // nothing else
    // The one-element draw resets its immediate state once it finishes.
    EXPECT_EQ(engine->m_immediateSprite, nullptr);
    EXPECT_EQ(engine->m_immediateValue, nullptr);
}

TEST_F(EnginePaint, AnEffectCapturesTheFrameOnShow) {
    // Effect type 0 captures no old frame; type 5 is stored and makes the canvas keep the current
    // frame.
    engine->SetEffect(0, CanvasRect{0, 0, kW, kH}, 0);
    EXPECT_EQ(engine->m_canvas->GetOldFrame(), nullptr);
    engine->SetEffect(5, CanvasRect{0, 0, kW, kH}, 0);
    EXPECT_EQ(engine->m_effectType, 5);
    EXPECT_NE(engine->m_canvas->GetOldFrame(), nullptr);
}

TEST(EngineLevels, OnlyChannelsWithALowBelowTheirHighHaveATable) {
    EngineEnv env;
    CEngine* engine = env.engine();
    // Each channel compares one byte of low against high: channel 0 is 0x10 < 0x30, channel 1 is
    // 0x20 < 0x40 and channel 2 is 0x30 > 0x10, so only channels 0 and 1 get a table.
    engine->SetColorLevels(0x00102030, 0x00304010);
    EXPECT_NE(engine->GetLevelLUT(0), nullptr);
    EXPECT_NE(engine->GetLevelLUT(1), nullptr);
    EXPECT_EQ(engine->GetLevelLUT(2), nullptr);
    // When low equals high in every channel, no table is built: low must be strictly below high.
    engine->SetColorLevels(0x00304050, 0x00304050);
    for (int channel = 0; channel < 3; ++channel) EXPECT_EQ(engine->GetLevelLUT(channel), nullptr);
}
