// Text on a GL device: chunks that fit the texture size, chunks outside the
// clip left out, preparing without drawing, and text bent over a cylinder.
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

class GLTextChunkTest : public ::testing::Test {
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

TEST_F(GLTextChunkTest, LongTextIsCutIntoChunksAndClippedChunksAreSkipped) {
    // 200 units at 10 pixels: chunks of 2048 / 40 - 1 = 50 units, 500 pixels.
    std::u16string text;
    for (int i = 0; i < 200; ++i) text += static_cast<char16_t>(u'A' + i / 50);
    // Only x from 1200 to 2000 is visible: the first two chunks are skipped.
    Device_SetClipRectRaw(pair_.gl(), 1200, 0, 800, 48);
    Device_DrawText(pair_.gl(), 0, 0, text.c_str(), -1, 0);
    ASSERT_EQ(drawn_.size(), 2u);
    EXPECT_EQ(drawn_[0], std::string(50, 'C'));
    EXPECT_EQ(drawn_[1], std::string(50, 'D'));

    // Nothing past the clip's right edge is rendered either.
    drawn_.clear();
    GLDevice_ReleaseTextTextures();
    GLDevice_StateCache()->maxTextureSize = 2048;
    Device_SetClipRectRaw(pair_.gl(), 0, 0, 700, 48);
    Device_DrawText(pair_.gl(), 0, 0, text.c_str(), -1, 0);
    ASSERT_EQ(drawn_.size(), 2u);
    EXPECT_EQ(drawn_[1], std::string(50, 'B'));
}

TEST_F(GLTextChunkTest, BentTextIsNotCut) {
    std::u16string text(200, u'x');
    Device_SetTransformParams(pair_.gl(), 0, 0, 64, 40, 0.5f);
    Device_SetClipRectRaw(pair_.gl(), 0, 0, 4000, 48);
    Device_DrawText(pair_.gl(), 0, 0, text.c_str(), -1, 0);
    ASSERT_EQ(drawn_.size(), 1u);
    EXPECT_EQ(drawn_[0].size(), 200u);
}

TEST_F(GLTextChunkTest, PrepareFillsTheCacheWithoutDrawing) {
    Device_ClearRect(pair_.gl(), 0, 0, 64, 48);
    std::vector<uint8_t> before = pair_.GLPixels();
    std::u16string text;
    for (int i = 0; i < 120; ++i) text += static_cast<char16_t>(u'a' + i / 50);
    Device_SetClipRectRaw(pair_.gl(), 0, 0, 4000, 48);
    Device_PrepareText(pair_.gl(), 0, 0, text.c_str(), -1, 0);
    EXPECT_EQ(drawn_.size(), 3u);  // 50 + 50 + 20
    EXPECT_EQ(pair_.GLPixels(), before);
    // Drawing it afterwards renders nothing new.
    Device_DrawText(pair_.gl(), 0, 0, text.c_str(), -1, 0);
    EXPECT_EQ(drawn_.size(), 3u);
    // With an extra width the text is prepared whole.
    Device_PrepareText(pair_.gl(), 0, 0, text.c_str(), -1, 4);
    ASSERT_EQ(drawn_.size(), 4u);
    EXPECT_EQ(drawn_[3].size(), 120u);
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
