#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/font/font.h"
#include "graphics/font/font_handle.h"
#include "graphics/font/font_pool.h"
#include "platform/port/objc_bridge.h"
#include "platform/text/wstr.h"
#include "support/fake_text_shell.h"

namespace {

float g_pageScale = 1.0f;
float PageScale() { return g_pageScale; }

// Fonts from a stand-in shell: every unit is half the pixel size wide ('i'
// is 2 pixels), a line is the size plus 4.
class FontTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_pageScale = 1.0f;
        Font_SetPageScaleSource(PageScale);
    }
    void TearDown() override { Font_SetPageScaleSource(nullptr); }
    int Created() const { return static_cast<int>(shell_.made.size()); }
    testsupport::FakeTextShell shell_;
};

TEST_F(FontTest, CreateAsksTheShellAndCachesTheLineHeight) {
    PlatformFont* a = Font_Create(u"Sans", 0, 3);
    PlatformFont* b = Font_Create(u"Sans", 16, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Font_GetSize(a), 20);  // size 0 asks for 20 pixels
    EXPECT_EQ(shell_.made[0].size, 20);
    EXPECT_EQ(shell_.made[0].name, "Sans");
    EXPECT_EQ(a->style, 3);
    EXPECT_EQ(static_cast<uint16_t>(b->id), static_cast<uint16_t>(a->id + 1));

    EXPECT_EQ(Font_LineHeight(a), 24);
    EXPECT_EQ(Font_LineHeight(a), 24);
    EXPECT_EQ(shell_.heightQueries, 1);

    EXPECT_EQ(Font_TextWidth(a, u"abc", -1), 30);
    EXPECT_EQ(Font_TextWidth(a, u"abc", 2), 20);
    // A count past the terminator stops at it.
    EXPECT_EQ(Font_TextWidth(a, u"abc", 99), 30);
    EXPECT_EQ(Font_TextWidth(a, u"", -1), 0);
    EXPECT_EQ(Font_TextWidth(a, u"abc", 0), 0);
    EXPECT_EQ(Font_TextWidth(nullptr, u"abc", -1), 0);
    EXPECT_EQ(Font_LineHeight(nullptr), 0);

    Font_Free(a);
    Font_Free(b);
    Font_Free(nullptr);
    EXPECT_EQ(shell_.released, 2);
}

TEST_F(FontTest, PixelSizeTable) {
    struct Case {
        int size, unit;
        uint32_t scaleFlag;
        float pageScale;
        int fontScale;
        int pixels;
    };
    const Case cases[] = {
        {12, 1, 0, 1.0f, 1, 9},       // 12 x 1 / 72 is 0, raised to 9
        {647, 1, 1, 1.0f, 1, 9},      // every point size below 648 gives 9
        {720, 1, 1, 3.0f, 1, 10},     // points ignore the page scale
        {72, 1, 0, 1.0f, 200, 200},   // the shell's font scale multiplies first
        {10, 0, 1, 0.5f, 1, 9},       // 5 raised to 9
        {10, 0, 1, 2.0f, 1, 20},
        {15, 2, 1, 1.5f, 1, 22},      // truncated toward zero
        {30, 0, 0, 2.0f, 1, 30},      // no flag: the size as it is
        {4, 0, 0, 1.0f, 1, 9},
    };
    for (const Case& c : cases) {
        g_pageScale = c.pageScale;
        shell_.fontScale = c.fontScale;
        EXPECT_EQ(CFontHandle::PixelSize(c.size, c.unit, c.scaleFlag), c.pixels)
            << c.size << " unit " << c.unit << " flag " << c.scaleFlag;
    }
}

TEST_F(FontTest, FitCharsFindsTheLongestPrefix) {
    CFontPool pool(nullptr);
    CFontHandle* font = pool.GetFont(u"Sans", 20, 0, 0, 0);  // 10 px a unit, 'i' 2 px
    ASSERT_NE(font, nullptr);
    const std::u16string text(200, u'a');
    struct Case {
        int64_t width;
        int64_t count;
        int64_t fits;
    };
    const Case cases[] = {
        {2000, -1, 200}, {2000, 200, 200},  // exactly the full width: the whole text
        {1999, -1, 199}, {9, -1, 0},        // narrower than the first unit
        {0, -1, 0},      {10, -1, 1},      {555, -1, 55}, {555, 30, 30},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(font->FitChars(c.width, text.c_str(), c.count), c.fits) << c.width;
    }
    EXPECT_EQ(font->FitChars(100, u"", -1), 0);
    EXPECT_EQ(font->FitChars(100, nullptr, -1), 0);
    // Mixed widths: "iiiiaaaa" is 8 + 40.
    EXPECT_EQ(font->FitChars(30, u"iiiiaaaa", -1), 6);
    EXPECT_EQ(font->FitChars(48, u"iiiiaaaa", -1), 8);
}

TEST_F(FontTest, FitCharsMeasuresFewPrefixes) {
    CFontPool pool(nullptr);
    CFontHandle* font = pool.GetFont(u"Sans", 20, 0, 0, 0);
    const std::u16string text(4000, u'a');
    shell_.widthQueries = 0;
    EXPECT_EQ(font->FitChars(23456, text.c_str(), -1), 2345);
    EXPECT_LE(shell_.widthQueries, 16);
}

TEST_F(FontTest, HandleMeasuresAndReportsHeight) {
    CFontPool pool(nullptr);
    CFontHandle* font = pool.GetFont(u"Sans", 20, 0, 0, 0);
    EXPECT_EQ(font->GetHeight(), 24);
    font->fixedHeight = 31;
    EXPECT_EQ(font->GetHeight(), 31);
    EXPECT_EQ(font->MeasureText(u"ab", -1), 20);
    font->Release();
    EXPECT_EQ(font->GetHandle(), nullptr);
    EXPECT_EQ(font->GetHeight(), 0);
    EXPECT_EQ(font->MeasureText(u"ab", -1), 0);
}

TEST_F(FontTest, PoolSharesEqualRequestsAndSeparatesEveryKeyPart) {
    CFontPool pool(nullptr);
    CFontHandle* a = pool.GetFont(u"Sans", 20, 0, 0, 0);
    EXPECT_EQ(pool.GetFont(u"Sans", 20, 0, 0, 0), a);
    EXPECT_NE(pool.GetFont(u"sans", 20, 0, 0, 0), a);  // names compare case-sensitively
    EXPECT_NE(pool.GetFont(u"Sans", 21, 0, 0, 0), a);
    EXPECT_NE(pool.GetFont(u"Sans", 20, 1, 0, 0), a);
    EXPECT_NE(pool.GetFont(u"Sans", 20, 0, 0, 1), a);
    CFontHandle* styled = pool.GetFont(u"Sans", 20, 0, 1, 0);
    EXPECT_NE(styled, a);
    // Differing only in style: two shell fonts of the same family and size.
    EXPECT_EQ(styled->GetHandle()->size, a->GetHandle()->size);
    EXPECT_EQ(pool.Count(), 6);
    EXPECT_EQ(Created(), 6);

    EXPECT_EQ(pool.GetFont(nullptr, 20, 0, 0, 0), nullptr);
    EXPECT_EQ(pool.GetFont(u"Sans", 0, 0, 0, 0), nullptr);
    EXPECT_EQ(pool.Count(), 6);
}

TEST_F(FontTest, LongNamesAreCutToTheKeyField) {
    CFontPool pool(nullptr);
    const std::u16string longName(40, u'x');
    CFontHandle* a = pool.GetFont(longName.c_str(), 20, 0, 0, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(shell_.made.back().name, std::string(31, 'x'));
    // Any name with the same first 31 units is the same key.
    const std::u16string other = std::u16string(31, u'x') + u"yyy";
    EXPECT_EQ(pool.GetFont(other.c_str(), 20, 0, 0, 0), a);

    Font_SetBaseName(longName.c_str());
    EXPECT_EQ(WStr_Len(Font_GetBaseName()), 31);
    Font_SetBaseName(u"REDIRUZEDU");
    EXPECT_EQ(WStr_Cmp(Font_GetBaseName(), u"REDIRUZEDU"), 0);
}

std::u16string Name(int i) { return u"F" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) + std::u16string(1, static_cast<char16_t>(u'a' + i / 26)); }

TEST_F(FontTest, TheEightyFirstFontKeepsTheFiftyOneNewest) {
    CFontPool pool(nullptr);
    std::vector<CFontHandle*> handles;
    for (int i = 0; i < 80; ++i) handles.push_back(pool.GetFont(Name(i).c_str(), 20, 0, 0, 0));
    EXPECT_EQ(pool.Count(), 80);
    // A hit neither reorders nor trims.
    EXPECT_EQ(pool.GetFont(Name(0).c_str(), 20, 0, 0, 0), handles[0]);
    EXPECT_EQ(shell_.released, 0);

    pool.GetFont(u"new", 20, 0, 0, 0);
    EXPECT_EQ(pool.Count(), 52);
    EXPECT_EQ(shell_.released, 29);  // the 29 oldest fonts went
    // The oldest surviving request is a hit, the newest evicted one a miss.
    int before = Created();
    EXPECT_EQ(pool.GetFont(Name(29).c_str(), 20, 0, 0, 0), handles[29]);
    EXPECT_EQ(Created(), before);
    pool.GetFont(Name(28).c_str(), 20, 0, 0, 0);
    EXPECT_EQ(Created(), before + 1);
}

TEST_F(FontTest, EvictionSparesAHeldHandleUntilItsLastDrop) {
    CFontPool pool(nullptr);
    CFontHandle* held = pool.GetFont(u"held", 20, 0, 0, 0);
    CFontHandle::Hold(held);
    CFontHandle::Hold(held);
    for (int i = 0; i < 80; ++i) pool.GetFont(Name(i).c_str(), 20, 0, 0, 0);
    EXPECT_EQ(pool.Count(), 52);  // "held" was the oldest and left the pool
    EXPECT_EQ(shell_.released, 28);  // ...with 28 others, but its font is alive
    // Still usable by its holder (ASan would flag a freed handle here).
    EXPECT_EQ(held->MeasureText(u"ab", -1), 20);
    CFontHandle::Drop(held);
    EXPECT_EQ(shell_.released, 28);
    CFontHandle::Drop(held);
    EXPECT_EQ(shell_.released, 29);
    // A request for it again makes a fresh handle.
    EXPECT_NE(pool.GetFont(u"held", 20, 0, 0, 0), nullptr);
}

TEST_F(FontTest, HeldHandleOutlivesThePool) {
    CFontHandle* held = nullptr;
    {
        CFontPool pool(nullptr);
        held = pool.GetFont(u"held", 20, 0, 0, 0);
        CFontHandle::Hold(held);
    }
    EXPECT_EQ(shell_.released, 0);
    EXPECT_EQ(held->GetHeight(), 24);
    CFontHandle::Drop(held);
    EXPECT_EQ(shell_.released, 1);
}

TEST_F(FontTest, ReloadRemakesFontsInPlaceWithTheNewScale) {
    CFontPool pool(nullptr);
    CFontHandle* scaled = pool.GetFont(u"Sans", 20, 0, 0, 1);
    CFontHandle* fixed = pool.GetFont(u"Sans", 20, 0, 0, 0);
    PlatformFont* record = scaled->GetHandle();
    uint16_t oldId = record->id;
    EXPECT_EQ(Font_LineHeight(record), 24);

    g_pageScale = 2.0f;
    pool.Reload();
    EXPECT_EQ(shell_.released, 2);
    // Same handle, same record address, new contents.
    EXPECT_EQ(scaled->GetHandle(), record);
    EXPECT_NE(record->id, oldId);
    EXPECT_EQ(record->size, 40);
    EXPECT_EQ(Font_LineHeight(record), 44);  // the cached height was dropped too
    EXPECT_EQ(fixed->GetHandle()->size, 20);
    EXPECT_EQ(pool.GetFont(u"Sans", 20, 0, 0, 1), scaled);
}

TEST_F(FontTest, PoolDestructionReleasesEveryFont) {
    {
        CFontPool pool(nullptr);
        for (int i = 0; i < 5; ++i) pool.GetFont(Name(i).c_str(), 20, 0, 0, 0);
    }
    EXPECT_EQ(Created(), 5);
    EXPECT_EQ(shell_.released, 5);
}

TEST(FontDefaults, BaseNameAndDefaultFont) {
    EXPECT_EQ(WStr_Cmp(Font_GetBaseName(), u"REDIRUZEDU"), 0);
    EXPECT_EQ(Font_GetDefaultSize(), 12);
    EXPECT_EQ(Font_GetDefaultUnit(), 0);
    EXPECT_EQ(Font_GetDefaultStyle(), 0);
}

TEST(FontDefaults, WithoutAShellFontsMeasureNothing) {
    CFontPool pool(nullptr);
    CFontHandle* font = pool.GetFont(u"Sans", 20, 0, 0, 0);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->MeasureText(u"abc", -1), 0);
    EXPECT_EQ(font->GetHeight(), 0);
    EXPECT_EQ(font->FitChars(100, u"abc", -1), 3);
}

}  // namespace
