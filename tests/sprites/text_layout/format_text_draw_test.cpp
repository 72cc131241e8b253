// Drawing formatted and rich text on the software and GL canvases, each
// against its small reference picture.
#include <gtest/gtest.h>

#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"
#include "sprites/text_layout/format_text.h"
#include "sprites/text_layout/text_node.h"
#include "text_layout_fixture.h"

namespace {

using textlayouttest::TextDrawTest;

// Line pitch handed to every Draw here: the lines of a paragraph step down by this many pixels.
constexpr int64_t kLine = 16;

using FormatDraw = TextDrawTest;

// The markup tags split the source into differently styled runs. With the shadow on, each run is
// drawn a second time in light grey, one pixel right and one pixel down.
TEST_F(FormatDraw, StyledRunsWithAShadow) {
    CFormatText text(owner, 0xFF202020);
    text.SetFont(Font());
    text.SetText(u"<C:C00000>Red<N> <B>Bold</B>\n<U>Under</U> <C:0000C0>blue");
    text.m_shadow = 1;
    text.m_shadowX = 1;
    text.m_shadowY = 1;
    text.m_shadowColor = 0xFFB0B0B0;
    // Origin (2, 2) and a width of 92 pixels, inside which the lines are laid out.
    Draw([&](CCanvas* canvas) { text.Draw(canvas, 2, 2, 92, kLine, -1, -1); });
    EXPECT_TRUE(Matches("text_layout_styled"));
}

TEST_F(FormatDraw, ASelectionWithTheCaret) {
    CFormatText text(owner, 0xFF000000);
    text.SetFont(Font());
    text.SetText(u"Select this\ntext here");
    text.EnableSelection(1);
    // The end is exclusive. "Select this" fills units 0 to 10 and the line feed is unit 11, so
    // 3..14 covers "ect this", the line feed and "te". The selection therefore spans both lines.
    text.SetSelection(3, 14);
    text.m_caretOn = 1;
    // The last two arguments put the caret at unit 16, just after "text" on the second line.
    Draw([&](CCanvas* canvas) { text.Draw(canvas, 2, 2, 92, kLine, 16, 16); });
    EXPECT_TRUE(Matches("text_layout_selection"));
}

TEST_F(FormatDraw, AnInlinePicture) {
    env.Put(u"MODULE:\\app\\dot.png", testsupport::ImageEnv::SolidPng(12, 12, 0xFF20A040));
    CFormatText text(owner, 0xFF000000);
    text.SetFont(Font());
    // A 12 by 12 picture sits between "ab" and "cd" on the same line.
    text.SetText(u"ab<image:src=file://dot.png;rect=0,0,12,12;style=autosize>cd");
    Draw([&](CCanvas* canvas) { text.Draw(canvas, 2, 2, 92, kLine, -1, -1); });
    EXPECT_TRUE(Matches("text_layout_picture"));
}

TEST_F(FormatDraw, AnEllipsisOnTheLastPermittedLine) {
    CFormatText text(owner, 0xFF000000);
    text.SetFont(Font());
    text.SetText(u"one two three four five six seven eight nine ten");
    text.m_lineLimit = 2;
    Draw([&](CCanvas* canvas) { text.Draw(canvas, 2, 2, 70, kLine, -1, -1); });
    EXPECT_TRUE(Matches("text_layout_ellipsis"));
}

TEST_F(FormatDraw, AMixedChineseAndLatinLine) {
    CFormatText text(owner, 0xFF000000);
    text.SetFont(Font());
    // Wide and Latin code units share a line, and a second line follows the line feed. The
    // reference checks both measuring and placement.
    text.SetText(
        u"Aa\x4E2D\x6587\x5B57\x3002"
        u"Bb\n\x6DF7\x5408 mixed");
    Draw([&](CCanvas* canvas) { text.Draw(canvas, 2, 2, 92, kLine, -1, -1); });
    EXPECT_TRUE(Matches("text_layout_cjk"));
}

TEST_F(FormatDraw, RichTextWithAQuoteARuleAndACentredParagraph) {
    constexpr int64_t kRichLine = 12;
    // Four blocks go under the root: plain text, a quote holding text, a rule and a paragraph. The
    // paragraph carries its own line height and centre alignment in m_value1 and m_value2.
    CTNode root(kTNodeRoot, owner);
    root.AppendChild(new CTTNode(owner, "Top"));
    auto* quote = new CTNode(kTNodeQuote, owner);
    quote->AppendChild(new CTTNode(owner, "Quoted"));
    root.AppendChild(quote);
    root.AppendChild(new CTNode(kTNodeRule, owner));
    auto* paragraph = new CTNode(kTNodeParagraph, owner);
    paragraph->m_value1 = kRichLine;
    paragraph->m_value2 = kTNodeAlignCenter;
    paragraph->AppendChild(new CTTNode(owner, "Centre"));
    root.AppendChild(paragraph);

    TNodeStyle style;
    style.fontName = u"Sans";
    style.fontSize = 10;
    style.textColor = 0xFF000080;
    style.left = 2;
    style.width = 92;
    style.lineHeight = kRichLine;
    style.align = kTNodeAlignLeft;
    style.indentUnit = 8;
    // A layout pass on the software canvas first measures the tree. Four blocks of at least one
    // 12-pixel line each must exceed 48 pixels and still fit in the canvas height kH.
    TNodePass layout;
    layout.mode = kTNodeLayout;
    root.Render(soft.get(), style, &layout);
    EXPECT_GT(layout.contentHeight, 4 * kRichLine);
    EXPECT_LE(layout.contentHeight, kH);
    Draw([&](CCanvas* canvas) {
        Device_SetPenColor(canvas->GetDevice(), 0xFF808080);
        TNodePass pass;
        pass.mode = kTNodeDraw;
        pass.visibleHeight = kH;
        root.Render(canvas, style, &pass);
    });
    EXPECT_TRUE(Matches("rich_text_blocks"));
}

}  // namespace
