// A scrolled list and the drawing walk that passes by children outside the
// area painted: the list draws its items at its content offset, and the
// elements inside the items are passed by or drawn by where they land
// after the scroll. Repainted in small tiles (each a partial repaint with
// its own clip), the screen must equal the page drawn whole with every
// element visited.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"
#include "sprites/services/sprites_init.h"
#include "sprites_ext/list_item/sprite_list_item.h"
#include "sprites_ext/listview/sprite_list_view.h"
#include "support/engine_env.h"
#include "support/fake_clock.h"

namespace {

constexpr int kW = 64;
constexpr int kH = 48;
constexpr int kTile = 8;

class ListDrawnExtentTest : public ::testing::Test {
protected:
    void SetUp() override {
        Sprites_Init();
        engine = env_.engine();
        ASSERT_NE(engine, nullptr);
        engine->m_screenRect = CanvasRect{0, 0, kW, kH};
        canvas = new CCanvas(engine);
        ASSERT_EQ(canvas->Create(kW, kH, kDeviceModeSoftware), 1);
        engine->m_canvas = canvas;
        engine->m_glMode = 0;
        root = CBaseSprite::Create(engine);
        root->m_rect = CanvasRect{0, 0, kW, kH};
        root->m_flags2 |= kSpritePageRoot;
        engine->m_pageRoot = root;
        list = static_cast<CSpriteListView*>(CSpriteListView::Create(engine));
        list->SetRect(8, 8, 40, 32);
        root->AddChild(list);
        for (int i = 0; i < 6; ++i) {
            CBaseSprite* item = CSpriteListItem::Create(engine);
            item->SetRect(0, 0, 40, 16);
            // A bordered plain element in each item, holding one that
            // reaches past it, each placed by the item's index.
            CBaseSprite* box = Node(item, {2 + 3 * i, 2, 20, 10});
            Node(box, {12, 4 + i % 3, 14, 9});
            item->BuildChildrenFinished();
            list->AddChild(item);
        }
        list->BuildChildrenFinished();
    }
    void TearDown() override {
        engine->m_pageRoot = nullptr;
        engine->m_immediateSprite = nullptr;
        delete root;
        Sprites_Exit();
    }

    CBaseSprite* Node(CBaseSprite* parent, CanvasRect r) {
        CBaseSprite* e = CBaseSprite::Create(engine);
        e->m_rect = r;
        e->m_flags |= kSpriteFlagBorder;
        parent->AddChild(e);
        return e;
    }
    std::vector<uint8_t> Pixels() const {
        const GfxDevice* d = canvas->GetDevice();
        return std::vector<uint8_t>(d->pixels, d->pixels + kW * kH * 4);
    }
    // The whole page with every element visited (no element here is the
    // one the engine draws on its own).
    std::vector<uint8_t> Reference() {
        CBaseSprite stranger(engine);
        engine->m_immediateSprite = &stranger;
        canvas->ResetClip();
        canvas->ClearRect(0, 0, kW, kH);
        root->OnDraw(canvas);
        engine->m_immediateSprite = nullptr;
        return Pixels();
    }
    std::vector<uint8_t> Tiled() {
        for (int y = 0; y < kH; y += kTile) {
            for (int x = 0; x < kW; x += kTile) {
                canvas->SetClip(x, y, kTile, kTile);
                canvas->ClearRect(x, y, kTile, kTile);
                root->OnDraw(canvas);
                canvas->ResetClip();
            }
        }
        return Pixels();
    }
    static std::string FirstDifference(const std::vector<uint8_t>& a,
                                       const std::vector<uint8_t>& b) {
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
            if (a[i] != b[i]) {
                const size_t pixel = i / 4;
                return "pixel " + std::to_string(pixel % kW) + "," + std::to_string(pixel / kW);
            }
        }
        return a.size() == b.size() ? "" : "sizes differ";
    }

    testsupport::FakeClock clock_;
    testsupport::EngineEnv env_{kW, kH};
    CEngine* engine = nullptr;
    CCanvas* canvas = nullptr;
    CBaseSprite* root = nullptr;
    CSpriteListView* list = nullptr;
};

TEST_F(ListDrawnExtentTest, TiledRepaintsOfAScrolledListMatchTheWholePage) {
    Reference();
    ASSERT_EQ(FirstDifference(Tiled(), Reference()), "");
    // Dragged up by 13 and then down by 5: the items move under the list's
    // rectangle, by its content offset alone.
    const int moves[][2] = {{30, 17}, {17, 22}};
    int y = 30;
    root->OnMouseDown(20, y);
    for (const auto& m : moves) {
        clock_.advance(16);
        root->OnMouseMove(20, m[1]);
        y = m[1];
        clock_.advance(16);
        const std::vector<uint8_t> tiled = Tiled();
        const std::vector<uint8_t> whole = Reference();
        EXPECT_EQ(FirstDifference(tiled, whole), "") << "after the move to " << m[1];
    }
    root->OnMouseUp(20, y);
    EXPECT_NE(list->m_contentY, 0);
    const std::vector<uint8_t> tiled = Tiled();
    EXPECT_EQ(FirstDifference(tiled, Reference()), "") << "released";
}

}  // namespace
