#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/mem.h"
#include "platform/text/str.h"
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

// A part of a text's picture holds, pixel for pixel, what the whole picture
// holds there, whichever way the part cuts the glyphs: through small glyphs
// kept by the font, through glyphs too large to keep (rasterised only where
// they meet the part), around glyphs overhanging the picture, with the
// text centred in a wider picture, in a huge font (parts of at most 640
// pixels a side), and through a glyph whose rows hold more than FreeType's
// renderer can take at once (the whole picture has it too).
TEST(ShellFontPart, APartIsWhatTheWholePictureHoldsThere) {
    testsupport::ScopedTestFonts fonts;
    struct Case {
        const char* name;
        int size;
        std::u16string text;
        int extraWidth;
        // Parts as (x, y, w, h) in quarters of the picture's size (odd
        // pixels are added below).
        std::vector<std::vector<int>> parts;
    };
    const std::vector<Case> cases = {
        {"small kept glyphs", 20, u"Hello, fjord AVAV", 0,
         {{0, 0, 4, 4}, {1, 1, 2, 2}, {0, 0, 1, 4}, {3, 2, 1, 2}}},
        {"glyphs too large to keep", 300, u"gWjAV&", 0,
         {{0, 0, 4, 4}, {1, 1, 2, 2}, {0, 2, 4, 1}, {2, 0, 1, 4}, {3, 3, 1, 1}}},
        // The strokes cross the letters' ink: the stronger coverage stays.
        {"marks drawn over large letters", 500, u"O\u0338e\u0338", 0,
         {{0, 0, 4, 4}, {1, 1, 2, 2}, {2, 0, 2, 4}}},
        {"a large line centred in a wider picture", 160, u"Qy%", 90,
         {{0, 0, 4, 4}, {1, 0, 2, 4}, {0, 1, 1, 1}}},
        {"a huge font", 4096, u"Wg", 0, {{1, 2, 4, 4}, {0, 1, 4, 4}, {2, 2, 1, 1}, {3, 3, 4, 4}}},
        // A letter whose rows are wider than FreeType's renderer has cells
        // for: drawn whole as in every part.
        {"a glyph too wide for FreeType's own rendering", 2000, u"\u05DC", 0,
         {{0, 0, 4, 4}, {1, 1, 2, 2}, {0, 2, 4, 1}, {2, 0, 1, 4}, {3, 3, 1, 1}}},
        {"the same glyph larger, between others", 2600, u"a\u05DCb", 0,
         {{0, 0, 4, 4}, {1, 1, 2, 2}, {0, 1, 4, 1}, {1, 0, 1, 4}}},
    };
    for (const Case& c : cases) {
        void* font = objC_FontCreate(c.size, "Sans");
        ASSERT_NE(font, nullptr);
        MemPtr<char> text(WStr_ToUtf8Dup(c.text.c_str()));
        ASSERT_NE(text, nullptr);
        const int width =
            objC_GetTextWidth(font, c.text.c_str(), static_cast<int>(c.text.size())) +
            c.extraWidth;
        const int height = objC_GetTextHeight(font, u"L", 1);
        const int stride = (width + 3) & ~3;
        uint8_t* whole = objC_DrawTextBitmap(text.get(), width, height, font);
        ASSERT_NE(whole, nullptr) << c.name;
        ASSERT_GE(InkOf(whole, width, height).left, 0) << c.name;
        for (const std::vector<int>& q : c.parts) {
            // Odd offsets and sizes, so that no part falls on a tidy boundary.
            const int x = q[0] * width / 4 + (q[0] ? 3 : 0);
            const int y = q[1] * height / 4 + (q[1] ? 1 : 0);
            const int w = std::min({width - x, q[2] * width / 4 + 1, 640});
            const int h = std::min({height - y, q[3] * height / 4 + 1, 640});
            uint8_t* part = objC_DrawTextBitmapPart(text.get(), width, height, font, x, y, w, h);
            ASSERT_NE(part, nullptr) << c.name;
            const int partStride = (w + 3) & ~3;
            int differing = 0;
            for (int row = 0; row < h; ++row) {
                for (int col = 0; col < w; ++col) {
                    differing += part[row * partStride + col] != whole[(y + row) * stride + x + col];
                }
                // The padding of the rows is no part of the picture.
                for (int col = w; col < partStride; ++col) EXPECT_EQ(part[row * partStride + col], 0);
            }
            EXPECT_EQ(differing, 0) << c.name << ": part " << x << "," << y << " " << w << "x" << h;
            Mem_Free(part);
        }
        Mem_Free(whole);
        objC_FontRelease(font);
    }
}

// The part a screen shows of a line in a huge font costs what shows: the
// glyphs far from it are not rendered and the glyphs that reach it are
// rasterised within it alone, where the whole picture of three of its
// letters is tens of megapixels. Near its start the line's parts are those
// of the picture of its first three letters.
TEST(ShellFontPart, APartOfAHugeLineRasterisesWhatItShows) {
    testsupport::ScopedTestFonts fonts;
    void* font = objC_FontCreate(4096, "Sans");
    ASSERT_NE(font, nullptr);
    std::string text;
    for (int i = 0; i < 200; ++i) text += static_cast<char>('A' + i % 26);
    const std::u16string units(text.begin(), text.end());
    const int64_t width = objC_GetTextWidth(font, units.c_str(), static_cast<int>(units.size()));
    const int64_t height = objC_GetTextHeight(font, u"L", 1);
    ASSERT_GT(width, 0xFFFF);  // far wider than a whole picture may be
    const int64_t startWidth = objC_GetTextWidth(font, units.c_str(), 3);
    const int64_t startStride = (startWidth + 3) & ~int64_t{3};
    MemPtr<uint8_t> start(objC_DrawTextBitmap("ABC", startWidth, height, font));
    ASSERT_NE(start, nullptr);
    const int64_t twoLetters = objC_GetTextWidth(font, units.c_str(), 2);

    constexpr int64_t kW = 480, kH = 100;
    struct Part {
        int64_t x, y;
        bool inStart;  // within the first two letters
    };
    const std::vector<Part> parts = {
        {0, height / 2, true},          {480, height / 2, true},
        {1920, height / 3, true},       {twoLetters - kW, height / 2, true},
        {900, height - kH, true},       {width / 2 + 7, height / 2, false},
        {width - kW, height / 4, false}, {width / 3, 0, false},
    };
    int inked = 0;
    for (const Part& p : parts) {
        const ShellTextWork before = objC_TextWork();
        MemPtr<uint8_t> part(
            objC_DrawTextBitmapPart(text.c_str(), width, height, font, p.x, p.y, kW, kH));
        ASSERT_NE(part, nullptr) << p.x;
        const uint64_t rasterised = objC_TextWork().pixelsRasterised - before.pixelsRasterised;
        const uint64_t loaded = objC_TextWork().glyphsLoaded - before.glyphsLoaded;
        // The part itself, and at most one pass of each of the glyphs that
        // may reach it over it; of the line's 200 letters, those near it.
        EXPECT_LE(rasterised, uint64_t{kW * kH} * 4) << p.x;
        EXPECT_LE(loaded, 8u) << p.x;
        if (!p.inStart) continue;
        int differing = 0;
        for (int64_t row = 0; row < kH; ++row) {
            for (int64_t col = 0; col < kW; ++col) {
                const uint8_t v = part.get()[row * kW + col];
                inked += v != 0;
                differing += v != start.get()[(p.y + row) * startStride + p.x + col];
            }
        }
        EXPECT_EQ(differing, 0) << "part at " << p.x << "," << p.y;
    }
    EXPECT_GT(inked, 0);
    // A part outside the picture is refused.
    EXPECT_EQ(objC_DrawTextBitmapPart(text.c_str(), width, height, font, width - kW + 1, 0, kW, kH),
              nullptr);
    EXPECT_EQ(objC_DrawTextBitmapPart(text.c_str(), width, height, font, 0, height - 1, kW, 2),
              nullptr);
    EXPECT_EQ(objC_DrawTextBitmapPart(text.c_str(), width, height, font, -1, 0, kW, kH), nullptr);
    objC_FontRelease(font);
}

}  // namespace
