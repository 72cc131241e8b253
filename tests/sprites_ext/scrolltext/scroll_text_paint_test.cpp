// The marquee drawn on both devices while it moves, its shadow first; a
// long line far along its cycle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/device/gfx_device.h"
#include "graphics/font/font_handle.h"
#include "shell/bridge/objc_font.h"
#include "support/image_compare.h"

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

// A marquee of a line of a hundred thousand characters, far along its
// cycle, draws from a place before which nothing of the line shows: each
// step on lays out a few pieces of what shows on each device, not the
// characters before it, and shows what the whole line drawn there shows.
TEST_F(ScrollTextPaint, ALongLineFarAlongLaysOutWhatShows) {
    std::string line;
    while (line.size() < 100000) line += "Scrolling text, AV Wa To. ";
    CSpriteScrollText* text = Add<CSpriteScrollText>({{"rect", "0,20,96,20"},
                                                      {"text", line.c_str()},
                                                      {"color", "#000080"},
                                                      {"shadow", "true"},
                                                      {"shadow-color", "#C08080"},
                                                      {"shadow-offset", "2,2"},
                                                      {"scroll", "true"},
                                                      {"step", "37"}});
    ASSERT_GT(text->m_textWidth, 500000);
    // Some 400 thousand pixels along; the first paint there finds the place.
    text->m_position = 400000;
    Draw();
    for (int step = 1; step <= 6; ++step) {
        page.Tick(100);
        ASSERT_LT(text->TextX(), -390000);
        const uint64_t before = objC_TextWork().unitsLaidOut;
        Draw();
        EXPECT_LE(objC_TextWork().unitsLaidOut - before, uint64_t{2} * 16 * 256) << "step " << step;
    }
    EXPECT_GT(CountNear(0xFF000080, 0, 20, kW, 40), 10);
    EXPECT_GT(CountNear(0xFFC08080, 0, 20, kW, 40, 20), 5);

    // The whole line and its shadow, drawn where the marquee draws them.
    CCanvas whole(page.state());
    ASSERT_EQ(whole.Create(kW, kH, kDeviceModeSoftware), 1);
    whole.ClearRect(0, 0, kW, kH);
    whole.FillRect(0, 0, kW, kH, kBackground);
    GfxDevice* device = whole.GetDevice();
    Device_SetFont(device, text->GetFont()->GetHandle());
    Device_SetClipRect(device, 0, 20, kW, 20);
    const int64_t x = text->TextX(), y = 20 + text->TextY();
    Device_SetTextColor(device, 0xFFC08080);
    Device_DrawText(device, static_cast<int32_t>(x + 2), static_cast<int32_t>(y + 2), text->m_text,
                    -1, 0);
    Device_SetTextColor(device, 0xFF000080);
    Device_DrawText(device, static_cast<int32_t>(x), static_cast<int32_t>(y), text->m_text, -1, 0);
    EXPECT_TRUE(testsupport::ImagesMatch(device->pixels, kW * 4, soft->GetDevice()->pixels, kW * 4,
                                         kW, kH, 0));
}

}  // namespace
