/*
 * Tests CCanvasRXCollect, a canvas that wraps a CCanvas and shares its device. It reports the
 * wrapped canvas's size, alpha and font, and it stores clip rectangles without drawing anything.
 * It passes font changes on to the wrapped canvas, and RestoreInitParam puts back the wrapped
 * state that was current when it was built. The fixture gives a software canvas a known font,
 * alpha, colours, offset and clip so each test can check against them. The GL test checks that
 * pictures get textures and that text enters the text cache while the screen stays unchanged.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "graphics/canvas/canvas.h"
#include "graphics/core/engine_state.h"
#include "graphics/device/gfx_device.h"
#include "graphics/font/font.h"
#include "graphics/font/font_handle.h"
#include "graphics/gl/text_texture_cache.h"
#include "graphics/soft/quad_shape.h"
#include "support/fake_text_shell.h"
#include "support/gl_device_pair.h"

namespace {

// The surface is kept small; the pixel index checks below are computed from these sizes.
constexpr int kW = 32;
constexpr int kH = 24;

// Reads the device clip as one vector so a single EXPECT_EQ compares all four values and prints
// them on failure.
std::vector<int64_t> ClipOf(GfxDevice* device) {
    int64_t x, y, w, h;
    Device_GetClipRect(device, &x, &y, &w, &h);
    return {x, y, w, h};
}

std::vector<int64_t> OriginOf(GfxDevice* device) {
    int64_t x, y;
    Device_GetOffset(device, &x, &y);
    return {x, y};
}

class RXCollectTest : public ::testing::Test {
protected:
    // Each value set here differs from what the tests change it to later, so any piece of state
    // that RestoreInitParam fails to restore shows up. Examples are font size 12 against 18, alpha
    // 100 against 7, offset (5, 6) against (40, 50), and clip (1, 2, 20, 15) against (0, -500,
    // 320, 2000).
    void SetUp() override {
        ASSERT_EQ(canvas.Create(kW, kH, kDeviceModeSoftware), 1);
        canvas.ClearRect(0, 0, kW, kH);
        saved = CFontHandle::New();
        saved->font = Font_Create(u"Sans", 12, 0);
        other = CFontHandle::New();
        other->font = Font_Create(u"Sans", 18, 0);
        canvas.SetFont(saved);
        canvas.m_alpha = 100;
        device = canvas.GetDevice();
        Device_SetTextColor(device, 0x80102030);
        Device_SetPenColor(device, 0xFF405060);
        Device_SetOffset(device, 5, 6);
        canvas.SetClip(1, 2, 20, 15);
    }
    void TearDown() override {
        // The canvas lets go of its font first, then the pool's own references are discarded.
        canvas.SetFont(nullptr);
        CFontHandle::Discard(saved);
        CFontHandle::Discard(other);
    }
    CEngineState state;
    CCanvas canvas{&state};
    GfxDevice* device = nullptr;
    CFontHandle* saved = nullptr;
    CFontHandle* other = nullptr;
};

TEST_F(RXCollectTest, BorrowsTheDeviceAndStartsWithTheWrappedState) {
    auto* rx = new CCanvasRXCollect(&state, &canvas);
    EXPECT_EQ(rx->GetDevice(), device);
    EXPECT_EQ(rx->GetWidth(), kW);
    EXPECT_EQ(rx->GetHeight(), kH);
    EXPECT_EQ(rx->m_alpha, 100);
    EXPECT_EQ(rx->GetFont(), saved);
    EXPECT_EQ(rx->GetWrapped(), &canvas);
    // Deleting the wrapper must leave the shared device working for the wrapped canvas.
    delete rx;
    // The device is the wrapped canvas's again, alive and drawing.
    canvas.ResetClip();
    canvas.m_alpha = 255;
    canvas.FillRect(0, 0, 4, 4, 0xFFFFFFFF);
    // The device offset (5, 6) moves canvas point (0, 0) to surface pixel (5, 6), whose first byte
    // is at (6 * 32 + 5) * 4 = 788.
    EXPECT_EQ(device->pixels[(6 * kW + 5) * 4], 0xFF);
}

TEST_F(RXCollectTest, ClipIsStoredUnchangedAndNothingIsDrawn) {
    CCanvasRXCollect rx(&state, &canvas);
    // Values far outside the 32 x 24 surface are expected back exactly, with no clamping.
    rx.SetClip(0, -500, 320, 2000);
    EXPECT_EQ(ClipOf(device), (std::vector<int64_t>{0, -500, 320, 2000}));
    rx.ResetClip();
    EXPECT_EQ(ClipOf(device), (std::vector<int64_t>{0, 0, kW, kH}));

    // This copy of every pixel is taken before the draw calls, so the comparison after them shows
    // that none of them touched the surface.
    std::vector<uint8_t> before(device->pixels, device->pixels + kW * kH * 4);
    Bitmap* picture = Bitmap_CreateWithDepth(4, 4, 32);
    Bitmap_Fill(picture, 0xFFFFFFFF, kBitmapFillAlpha | kBitmapFillColor);
    CanvasRect all{0, 0, kW, kH};
    FillQuadShape quad{{0, 0}, {0, 10}, {10, 10}, {10, 0}, 0, 0};
    rx.FillRect(0, 0, kW, kH, 0xFFFFFFFF);
    rx.FillRectAlpha(0xFFFFFF, 255, &all);
    rx.DarkenRect(255, nullptr);
    rx.FillPie(0, 0, kW, kH, 0, 360, 0xFFFFFFFF);
    rx.FillPolygon(&quad, 0, 0xFFFFFFFF);
    rx.DrawLine(0, 0, kW, kH);
    rx.DrawThickLine(0, 0, kW, kH, 3);
    rx.DrawSoftLine(0, 0, kW, kH, 3, 1, 0xFFFFFFFF);
    rx.DrawLineEx(0, 0, kW, kH, 0xFFFFFFFF);
    rx.DrawDotLine(0, 0, kW, 0);
    rx.DrawRect(&all);
    rx.ClearRect(0, 0, kW, kH);
    rx.RectEffect(&all, 2, 50);
    rx.DrawImage(picture, 0, 0, 0, 0, 4, 4, 255);  // software: nothing to upload
    rx.StretchImage(picture, 0, 0, 8, 8, 0, 0, 4, 4, 255);
    rx.DrawBitmapNoBlend(picture, 0, 0, 0, 0, 4, 4);
    rx.DrawText(0, 0, u"text", -1, 0);
    rx.Present();
    rx.RenderOffscreen(0);
    // Snapshot answers 0 and CreateCompatibleBitmap answers null, so neither produces a file or a
    // bitmap.
    EXPECT_EQ(rx.Snapshot(u"ORBITA:\\never.png"), 0);
    EXPECT_EQ(rx.CreateCompatibleBitmap(4, 4), nullptr);
    EXPECT_EQ(0, memcmp(before.data(), device->pixels, before.size()));
    EXPECT_EQ(rx.GetOldFrame(), nullptr);
    Bitmap_Destroy(picture);
}

TEST_F(RXCollectTest, FontCallsGoToTheWrappedCanvas) {
    CCanvasRXCollect rx(&state, &canvas);
    EXPECT_EQ(rx.SetFont(other), saved);
    EXPECT_EQ(canvas.GetFont(), other);
    EXPECT_EQ(rx.GetFont(), other);
    EXPECT_EQ(Device_GetFont(device), other->font);
}

TEST_F(RXCollectTest, RestoreInitParamPutsTheWrappedStateBack) {
    Device_SetTextColor(device, 0x00102030);  // alpha byte 0 comes back as 0xFF
    CCanvasRXCollect rx(&state, &canvas);
    // A pre-loading pass changes everything it can reach.
    rx.SetFont(other);
    rx.SetClip(0, -500, 320, 2000);
    canvas.m_alpha = 7;
    Device_SetTextColor(device, 0xFFFFFFFF);
    Device_SetPenColor(device, 0xFF000000);
    Device_SetOffset(device, 40, 50);
    // Every value changed above is expected back as it was when the wrapper was constructed.
    rx.RestoreInitParam();
    EXPECT_EQ(canvas.GetFont(), saved);
    EXPECT_EQ(Device_GetFont(device), saved->font);
    EXPECT_EQ(canvas.m_alpha, 100);
    EXPECT_EQ(Device_GetTextColor(device), 0xFF102030u);
    EXPECT_EQ(Device_GetPenColor(device), 0xFF405060u);
    EXPECT_EQ(OriginOf(device), (std::vector<int64_t>{5, 6}));
    EXPECT_EQ(ClipOf(device), (std::vector<int64_t>{1, 2, 20, 15}));
}

// The saved font is held by the pre-loading canvas: a pool that lets go of
// it during the pass (other requests evicting it) must not free it before
// RestoreInitParam puts it back. Under AddressSanitizer a freed handle
// would be caught.
TEST_F(RXCollectTest, SavedFontSurvivesThePassUnderEviction) {
    // The wrapper is built on the heap so it can be deleted after the restore, which shows the
    // canvas keeps its own hold on the font.
    auto* rx = new CCanvasRXCollect(&state, &canvas);
    rx->SetFont(other);           // the wrapped canvas lets go of `saved`
    CFontHandle::Discard(saved);  // and the pool evicts it
    CFontHandle* gone = saved;
    saved = nullptr;  // TearDown must not discard it again
    rx->RestoreInitParam();
    EXPECT_EQ(canvas.GetFont(), gone);
    // Size 12 shows the handle still refers to the original font and not to `other`, which is size
    // 18.
    EXPECT_EQ(Font_GetSize(canvas.GetFont()->GetHandle()), 12);
    delete rx;
    EXPECT_EQ(Font_GetSize(canvas.GetFont()->GetHandle()), 12);  // the canvas still holds it
    canvas.SetFont(nullptr);                                     // the last holder: freed here
}

TEST(RXCollectGL, PicturesBecomeTexturesAndTextEntersTheCache) {
    // The GL cases need a working GL device; the test stops here with the pair's error when none
    // is available.
    testsupport::GLDevicePair pair(kW, kH);
    ASSERT_TRUE(pair.ok()) << pair.error();
    CEngineState state;
    CCanvas canvas(&state);
    ASSERT_EQ(canvas.Create(kW, kH, kDeviceModeGL), 1);
    testsupport::FakeTextShell shell;
    CFontHandle* font = CFontHandle::New();
    font->font = Font_Create(u"Sans", 12, 0);
    canvas.SetFont(font);
    Device_SetTextColor(canvas.GetDevice(), 0xFFFFFFFF);
    // The screen is read before the pass so that any drawing that reached it would show up as a
    // difference.
    const std::vector<uint8_t> before = pair.GLPixels();
    Bitmap* picture = Bitmap_CreateWithDepth(4, 4, 32);
    Bitmap* tiles = Bitmap_CreateWithDepth(4, 4, 32);
    {
        CCanvasRXCollect rx(&state, &canvas);
        rx.DrawImage(picture, 0, 0, 0, 0, 4, 4, 255);
        rx.TileImage(tiles, 0, 0, 8, 8, 0, 0, 4, 4, 255);
        rx.DrawText(2, 2, u"row text", -1, 0);
    }
    // The shell records each text render, so exactly one entry means the single DrawText went into
    // the cache once.
    ASSERT_EQ(shell.drawn.size(), 1u);  // rendered into the text cache once
    EXPECT_EQ(shell.drawn[0], "row text");
    EXPECT_EQ(pair.GLPixels(), before);  // and nothing reached the screen
    // A nonzero texture id shows the picture was uploaded even though nothing was drawn.
    EXPECT_NE(picture->textureId, 0u);
    EXPECT_NE(tiles->textureId, 0u);
    Bitmap_Destroy(picture);
    Bitmap_Destroy(tiles);
    canvas.SetFont(nullptr);
    CFontHandle::Discard(font);
    // The text cache is process-wide: leave it empty for the tests after.
    GLDevice_ReleaseTextTextures();
}

}  // namespace
