// The software canvas's fast path with the real engine: once a scroll
// starts, the page under the list is captured, and each move redraws only
// the list over that capture and flushes its rectangle, leaving the rest of
// the screen as it was.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "graphics/bitmap/bitmap.h"
#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"
#include "sprites/services/sprites_init.h"
#include "sprites_ext/list_item/sprite_list_item.h"
#include "sprites_ext/listview/sprite_list_view.h"
#include "sprites_ext/special_fixture.h"
#include "support/engine_env.h"
#include "support/fake_clock.h"

namespace {

using specialtest::CFillSprite;

constexpr uint32_t kPage = 0xFF112233;
constexpr uint32_t kMarker = 0xFFFF00FF;
const uint32_t kColors[4] = {0xFFE04040, 0xFF40E040, 0xFF4040E0, 0xFFE0E040};

class ListRedrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        Sprites_Init();
        engine = env_.engine();
        ASSERT_NE(engine, nullptr);
        engine->m_screenRect = CanvasRect{0, 0, 64, 48};
        canvas = new CCanvas(engine);
        ASSERT_EQ(canvas->Create(64, 48, kDeviceModeSoftware), 1);
        engine->m_canvas = canvas;
        engine->m_glMode = 0;
        root = CBaseSprite::Create(engine);
        root->m_rect = CanvasRect{0, 0, 64, 48};
        root->m_flags2 |= kSpritePageRoot;
        engine->m_pageRoot = root;
        auto* page = new CFillSprite(engine, kPage);
        page->SetRect(0, 0, 64, 48);
        root->AddChild(page);
        list = static_cast<CSpriteListView*>(CSpriteListView::Create(engine));
        list->SetRect(8, 8, 40, 32);
        root->AddChild(list);
        for (uint32_t color : kColors) {
            CBaseSprite* item = CSpriteListItem::Create(engine);
            item->SetRect(0, 0, 40, 16);
            auto* fill = new CFillSprite(engine, color);
            fill->SetRect(0, 0, 40, 16);
            item->AddChild(fill);
            item->BuildChildrenFinished();
            list->AddChild(item);
        }
        list->BuildChildrenFinished();
    }
    void TearDown() override {
        engine->m_pageRoot = nullptr;
        delete root;
        Sprites_Exit();
    }
    uint32_t At(int x, int y) const {
        const uint8_t* p = canvas->GetDevice()->pixels + (y * 64 + x) * 4;
        return (uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }

    testsupport::FakeClock clock_;
    testsupport::EngineEnv env_{64, 48};
    CEngine* engine = nullptr;
    CCanvas* canvas = nullptr;
    CBaseSprite* root = nullptr;
    CSpriteListView* list = nullptr;
};

TEST_F(ListRedrawTest, ScrollRedrawsOnlyTheListOverTheCapturedPage) {
    root->OnDraw(canvas);
    ASSERT_EQ(At(10, 10), kColors[0]);
    ASSERT_EQ(At(2, 2), kPage);
    // A mark outside the list: a page repaint would cover it.
    canvas->FillRect(0, 0, 4, 4, kMarker);

    root->OnMouseDown(20, 30);
    clock_.advance(16);
    root->OnMouseMove(20, 20);  // 10 up: the scroll starts
    ASSERT_NE(list->m_backgroundCache, nullptr);
    EXPECT_EQ(list->m_contentY, -10);
    // The capture holds the page under the list.
    const Bitmap* cache = list->m_backgroundCache;
    EXPECT_EQ(cache->width, 40);
    EXPECT_EQ(cache->height, 32);
    const uint8_t* c = cache->pixels + 5 * Bitmap_Stride(cache) + 5 * 4;
    EXPECT_EQ((uint32_t{c[0]} << 16) | (uint32_t{c[1]} << 8) | c[2], kPage & 0xFFFFFF);
    // The list was drawn again at its new offset; the mark is untouched.
    EXPECT_EQ(At(10, 8), kColors[0]);
    EXPECT_EQ(At(10, 14), kColors[1]);
    EXPECT_EQ(At(1, 1), kMarker);
    EXPECT_EQ(At(5, 20), kPage);

    clock_.advance(16);
    root->OnMouseMove(20, 200);  // far down: the list pulls past its start
    EXPECT_GT(list->m_contentY, 0);
    EXPECT_EQ(At(10, 8), kPage);  // the capture shows above the first item
    EXPECT_EQ(At(1, 1), kMarker);
    root->OnMouseUp(20, 200);
    EXPECT_EQ(list->m_backgroundCache, nullptr);
}

}  // namespace
