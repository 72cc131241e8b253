// Points to text positions and back, the caret, selections, touched nodes,
// removing a tag, the blinking caret and right-anchored lines.
#include <gtest/gtest.h>

#include <string>

#include "graphics/font/font_handle.h"
#include "platform/base/mem.h"
#include "platform/time/clock.h"
#include "sprites/text_layout/format_text.h"
#include "text_layout_fixture.h"

namespace {

using textlayouttest::TextLayoutTest;

constexpr int64_t kLine = 16;

// Each test gets one black CFormatText that already has the fixture's font.
class FormatHit : public TextLayoutTest {
protected:
    FormatHit() : text(owner, 0xFF000000) { text.SetFont(Font()); }
    // Takes ownership of a returned unit buffer. It copies the buffer, frees it with Mem_Free, and
    // maps null to "(null)" so null results can be compared like strings.
    std::u16string Take(WChar* units) {
        if (!units) return u"(null)";
        std::u16string out(units);
        Mem_Free(units);
        return out;
    }
    CFormatText text;
};

TEST_F(FormatHit, PositionsRoundTripAcrossAnInlinePicture) {
    const std::u16string tag = u"<image:rect=0,0,40,20>";
    const std::u16string source = u"ab" + tag + u"cd\nef";
    const int64_t tagLength = static_cast<int64_t>(tag.size());
    text.SetText(source.c_str());
    text.Layout(90, kLine);
    // Display index -> point -> the same index, and the source index that
    // skips the tag.
    struct Case {
        int64_t index;
        int64_t source;
    } cases[] = {{0, 0},
                 {1, 1},
                 {2, 2},
                 {3, 2 + tagLength + 1},
                 {4, 2 + tagLength + 2},
                 {5, 2 + tagLength + 3},
                 {6, 2 + tagLength + 4},
                 {7, 2 + tagLength + 5}};
    for (const Case& c : cases) {
        int64_t x = -1, y = -1, h = -1;
        // Even on the picture's line, the returned height is the font's, not the picture's.
        ASSERT_EQ(text.GetCharPos(c.index, &x, &y, &h), 1);
        EXPECT_EQ(h, Height());
        int64_t sourceIndex = -1;
        // A point one pixel inside a unit's top-left corner hits that same unit.
        EXPECT_EQ(text.HitTest(0, 0, x + 1, y + 1, &sourceIndex), c.index) << c.index;
        EXPECT_EQ(sourceIndex, c.source) << c.index;
    }
    int64_t x = -1, y = -1;
    text.GetCharPos(5, &x, &y, nullptr);
    EXPECT_EQ(x, 0) << "after the line feed: the next line's start";
    EXPECT_EQ(y, 20) << "below the picture's line";

    // On the picture, past the slack of the text before it: its left half
    // stands before the tag, its right half after it.
    const int64_t pictureX = text.GetSegment(1)->x;
    ASSERT_EQ(pictureX, Width(u"ab") + 1);
    int64_t sourceIndex = -1;
    EXPECT_EQ(text.HitTest(0, 0, pictureX + 20, 5, &sourceIndex), 2);
    EXPECT_EQ(sourceIndex, 2);
    EXPECT_EQ(text.HitTest(0, 0, pictureX + 30, 5, &sourceIndex), 2);
    EXPECT_EQ(sourceIndex, 2 + tagLength);
    // An origin moves everything.
    text.GetCharPos(6, &x, &y, nullptr);
    // Both the origin and the point move by (30, 40), so the hit is unchanged.
    EXPECT_EQ(text.HitTest(30, 40, 30 + x + 1, 40 + y + 1, nullptr), 6);
}

TEST_F(FormatHit, PointsOutsideTheLines) {
    text.SetText(u"abc\nde");
    text.Layout(90, kLine);
    const int64_t lineTwo = text.GetSegment(1)->y;
    // The origin puts the first line at y 10, so y 2 lies above it.
    EXPECT_EQ(text.HitTest(0, 10, 5, 2, nullptr), 0) << "above the first line";
    // 6 is the display length of "abc\nde", i.e. the end of the text.
    EXPECT_EQ(text.HitTest(0, 0, 500, lineTwo + 200, nullptr), 6) << "past everything";
    // Far right of a line that ends a paragraph: that line's end, before
    // its line feed, not the next line's start.
    EXPECT_EQ(text.HitTest(0, 0, Width(u"abc") + 10, 4, nullptr), 3);
    EXPECT_EQ(text.HitTest(0, 0, 80, 4, nullptr), 3);
    // HitTest keeps the queried point in m_hitX and m_hitY.
    EXPECT_EQ(text.m_hitX, 80);
    EXPECT_EQ(text.m_hitY, 4);

    // Without a font this text cannot be laid out. The hit still returns 0 and overwrites the
    // source index, which started at 9.
    CFormatText unlaid(owner, 0);
    unlaid.SetText(u"abc");
    int64_t sourceIndex = 9;
    EXPECT_EQ(unlaid.HitTest(0, 0, 5, 5, &sourceIndex), 0) << "no font, no layout";
    EXPECT_EQ(sourceIndex, 0);
}

TEST_F(FormatHit, SingleLineHitsCountFromTheScrollOffsetLikeDrawing) {
    text.m_multiLine = 0;
    text.SetText(u"abcdef");
    // Drawing starts at unit 2 ('c'), so a point just past Width("cd") lands on unit 4 ('e').
    // GetCharPos measures from the same offset.
    text.m_scrollOffset = 2;
    int64_t sourceIndex = 0;
    EXPECT_EQ(text.HitTest(0, 0, Width(u"cd") + 1, 3, &sourceIndex), 4);
    EXPECT_EQ(sourceIndex, 4);
    int64_t x = 0;
    text.GetCharPos(4, &x, nullptr, nullptr);
    EXPECT_EQ(x, Width(u"cd"));
    // Password mode measures what is shown.
    text.m_scrollOffset = 0;
    text.m_password = 1;
    // The shown text is stars, so the width of three stars reaches unit 3.
    EXPECT_EQ(text.HitTest(0, 0, Width(u"***") + 1, 3, nullptr), 3);
}

TEST_F(FormatHit, TheCaretStandsWhereTheIndexIs) {
    text.SetText(u"ab\ncd");
    text.m_caretOn = 1;
    text.Draw(&recorder, 5, 7, 90, kLine, 2, 2);
    // Origin x 5, plus one pixel of slack, plus the width of "ab". The caret's bottom lies one
    // font height below its top.
    EXPECT_EQ(text.m_caretRect[0], 5 + 1 + Width(u"ab"));
    EXPECT_EQ(text.m_caretRect[1], 7);
    EXPECT_EQ(text.m_caretRect[3], 7 + Height());
    EXPECT_EQ(text.m_hitY, 9);
    // After the line feed: the start of the next line.
    text.Draw(&recorder, 5, 7, 90, kLine, 3, 3);
    EXPECT_EQ(text.m_caretRect[0], 6);
    EXPECT_EQ(text.m_caretRect[1], 7 + kLine);
    EXPECT_EQ(text.m_caretIndex, 3);

    // Nothing to draw: the caret at the origin, font high or 20 pixels.
    text.SetText(u"");
    text.Draw(&recorder, 5, 7, 90, kLine, 0, 0);
    EXPECT_EQ(text.m_caretRect[0], 6);
    EXPECT_EQ(text.m_caretRect[3], 7 + Height());
    CFormatText bare(owner, 0);
    bare.Draw(&recorder, 5, 7, 90, kLine, 0, 0);
    // This text has no font, so the caret is 20 pixels high: 7 + 20.
    EXPECT_EQ(bare.m_caretRect[3], 27);
}

TEST_F(FormatHit, SelectionsCoverTheDisplayTextAndSurviveScrolling) {
    text.SetText(u"<B>one</B>\ntwo\nthree\nfour");
    int64_t start = -1, end = -1;
    text.EnableSelection(1);
    text.SelectAll(&start, &end);
    EXPECT_EQ(start, 0);
    // The tags are left out, so the display is "one\ntwo\nthree\nfour": 18 units, fewer than the
    // source.
    EXPECT_EQ(end, text.GetDisplayLength()) << "the display text's end, not the source's";
    // Scrolled far above the clip, nothing is drawn, yet the copy is whole.
    text.Draw(&recorder, 0, -200, 90, kLine, -1, -1);
    EXPECT_TRUE(recorder.texts.empty());
    EXPECT_EQ(Take(text.GetSelectedText()), u"one\ntwo\nthree\nfour");

    // Units 4, 5 and 6 are "two". The end is exclusive.
    text.SetSelection(4, 7);
    text.Draw(&recorder, 0, 0, 90, kLine, -1, -1);
    EXPECT_EQ(Take(text.GetSelectedText()), u"two");
    // With selection off, GetSelectedText returns null.
    text.EnableSelection(0);
    text.Draw(&recorder, 0, 0, 90, kLine, -1, -1);
    EXPECT_EQ(Take(text.GetSelectedText()), u"(null)");

    // A password is copied as it is shown.
    text.m_multiLine = 0;
    text.m_password = 1;
    text.SetText(u"secret");
    text.EnableSelection(1);
    // Units 1 to 3 are copied as three stars.
    text.SetSelection(1, 4);
    text.Draw(&recorder, 0, 0, 90, kLine, -1, -1);
    EXPECT_EQ(Take(text.GetSelectedText()), u"***");
}

TEST_F(FormatHit, TouchedNodesChangeColour) {
    text.SetText(
        u"go <node:text_normal=FF0000;text_selecteing=00FF00;text_selected=0000FF>there</node>!");
    text.Layout(90, kLine);
    // A point 10 pixels into "there".
    const int64_t nodeX = Width(u"go ") + 10;
    EXPECT_EQ(text.TouchNode(0, 0, 2, 5, kFormatTouchDown), nullptr) << "plain text";
    CBaseSprite* node = text.TouchNode(0, 0, nodeX, 5, kFormatTouchDown);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node, text.GetRun(1)->element);
    EXPECT_EQ(text.GetRun(1)->color, 0x0000FF00u);
    // Action 7 is neither down nor up: the node is still returned and its colour stays.
    EXPECT_EQ(text.TouchNode(0, 0, nodeX, 5, 7), node) << "a move changes no colour";
    EXPECT_EQ(text.GetRun(1)->color, 0x0000FF00u);
    // On release the run takes the text_selected colour.
    EXPECT_EQ(text.TouchNode(0, 0, nodeX, 5, kFormatTouchUp), node);
    EXPECT_EQ(text.GetRun(1)->color, 0x000000FFu);
    EXPECT_EQ(text.TouchNode(0, 0, nodeX, 5 + 3 * kLine, kFormatTouchUp), nullptr) << "below";
    text.m_multiLine = 0;
    // In single-line mode no node is touched.
    EXPECT_EQ(text.TouchNode(0, 0, nodeX, 5, kFormatTouchDown), nullptr);
}

TEST_F(FormatHit, RemoveRunAtTakesAWholeTagOut) {
    const std::u16string tag = u"<image:rect=0,0,10,10>";
    text.SetText((u"ab" + tag + u"cd").c_str());
    text.Layout(90, kLine);
    int64_t status = 5;
    // Unit 4 lies inside the tag. The returned buffer is the text without the tag, with status 0.
    EXPECT_EQ(Take(text.RemoveRunAt(4, &status)), u"abcd");
    EXPECT_EQ(status, 0);
    // The same call still works on the tag's last unit, so a removal leaves the text itself
    // unchanged.
    EXPECT_EQ(Take(text.RemoveRunAt(2 + static_cast<int64_t>(tag.size()) - 1, &status)), u"abcd");
    // On the tag's edges or inside plain text: nothing.
    for (int64_t index : {int64_t{1}, int64_t{2}, static_cast<int64_t>(2 + tag.size()),
                          static_cast<int64_t>(3 + tag.size()), int64_t{200}}) {
        // Index 2 is the tag's own '<' and 2 + tag length is 'c'. Neither takes anything out, and
        // the status is -1.
        EXPECT_EQ(Take(text.RemoveRunAt(index, &status)), u"(null)") << index;
        EXPECT_EQ(status, -1);
    }
    CFormatText empty(owner, 0);
    EXPECT_EQ(Take(empty.RemoveRunAt(1, &status)), u"(null)");
}

TEST_F(FormatHit, TheCaretBlinksAndAPasswordRevealsItsLastUnit) {
    testsupport::FakeClock& clock = env.clock;
    text.m_multiLine = 0;
    text.m_password = 1;
    text.SetText(u"pw");
    // Before SetCaretBlink, BlinkCaret changes nothing and returns 0.
    EXPECT_EQ(text.BlinkCaret(Sys_GetTickMs()), 0) << "no caret yet";
    text.Draw(&recorder, 0, 0, 90, kLine, 2, 2);

    text.SetCaretBlink(1);
    const uint64_t typed = Sys_GetTickMs();
    // The blink timing counts from m_lastBlinkTime, set here to now.
    text.m_lastBlinkTime = typed;
    clock.advance(300);
    EXPECT_EQ(text.BlinkCaret(Sys_GetTickMs()), 0) << "300 ms is too soon";
    clock.advance(1);
    // At 301 ms the caret turns on and the last unit is revealed, so "pw" is drawn as "*w".
    EXPECT_EQ(text.BlinkCaret(Sys_GetTickMs()), 1);
    EXPECT_EQ(text.m_caretOn, 1);
    EXPECT_EQ(text.m_showLast, 1);
    recorder.texts.clear();
    text.Draw(&recorder, 0, 0, 90, kLine, 2, 2);
    ASSERT_EQ(recorder.texts.size(), 1u);
    EXPECT_EQ(recorder.texts[0].text, u"*w");

    clock.advance(1698);  // 1999 ms after the input
    EXPECT_EQ(text.BlinkCaret(Sys_GetTickMs()), 1);
    EXPECT_EQ(text.m_caretOn, 0);
    EXPECT_EQ(text.m_showLast, 1);
    clock.advance(301);
    // At 2300 ms after the input, the reveal has ended and both units show as stars.
    EXPECT_EQ(text.BlinkCaret(Sys_GetTickMs()), 1);
    EXPECT_EQ(text.m_showLast, 0);
    recorder.texts.clear();
    text.Draw(&recorder, 0, 0, 90, kLine, 2, 2);
    EXPECT_EQ(recorder.texts[0].text, u"**");

    text.SetCaretBlink(0);
    // Turning blinking off clears the input time.
    EXPECT_EQ(text.m_lastInputTime, 0u);
}

TEST_F(FormatHit, RightAnchoredLinesEndAtTheRightEdge) {
    text.SetText(u"ab\ncdef");
    text.m_rightAnchored = 1;
    text.m_shadow = 1;
    text.m_shadowX = 2;
    text.m_shadowY = 1;
    // Origin x 3 and width 90. The shadow's 2-pixel x offset is taken off each line so the shadow
    // still ends inside the width.
    text.Draw(&recorder, 3, 0, 90, kLine, -1, -1);
    // Each line: its shadow, then the line itself.
    ASSERT_EQ(recorder.texts.size(), 4u);
    EXPECT_EQ(recorder.texts[1].text, u"ab");
    EXPECT_EQ(recorder.texts[1].x, 3 + 90 - Width(u"ab") - 2);
    EXPECT_EQ(recorder.texts[3].text, u"cdef");
    EXPECT_EQ(recorder.texts[3].x, 3 + 90 - Width(u"cdef") - 2);
    EXPECT_EQ(recorder.texts[2].x, recorder.texts[3].x + 2) << "the shadow";
    // The second line's shadow: one pitch down plus shadowY 1.
    EXPECT_EQ(recorder.texts[2].y, kLine + 1);
    // Hits follow the drawn positions.
    EXPECT_EQ(text.HitTest(0, 0, 90 - Width(u"cdef") - 2 + Width(u"cd") + 1, kLine + 3, nullptr),
              5);
}

}  // namespace
