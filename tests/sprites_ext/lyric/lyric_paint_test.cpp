// The lyric view drawn on both devices: the focus line in its font and
// colour with the karaoke part clipped over it.
#include <gtest/gtest.h>

#include "graphics/font/font_handle.h"
#include "sprites_ext/lyric/sprite_lyric.h"
#include "sprites_ext/text_paint_fixture.h"

namespace {

using textpainttest::TextPaintFixture;

class LyricPaint : public TextPaintFixture {};

TEST_F(LyricPaint, TheFocusLineAndItsKaraokePart) {
    CSpriteLyric* lyric = Add<CSpriteLyric>({{"rect", "0,0,96,64"},
                                             {"text", "[0:1]one\n[0:2]Two two\n[0:3]three"},
                                             {"normal-color", "#606060"},
                                             {"focus-color", "#0000C0"},
                                             {"step-color", "#E00000"},
                                             {"font-step", "4"},
                                             {"offset", "22"},
                                             {"h-align", "center"},
                                             {"step", "true"},
                                             {"percent", "50"}});
    lyric->SetCurTime(2);
    for (int i = 0; i < 8; ++i) page.Tick(16);
    ASSERT_EQ(lyric->m_curLine, 1);
    ASSERT_FALSE(lyric->IsGliding());
    Draw();
    const LyricLine* line = lyric->Line(1);
    const int64_t x = (kW - line->focusWidth) >> 1;
    const int split = static_cast<int>(x + line->focusWidth * 50 / 100);
    const int top = static_cast<int>(22 - 4);
    const int bottom = static_cast<int>(top + lyric->GetFocusFont()->GetHeight());
    // The karaoke colour left of the split only, the focus colour right.
    EXPECT_GT(CountNear(0xFFE00000, 0, top, split, bottom), 10);
    EXPECT_EQ(CountNear(0xFFE00000, split, 0, kW, kH), 0);
    EXPECT_GT(CountNear(0xFF0000C0, split, top, kW, bottom), 10);
    EXPECT_EQ(CountNear(0xFF0000C0, 0, 0, split, kH, 20), 0);
    // The other lines in the normal colour, above and below.
    EXPECT_GT(CountNear(0xFF606060, 0, 0, kW, top), 5);
    EXPECT_GT(CountNear(0xFF606060, 0, bottom, kW, kH), 5);
    EXPECT_TRUE(Matches("lyric_focus_karaoke", 24));
}

// Asking for the focus font may make the font pool let go of the fonts
// the view and the canvas hold from it: both stay valid while the view
// draws, and the canvas gets its own font back.
TEST_F(LyricPaint, FontsThePoolLetsGoOfStayValidWhileTheViewDraws) {
    CSpriteLyric* lyric = Add<CSpriteLyric>(
        {{"rect", "0,0,96,64"}, {"text", "[0:1]one\n[0:2]two"}, {"font-step", "4"}});
    lyric->SetCurTime(1);
    CFontHandle* canvasFont = CrowdTheFontPool();
    // A focus size the pool has not made yet.
    lyric->SetProperty("font-step", "7", 1);
    Draw();
    EXPECT_EQ(soft->GetFont(), canvasFont);
    EXPECT_GE(canvasFont->GetHeight(), 0);
    EXPECT_GT(CountNear(0xFF000000, 0, 0, kW, kH), 5);
}

}  // namespace
