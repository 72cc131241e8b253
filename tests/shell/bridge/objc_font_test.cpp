#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/mem.h"
#include "shell/bridge/objc_font.h"
#include "support/test_fonts.h"

namespace {

const char* kCjkFontFile = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

struct Ink {
    int left = -1, right = -1, top = -1, bottom = -1;  // inclusive, -1 when blank
};

// Where the coverage image has any coverage.
Ink InkOf(const uint8_t* image, int width, int height) {
    const int stride = (width + 3) & ~3;
    Ink ink;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < stride; ++x) {
            if (!image[y * stride + x]) continue;
            if (ink.left < 0 || x < ink.left) ink.left = x;
            if (x > ink.right) ink.right = x;
            if (ink.top < 0) ink.top = y;
            ink.bottom = y;
        }
    }
    return ink;
}

class ShellFontTest : public ::testing::Test {
protected:
    void SetUp() override { font_ = objC_FontCreate(20, "Sans"); }
    void TearDown() override { objC_FontRelease(font_); }
    int Width(const std::u16string& s) const {
        return objC_GetTextWidth(font_, s.c_str(), static_cast<int>(s.size()));
    }

    testsupport::ScopedTestFonts fonts_;
    void* font_ = nullptr;
};

TEST_F(ShellFontTest, MetricsOfTheShippedFont) {
    ASSERT_NE(font_, nullptr);
    EXPECT_EQ(objC_GetTextHeight(font_, u"L", 1), 24);
    EXPECT_EQ(Width(u"L"), 11);
    EXPECT_EQ(Width(u"Hello"), Width(u"He") + Width(u"llo"));
    EXPECT_EQ(Width(u""), 0);
    EXPECT_EQ(objC_GetTextWidth(font_, u"abc", 0), 0);
    EXPECT_EQ(objC_GetTextWidth(nullptr, u"abc", 3), 0);
    // Control characters take no room.
    EXPECT_EQ(Width(u"a\nb\t"), Width(u"ab"));
    // Bigger sizes are wider.
    void* big = objC_FontCreate(40, "Sans");
    EXPECT_GT(objC_GetTextWidth(big, u"Hello", 5), Width(u"Hello"));
    objC_FontRelease(big);
}

TEST_F(ShellFontTest, KerningNarrowsAPair) {
    // The shipped font kerns "AV"; its width is less than the two apart.
    EXPECT_LT(Width(u"AV"), Width(u"A") + Width(u"V"));
}

TEST_F(ShellFontTest, TextBitmapGeometry) {
    // Width 10 gives rows of 12 bytes; columns past the width stay blank.
    uint8_t* image = objC_DrawTextBitmap("WW", 10, 20, font_);
    ASSERT_NE(image, nullptr);
    for (int y = 0; y < 20; ++y) {
        EXPECT_EQ(image[y * 12 + 10], 0);
        EXPECT_EQ(image[y * 12 + 11], 0);
    }
    Mem_Free(image);

    EXPECT_EQ(objC_DrawTextBitmap("a", 0, 20, font_), nullptr);
    EXPECT_EQ(objC_DrawTextBitmap("a", 20, 0, font_), nullptr);
    EXPECT_EQ(objC_DrawTextBitmap("a", 65535, 65535, font_), nullptr);  // refused, not wrapped

    // No text or no font: a blank image of the size.
    for (uint8_t* blank : {objC_DrawTextBitmap("", 8, 4, font_), objC_DrawTextBitmap("a", 8, 4, nullptr)}) {
        ASSERT_NE(blank, nullptr);
        EXPECT_EQ(InkOf(blank, 8, 4).left, -1);
        Mem_Free(blank);
    }
}

TEST_F(ShellFontTest, DrawnTextFitsItsMeasuredWidth) {
    const int height = objC_GetTextHeight(font_, u"L", 1);
    for (const char16_t* s : {u"Hello, world", u"AVAVA", u"iiii", u"W", u"fjord"}) {
        std::u16string text(s);
        std::string utf8(text.begin(), text.end());
        int width = Width(text);
        uint8_t* image = objC_DrawTextBitmap(utf8.c_str(), width, height, font_);
        ASSERT_NE(image, nullptr);
        Ink ink = InkOf(image, width, height);
        EXPECT_GE(ink.left, 0) << utf8;
        EXPECT_LE(ink.left, 3) << utf8;
        EXPECT_LT(ink.right, width) << utf8;
        EXPECT_GE(ink.right, width - 3) << utf8;
        Mem_Free(image);
    }
}

TEST_F(ShellFontTest, TextStandsUprightAndCentred) {
    const int height = objC_GetTextHeight(font_, u"L", 1);
    // "T": its bar is the top of the ink and the widest row.
    uint8_t* image = objC_DrawTextBitmap("T", 40, height, font_);
    ASSERT_NE(image, nullptr);
    Ink ink = InkOf(image, 40, height);
    int top = 0, bottom = 0;
    for (int x = 0; x < 40; ++x) {
        top += image[ink.top * 40 + x] > 128;
        bottom += image[ink.bottom * 40 + x] > 128;
    }
    EXPECT_GT(top, bottom);
    // Centred in the width: the margins differ by at most a couple of pixels.
    int leftMargin = ink.left, rightMargin = 39 - ink.right;
    EXPECT_LE(std::abs(leftMargin - rightMargin), 2);
    // The ink sits within the line, with the baseline below the middle.
    EXPECT_GE(ink.top, 1);
    EXPECT_LT(ink.bottom, height - 2);
    EXPECT_GT(ink.bottom, height / 2);
    Mem_Free(image);
}

// A character drawn again and again (as the digits of a page's labels are)
// covers exactly what FreeType renders for it, every time: the coverage the
// font keeps after the first drawing is the rendered one, placed as it was.
// The reference is FreeType itself on the test font, centred and set on the
// baseline as the bridge places a line.
TEST_F(ShellFontTest, RedrawnGlyphsCoverWhatFreeTypeRenders) {
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, testsupport::TestFontPath().c_str(), 0, &face), 0);
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, 20), 0);
    const int ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    const int descent = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
    constexpr int kWidth = 40, kHeight = 30;  // rows of 40 bytes
    const int baseline = (kHeight - (ascent + descent)) / 2 + ascent;

    // Drawn in turns, so that every later round comes from what was kept.
    const char kChars[] = {'A', 'g', '7', 'W', 'j', '0'};
    for (int round = 0; round < 3; ++round) {
        for (char c : kChars) {
            ASSERT_EQ(
                FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_DEFAULT | FT_LOAD_RENDER), 0);
            const FT_GlyphSlot g = face->glyph;
            std::vector<uint8_t> expected(kWidth * kHeight, 0);
            const int startX = std::max(0, (kWidth - static_cast<int>(g->advance.x >> 6)) / 2);
            for (int r = 0; r < static_cast<int>(g->bitmap.rows); ++r) {
                for (int col = 0; col < static_cast<int>(g->bitmap.width); ++col) {
                    const int x = startX + g->bitmap_left + col, y = baseline - g->bitmap_top + r;
                    if (x >= 0 && x < kWidth && y >= 0 && y < kHeight)
                        expected[y * kWidth + x] = g->bitmap.buffer[r * g->bitmap.pitch + col];
                }
            }
            const char text[] = {c, 0};
            uint8_t* image = objC_DrawTextBitmap(text, kWidth, kHeight, font_);
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(std::vector<uint8_t>(image, image + kWidth * kHeight), expected)
                << "'" << c << "' in round " << round;
            Mem_Free(image);
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

TEST(ShellFontFallback, ChineseNextToLatinFromExplicitFiles) {
    testsupport::ScopedTestFonts fonts({testsupport::TestFontPath(), kCjkFontFile});
    void* font = objC_FontCreate(20, "Sans");
    // The Latin font lacks the Chinese glyphs; the next file supplies them.
    int cjk = objC_GetTextWidth(font, u"中文", 2);
    EXPECT_GE(cjk, 36);
    EXPECT_LE(cjk, 42);
    int latin = objC_GetTextWidth(font, u"ab", 2);
    EXPECT_EQ(objC_GetTextWidth(font, u"ab中文", 4), latin + cjk);

    const int height = objC_GetTextHeight(font, u"L", 1);
    const int width = latin + cjk;
    uint8_t* image = objC_DrawTextBitmap("ab\xE4\xB8\xAD\xE6\x96\x87", width, height, font);
    ASSERT_NE(image, nullptr);
    const int stride = (width + 3) & ~3;
    // Ink in the Chinese part and in the Latin part.
    int cjkInk = 0, latinInk = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            (x < latin ? latinInk : cjkInk) += image[y * stride + x] > 0;
        }
    }
    EXPECT_GT(latinInk, 20);
    EXPECT_GT(cjkInk, 60);
    Mem_Free(image);
    objC_FontRelease(font);
}

TEST(ShellFontFallback, FontconfigFindsFamiliesAndGlyphs) {
    // The machine's fonts: the installed packages provide DejaVu and
    // WenQuanYi, and fontconfig picks the latter for Chinese.
    for (const char* family : {"DejaVu Sans", "NoSuchFamilyAnywhere", "", "FZZYSK"}) {
        void* font = objC_FontCreate(18, family);
        ASSERT_NE(font, nullptr) << family;
        EXPECT_GT(objC_GetTextWidth(font, u"Hello", 5), 20) << family;
        EXPECT_GT(objC_GetTextWidth(font, u"中", 1), 12) << family;
        EXPECT_GT(objC_GetTextHeight(font, u"L", 1), 18) << family;
        uint8_t* image = objC_DrawTextBitmap("\xE4\xB8\xAD", 18, 24, font);
        ASSERT_NE(image, nullptr);
        EXPECT_GE(InkOf(image, 18, 24).left, 0) << family;
        Mem_Free(image);
        objC_FontRelease(font);
    }
    EXPECT_EQ(objC_GetFontScale(), 1);
}

}  // namespace
