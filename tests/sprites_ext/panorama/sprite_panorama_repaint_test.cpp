// The drag's immediate repaint in software drawing: the first drag step
// captures what the page draws under the panorama, and every step then
// redraws the panorama's rectangle at once from that capture, without
// waiting for the frame. In GL mode the engine redraws every frame, so
// nothing is captured.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/engine.h"
#include "graphics/bitmap/bitmap.h"
#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"
#include "platform/time/clock.h"
#include "sprites/services/sprites_init.h"
#include "sprites_ext/page_canvas_fixture.h"
#include "sprites_ext/panorama/sprite_panorama.h"
#include "sprites_ext/panorama_item/sprite_panorama_item.h"
#include "support/engine_env.h"
#include "support/fake_clock.h"

namespace {

using pagertest::CFillSprite;

constexpr uint32_t kUnder = 0xFF607080;
constexpr uint32_t kBand = 0xFFC04040;

class PanoramaRepaintTest : public ::testing::Test {
protected:
    void SetUp() override {
        Sprites_Init();
        engine = env.engine();
        ASSERT_NE(engine, nullptr);
        canvas = std::make_unique<CCanvas>(engine);
        ASSERT_EQ(canvas->Create(120, 60, kDeviceModeSoftware), 1);
        engine->m_screenRect = CanvasRect{0, 0, 120, 60};
        engine->m_canvas = canvas.get();
        root = CBaseSprite::Create(engine);
        root->SetRect(0, 0, 120, 60);
        engine->m_pageRoot = root;
        auto* under = new CFillSprite(engine, kUnder);
        root->AddChild(under);
        under->SetRect(0, 0, 120, 60);
        panorama = static_cast<CSpritePanorama*>(CSpritePanorama::Create(engine));
        root->AddChild(panorama);
        panorama->SetProperty("rect", "10,10,100,40", 0);
        for (int i = 0; i < 3; ++i) {
            CBaseSprite* item = CSpritePanoramaItem::Create(engine);
            panorama->AddChild(item);
            item->SetRect(0, 0, 100, 40);
            // A band at the page's left, the rest of the page transparent.
            auto* band = new CFillSprite(engine, kBand);
            item->AddChild(band);
            band->SetRect(0, 10, 30, 20);
        }
        panorama->BuildChildrenFinished();
        ASSERT_EQ(panorama->GetItemCount(), 3);
        canvas->ResetClip();
        CBaseSprite::DrawThroughProtocol(root, canvas.get());
    }
    void TearDown() override {
        engine->m_pageRoot = nullptr;
        delete root;
        engine->m_canvas = nullptr;
        canvas.reset();
        Sprites_Exit();
    }
    uint32_t At(int x, int y) const {
        const uint8_t* p = canvas->GetDevice()->pixels + (y * 120 + x) * 4;
        return (uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
    void Step(int64_t x, int64_t y) {
        clock.advance(20);
        root->OnMouseMove(x, y);
    }

    testsupport::FakeClock clock;
    testsupport::EngineEnv env{120, 60};
    CEngine* engine = nullptr;
    std::unique_ptr<CCanvas> canvas;
    CBaseSprite* root = nullptr;
    CSpritePanorama* panorama = nullptr;
};

TEST_F(PanoramaRepaintTest, ADragStepRepaintsAtOnceOverWhatLiesUnder) {
    // Page 0's band at screen x 10..40.
    ASSERT_EQ(At(20, 30), kBand);
    clock.advance(20);
    root->OnMouseDown(60, 30);
    Step(54, 30);
    Step(48, 30);
    ASSERT_EQ(panorama->m_dragState, 1);
    ASSERT_NE(panorama->m_dragSnapshot, nullptr);
    // The capture holds the page under the panorama, not the panorama.
    const Bitmap* capture = panorama->m_dragSnapshot;
    EXPECT_EQ(Bitmap_GetWidth(capture), 100);
    EXPECT_EQ(Bitmap_GetHeight(capture), 40);

    // 20 more to the left (the slop of this small screen is 2, so both
    // samples moved): drawn at once, no frame in between.
    Step(28, 30);
    ASSERT_EQ(panorama->Position(), -32);
    EXPECT_EQ(At(20, 30), kUnder);          // the band left its place...
    EXPECT_EQ(At(10 + 68 + 5, 30), kBand);  // ...the next page's came in
    EXPECT_EQ(At(20, 12), kUnder);          // and around the bands, the page under
    root->OnMouseUp(28, 30);
    // The release lets go of the capture.
    EXPECT_EQ(panorama->m_dragSnapshot, nullptr);
}

TEST_F(PanoramaRepaintTest, InGLModeNothingIsCaptured) {
    engine->m_glMode = 1;
    clock.advance(20);
    root->OnMouseDown(60, 30);
    Step(54, 30);
    Step(48, 30);
    ASSERT_EQ(panorama->m_dragState, 1);
    EXPECT_EQ(panorama->m_dragSnapshot, nullptr);
    root->OnMouseUp(48, 30);
    engine->m_glMode = 0;
}

}  // namespace
