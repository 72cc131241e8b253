// Software-mode dragging of a carousel: the move redraws only the carousel's
// screen rectangle over the page captured behind it, and what it draws there
// is what a full repaint draws; in GL mode the move only invalidates.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/engine.h"
#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"
#include "sprites/services/sprites_init.h"
#include "sprites_ext/gallery/sprite_gallery.h"
#include "sprites_ext/gallery/sprite_gallery_item.h"
#include "sprites_ext/special_fixture.h"
#include "support/engine_env.h"
#include "support/fake_clock.h"

namespace {

// The strip lies inside the 64 x 48 page, between y 8 and 40, so the bar at y 42 to 48 is outside
// it.
constexpr int kW = 64;
constexpr int kH = 48;
constexpr CanvasRect kStrip{8, 8, 48, 32};

// Reads one pixel with no bounds check, assuming rows of width times 4 bytes. Bytes 0 to 2 go to
// the red, green and blue places of 0xAARRGGBB and byte 3 to alpha, so results compare directly
// with the tests' colour constants.
uint32_t Pixel(CCanvas* canvas, int x, int y) {
    GfxDevice* d = canvas->GetDevice();
    const uint8_t* p = d->pixels + (y * d->width + x) * 4;
    return (uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

// Collects pixels row by row, left to right, so two regions compare equal only when every pixel
// matches in the same place.
std::vector<uint32_t> Region(CCanvas* canvas, const CanvasRect& r) {
    std::vector<uint32_t> out;
    for (int64_t y = r.y; y < r.y + r.h; ++y)
        for (int64_t x = r.x; x < r.x + r.w; ++x)
            out.push_back(Pixel(canvas, static_cast<int>(x), static_cast<int>(y)));
    return out;
}

class CarouselDragTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Sprites_Init runs before the engine is used, and TearDown pairs it with Sprites_Exit.
        Sprites_Init();
        engine = env.engine();
        engine->Init(nullptr);
        auto* canvas = new CCanvas(engine);
        // A software canvas gives the tests pixels to read back; the GL test keeps this canvas and
        // only switches the engine's mode flag.
        ASSERT_EQ(canvas->Create(kW, kH, kDeviceModeSoftware), 1);
        engine->m_canvas = canvas;
        root = CBaseSprite::Create(engine);
        root->m_rect = CanvasRect{0, 0, kW, kH};
        root->m_flags2 |= kSpritePageRoot;
        engine->m_pageRoot = root;

        // The page behind the strip, and a bar beside it.
        background = new specialtest::CFillSprite(engine, 0xFF2040A0);
        // The background is added first, so it is drawn under the gallery and shows through the
        // strip.
        root->AddChild(background)->SetRect(0, 0, kW, kH);
        bar = new specialtest::CFillSprite(engine, 0xFFC02020);
        root->AddChild(bar)->SetRect(0, 42, kW, 6);

        gallery = static_cast<CSpriteGallery*>(CSpriteGallery::Create(engine));
        root->AddChild(gallery);
        // Sizes are set before PropertySettingFinished, and each item's child is added before its
        // BuildChildrenFinished, following the page loader's order.
        gallery->SetProperty("normal-size", "10,20", 0);
        gallery->SetProperty("focus-size", "14,24", 0);
        gallery->SetRect(kStrip.x, kStrip.y, kStrip.w, kStrip.h);
        gallery->PropertySettingFinished();
        const uint32_t colors[5] = {0xFFE0E040, 0xFF40E040, 0xFFE040E0, 0xFF40E0E0, 0xFFF08020};
        for (uint32_t color : colors) {
            CBaseSprite* item = CSpriteGalleryItem::Create(engine);
            gallery->AddChild(item);
            item->AddChild(new specialtest::CFillSprite(engine, color))->SetRect(0, 0, 8, 16);
            item->BuildChildrenFinished();
        }
        gallery->BuildChildrenFinished();
        ASSERT_EQ(gallery->GetGalleryItemCount(), 5);
        // Paints once here, so each test starts from a fully drawn page at rest.
        Repaint();
    }
    void TearDown() override {
        // The engine's page-root pointer is cleared before the root is deleted.
        engine->m_pageRoot = nullptr;
        delete root;
        Sprites_Exit();
    }
    void Repaint() {
        // Invalidates, then paints at once; the first test shows this also redraws the bar outside
        // the strip.
        engine->InvalidateRect(CanvasRect{});
        engine->Paint();
    }

    testsupport::EngineEnv env{kW, kH};
    testsupport::FakeClock clock;
    CEngine* engine = nullptr;
    CBaseSprite* root = nullptr;
    specialtest::CFillSprite* background = nullptr;
    specialtest::CFillSprite* bar = nullptr;
    CSpriteGallery* gallery = nullptr;
};

TEST_F(CarouselDragTest, SoftwareMovesRedrawOnlyTheStripOverItsBackground) {
    const std::vector<uint32_t> atRest = Region(engine->m_canvas, kStrip);
    // Changed without a repaint: only a repaint of the whole page shows it.
    bar->color = 0xFF20C020;

    // Presses at the strip's centre (8 + 24, 8 + 16), then moves 15 pixels right after 16 ms.
    root->OnMouseDown(32, 24);
    clock.advance(16);
    EXPECT_EQ(root->OnMouseMove(47, 24), 1);
    // A background is held only while the software drag lasts; the release below clears it.
    ASSERT_NE(gallery->m_background, nullptr);
    EXPECT_EQ(gallery->GetCurIndex(), 4);
    EXPECT_EQ(gallery->MainOffset(), 3);
    const std::vector<uint32_t> moved = Region(engine->m_canvas, kStrip);
    EXPECT_NE(moved, atRest);
    EXPECT_EQ(Pixel(engine->m_canvas, 30, 45), 0xFFC02020u);  // the bar was not redrawn

    // A full repaint of the same state draws the strip the same way.
    Repaint();
    EXPECT_EQ(Region(engine->m_canvas, kStrip), moved);
    EXPECT_EQ(Pixel(engine->m_canvas, 30, 45), 0xFF20C020u);

    root->OnMouseUp(47, 24);
    EXPECT_EQ(gallery->m_background, nullptr);
}

TEST_F(CarouselDragTest, GlMovesWaitForTheNextFrame) {
    engine->m_glMode = 1;
    const std::vector<uint32_t> atRest = Region(engine->m_canvas, kStrip);
    // Clearing the flags first means the dirty bit checked below can only come from the move.
    engine->m_paintFlags = 0;
    root->OnMouseDown(32, 24);
    clock.advance(16);
    EXPECT_EQ(root->OnMouseMove(47, 24), 1);
    EXPECT_EQ(gallery->m_background, nullptr);
    EXPECT_EQ(Region(engine->m_canvas, kStrip), atRest);
    EXPECT_NE(engine->m_paintFlags & kPaintDirty, 0u);
    root->OnMouseUp(47, 24);
    // The engine goes back to software mode after the release.
    engine->m_glMode = 0;
}

}  // namespace
