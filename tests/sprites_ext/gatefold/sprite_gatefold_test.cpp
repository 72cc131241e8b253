// The gatefold: its attribute ranges, the accordion's angles and heights at
// rest and moved, the snap and the change of item at half a picture, the
// select of a tap and its cancelling by a drag, the guards of an empty row
// and of a focus width below a pixel, and the strip drawn on both devices.
#include "sprites_ext/gatefold/sprite_gatefold.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "graphics/canvas/canvas.h"
#include "sprites_ext/carousel/carousel_fixture.h"
#include "sprites_ext/gatefold/sprite_gatefold_item.h"
#include "sprites_ext/special_fixture.h"
#include "support/image_env.h"

namespace {

using carouseltest::CarouselFixture;
using testsupport::ElementAttributes;
using testsupport::ImageEnv;

class GatefoldTest : public CarouselFixture {
protected:
    void SetUp() override {
        // 12 x 16 pictures: a 120 high focus area is 90 wide.
        page.env.Put(u"MODULE:\\app\\p.png", ImageEnv::SolidPng(12, 16, 0xFF8080C0));
        canvas.Create(300, 480, kDeviceModeSoftware);
    }
    CSpriteGatefold* Make(int items, const ElementAttributes& extra = {},
                          const char* src = "file://p.png") {
        ElementAttributes attributes = {{"rect", "0,0,300,480"}, {"focus-size", "90,120"}};
        attributes.insert(attributes.end(), extra.begin(), extra.end());
        return static_cast<CSpriteGatefold*>(
            Build(CSpriteGatefold::Create, attributes, CSpriteGatefoldItem::Create,
                  Named(items, {{"src", src}, {"OnSelect", "Select"}, {"OnFocus", "Focus"}})));
    }
    void DrawIt(CSpriteGatefold* g) { CBaseSprite::DrawThroughProtocol(g, &canvas); }

    CCanvas canvas{page.state()};
};

TEST_F(GatefoldTest, AttributesTakeTheirRanges) {
    CSpriteGatefold* g = Make(0);
    struct Case {
        const char* name;
        const char* value;
        int64_t rotate, moon, spacing;
    };
    const Case cases[] = {{"rotate", "30", 60, 0, 2},  {"rotate", "100", 60, 0, 2},
                          {"rotate", "-80", 80, 0, 2}, {"moon", "300", 80, 255, 2},
                          {"moon", "-4", 80, 0, 2},    {"spacing", "-7", 80, 0, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        g->SetProperty(c.name, c.value, 0);
        EXPECT_EQ(g->m_rotate, c.rotate);
        EXPECT_EQ(g->m_moon, c.moon);
        EXPECT_EQ(g->m_spacing, c.spacing);
    }
    // The focus area: centred, its bottom on the middle line.
    EXPECT_EQ(g->m_focusX, 105);
    EXPECT_EQ(g->m_focusY, 120);
}

TEST_F(GatefoldTest, AtRestTheFoldsAlternate) {
    CSpriteGatefold* g = Make(5);
    DrawIt(g);
    EXPECT_EQ(g->m_focusW, 90);
    const CSpriteGatefoldItem* middle = g->GetItem(0);
    EXPECT_EQ(middle->m_angle, 0);
    EXPECT_EQ(middle->m_rect.x, 105);
    EXPECT_EQ(middle->m_rect.w, 90);
    // Right of it +75 then -75, left of it -75 then +75.
    EXPECT_EQ(g->GetItem(1)->m_angle, 75);
    EXPECT_EQ(g->GetItem(2)->m_angle, -75);
    EXPECT_EQ(g->GetItem(4)->m_angle, -75);
    EXPECT_EQ(g->GetItem(3)->m_angle, 75);
    // The inner edge of each neighbour meets the middle at its height; the
    // next picture grows back to the full height at its outer edge.
    EXPECT_EQ(g->GetItem(1)->m_rect.h, 120);
    EXPECT_EQ(g->GetItem(1)->m_rect.x, 105 + 90 + 2);
    EXPECT_NEAR(static_cast<double>(g->GetItem(2)->m_rect.h), 120, 1);
    EXPECT_EQ(g->GetItem(1)->m_alpha, 255);
    // The k = 1 pictures span w * cos 75 at most the focus width.
    const double span = 12 * (120.0 / 16) * std::cos(75 * 3.14159265358979 / 180);
    EXPECT_NEAR(static_cast<double>(g->GetItem(1)->m_rect.w), span, 1);
    EXPECT_EQ(g->GetItem(1)->m_focused, 0);
}

TEST_F(GatefoldTest, MovedAQuarterTheMiddleTurnsAndTheNeighbourBrightens) {
    CSpriteGatefold* g = Make(5, {{"moon", "100"}});
    DrawIt(g);
    g->ApplyOffset(22, 0);
    DrawIt(g);
    EXPECT_EQ(g->GetItem(0)->m_angle, 22 * 75 / 90);
    // The left neighbour turns from -75 toward 0 and brightens.
    EXPECT_EQ(g->GetItem(4)->m_angle, 22 * 75 / 90 - 75);
    EXPECT_EQ(g->GetItem(4)->m_alpha, 255 - (100 - 2 * 22 * 100 / 90));
    EXPECT_EQ(g->GetItem(1)->m_alpha, 255 - 100);
}

TEST_F(GatefoldTest, HalfAPictureDecidesTheItem) {
    CSpriteGatefold* g = Make(4);
    DrawIt(g);
    page.script.calls.clear();
    // Released at fW / 2 - 1: back to the same item.
    Drag(150, 180, 150 + 44, 180, 1);
    EXPECT_EQ(g->m_offset, 44);
    Release(194, 180);
    EXPECT_TRUE(TickUntil([&] { return g->m_offset == 0; }));
    EXPECT_EQ(g->GetCurIndex(), 0);
    EXPECT_TRUE(CallsOf("Focus").empty());
    // Past fW / 2: the item before is current, the offset a whole picture on.
    Drag(150, 180, 150 + 46, 180, 1);
    EXPECT_EQ(g->GetCurIndex(), 3);
    EXPECT_EQ(g->m_offset, 46 - 90);
    EXPECT_EQ(CallsOf("Focus"), std::vector<CBaseSprite*>{g->GetItem(3)});
    Release(196, 180);
    EXPECT_TRUE(TickUntil([&] { return g->m_offset == 0; }));
    EXPECT_EQ(CallsOf("Focus").size(), 1u);
    EXPECT_EQ(g->GetItem(0)->m_focused, 0);
}

TEST_F(GatefoldTest, ATapSelectsADragCancels) {
    CSpriteGatefold* g = Make(3);
    DrawIt(g);
    page.Tap(150, 180);
    EXPECT_EQ(CallsOf("Select"), std::vector<CBaseSprite*>{g->GetItem(0)});
    Drag(150, 180, 170, 180, 1);
    Release(170, 180);
    EXPECT_EQ(CallsOf("Select").size(), 1u);
    // Outside the focus area a tap selects nothing.
    EXPECT_TRUE(TickUntil([&] { return g->m_offset == 0; }));
    page.Tap(20, 180);
    EXPECT_EQ(CallsOf("Select").size(), 1u);
}

TEST_F(GatefoldTest, NothingMovesWithoutItemsOrFocusWidth) {
    CSpriteGatefold* empty = Make(0);
    EXPECT_EQ(empty->ApplyOffset(100, 0), 0);
    Drag(150, 180, 190, 180, 1);
    EXPECT_EQ(empty->m_offset, 0);
    Release(190, 180);

    // No focus size: nothing laid out or moved (no division by a width of 0).
    CSpriteGatefold* unsized = static_cast<CSpriteGatefold*>(
        Build(CSpriteGatefold::Create, {{"rect", "0,0,300,480"}}, CSpriteGatefoldItem::Create,
              Named(3, {{"src", "file://p.png"}})));
    DrawIt(unsized);
    EXPECT_EQ(unsized->ApplyOffset(30, 0), 0);
    EXPECT_EQ(unsized->m_offset, 0);

    // A picture too narrow for a pixel of focus width.
    page.env.Put(u"MODULE:\\app\\thin.png", ImageEnv::SolidPng(1, 300, 0xFF808080));
    CSpriteGatefold* thin = Make(3, {{"focus-size", "90,100"}}, "file://thin.png");
    DrawIt(thin);
    EXPECT_EQ(thin->m_focusW, 0);
    EXPECT_EQ(thin->ApplyOffset(30, 0), 0);
    DrawIt(thin);
    Tick();
    EXPECT_EQ(thin->m_offset, 0);
}

TEST_F(GatefoldTest, RowOperationsRefreshTheFocus) {
    CSpriteGatefold* g = Make(3);
    auto* extra = CSpriteGatefoldItem::Create(page.state());
    EXPECT_EQ(g->AddItem(extra), 1);
    EXPECT_TRUE(CallsOf("Focus").empty());  // appending sets no focus
    EXPECT_EQ(g->SetCurItem(3), 1);
    EXPECT_EQ(g->RemoveItem(extra), 1);  // clamped: the new current item is focused
    EXPECT_EQ(g->GetCurIndex(), 2);
    EXPECT_EQ(CallsOf("Focus"), std::vector<CBaseSprite*>{g->GetItem(2)});
    delete extra;
    std::vector<CBaseSprite*> left{g->GetItem(0), g->GetItem(1), g->GetItem(2)};
    EXPECT_EQ(g->RemoveAllItem(0), 1);
    EXPECT_EQ(g->GetItemCount(), 0);
    for (CBaseSprite* item : left) delete item;
}

// ---- On screen ----

class GatefoldDrawTest : public specialtest::SpecialFixture {};

TEST_F(GatefoldDrawTest, AtRestAndMidDrag) {
    static const char* const kSrc[6] = {"file://g0.png", "file://g1.png", "file://g2.png",
                                        "file://g3.png", "file://g4.png", "file://g5.png"};
    for (int i = 0; i < 6; ++i) {
        const std::u16string path = u"MODULE:\\app\\g" + std::u16string(1, u'0' + i) + u".png";
        page.env.Put(path, ImageEnv::PatternPng(12, 16));
    }
    auto* g = static_cast<CSpriteGatefold*>(Add(
        CSpriteGatefold::Create, {{"rect", "0,0,64,48"}, {"focus-size", "12,16"}, {"moon", "80"}}));
    for (int i = 0; i < 6; ++i) Add(CSpriteGatefoldItem::Create, {{"src", kSrc[i]}}, g);
    testsupport::ElementPage::Finish(g);
    // The items carry mirrored copies, which GL starts a pixel under the
    // item at half alpha and software by its own fade: they differ by design.
    compareDevices = false;
    Draw();
    EXPECT_TRUE(Matches("gatefold_rest", 0, 4));
    g->ApplyOffset(-4, 0);
    Draw();
    EXPECT_TRUE(Matches("gatefold_drag", 0, 4));
}

}  // namespace
