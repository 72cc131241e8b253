// The marquee drawn on both devices while it moves, its shadow first.
#include <gtest/gtest.h>

#include "sprites_ext/scrolltext/sprite_scroll_text.h"
#include "sprites_ext/text_paint_fixture.h"

namespace {

using textpainttest::TextPaintFixture;

class ScrollTextPaint : public TextPaintFixture {};

TEST_F(ScrollTextPaint, AMovingTextWithItsShadow) {
    CSpriteScrollText* text = Add<CSpriteScrollText>({{"rect", "0,20,96,20"},
                                                      {"text", "A marquee moving along"},
                                                      {"color", "#000080"},
                                                      {"shadow", "true"},
                                                      {"shadow-color", "#C08080"},
                                                      {"shadow-offset", "2,2"},
                                                      {"v-align", "center"},
                                                      {"scroll", "true"},
                                                      {"step", "3"}});
    ASSERT_GT(text->m_textWidth, 96);
    for (int i = 0; i < 22; ++i) page.Tick(100);
    EXPECT_LT(text->TextX(), -10);
    Draw();
    // The text over its shadow; nothing outside the element's rows.
    EXPECT_GT(CountNear(0xFF000080, 0, 20, kW, 40), 10);
    EXPECT_GT(CountNear(0xFFC08080, 0, 20, kW, 40, 20), 5);
    EXPECT_EQ(CountNear(0xFF000080, 0, 0, kW, 20), 0);
    EXPECT_TRUE(Matches("scrolltext_moving", 24));
}

// A font the marquee asks the pool for anew may make it let go of the
// canvas's font: the marquee puts that font back alive.
TEST_F(ScrollTextPaint, TheCanvasFontComesBackAliveWhenThePoolLetsGoOfIt) {
    Add<CSpriteScrollText>({{"rect", "0,20,96,20"}, {"text", "Short"}, {"color", "#000080"}});
    CFontHandle* canvasFont = CrowdTheFontPool();
    // A size the pool has not made yet.
    page.root()->m_firstChild->SetProperty("font-size", "15", 1);
    Draw();
    EXPECT_EQ(soft->GetFont(), canvasFont);
    EXPECT_GE(canvasFont->GetHeight(), 0);
    EXPECT_GT(CountNear(0xFF000080, 0, 20, kW, 40), 5);
}

}  // namespace
