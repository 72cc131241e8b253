#include "graphics/canvas/canvas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "graphics/core/engine_state.h"
#include "graphics/device/gfx_device.h"
#include "graphics/font/font.h"
#include "graphics/font/font_handle.h"
#include "platform/containers/array.h"
#include "platform/port/objc_bridge.h"
#include "support/fake_page.h"
#include "support/vfs_root.h"

namespace {

using testsupport::FakePage;
using testsupport::FakeSprite;

constexpr int kW = 40;
constexpr int kH = 30;

// The surface pixel as ARGB.
uint32_t Pixel(const CCanvas& canvas, int x, int y) {
    const uint8_t* p = canvas.GetDevice()->pixels + (y * canvas.GetDevice()->width + x) * 4;
    return static_cast<uint32_t>(p[3]) << 24 | p[0] << 16 | p[1] << 8 | p[2];
}

// A one-colour 32-bit picture.
Bitmap* Solid(int w, int h, uint32_t argb) {
    Bitmap* b = Bitmap_CreateWithDepth(w, h, 32);
    for (int i = 0; i < w * h; ++i) {
        uint8_t* p = b->pixels + i * 4;
        p[0] = argb >> 16 & 0xFF;
        p[1] = argb >> 8 & 0xFF;
        p[2] = argb & 0xFF;
        p[3] = argb >> 24;
    }
    return b;
}

class CanvasTest : public ::testing::Test {
protected:
    void SetUp() override {
        state.m_screenRect = CanvasRect{0, 0, kW, kH};
        ASSERT_EQ(canvas.Create(kW, kH, kDeviceModeSoftware), 1);
        canvas.ClearRect(0, 0, kW, kH);
    }
    CEngineState state;
    CCanvas canvas{&state};
};

TEST(CanvasAlphaRule, EffectiveAlphaTable) {
    struct Case {
        int64_t canvasAlpha, alpha;
        int32_t effective;
    } cases[] = {
        {255, 200, 200}, {128, 200, 100}, {0, 200, 0},   {255, 255, 255}, {254, 255, 254},
        {127, 255, 126}, {1, 255, 0},     {64, 128, 32}, {200, 1, 0},     {255, 0, 0},
        {128, 2, 1},     {300, 255, 255},  // a canvas alpha past 255 still gives at most 255
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CCanvas::EffectiveAlpha(c.canvasAlpha, c.alpha), c.effective)
            << c.canvasAlpha << " " << c.alpha;
    }
}

TEST_F(CanvasTest, FilterColorTreatsAlphaZeroAsOpaqueThenScales) {
    EXPECT_EQ(canvas.FilterColor(0x00123456), 0xFF123456u);
    EXPECT_EQ(canvas.FilterColor(0x80123456), 0x80123456u);
    canvas.m_alpha = 128;
    EXPECT_EQ(canvas.FilterColor(0x00123456), 0x80123456u);  // 255 * 129 / 256
    EXPECT_EQ(canvas.FilterColor(0xC8123456), 0x64123456u);
}

// Draws white over black with the canvas alpha and the call's alpha; the red
// channel then shows the alpha that reached the device.
TEST_F(CanvasTest, ImageDrawsFollowTheAlphaRuleWithCutOff) {
    Bitmap* white = Solid(4, 4, 0xFFFFFFFF);
    struct Case {
        int64_t canvasAlpha;
        int32_t alpha;
        int expectedRed;
    } cases[] = {{255, 200, 200}, {128, 200, 100}, {0, 200, 0}, {255, 255, 255}, {1, 255, 0}};
    for (const Case& c : cases) {
        canvas.ClearRect(0, 0, kW, kH);
        canvas.m_alpha = c.canvasAlpha;
        canvas.DrawImage(white, 0, 0, 0, 0, 4, 4, c.alpha);
        canvas.TileImage(white, 10, 0, 8, 8, 0, 0, 4, 4, c.alpha);
        canvas.StretchImage(white, 20, 0, 8, 8, 0, 0, 4, 4, c.alpha);
        canvas.DrawImageRotated(white, 30, 0, 4, 4, 0, 0, c.alpha);
        for (int x : {1, 12, 22, 31}) {
            // The device's blend rounds its own way: within 2 of the alpha.
            EXPECT_NEAR(static_cast<int>(Pixel(canvas, x, 1) >> 16 & 0xFF), c.expectedRed, 2)
                << "canvas alpha " << c.canvasAlpha << " alpha " << c.alpha << " at x " << x;
        }
    }
    Bitmap_Destroy(white);
}

TEST_F(CanvasTest, StretchWithEqualSizesIsExactlyDrawImage) {
    Bitmap* picture = Solid(6, 5, 0xFF3080C0);
    CEngineState otherState;
    CCanvas other(&otherState);
    ASSERT_EQ(other.Create(kW, kH, kDeviceModeSoftware), 1);
    other.ClearRect(0, 0, kW, kH);
    canvas.m_alpha = other.m_alpha = 200;
    canvas.StretchImage(picture, 3, 4, 6, 5, 0, 0, 6, 5, 150);
    other.DrawImage(picture, 3, 4, 0, 0, 6, 5, 150);
    EXPECT_EQ(0, memcmp(canvas.GetDevice()->pixels, other.GetDevice()->pixels, kW * kH * 4));
    Bitmap_Destroy(picture);
}

TEST_F(CanvasTest, SectorSweepZeroDrawsNothingAndFullTurnsStretch) {
    Bitmap* picture = Solid(4, 4, 0xFF00FF00);
    canvas.DrawImageSector(picture, 0, 0, 20, 20, 0, 0, 4, 4, 0, 0, 255);
    EXPECT_EQ(Pixel(canvas, 10, 10), 0xFF000000u);
    for (int sweep : {360, -400}) {
        canvas.ClearRect(0, 0, kW, kH);
        canvas.DrawImageSector(picture, 0, 0, 20, 20, 0, 0, 4, 4, 45, sweep, 255);
        EXPECT_EQ(Pixel(canvas, 0, 0), 0xFF00FF00u) << sweep;
        EXPECT_EQ(Pixel(canvas, 19, 19), 0xFF00FF00u) << sweep;
    }
    Bitmap_Destroy(picture);
}

TEST_F(CanvasTest, FillRectOpaqueBlendedOrNothing) {
    struct Case {
        int64_t canvasAlpha;
        uint32_t color;
        uint32_t expected;  // the pixel over opaque black
    } cases[] = {
        {255, 0x00FF0000, 0xFFFF0000},                                 // alpha byte 0: opaque
        {255, 0xFFFF0000, 0xFFFF0000}, {255, 0x40FF0000, 0xFF400000},  // blended at 0x40
        {128, 0x00FF0000, 0xFF800000},                                 // 255 -> 128
        {0, 0x00FF0000, 0xFF000000},                                   // nothing
        {1, 0x40FF0000, 0xFF000000},                                   // 64 * 1 / 256 = 0: nothing
    };
    for (const Case& c : cases) {
        canvas.ClearRect(0, 0, kW, kH);
        canvas.m_alpha = c.canvasAlpha;
        canvas.FillRect(2, 2, 5, 5, c.color);
        EXPECT_NEAR(static_cast<double>(Pixel(canvas, 4, 4) >> 16 & 0xFF),
                    static_cast<double>(c.expected >> 16 & 0xFF), 1)
            << std::hex << c.color << " at canvas alpha " << std::dec << c.canvasAlpha;
        EXPECT_EQ(Pixel(canvas, 8, 8), 0xFF000000u);
    }
}

TEST_F(CanvasTest, RectangleOperationsTakeNullAsTheWholeCanvas) {
    canvas.FillRectAlpha(0x00FF00, 255, nullptr);
    EXPECT_EQ(Pixel(canvas, 0, 0), 0xFF00FF00u);
    EXPECT_EQ(Pixel(canvas, kW - 1, kH - 1), 0xFF00FF00u);
    canvas.m_alpha = 1;  // 255 * 1 / 256 = 0: below the cut-off
    canvas.FillRectAlpha(0xFF0000, 255, nullptr);
    canvas.DarkenRect(255, nullptr);
    EXPECT_EQ(Pixel(canvas, 5, 5), 0xFF00FF00u);
    canvas.m_alpha = 255;
    CanvasRect part{0, 0, 10, 10};
    canvas.DarkenRect(200, &part);
    EXPECT_EQ(Pixel(canvas, 5, 5), 0xFF007F00u);
    EXPECT_EQ(Pixel(canvas, 15, 15), 0xFF00FF00u);
    canvas.DrawRect(nullptr);  // no rectangle: nothing, and no crash
}

TEST_F(CanvasTest, FillPieAndPolygonScaleTheColourAlpha) {
    canvas.m_alpha = 0;
    canvas.FillPie(0, 0, 20, 20, 0, 360, 0x00FFFFFF);
    FillQuadShape quad{{0, 0}, {0, 20}, {20, 20}, {20, 0}, 0, 0};
    EXPECT_EQ(canvas.FillPolygon(&quad, 0, 0xFFFFFFFF), 1);
    EXPECT_EQ(Pixel(canvas, 10, 10), 0xFF000000u);
    canvas.m_alpha = 255;
    canvas.FillPie(0, 0, 20, 20, 0, 360, 0x00FFFFFF);
    EXPECT_EQ(Pixel(canvas, 10, 10), 0xFFFFFFFFu);
}

TEST_F(CanvasTest, DotLineSetsEveryFifthPixelFromTheLowerEnd) {
    struct Case {
        int x1, y1, x2, y2;
        std::set<std::pair<int, int>> dots;
    } cases[] = {
        {0, 0, 12, 0, {{0, 0}, {5, 0}, {10, 0}}},
        {12, 0, 0, 0, {{0, 0}, {5, 0}, {10, 0}}},
        {0, 0, 10, 0, {{0, 0}, {5, 0}, {10, 0}}},  // the far end on a multiple of 5
        {3, 20, 3, 0, {{3, 0}, {3, 5}, {3, 10}, {3, 15}, {3, 20}}},
        {0, 0, 10, 4, {{0, 0}, {5, 1}, {10, 3}}},  // 16.16 steps, truncated
        {0, 10, 10, 0, {{0, 10}, {5, 5}, {10, 0}}},
        {2, 0, 0, 9, {{2, 0}, {1, 5}}},
        {7, 7, 7, 7, {}},  // length 0
    };
    Device_SetPenColor(canvas.GetDevice(), 0xFFFFFFFF);
    for (const Case& c : cases) {
        canvas.ClearRect(0, 0, kW, kH);
        canvas.DrawDotLine(c.x1, c.y1, c.x2, c.y2);
        std::set<std::pair<int, int>> set;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                if (Pixel(canvas, x, y) == 0xFFFFFFFFu) set.insert({x, y});
            }
        }
        EXPECT_EQ(set, c.dots) << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
    }
}

TEST_F(CanvasTest, SetFontAnswersThePreviousHandleAndKeepsTheDeviceFontOnNull) {
    CFontHandle* a = CFontHandle::New();
    CFontHandle* b = CFontHandle::New();
    a->font = Font_Create(u"Sans", 12, 0);
    b->font = Font_Create(u"Sans", 14, 0);
    GfxDevice* device = canvas.GetDevice();
    EXPECT_EQ(canvas.SetFont(a), nullptr);
    EXPECT_EQ(Device_GetFont(device), a->font);
    EXPECT_EQ(canvas.SetFont(a), a);
    EXPECT_EQ(canvas.SetFont(b), a);
    EXPECT_EQ(Device_GetFont(device), b->font);
    EXPECT_EQ(canvas.GetFont(), b);
    EXPECT_EQ(canvas.SetFont(nullptr), nullptr);
    EXPECT_EQ(canvas.GetFont(), nullptr);
    EXPECT_EQ(Device_GetFont(device), b->font);
    // The pool's side: each is freed when its last holder lets go.
    CFontHandle::Discard(a);
    CFontHandle::Discard(b);
}

// The font pool may let go of a handle while the canvas still has it as its
// current font; the canvas holds it, so it lives until the canvas lets go.
// Under AddressSanitizer a freed handle would be caught here.
TEST_F(CanvasTest, CurrentFontOutlivesThePoolLettingGo) {
    CFontHandle* held = CFontHandle::New();
    held->font = Font_Create(u"Sans", 12, 0);
    canvas.SetFont(held);
    CFontHandle::Discard(held);  // the pool evicts it
    ASSERT_EQ(canvas.GetFont(), held);
    EXPECT_EQ(canvas.GetFont()->GetHandle(), Device_GetFont(canvas.GetDevice()));
    EXPECT_EQ(Font_GetSize(canvas.GetFont()->GetHandle()), 12);
    CFontHandle* next = CFontHandle::New();
    canvas.SetFont(next);        // the last holder lets go: freed now (no leak)
    CFontHandle::Discard(next);  // freed when the canvas goes
}

// Drawing code puts the answered font back after its own, and a font lookup
// between the two may make the pool let go of the answered one: it stays
// valid through the next few changes (under AddressSanitizer a freed handle
// would be caught), nested changes included.
TEST_F(CanvasTest, AnsweredFontSurvivesThePoolLettingGoUntilItIsPutBack) {
    CFontHandle* outer = CFontHandle::New();
    outer->font = Font_Create(u"Sans", 12, 0);
    CFontHandle* own = CFontHandle::New();
    own->font = Font_Create(u"Sans", 14, 0);
    CFontHandle* inner = CFontHandle::New();
    inner->font = Font_Create(u"Sans", 16, 0);
    canvas.SetFont(outer);
    CFontHandle* old = canvas.SetFont(own);
    ASSERT_EQ(old, outer);
    CFontHandle::Discard(outer);  // the pool evicts it while it is not current
    CFontHandle* ownOld = canvas.SetFont(inner);
    CFontHandle::Discard(inner);
    EXPECT_EQ(canvas.SetFont(ownOld), inner);
    EXPECT_EQ(canvas.SetFont(old), own);
    EXPECT_EQ(Font_GetSize(canvas.GetFont()->GetHandle()), 12);
    EXPECT_EQ(Device_GetFont(canvas.GetDevice()), outer->font);
    CFontHandle::Discard(own);
}

TEST_F(CanvasTest, FontHandleOfTheCanvasIsReleasedWithIt) {
    CFontHandle* handle = CFontHandle::New();
    {
        CEngineState s;
        CCanvas c(&s);
        c.Create(4, 4, kDeviceModeSoftware);
        c.SetFont(handle);
        CFontHandle::Discard(handle);
    }  // the canvas was the last holder: no leak
}

// ---- Drawing for frames ----

class CanvasPageTest : public CanvasTest {
protected:
    void SetUp() override {
        CanvasTest::SetUp();
        state.m_pageRoot = page.rootHandle();
        box = page.Add(page.root(), 2, 2, 6, 6, 0xFF0000FF);
        floatA = page.Add(page.root(), 20, 10, 5, 5, 0xFFFFFF00,
                          kSpriteFlagVisible | kSpriteFlagTopFloat);
        group = page.Add(page.root(), 0, 20, 40, 10, 0);
        floatB = page.Add(group, 30, 2, 4, 4, 0xFFFF00FF, kSpriteFlagVisible | kSpriteFlagTopFloat);
    }
    void Floats(CPtrArray* list) {
        list->Add(FakePage::Handle(floatA));
        list->Add(FakePage::Handle(floatB));
    }
    FakePage page{kW, kH, 0xFF00FF00};
    FakeSprite* box = nullptr;
    FakeSprite* floatA = nullptr;
    FakeSprite* group = nullptr;
    FakeSprite* floatB = nullptr;
};

TEST_F(CanvasPageTest, FullModeWithAnEmptyListDrawsOnlyWhenForced) {
    CPtrArray empty(128);
    canvas.DrawSpriteList(1, &empty, 0);
    EXPECT_TRUE(page.drawn.empty());
    EXPECT_EQ(Pixel(canvas, 0, 0), 0xFF000000u);

    Device_SetOffset(canvas.GetDevice(), 3, 4);
    canvas.SetClip(1, 1, 10, 10);
    canvas.DrawSpriteList(1, &empty, 1);
    EXPECT_EQ(page.drawn.size(), 5u);
    EXPECT_EQ(page.popupDraws, 1);
    // Drawn from the surface origin over the whole surface, whatever the clip was.
    EXPECT_EQ(Pixel(canvas, 0, 0), 0xFF00FF00u);
    EXPECT_EQ(Pixel(canvas, 3, 3), 0xFF0000FFu);
    EXPECT_EQ(Pixel(canvas, 21, 11), 0xFFFFFF00u);
    int64_t ox, oy, cx, cy, cw, ch;
    Device_GetOffset(canvas.GetDevice(), &ox, &oy);
    Device_GetClipRect(canvas.GetDevice(), &cx, &cy, &cw, &ch);
    EXPECT_EQ((std::vector<int64_t>{ox, oy, cx, cy, cw, ch}),
              (std::vector<int64_t>{3, 4, 1, 1, 10, 10}));
}

TEST_F(CanvasPageTest, FullModeLeavesTheListedElementsOutAndShowsThemAgain) {
    floatB->flags &= ~kSpriteFlagVisible;  // hidden before: must stay hidden
    CPtrArray list(128);
    Floats(&list);
    canvas.DrawSpriteList(1, &list, 0);
    EXPECT_EQ(Pixel(canvas, 21, 11), 0xFF00FF00u);  // the page shows through
    EXPECT_EQ(Pixel(canvas, 3, 3), 0xFF0000FFu);
    EXPECT_TRUE(floatA->flags & kSpriteFlagVisible);
    EXPECT_FALSE(floatB->flags & kSpriteFlagVisible);
}

TEST_F(CanvasPageTest, ListModeDrawsOnlyTheListedElementsLastFirst) {
    CPtrArray list(128);
    Floats(&list);
    canvas.DrawSpriteList(0, &list, 0);
    ASSERT_EQ(page.drawn.size(), 2u);
    EXPECT_EQ(page.drawn[0], floatB);
    EXPECT_EQ(page.drawn[1], floatA);
    EXPECT_EQ(Pixel(canvas, 21, 11), 0xFFFFFF00u);
    EXPECT_EQ(Pixel(canvas, 3, 3), 0xFF000000u);  // the rest of the page is not drawn

    // An element whose parent is hidden is skipped.
    page.drawn.clear();
    group->flags &= ~kSpriteFlagVisible;
    canvas.DrawSpriteList(0, &list, 0);
    ASSERT_EQ(page.drawn.size(), 1u);
    EXPECT_EQ(page.drawn[0], floatA);
}

TEST_F(CanvasPageTest, ListModeLiftsElementsByTheStatusBarHeight) {
    state.m_cleanBarFlag = 1;
    state.m_cleanBarHeight = 4;
    CPtrArray list(128);
    list.Add(FakePage::Handle(floatA));
    canvas.DrawSpriteList(0, &list, 0);
    EXPECT_EQ(Pixel(canvas, 21, 6), 0xFFFFFF00u);  // drawn 4 pixels higher
    EXPECT_EQ(Pixel(canvas, 21, 14), 0xFF000000u);
    EXPECT_EQ(floatA->y, 10);  // and put back

    // A shell that lays the page out below the bar already: no lift.
    ObjCBridge bridge{};
    bridge.GetLayoutFlag = [] { return 1; };
    ObjC_Install(bridge);
    canvas.ClearRect(0, 0, kW, kH);
    canvas.DrawSpriteList(0, &list, 0);
    ObjC_Reset();
    EXPECT_EQ(Pixel(canvas, 21, 14), 0xFFFFFF00u);
    EXPECT_EQ(Pixel(canvas, 21, 6), 0xFF000000u);
}

TEST_F(CanvasPageTest, NothingIsDrawnWithoutAPageRoot) {
    state.m_pageRoot = nullptr;
    CPtrArray list(128);
    Floats(&list);
    canvas.DrawSpriteList(1, &list, 1);
    canvas.DrawSpriteList(0, &list, 0);
    EXPECT_TRUE(page.drawn.empty());
}

TEST_F(CanvasPageTest, RenderOffscreenLeavesTopFloatsOutOfTheOldFrame) {
    CPtrArray none(128);
    canvas.DrawSpriteList(1, &none, 1);
    canvas.RenderOffscreen(0);
    Bitmap* frame = canvas.GetOldFrame();
    ASSERT_NE(frame, nullptr);
    auto at = [&](int x, int y) { return frame->pixels + (y * kW + x) * 4; };
    EXPECT_EQ(at(21, 11)[1], 0xFF);  // green page where the float was
    EXPECT_EQ(at(21, 11)[0], 0x00);
    EXPECT_EQ(at(3, 3)[2], 0xFF);  // the blue box is there
    // The surface was redrawn without them: the next paint must be whole.
    EXPECT_EQ(state.m_paintFlags & (kPaintDirty | kPaintFullRepaint),
              kPaintDirty | kPaintFullRepaint);

    // A second capture reuses the frame; with floats included the surface
    // is copied as it is, without drawing the page again.
    canvas.DrawSpriteList(1, &none, 1);
    page.drawn.clear();
    canvas.RenderOffscreen(1);
    EXPECT_EQ(canvas.GetOldFrame(), frame);
    EXPECT_TRUE(page.drawn.empty());
    EXPECT_EQ(at(21, 11)[0], 0xFF);  // yellow float
}

// Flush requests reach the shell's Flip; these tests record them.
std::vector<CanvasRect> g_flips;
void RecordFlip(int64_t x, int64_t y, int64_t w, int64_t h) {
    g_flips.push_back({x, y, w, h});
}

class CanvasPresentTest : public CanvasPageTest {
protected:
    void SetUp() override {
        CanvasPageTest::SetUp();
        g_flips.clear();
        ObjCBridge bridge{};
        bridge.Flip = RecordFlip;
        ObjC_Install(bridge);
    }
    void TearDown() override { ObjC_Reset(); }
};

TEST_F(CanvasPresentTest, PresentWithoutADueTransitionFlushesTheWholeSurface) {
    canvas.Present();
    ASSERT_EQ(g_flips.size(), 1u);
    EXPECT_EQ(g_flips[0], (CanvasRect{0, 0, kW, kH}));

    // An effect was set (old frame) but the page change never came.
    state.m_effectType = 3;
    canvas.RenderOffscreen(0);
    canvas.Present();
    EXPECT_EQ(g_flips.size(), 2u);
    EXPECT_NE(canvas.GetOldFrame(), nullptr);
}

TEST_F(CanvasPresentTest, TypeZeroAndTypesPastTheTableOnlyPresent) {
    for (int type : {0, 32, 40, -3}) {
        g_flips.clear();
        state.m_effectType = type;
        canvas.RenderOffscreen(0);
        state.m_pageChanged = 1;
        page.drawn.clear();
        canvas.Present();
        EXPECT_EQ(g_flips.size(), 1u) << type;
        EXPECT_TRUE(page.drawn.empty()) << type;  // no new frame rendered for nothing
        EXPECT_EQ(state.m_pageChanged, 0) << type;
        EXPECT_EQ(canvas.GetOldFrame(), nullptr) << type;
        EXPECT_EQ(canvas.GetNewFrame(), nullptr) << type;
    }
}

TEST_F(CanvasPageTest, SnapshotSavesThePageAndAsksForAFullRepaint) {
    testsupport::VfsRoot root;
    canvas.ClearRect(0, 0, kW, kH);
    EXPECT_EQ(canvas.Snapshot(u"ORBITA:\\shot.png"), 1);
    EXPECT_EQ(state.m_paintFlags & (kPaintDirty | kPaintFullRepaint),
              kPaintDirty | kPaintFullRepaint);
    Bitmap* saved = Bitmap_LoadPng(u"ORBITA:\\shot.png");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->width, kW);
    const uint8_t* p = saved->pixels + (11 * Bitmap_Stride(saved)) + 21 * 4;
    EXPECT_EQ(p[0], 0xFF);  // the float is in the snapshot
    EXPECT_EQ(p[1], 0xFF);
    EXPECT_EQ(p[2], 0x00);
    Bitmap_Destroy(saved);
    EXPECT_EQ(canvas.Snapshot(u"NOSUCH:\\shot.png"), 0);
}

}  // namespace
