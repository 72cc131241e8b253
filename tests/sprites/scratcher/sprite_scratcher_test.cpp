// The scratch card: the brush at the page scale, the thinning of moves,
// scratches that survive colour, picture and size changes, presses outside,
// the cover on GL after a scratch, and a scratched card on both devices.
#include "sprites/scratcher/sprite_scratcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "graphics/pixmap/pixmap.h"
#include "sprites/image_tools_fixture.h"

namespace {

using imagetools::AlphaAt;
using imagetools::ImageToolFixture;

// The picture's green over the cover colour (the blend keeps a trace of it).
bool Greenish(uint32_t argb) {
    return (argb >> 24) == 0xFF && ((argb >> 16) & 0xFF) < 8 && ((argb >> 8) & 0xFF) > 248 &&
           (argb & 0xFF) < 8;
}

class ScratcherTest : public ImageToolFixture {
protected:
    CSpriteScratcher* AddCard(const std::string& rect, const char* radius = "10",
                              const char* color = "#2060C0") {
        auto* card = static_cast<CSpriteScratcher*>(
            Add(CSpriteScratcher::Create,
                {{"rect", rect.c_str()}, {"color", color}, {"strip-radius", radius}}));
        Draw();  // the first draw makes cover and brush
        return card;
    }
    int CoverAlpha(CSpriteScratcher* card, int64_t x, int64_t y) {
        return AlphaAt(card->GetCover()->GetBitmap(), x, y);
    }
};

TEST_F(ScratcherTest, TheBrushFollowsThePageScaleWithAFullyScratchingCentre) {
    Sprite_SetScale(1.5f);
    CSpriteScratcher* card = AddCard("0,0,60,40", "20");
    EXPECT_EQ(card->m_radius, 30);
    ASSERT_NE(card->m_brush, nullptr);
    const int64_t side = 60;
    auto at = [&](int64_t i, int64_t j) { return card->m_brush[i * side + j]; };
    // The centre disc of radius 20 scratches fully (alpha 0); the rim fades
    // out towards the radius; beyond it and in the corners nothing happens.
    for (int64_t d : {0, 10, 19}) EXPECT_EQ(at(30, 30 + d), 0) << d;
    EXPECT_GT(at(30, 30 + 25), 0);
    EXPECT_LT(at(30, 30 + 25), 255);
    EXPECT_EQ(at(30, 59), 255 * 9 / 10);
    EXPECT_EQ(at(0, 0), 255);
    // The page scale at the next SetRect changes the brush too.
    Sprite_SetScale(1.0f);
    card->SetRect(0, 0, 60, 40);
    Draw();
    EXPECT_EQ(card->m_radius, 20);
    EXPECT_EQ(card->m_brushRadius, 20);
}

TEST_F(ScratcherTest, MovesAreThinnedByAnEighthOfTheSlopAnd11Ms) {
    Screen(480, 800);  // touch slop 16: moves of 2 pixels or less count as still
    CSpriteScratcher* card = AddCard("0,0,100,100");
    page.Press(50, 50);
    EXPECT_EQ(page.root()->m_capturedChild, card);
    EXPECT_EQ(CoverAlpha(card, 50, 50), 255);  // nothing on the down event
    page.env.clock.advance(5);
    page.root()->OnMouseMove(52, 50);
    EXPECT_EQ(CoverAlpha(card, 52, 50), 255);
    page.env.clock.advance(6);  // 11 ms after the last handled point
    page.root()->OnMouseMove(52, 50);
    EXPECT_EQ(CoverAlpha(card, 52, 50), 0);
    // A farther move scratches at once.
    page.root()->OnMouseMove(80, 50);
    EXPECT_EQ(CoverAlpha(card, 80, 50), 0);
    page.Release(80, 50);
    EXPECT_EQ(page.root()->m_capturedChild, nullptr);
}

TEST_F(ScratcherTest, ScratchesSurviveColourPictureAndSizeChanges) {
    CSpriteScratcher* card = AddCard("0,0,100,100");
    ASSERT_EQ(card->ScratchAt(50, 50), 1);
    EXPECT_EQ(CoverAlpha(card, 50, 50), 0);

    card->SetProperty("color", "#FF0000", 1);
    Draw();
    const Bitmap* cover = card->GetCover()->GetBitmap();
    EXPECT_EQ(AlphaAt(cover, 50, 50), 0);
    EXPECT_EQ(imagetools::BitmapAt(cover, 10, 10), 0xFFFF0000u);

    Put("cover.png", testsupport::ImageEnv::SolidPng(10, 10, 0xFF00FF00));
    card->SetProperty("src", "file://cover.png", 1);
    Draw();
    cover = card->GetCover()->GetBitmap();
    EXPECT_EQ(AlphaAt(cover, 50, 50), 0);
    EXPECT_TRUE(Greenish(imagetools::BitmapAt(cover, 10, 10)));

    card->SetRect(0, 0, 200, 200);
    Draw();
    cover = card->GetCover()->GetBitmap();
    ASSERT_EQ(cover->width, 200);
    EXPECT_LT(AlphaAt(cover, 100, 100), 32);  // the hole, twice as large
    EXPECT_LT(AlphaAt(cover, 100, 112), 32);
    EXPECT_EQ(AlphaAt(cover, 20, 20), 255);
    EXPECT_EQ(AlphaAt(cover, 150, 100), 255);
}

TEST_F(ScratcherTest, APressOutsideIsNotCapturedAndRadiusZeroScratchesNothing) {
    CSpriteScratcher* card = AddCard("10,10,40,30");
    page.Press(55, 20);
    EXPECT_EQ(page.root()->m_capturedChild, nullptr);
    page.env.clock.advance(20);
    page.root()->OnMouseMove(30, 20);
    EXPECT_EQ(CoverAlpha(card, 20, 10), 255);
    EXPECT_EQ(card->OnMouseDown(45, 5), 0);
    page.Release(30, 20);

    CSpriteScratcher* blunt = AddCard("0,0,40,30", "0");
    EXPECT_EQ(blunt->m_brush, nullptr);
    page.Press(20, 15);
    EXPECT_EQ(page.root()->m_capturedChild, blunt);  // captured, but nothing scratches
    page.env.clock.advance(20);
    page.root()->OnMouseMove(25, 15);
    EXPECT_EQ(CoverAlpha(blunt, 25, 15), 255);
    page.Release(25, 15);
    // A point far beyond the element scratches nothing either.
    EXPECT_EQ(card->ScratchAt(-20, 5), 0);
    EXPECT_EQ(card->ScratchAt(-9, 5), 1);
}

TEST_F(ScratcherTest, WithoutColourOrPictureTheCoverIsTransparent) {
    auto* card = static_cast<CSpriteScratcher*>(
        Add(CSpriteScratcher::Create, {{"rect", "0,0,20,20"}, {"strip-radius", "4"}}));
    Draw();
    ASSERT_NE(card->GetCover(), nullptr);
    EXPECT_EQ(imagetools::BitmapAt(card->GetCover()->GetBitmap(), 5, 5), 0u);
    EXPECT_EQ(SoftAt(5, 5), 0xFF404040u);
}

TEST_F(ScratcherTest, ACopyRebuildsItsOwnCoverAndBrush) {
    Put("cover.png", testsupport::ImageEnv::SolidPng(8, 8, 0xFF00FF00));
    CSpriteScratcher* card = AddCard("0,0,40,30");
    card->SetProperty("src", "file://cover.png", 1);
    Draw();
    auto* copy = static_cast<CSpriteScratcher*>(card->Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_cover, nullptr);
    EXPECT_EQ(copy->m_brush, nullptr);
    page.root()->RemoveChild(card);
    delete card;
    page.root()->AddChild(copy);
    Draw();
    ASSERT_NE(copy->m_cover, nullptr);
    EXPECT_NE(copy->m_brush, nullptr);
    EXPECT_TRUE(Greenish(imagetools::BitmapAt(copy->m_cover->GetBitmap(), 3, 3)));
}

TEST_F(ScratcherTest, AScratchShowsOnGLAfterTheCoverWasUploaded) {
    CSpriteScratcher* card = AddCard("4,4,40,30", "6", "#FFFFFF");
    EXPECT_EQ(GlAt(20, 15), 0xFFFFFFFFu);  // drawn once: the cover is a texture now
    page.Press(24, 19);
    page.env.clock.advance(20);
    page.root()->OnMouseMove(20, 15);
    page.Release(20, 15);
    Draw();
    // The background shows through the hole (at the move, not the press)
    // on both devices.
    EXPECT_EQ(SoftAt(20, 15), 0xFF404040u);
    EXPECT_EQ(GlAt(20, 15), 0xFF404040u);
    EXPECT_EQ(SoftAt(34, 25), 0xFFFFFFFFu);
    EXPECT_EQ(AlphaAt(card->GetCover()->GetBitmap(), 16, 11), 0);
}

TEST_F(ScratcherTest, AScratchedCardOnBothDevices) {
    AddFill(0xFFE0C020, "8,6,48,36");
    CSpriteScratcher* card = AddCard("8,6,48,36", "7", "#808080");
    for (int x = 14; x <= 44; x += 6) card->ScratchAt(x, 14 + (x - 14) / 3);
    card->ScratchAt(30, 28);
    Draw();
    EXPECT_TRUE(MatchesRef("scratcher_scratched"));
    EXPECT_TRUE(DevicesAgree(2));
}

}  // namespace
