// Text on a GL device: a long text is one picture of which the part that
// shows is made (nothing past the clip's right edge is even measured), what
// shows on a surface wider than a texture is drawn in parts side by side,
// preparing without drawing, and text bent over a cylinder.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>

#include "graphics/device/gfx_device.h"
#include "graphics/font/font.h"
#include "graphics/gl/gl_device.h"
#include "graphics/gl/gl_state.h"
#include "graphics/gl/text_texture_cache.h"
#include "support/fake_text_shell.h"
#include "support/gl_device_pair.h"
#include "support/image_compare.h"
#include "support/test_fonts.h"

namespace {

class GLLongTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pair_.ok()) << pair_.error();
        // Units 10 pixels wide, lines 40 high.
        shell_.unitWidth = 10;
        shell_.lineHeight = 40;
        font_ = Font_Create(u"Sans", 10, 0);
        Device_SetFont(pair_.gl(), font_);
        // As a device whose textures reach 2048 pixels would report it.
        GLDevice_StateCache()->maxTextureSize = 2048;
    }
    void TearDown() override {
        GLDevice_ReleaseTextTextures();
        Font_Free(font_);
    }

    testsupport::GLDevicePair pair_{64, 48};
    testsupport::FakeTextShell shell_;
    std::vector<std::string>& drawn_ = shell_.drawn;
    PlatformFont* font_ = nullptr;
};

TEST_F(GLLongTextTest, ALongTextIsOnePictureOfWhichThePartThatShowsIsMade) {
    // 200 units at 10 pixels: a picture of 2000 x 40, past what is kept
    // whole. Drawn 1200 pixels to the left, the surface shows its columns
    // 1200 to 1264: one part of the whole text's picture, on the grid.
    std::u16string text;
    for (int i = 0; i < 200; ++i) text += static_cast<char16_t>(u'A' + i / 50);
    Device_DrawText(pair_.gl(), -1200, 0, text.c_str(), -1, 0);
    EXPECT_TRUE(drawn_.empty());
    ASSERT_EQ(shell_.parts.size(), 1u);
    EXPECT_EQ(shell_.parts[0].text.size(), 200u);
    EXPECT_EQ(shell_.parts[0].x, 1152);
    EXPECT_EQ(shell_.parts[0].w, 128);
    EXPECT_EQ(shell_.parts[0].h, 40);

    // Of a text running far past the clip's right edge only the pieces
    // that begin before it (and a glyph's reach) are measured and drawn.
    shell_.parts.clear();
    const int queries = shell_.widthQueries;
    const std::u16string longer(100000, u'x');
    Device_DrawText(pair_.gl(), 0, 0, longer.c_str(), -1, 0);
    ASSERT_EQ(shell_.parts.size(), 1u);
    EXPECT_EQ(shell_.parts[0].text.size(), 256u);
    EXPECT_EQ(shell_.parts[0].x, 0);
    EXPECT_EQ(shell_.parts[0].w, 64);
    EXPECT_LT(shell_.widthQueries - queries, 10);
}

TEST_F(GLLongTextTest, BentTextIsKeptWhole) {
    std::u16string text(200, u'x');
    Device_SetTransformParams(pair_.gl(), 0, 0, 64, 40, 0.5f);
    Device_SetClipRectRaw(pair_.gl(), 0, 0, 4000, 48);
    Device_DrawText(pair_.gl(), 0, 0, text.c_str(), -1, 0);
    ASSERT_EQ(drawn_.size(), 1u);
    EXPECT_EQ(drawn_[0].size(), 200u);
    EXPECT_TRUE(shell_.parts.empty());
}

TEST_F(GLLongTextTest, PrepareFillsTheCacheWithoutDrawing) {
    Device_ClearRect(pair_.gl(), 0, 0, 64, 48);
    std::vector<uint8_t> before = pair_.GLPixels();
    // 120 units: a picture of 1200 x 40, kept whole.
    std::u16string text;
    for (int i = 0; i < 120; ++i) text += static_cast<char16_t>(u'a' + i / 50);
    Device_SetClipRectRaw(pair_.gl(), 0, 0, 4000, 48);
    Device_PrepareText(pair_.gl(), 0, 0, text.c_str(), -1, 0);
    ASSERT_EQ(drawn_.size(), 1u);
    EXPECT_EQ(drawn_[0].size(), 120u);
    EXPECT_EQ(pair_.GLPixels(), before);
    // Drawing it afterwards renders nothing new; what the draw leaves out
    // (a trailing space) the preparation left out too.
    Device_DrawText(pair_.gl(), 0, 0, text.c_str(), -1, 0);
    const std::u16string spaced = text + u"  ";
    Device_PrepareText(pair_.gl(), 0, 0, spaced.c_str(), -1, 0);
    EXPECT_EQ(drawn_.size(), 1u);
    // With an extra width it is another picture.
    Device_PrepareText(pair_.gl(), 0, 0, text.c_str(), -1, 4);
    ASSERT_EQ(drawn_.size(), 2u);
    EXPECT_EQ(drawn_[1].size(), 120u);
    // A picture wider than a texture is not prepared: its part is made
    // when it is drawn.
    GLDevice_StateCache()->maxTextureSize = 1024;
    Device_PrepareText(pair_.gl(), 0, 0, text.c_str(), -1, 8);
    EXPECT_EQ(drawn_.size(), 2u);
    EXPECT_TRUE(shell_.parts.empty());
}

// Where a surface is wider than the largest texture, what shows of a line
// is drawn in parts side by side, each at most as wide as a texture and
// none over another (their soft edges would blend twice): the software
// device's picture, to the last level.
TEST(GLLongTextParts, WhatShowsOfALineWiderThanATextureIsDrawnInPartsSideBySide) {
    testsupport::ScopedTestFonts fonts;
    const int kW = 300, kH = 30;
    testsupport::GLDevicePair pair(kW, kH);
    ASSERT_TRUE(pair.ok()) << pair.error();
    PlatformFont* font = Font_Create(u"Sans", 20, 0);
    GLDevice_ReleaseTextTextures();
    pair.Both([&](GfxDevice* d) {
        // As a device whose textures reach 128 pixels would report it.
        GLDevice_StateCache()->maxTextureSize = 128;
        Device_ClearRect(d, 0, 0, kW, kH);
        Device_SetFont(d, font);
        Device_SetTextColor(d, 0xFFFFFF);
        Device_DrawText(d, -7, 2, u"Wavy lines of text, wider than a texture: AV To Wa", -1, 0);
    });
    EXPECT_TRUE(pair.Agree(2));
    int lit = 0;
    const std::vector<uint8_t> gl = pair.GLPixels();
    for (int x = 200; x < kW; ++x)
        for (int y = 0; y < kH; ++y) lit += gl[(y * kW + x) * 4] > 128;
    EXPECT_GT(lit, 100);
    GLDevice_ReleaseTextTextures();
    Font_Free(font);
}

TEST(GLTextBend, TextOnAHalfCylinder) {
    testsupport::GLDevicePair pair(64, 48);
    ASSERT_TRUE(pair.ok()) << pair.error();
    testsupport::ScopedTestFonts fonts;
    PlatformFont* font = Font_Create(u"Sans", 12, 0);
    GfxDevice* d = pair.gl();
    Device_ClearRect(d, 0, 0, 64, 48);
    Device_SetFont(d, font);
    Device_SetTextColor(d, 0xFFFFFF);
    Device_DrawText(d, 2, 0, u"flat", -1, 0);
    // A band 40 high from y = 4: lines near its middle stay wide, lines
    // towards its edges are squeezed towards the centre and pressed together.
    Device_SetTransformParams(d, 0, 4, 64, 40, 0.4f);
    for (int i = 0; i < 4; ++i) Device_DrawText(d, 2, 4 + i * 11, u"BENDING", -1, 0);
    std::vector<uint8_t> gl = pair.GLPixels();
    // The saved picture was looked at: "flat" at the top left, four lines
    // of BENDING, the middle two widest, the outer two narrower and closer.
    EXPECT_TRUE(testsupport::MatchesReference("graphics/device_pair/text_bend_gl.png", gl.data(), 64,
                                              48, 64 * 4, 2));
    // The same as facts: the lit span of each band of rows.
    auto span = [&](int y0, int y1) {
        int left = 64, right = -1;
        for (int y = y0; y < y1; ++y) {
            for (int x = 0; x < 64; ++x) {
                if (gl[(y * 64 + x) * 4] > 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        return right - left + 1;
    };
    const int middle = span(18, 30);
    EXPECT_GT(middle, 40);
    EXPECT_LT(span(40, 48), middle - 6);  // the bottom line squeezed
    Device_SetTransformParams(d, 0, 0, 0, 0, 0);
    Font_Free(font);
}

}  // namespace
