// Line breaking with the test font and the Chinese font behind it: cut
// words, moved words, units that stay at a line's end, ideographs, line
// limits, paragraphs, alignment and inline elements.
#include <gtest/gtest.h>

#include <string>

#include "graphics/core/app_ledger.h"
#include "graphics/font/font_handle.h"
#include "graphics/font/font_pool.h"
#include "shell/bridge/objc_font.h"
#include "sprites/services/sprite_services.h"
#include "sprites/text_layout/format_text.h"
#include "support/work_spent_meter.h"
#include "text_layout_fixture.h"

namespace {

using textlayouttest::TextLayoutTest;

constexpr int64_t kLine = 16;

class FormatLayout : public TextLayoutTest {
protected:
    FormatLayout() : text(owner, 0xFF000000) { text.SetFont(Font()); }
    // The units of segment i.
    std::u16string Units(int64_t i) {
        const FormatSegment* s = text.GetSegment(i);
        return std::u16string(text.GetDisplayText() + s->start, static_cast<size_t>(s->length));
    }
    CFormatText text;
};

TEST_F(FormatLayout, ALongWordIsCutAtTheWidthWithAHyphen) {
    const std::u16string word = u"abcdefghijklmnopqrstuvwxyzabcd";
    text.SetText(word.c_str());
    const int64_t lines = text.Layout(100, kLine);
    ASSERT_GE(lines, 3);
    const int64_t first = text.GetSegment(0)->length;
    EXPECT_LE(Width(word.substr(0, first)), 100);
    EXPECT_GT(Width(word.substr(0, first + 1)), 100);
    EXPECT_EQ(text.GetSegment(0)->hyphen, 1);
    EXPECT_EQ(text.GetSegment(1)->start, first);
    EXPECT_EQ(text.GetSegment(1)->y, kLine);
    EXPECT_EQ(text.GetSegment(1)->line, 2);
    EXPECT_EQ(text.GetSegment(lines - 1)->hyphen, 0) << "the word's end";

    text.Draw(&recorder, 0, 0, 100, kLine, -1, -1);
    ASSERT_FALSE(recorder.texts.empty());
    EXPECT_EQ(recorder.texts[0].text, word.substr(0, first) + u"-");
}

TEST_F(FormatLayout, AShortCutWordMovesToTheNextLine) {
    // "ab ab" fits, "ab abc" does not: the six-letter word is cut after its
    // second letter, so it moves down whole.
    const int64_t width = Width(u"ab ab") + 1;
    ASSERT_GT(Width(u"ab abc"), width);
    text.SetText(u"ab abcdef");
    text.Layout(width, kLine);
    EXPECT_EQ(Units(0), u"ab ");
    EXPECT_EQ(text.GetSegment(0)->hyphen, 0);
    EXPECT_EQ(text.GetSegment(1)->start, 3);
    EXPECT_EQ(text.GetSegment(1)->x, 0);
    EXPECT_EQ(text.GetSegment(1)->line, 2);
}

TEST_F(FormatLayout, PunctuationStaysAtTheLineEnd) {
    struct Case {
        std::u16string text;
        std::u16string fits;
        std::u16string firstLine;
    } cases[] = {
        {u"aaaa,bbbb", u"aaaa", u"aaaa,"},
        {u"aaaa bbbb", u"aaaa", u"aaaa "},
        {u"aaaa!bbbb", u"aaaa", u"aaaa!"},
        {u"\x4E2D\x6587\x5B57\x7B26\x6D4B\x8BD5\x3002\x597D",
         u"\x4E2D\x6587\x5B57\x7B26\x6D4B\x8BD5", u"\x4E2D\x6587\x5B57\x7B26\x6D4B\x8BD5\x3002"},
        {u"\x4E2D\x6587\xFF0C\x597D", u"\x4E2D\x6587", u"\x4E2D\x6587\xFF0C"},
    };
    for (const Case& c : cases) {
        text.SetText(c.text.c_str());
        const int64_t width = Width(c.fits) + 1;
        ASSERT_GT(Width(c.firstLine), width);
        text.Layout(width, kLine);
        EXPECT_EQ(Units(0), c.firstLine);
        EXPECT_EQ(text.GetSegment(1)->line, 2);
    }
}

TEST_F(FormatLayout, IdeographsBreakAnywhere) {
    // Only ASCII letters make words: no hyphen, no moved word.
    const std::u16string han = u"\x4E2D\x6587\x5B57\x7B26\x6D4B\x8BD5";
    text.SetText(han.c_str());
    text.Layout(Width(han.substr(0, 2)) + 1, kLine);
    EXPECT_EQ(Units(0), han.substr(0, 2));
    EXPECT_EQ(Units(1), han.substr(2, 2));
    EXPECT_EQ(text.GetSegment(0)->hyphen, 0);
    EXPECT_EQ(text.m_lineCount, 3);
}

TEST_F(FormatLayout, MixedTextIsMeasuredThroughTheFontChain) {
    const std::u16string mixed =
        u"Aa\x4E2D\x6587\x3002"
        u"Bb";
    text.SetText(mixed.c_str());
    text.Layout(400, kLine);
    void* shellFont = Font()->GetHandle()->platformFont;
    EXPECT_EQ(text.m_textWidth,
              objC_GetTextWidth(shellFont, mixed.c_str(), static_cast<int>(mixed.size())));
    // The ideographs come from the Chinese font, one em each; the test font
    // has none of them.
    EXPECT_EQ(Width(u"\x4E2D"), 12);
    EXPECT_EQ(Width(mixed), Width(u"Aa") + 3 * 12 + Width(u"Bb"));
}

TEST_F(FormatLayout, ALineLimitEndsTheLastLineWithAnEllipsis) {
    text.SetText(u"one two three four five six seven eight nine ten eleven twelve");
    text.m_lineLimit = 2;
    const int64_t lines = text.Layout(70, kLine);
    ASSERT_GE(lines, 5);
    EXPECT_EQ(text.m_lineCount, lines);
    EXPECT_EQ(text.m_contentHeight, 2 * kLine);

    text.Draw(&recorder, 0, 0, 70, kLine, -1, -1);
    ASSERT_EQ(recorder.texts.size(), 2u) << "two lines, then nothing";
    const std::u16string last = recorder.texts[1].text;
    ASSERT_GE(last.size(), 3u);
    EXPECT_EQ(last.substr(last.size() - 3), u"...");
    EXPECT_LE(Width(last), 70);
    EXPECT_EQ(recorder.texts[1].y, kLine);
}

TEST_F(FormatLayout, AnEllipsisFollowsAtMostItsUnitsOfALine) {
    // A first line of far more than 95 narrow units that does not leave
    // room for the ellipsis.
    const std::u16string line(300, u'i');
    text.SetText((line + u"\nnext").c_str());
    text.m_lineLimit = 1;
    const int64_t width = 600;
    text.Layout(width, kLine);
    ASSERT_GT(text.GetSegment(0)->length, 100);
    ASSERT_GT(Width(line.substr(0, static_cast<size_t>(text.GetSegment(0)->length))),
              width - 1 - Width(u"..."));
    text.Draw(&recorder, 0, 0, width, kLine, -1, -1);
    ASSERT_EQ(recorder.texts.size(), 1u);
    EXPECT_EQ(recorder.texts[0].text, line.substr(0, 95) + u"...");
}

TEST_F(FormatLayout, TheLayoutHoldsItsFontWhileThePoolEvictsIt) {
    CFontPool local{nullptr};
    CFontHandle* held = local.GetFont(u"Sans", 13, 0, 0, 0);
    ASSERT_NE(held, nullptr);
    {
        CFormatText layout(owner, 0xFF000000);
        layout.SetFont(held);
        layout.SetText(u"held font");
        // More fonts than the pool keeps: the first one is let go.
        for (int size = 20; size < 110; ++size) local.GetFont(u"Sans", size, 0, 0, 0);
        EXPECT_LT(local.Count(), 90);
        EXPECT_EQ(layout.Layout(200, kLine), 1);
        EXPECT_EQ(layout.m_textWidth, held->MeasureText(u"held font", -1));
        layout.Draw(&recorder, 0, 0, 200, kLine, 0, 0);
    }  // the last hold lets the evicted handle go
}

TEST_F(FormatLayout, ParagraphsAndTrailingLineFeeds) {
    text.m_paragraphSpacing = 2.0f;
    text.SetText(u"a\nb");
    EXPECT_EQ(text.Layout(90, kLine), 2);
    EXPECT_EQ(Units(0), u"a\n");
    EXPECT_EQ(text.GetSegment(1)->y, 2 * kLine) << "spacing 2: one empty line between";
    // A page's absurd spacing stays a position.
    text.m_paragraphSpacing = 1e30f;
    EXPECT_EQ(text.Layout(90, kLine), 2);
    EXPECT_GT(text.GetSegment(1)->y, 1000000);
    text.m_paragraphSpacing = 1.0f;

    // A trailing line feed opens an empty last line, whichever run holds it.
    for (const char16_t* source : {u"a\n", u"<B>a\n", u"x<C:FF>a\n<B>"}) {
        text.SetText(source);
        const int64_t lines = text.Layout(90, kLine);
        EXPECT_EQ(lines, 2);
        const FormatSegment* last = text.GetSegment(text.GetSegmentCount() - 1);
        EXPECT_EQ(last->length, 0);
        EXPECT_EQ(last->start, text.GetDisplayLength());
        EXPECT_EQ(last->line, 2);
        EXPECT_EQ(text.m_contentHeight, 2 * kLine);
    }
    // A text that starts with a line feed.
    text.SetText(u"\nab");
    EXPECT_EQ(text.Layout(90, kLine), 2);
    EXPECT_EQ(Units(0), u"\n");
    EXPECT_EQ(Units(1), u"ab");
}

TEST_F(FormatLayout, ASingleRunIsAlignedOnItsLastLine) {
    const int64_t w = Width(u"mid");
    text.SetText(u"mid");
    text.SetAlign("CENTER");
    text.Layout(90, kLine);
    EXPECT_EQ(text.GetSegment(0)->x, (90 - w) / 2);
    text.SetAlign("right");
    text.Layout(90, kLine);
    EXPECT_EQ(text.GetSegment(0)->x, 90 - w);
    text.SetAlign("sideways");
    EXPECT_EQ(text.m_align, kFormatAlignRight) << "an unknown word changes nothing";
    text.SetAlign("left");
    text.Layout(90, kLine);
    EXPECT_EQ(text.GetSegment(0)->x, 0);
    // Several runs are not aligned.
    text.SetAlign("center");
    text.SetText(u"m<B>id");
    text.Layout(90, kLine);
    EXPECT_EQ(text.GetSegment(0)->x, 0);
}

TEST_F(FormatLayout, InlineElementsTakeTheirPlaceAndHeight) {
    text.SetText(u"<image:rect=0,0,40,20>xx<image:rect=0,0,40,24>y");
    const int64_t lines = text.Layout(90, kLine);
    EXPECT_EQ(lines, 2);
    ASSERT_GE(text.GetSegmentCount(), 4);
    const FormatSegment* first = text.GetSegment(0);
    EXPECT_EQ(first->elementOnly, 1);
    EXPECT_EQ(first->length, 0);
    EXPECT_EQ(first->x, 1);
    EXPECT_EQ(text.GetSegment(1)->x, 42) << "element width + 2";
    const FormatSegment* second = text.GetSegment(2);
    EXPECT_EQ(second->elementOnly, 1);
    EXPECT_EQ(second->y, 20) << "the first line is as tall as its picture";
    EXPECT_EQ(second->x, 1);
    EXPECT_EQ(text.m_contentHeight, 20 + 24);

    // An element wider than the whole width stays on the first line.
    text.SetText(u"<image:rect=0,0,200,10>z");
    EXPECT_EQ(text.Layout(90, kLine), 2);
    EXPECT_EQ(text.GetSegment(0)->y, 0);
}

TEST_F(FormatLayout, NarrowWidthsTakeAUnitPerLine) {
    text.SetText(u"abc");
    EXPECT_EQ(text.Layout(1, kLine), 3);
    EXPECT_EQ(text.Layout(0, kLine), 3);
    EXPECT_EQ(text.Layout(-5, kLine), 3);
}

// The lines of a long text are metered while page code runs: a look that
// answers "spent" stops the layout, which then keeps no lines; told nothing
// is spent, the same text is laid out whole, and the units it was told about
// come to about four a character: the whole text measured for its width and
// searched for line feeds once, and each line fitted and measured.
TEST_F(FormatLayout, ALongLayoutStopsWhenThePageTimeIsSpent) {
    static uint64_t told;
    static bool spentNow;
    const SpriteServices saved = SpriteServices_Get();
    SpriteServices services = saved;
    services.workSpent = [](size_t units) {
        told += units;
        return spentNow;
    };
    SpriteServices_Set(&services);
    std::u16string words;
    while (words.size() < 40000) words += u"word ";
    text.SetText(words.c_str());
    told = 0;
    spentNow = false;
    const int64_t lines = text.Layout(100, kLine);
    EXPECT_GT(lines, 100);
    EXPECT_GT(text.GetSegmentCount(), 100);
    EXPECT_GE(told, 4 * words.size() - 8192);
    EXPECT_LE(told, 4 * words.size() + 1);
    spentNow = true;
    EXPECT_EQ(text.Layout(100, kLine), 0);
    EXPECT_EQ(text.GetSegmentCount(), 0);
    // A short text is laid out before the first look.
    text.SetText(u"ab abc");
    EXPECT_GE(text.Layout(100, kLine), 1);
    SpriteServices_Set(&saved);
}

// The whole text's width is measured a piece at a time before any line,
// each piece told to the page's meter: a deadline that is spent early stops
// the measuring itself, in single-line mode (where the width is all a layout
// finds) and before the lines of a multi-line one: the font is asked about
// no more than a piece past the allowance. Told nothing is spent, the width
// is the whole text's, give or take a pixel a piece.
TEST_F(FormatLayout, TheWidthOfALongTextIsMeasuredMetered) {
    static int64_t measuredUnits;
    static int (*realWidth)(void*, const char16_t*, int);
    ObjCBridge table = ObjC();
    const ObjCBridge saved = table;
    realWidth = table.GetTextWidth;
    table.GetTextWidth = [](void* font, const char16_t* units, int count) {
        measuredUnits += count;
        return realWidth(font, units, count);
    };
    ObjC_Install(table);
    std::u16string words;
    while (words.size() < 40000) words += u"word ";
    const auto d = static_cast<int64_t>(words.size());
    const int64_t whole = Font()->MeasureText(words.c_str(), d);
    text.SetText(words.c_str());
    testsupport::WorkSpentMeter meter;
    for (int32_t multiLine : {0, 1}) {
        SCOPED_TRACE(multiLine);
        text.m_multiLine = multiLine;
        meter.Reset(2 * CFormatText::kMeterUnits);
        measuredUnits = 0;
        EXPECT_EQ(text.Layout(100, kLine), 0);
        EXPECT_TRUE(text.Stopped());
        EXPECT_EQ(text.GetSegmentCount(), 0);
        EXPECT_EQ(meter.toldAfterSpent, 0u);
        // And the one character every layout measures for its spacing.
        EXPECT_LE(measuredUnits,
                  static_cast<int64_t>(meter.allowance) + CFormatText::kMeterUnits + 1);
    }
    meter.Reset(UINT64_MAX);
    text.m_multiLine = 0;
    EXPECT_EQ(text.Layout(100, kLine), 1);
    EXPECT_FALSE(text.Stopped());
    EXPECT_NEAR(text.m_layoutWidth, whole, d / CFormatText::kMeterUnits + 1);
    text.m_multiLine = 1;
    EXPECT_GT(text.Layout(100, kLine), 100);
    EXPECT_NEAR(text.m_textWidth, whole, d / CFormatText::kMeterUnits + 1);
    ObjC_Install(saved);
}

TEST_F(FormatLayout, SingleLineModeAndNoFont) {
    text.m_multiLine = 0;
    text.SetText(u"one two");
    EXPECT_EQ(text.Layout(10, kLine), 1);
    EXPECT_EQ(text.m_layoutWidth, Width(u"one two"));
    EXPECT_EQ(text.m_contentHeight, kLine);
    EXPECT_EQ(text.GetSegmentCount(), 0);

    CFormatText bare(owner, 0);
    bare.SetText(u"abc");
    EXPECT_EQ(bare.Layout(90, kLine), 0);
    EXPECT_EQ(bare.GetSegmentCount(), 0);
}

}  // namespace


namespace {

// What a layout holds can be many times its text: a segment for every line
// feed, a run for every short tag. It is charged to the acting application
// as it grows; a text whose runs do not fit leaves the layout empty, one
// whose segments do not fit lays out as nothing, and every charge comes
// back with the layout.
class FormatCharge : public TextLayoutTest {
protected:
    void SetUp() override {
        ceiling_ = AppLedger_Ceiling();
        AppLedger_SetCeiling(uint64_t{4} << 20);
        AppLedger_SetCurrent("format-charge");
        app_ = AppLedger_Current();
    }
    void TearDown() override {
        EXPECT_EQ(AppLedger_Bytes(app_), 0u) << "a charge was not given back";
        AppLedger_SetCurrent(nullptr);
        AppLedger_SetCeiling(ceiling_);
    }
    static std::u16string Repeat(const std::u16string& unit, size_t bytes) {
        std::u16string s;
        while (s.size() * sizeof(char16_t) < bytes) s += unit;
        return s;
    }
    uint64_t ceiling_ = 0;
    int32_t app_ = 0;
};

TEST_F(FormatCharge, ALayoutMuchLargerThanItsTextDoesNotFitAndItsChargeComesBack) {
    AppLedgerScope acting(app_);
    struct Case {
        const char* what;
        std::u16string text;
        bool parses;          // its runs fit; then its segments do not
    };
    const Case cases[] = {
        // 65,536 line feeds in 256 KB: a segment of 64 bytes each, 4 MB.
        {"line feeds", Repeat(u"\\n", 256 << 10), true},
        // 65,536 runs in 512 KB, of 64 bytes and more each.
        {"bold tags", Repeat(u"<B>x</B>", 512 << 10), false},
    };
    for (const Case& c : cases) {
        CFormatText text(owner, 0xFF000000);
        text.SetFont(Font());
        ASSERT_TRUE(text.SetText(u"kept <B>bold</B>")) << c.what;
        EXPECT_EQ(text.Layout(200, kLine), 1) << c.what;
        EXPECT_EQ(text.SetText(c.text.c_str()), c.parses) << c.what;
        EXPECT_LT(AppLedger_Bytes(app_), AppLedger_Ceiling()) << c.what;
        if (c.parses) {
            EXPECT_EQ(text.Layout(200, kLine), 0) << c.what;
            EXPECT_EQ(text.GetSegmentCount(), 0) << c.what;
        } else {
            EXPECT_EQ(text.GetDisplayLength(), 0) << c.what;
            EXPECT_EQ(text.GetRunCount(), 0) << c.what;
        }
        // A short text lays out again in the same layout.
        ASSERT_TRUE(text.SetText(u"short")) << c.what;
        EXPECT_EQ(text.Layout(200, kLine), 1) << c.what;
        ASSERT_EQ(text.GetSegmentCount(), 1) << c.what;
        EXPECT_EQ(text.GetSegment(0)->length, 5) << c.what;
    }
    // A copy that does not fit, beside its source, is left empty.
    CFormatText big(owner, 0xFF000000);
    ASSERT_TRUE(big.SetText(Repeat(u"lorem ipsum ", 1200 << 10).c_str()));
    CFormatText copy(big);
    EXPECT_EQ(copy.GetDisplayLength(), 0);
    EXPECT_GT(big.GetDisplayLength(), 0);
}

}  // namespace
