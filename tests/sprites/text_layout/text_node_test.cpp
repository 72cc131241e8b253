// The rich-text nodes: their written forms, line alignment, colours, the
// caret pass, anchors and image nodes.
#include "sprites/text_layout/text_node.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"
#include "platform/containers/buffer.h"
#include "sprites/image/sprite_image.h"
#include "text_layout_fixture.h"

namespace {

using textlayouttest::TextLayoutTest;

// Line height of every style built here. It is taller than the 12-pixel font, so content heights
// and pass.y values below come out as whole multiples of 16.
constexpr int64_t kLine = 16;

// Serializes one node and returns its bytes. The length comes from the buffer, so no terminating
// zero is needed. Non-ASCII text comes back as its UTF-8 bytes, as in the "t\xC3\xA9xt" case.
std::string Written(CTNode* node) {
    CBuffer buffer(64);
    node->Serialize(&buffer);
    return std::string(reinterpret_cast<const char*>(buffer.GetData()),
                       static_cast<size_t>(buffer.GetLength()));
}

// Builds nodes that all hang off the fixture's owner sprite. Each test deletes only the top node
// it built, once it is done with the tree.
class TextNodes : public TextLayoutTest {
protected:
    // The two numbers mean different things for each kind. Shadow takes its two offsets. Size
    // takes the size and a flag that adds "pt". Paragraph takes a number and an alignment. Colours
    // take the ARGB word in the first value.
    CTNode* Node(uint64_t kind, int64_t v1 = 0, int64_t v2 = 0) {
        auto* node = new CTNode(kind, owner);
        node->m_value1 = v1;
        node->m_value2 = v2;
        return node;
    }
    CTTNode* Text(const char* utf8) { return new CTTNode(owner, utf8); }
    // A style with the test font, 200 pixels wide, bottom-aligned lines.
    TNodeStyle Style(uint32_t align = kTNodeAlignLeft) {
        TNodeStyle style;
        style.fontName = u"Sans";
        style.fontSize = 12;
        style.textColor = 0xFF000000;
        style.width = 200;
        // Lines are 16 pixels and the style is 200 wide. The alignment tests below work from these
        // two numbers.
        style.lineHeight = kLine;
        style.align = align;
        style.indentUnit = 10;
        return style;
    }
    // The visible height covers the whole canvas, so a drawing pass built here treats every row as
    // visible unless a test narrows it.
    TNodePass Pass(int mode) {
        TNodePass pass;
        pass.mode = mode;
        pass.visibleHeight = kH;
        return pass;
    }
    // Lays the tree out and answers the pass.
    TNodePass Layout(CTNode* root, const TNodeStyle& style) {
        TNodePass pass = Pass(kTNodeLayout);
        // Layout has to run before any draw, caret or anchor pass. Those passes read the line
        // pieces and offsets it leaves in the nodes. The returned pass carries contentWidth,
        // contentHeight and y.
        root->Render(&recorder, style, &pass);
        return pass;
    }
};

TEST_F(TextNodes, EachKindHasItsWrittenForm) {
    struct Case {
        CTNode* node;
        const char* written;
    } cases[] = {
        {Node(kTNodeBold), "[b][/b]"},
        {Node(kTNodeItalic), "[i][/i]"},
        {Node(kTNodeUnderline), "[u][/u]"},
        {Node(kTNodeShadow, 2, -1), "[s=2,-1][/s]"},
        {Node(kTNodeSize, 12, 1), "[size=12pt][/size]"},
        {Node(kTNodeSize, 12, 0), "[size=12][/size]"},
        {Node(kTNodeTextColor, 0x00ABCDEF), "[tc=#abcdef][/tc]"},
        {Node(kTNodeShadowColor, 0x80000001), "[sc=#80000001][/sc]"},
        {Node(kTNodeBackColor, 0), "[bc=#0][/bc]"},
        {Node(kTNodeIndent, 3), "[indent=3][/indent]"},
        {Node(kTNodeQuote), "[quote][/quote]"},
        {Node(kTNodeParagraph, 30, kTNodeAlignLeft), "[p=30,left][/p]"},
        {Node(kTNodeParagraph, 30, kTNodeAlignCenter), "[p=30,center][/p]"},
        {Node(kTNodeParagraph, 30, kTNodeAlignRight), "[p=30,right][/p]"},
        {Node(kTNodeParagraph, 30, kTNodeAlignKeep), "[p=30][/p]"},
        {new CITNode(owner, 40, 30, "pics/a.png"), "[image=40,30,pics/a.png]"},
        {Node(kTNodeRule), "[hr]"},
        {Node(kTNodeBreak), "[br]"},
        {Node(kTNodeNewLine), "\n"},
        {Node(kTNodeRoot), ""},
        {Text("t\xC3\xA9xt"), "t\xC3\xA9xt"},
    };
    // Each node is written on its own, with no children. Container kinds still write their closing
    // tag. Image, rule, break, anchor and line feed write none, and the root writes nothing of its
    // own. Colours are lowercase hex without leading zeros: 0x00ABCDEF gives "#abcdef" and 0 gives
    // "#0".
    for (const Case& c : cases) {
        EXPECT_EQ(Written(c.node), c.written);
        delete c.node;
    }
    // Names and font faces are set apart from the two numbers. The link's visited flag in its
    // second value leaves no trace in the written form.
    CTNode* font = Node(kTNodeFont);
    font->SetWideText(u"Serif");
    EXPECT_EQ(Written(font), "[font=Serif][/font]");
    delete font;
    CTNode* anchor = Node(kTNodeAnchor);
    anchor->SetName("top");
    EXPECT_EQ(Written(anchor), "[anchor=top]");
    delete anchor;
    CTNode* link = Node(kTNodeLink, 0, kTNodeLinkVisited);
    link->SetName("page.xml");
    link->AppendChild(Text("go"));
    EXPECT_EQ(Written(link), "[url=page.xml]go[/url]");
    delete link;
}

TEST_F(TextNodes, ChildrenAreWrittenInsideTheirParents) {
    CTNode* root = Node(kTNodeRoot);
    CTNode* colour = Node(kTNodeTextColor, 0xFFFF0000);
    CTNode* bold = Node(kTNodeBold);
    bold->AppendChild(Text("hi"));
    colour->AppendChild(bold);
    root->AppendChild(colour);
    root->AppendChild(Text(" and "));
    CTNode* size = Node(kTNodeSize, 12, 1);
    size->AppendChild(Text("big"));
    root->AppendChild(size);
    // Text nodes write their text bare between their parents' tags, so the sibling text " and "
    // sits outside the colour and bold tags.
    EXPECT_EQ(Written(root), "[tc=#ffff0000][b]hi[/b][/tc] and [size=12pt]big[/size]");
    delete root;
}

TEST_F(TextNodes, BracketsAndBackslashesAreEscaped) {
    CTNode* root = Node(kTNodeRoot);
    // The C literal holds a single backslash. The check below expects it doubled and each bracket
    // prefixed with a backslash. The same escaping applies to link names, font faces, anchor names
    // and image paths.
    root->AppendChild(Text("[url=x]typed[/url] a\\b"));
    CTNode* link = Node(kTNodeLink);
    link->SetName("a]b[c");
    root->AppendChild(link);
    CTNode* font = Node(kTNodeFont);
    font->SetWideText(u"F[1]");
    root->AppendChild(font);
    CTNode* anchor = Node(kTNodeAnchor);
    anchor->SetName("\\");
    root->AppendChild(anchor);
    root->AppendChild(new CITNode(owner, 1, 2, "a[1].png"));
    EXPECT_EQ(Written(root),
              "\\[url=x\\]typed\\[/url\\] a\\\\b[url=a\\]b\\[c][/url][font=F\\[1\\]][/font]"
              "[anchor=\\\\][image=1,2,a\\[1\\].png]");
    delete root;
}

TEST_F(TextNodes, AlignLineGivesTheLineStartItsOffset) {
    CTTNode* text = Text("abc");
    TNodeStyle style = Style(kTNodeAlignCenter);
    TNodePass pass = Pass(kTNodeLayout);
    // Laying out the text first gives it one line piece. That piece is what AlignLine shifts.
    text->Render(&recorder, style, &pass);  // one piece, and it starts the line
    ASSERT_EQ(text->GetLineCount(), 1);
    struct Case {
        uint32_t align;
        int64_t width;
        int64_t offset;
    } cases[] = {{kTNodeAlignCenter, 120, 40},
                 {kTNodeAlignRight, 120, 80},
                 {kTNodeAlignLeft, 120, 0},
                 {kTNodeAlignCenter, 250, 0},
                 {kTNodeAlignCenter, 121, 39}};
    // The width passed in is the line's own width, and the offset comes from the style's 200
    // pixels. Centred at 120 gives (200-120)>>1 = 40, and right-aligned gives 200-120 = 80. At
    // 121, centring gives 79>>1 = 39. A line wider than the style, at 250, gets 0. Each call
    // clears pass.lineStart.
    for (const Case& c : cases) {
        style.align = c.align;
        pass.lineStart = text;
        text->AlignLine(style, &pass, c.width);
        EXPECT_EQ(text->GetLine(0)->xOffset, c.offset) << c.width;
        EXPECT_EQ(pass.lineStart, nullptr);
    }
    // Only the layout pass aligns.
    pass.mode = kTNodeDraw;
    // Outside layout mode the offset set by hand stays at 7 and lineStart is left as it was.
    pass.lineStart = text;
    text->GetLine(0)->xOffset = 7;
    text->AlignLine(style, &pass, 0);
    EXPECT_EQ(text->GetLine(0)->xOffset, 7);
    EXPECT_EQ(pass.lineStart, text);
    delete text;
}

TEST_F(TextNodes, LayoutCentresAndWrapsLines) {
    CTNode* root = Node(kTNodeRoot);
    CTTNode* text = Text("mid");
    root->AppendChild(text);
    TNodePass pass = Layout(root, Style(kTNodeAlignCenter));
    ASSERT_EQ(text->GetLineCount(), 1);
    // The line is measured unit by unit, so its offset is half of what the 200-pixel width leaves
    // over, rounded down by the shift.
    EXPECT_EQ(text->GetLine(0)->xOffset, (200 - UnitsWidth(u"mid")) >> 1);
    EXPECT_EQ(pass.contentHeight, kLine);
    EXPECT_EQ(pass.contentWidth, UnitsWidth(u"mid"));

    // A paragraph replaces the horizontal alignment (right | centre would
    // otherwise be right); "keep" leaves it.
    CTNode* paragraph = Node(kTNodeParagraph, 20, kTNodeAlignCenter);
    CTTNode* inner = Text("mid");
    paragraph->AppendChild(inner);
    root->AppendChild(paragraph);
    // The root text goes right, from the style. The paragraph's centre replaces both horizontal
    // bits of the style, and the top bit plays no part here.
    pass = Layout(root, Style(kTNodeAlignRight | kTNodeAlignTop));
    EXPECT_EQ(text->GetLine(0)->xOffset, 200 - UnitsWidth(u"mid"));
    EXPECT_EQ(inner->GetLine(0)->xOffset, (200 - UnitsWidth(u"mid")) >> 1);
    // With "keep", the paragraph's text inherits the style's right alignment.
    paragraph->m_value2 = kTNodeAlignKeep;
    Layout(root, Style(kTNodeAlignRight));
    EXPECT_EQ(inner->GetLine(0)->xOffset, 200 - UnitsWidth(u"mid"));
    delete root;

    // Wrapping: every piece but the first starts a line of its own.
    CTNode* wrapped = Node(kTNodeRoot);
    // Eleven four-letter words and ten spaces make 54 units. The counts over all lines add up to
    // 54, so every unit, spaces included, lands in exactly one line.
    CTTNode* words = Text("aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk");
    wrapped->AppendChild(words);
    TNodeStyle narrow = Style();
    narrow.width = 60;
    pass = Layout(wrapped, narrow);
    ASSERT_GT(words->GetLineCount(), 2);
    int64_t units = 0;
    for (int64_t i = 0; i < words->GetLineCount(); ++i) {
        EXPECT_LE(words->GetLine(i)->width, 60) << i;
        units += words->GetLine(i)->count;
    }
    EXPECT_EQ(units, 54);
    EXPECT_EQ(pass.contentHeight, words->GetLineCount() * kLine);
    pass = Pass(kTNodeLayout);
    // With wrap cleared, the same 60-pixel style keeps everything on one line.
    pass.wrap = 0;
    wrapped->Render(&recorder, narrow, &pass);
    EXPECT_EQ(words->GetLineCount(), 1) << "no wrapping";
    delete wrapped;
}

TEST_F(TextNodes, ALeadingLineFeedStartsTheSecondPiece) {
    CTTNode* text = Text("\nab");
    TNodePass pass = Pass(kTNodeLayout);
    // The first piece is empty and the second holds 3 units, the line feed counted with "ab". The
    // pass ends one line down.
    text->Render(&recorder, Style(), &pass);
    ASSERT_EQ(text->GetLineCount(), 2);
    EXPECT_EQ(text->GetLine(0)->count, 0);
    EXPECT_EQ(text->GetLine(1)->count, 3);
    EXPECT_EQ(pass.y, kLine);
    delete text;
}

TEST_F(TextNodes, AColourWithoutAlphaDrawsNothing) {
    for (uint32_t color : {0x00FF0000u, 0xFFFF0000u}) {
        CTNode* root = Node(kTNodeRoot);
        root->AppendChild(Text("Red text"));
        TNodeStyle style = Style();
        style.textColor = color;
        Layout(root, style);
        recorder.ClearRect(0, 0, kW, kH);
        recorder.texts.clear();
        TNodePass pass = Pass(kTNodeDraw);
        root->Render(&recorder, style, &pass);
        int red = 0;
        const uint8_t* p = recorder.GetDevice()->pixels;
        // Counts strongly red pixels, taking the first byte of each pixel as red. Black background
        // pixels and cleared pixels do not count.
        for (int i = 0; i < kW * kH; ++i) red += p[i * 4] > 128 && p[i * 4 + 1] < 64 ? 1 : 0;
        if (color >> 24) {
            EXPECT_GT(red, 10);
        } else {
            EXPECT_EQ(red, 0);
            // A colour with zero alpha never reaches DrawText at all, so the recorder stays empty
            // rather than holding a transparent text.
            EXPECT_TRUE(recorder.texts.empty());
        }
        delete root;
    }
}

TEST_F(TextNodes, TheCaretPassFindsTheUnitUnderAPoint) {
    CTNode* root = Node(kTNodeRoot);
    CTTNode* text = Text("abc");
    root->AppendChild(text);
    const TNodeStyle style = Style();
    Layout(root, style);
    struct Case {
        int64_t x;
        int64_t offset;
        int64_t caretX;
    } cases[] = {
        {1, 0, 0},
        {UnitsWidth(u"ab") + UnitsWidth(u"c") / 2 + 1, 3,
         UnitsWidth(u"abc")},  // right of the middle of "c"
        {UnitsWidth(u"ab") + 1, 2, UnitsWidth(u"ab")},
    };
    for (const Case& c : cases) {
        TNodePass pass = Pass(kTNodeFindCaret);
        pass.pointX = c.x;
        pass.pointY = 5;
        // Render answers 0 when the pass found something and 1 when it did not. The caret's top of
        // 2 and height of kLine-3 are fixed for this font and line height.
        EXPECT_EQ(root->Render(&recorder, style, &pass), 0) << c.x;
        EXPECT_EQ(pass.lineStart, text);
        EXPECT_EQ(text->m_caretOffset, c.offset) << c.x;
        EXPECT_EQ(pass.foundX, c.caretX) << c.x;
        EXPECT_EQ(pass.foundY, 2);
        EXPECT_EQ(pass.caretHeight, kLine - 3);
    }
    TNodePass miss = Pass(kTNodeFindCaret);
    // x = 150 lies beyond the end of "abc" on the only line, so nothing is found.
    miss.pointX = 150;
    miss.pointY = 5;
    EXPECT_EQ(root->Render(&recorder, style, &miss), 1) << "nothing there";
    delete root;
}

TEST_F(TextNodes, AnchorsAreFoundByNameIgnoringCase) {
    CTNode* root = Node(kTNodeRoot);
    root->AppendChild(Text("first"));
    root->AppendChild(Node(kTNodeBreak));
    root->AppendChild(Text("second"));
    CTNode* anchor = Node(kTNodeAnchor);
    anchor->SetName("Part2");
    root->AppendChild(anchor);
    const TNodeStyle style = Style();
    Layout(root, style);
    TNodePass pass = Pass(kTNodeFindAnchor);
    pass.anchorName = "PART2";
    // "PART2" matches "Part2". The anchor's position is where it sits in the flow: after "second",
    // on the second line behind the break.
    EXPECT_EQ(root->Render(&recorder, style, &pass), 0);
    EXPECT_EQ(pass.lineStart, anchor);
    EXPECT_EQ(pass.foundX, UnitsWidth(u"second"));
    EXPECT_EQ(pass.foundY, kLine);
    pass = Pass(kTNodeFindAnchor);
    pass.anchorName = "nowhere";
    EXPECT_EQ(root->Render(&recorder, style, &pass), 1);
    delete root;
}

TEST_F(TextNodes, ImageNodesMakeTheirElementAndTakeTheirPlace) {
    auto* image = new CITNode(owner, 30, 20, "file://pic.png");
    // The element is a CSpriteImage child of the owner, sized from the node's 30 x 20.
    ASSERT_EQ(image->CreateImageSprite(), 1);
    CBaseSprite* element = image->GetImage();
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->IsKindOf("CSpriteImage"), 1);
    EXPECT_EQ(element->m_parent, owner);
    EXPECT_EQ(element->m_rect.w, 30);
    EXPECT_EQ(element->m_rect.h, 20);

    CTNode* root = Node(kTNodeRoot);
    root->AppendChild(Text("ab"));
    root->AppendChild(image);
    TNodePass pass = Layout(root, Style());
    EXPECT_EQ(pass.contentWidth, UnitsWidth(u"ab") + 30);
    EXPECT_EQ(pass.contentHeight, kLine) << "a 20-pixel picture bottom-aligned in 16 rises above";
    TNodePass caret = Pass(kTNodeFindCaret);
    // 25 pixels into the 30-pixel image is past its middle. The caret therefore goes after it, at
    // offset 1 and x = ab + 30.
    caret.pointX = UnitsWidth(u"ab") + 25;
    caret.pointY = 5;
    EXPECT_EQ(root->Render(&recorder, Style(), &caret), 0);
    EXPECT_EQ(caret.lineStart, image);
    EXPECT_EQ(image->m_caretOffset, 1);
    EXPECT_EQ(caret.foundX, UnitsWidth(u"ab") + 30);
    TNodePass draw = Pass(kTNodeDraw);
    // Only a drawing pass moves the element. It goes right after "ab", and bottom-aligned in the
    // line at y = 16 - 20 = -4.
    root->Render(&recorder, Style(), &draw);
    EXPECT_EQ(element->m_rect.x, UnitsWidth(u"ab"));
    EXPECT_EQ(element->m_rect.y, kLine - 20);
    delete root;  // deletes the image node and its element
}

// A text node that counts the walks that reach it.
class CountedText : public CTTNode {
public:
    // Counts the drawing passes that reach this node through the shared counter. It then draws as
    // a plain text node, so the output does not change.
    CountedText(CBaseSprite* owner, const char* utf8, int* walks)
        : CTTNode(owner, utf8), walks_(walks) {}

protected:
    int RenderNode(CCanvas* canvas, const TNodeStyle& style, TNodePass* pass) override {
        // Layout and search passes are not counted, only draw mode.
        if (pass->mode == kTNodeDraw) ++*walks_;
        return CTTNode::RenderNode(canvas, style, pass);
    }

private:
    int* walks_;
};

// With a generation, drawing passes over the subtrees that drew nothing
// in the visible rows last time, and draws exactly what a full walk draws;
// a new generation walks everything again.
TEST_F(TextNodes, DrawingPassesOverWhatLiesOutsideTheVisibleRows) {
    constexpr int kLines = 40;
    int walks[kLines] = {};
    CTNode* root = Node(kTNodeRoot);
    for (int i = 0; i < kLines; ++i) {
        // Bold and italic alternate so that each line sits in its own styled subtree. The break
        // after each subtree puts the next one on a new line.
        CTNode* bold = Node(i % 2 ? kTNodeBold : kTNodeItalic);
        bold->AppendChild(new CountedText(owner, ("line " + std::to_string(i)).c_str(), &walks[i]));
        root->AppendChild(bold);
        root->AppendChild(Node(kTNodeBreak));
    }
    CTNode* quote = Node(kTNodeQuote);
    quote->AppendChild(Text("quoted"));
    root->AppendChild(quote);
    const TNodeStyle style = Style();
    const TNodePass laid = Layout(root, style);
    ASSERT_GT(laid.contentHeight, kLine * kLines);

    // Draws a window three lines high starting at the given top. Each drawn text becomes "y:text",
    // returned together with the final pass.y, so a skipped walk must match both what is drawn and
    // where the pass ends.
    auto draw = [&](uint64_t generation, int64_t top) {
        recorder.ClearRect(0, 0, kW, kH);
        recorder.texts.clear();
        TNodePass pass = Pass(kTNodeDraw);
        pass.generation = generation;
        pass.visibleTop = top;
        pass.visibleHeight = 3 * kLine;
        root->Render(&recorder, style, &pass);
        std::vector<std::string> drawn;
        for (const auto& t : recorder.texts)
            drawn.push_back(std::to_string(t.y) + ":" + std::string(t.text.begin(), t.text.end()));
        return std::make_pair(drawn, pass.y);
    };
    // Generation 0 gives the full-walk baseline.
    const auto full = draw(0, 20 * kLine);
    ASSERT_FALSE(full.first.empty());
    // The first draw with generation 7 sets up the skipping. Only the second draw is counted.
    draw(7, 20 * kLine);
    for (int& w : walks) w = 0;
    const auto again = draw(7, 20 * kLine);
    EXPECT_EQ(again, full);
    // Only the lines at the visible rows and next to them were walked.
    EXPECT_EQ(walks[0], 0);
    EXPECT_EQ(walks[kLines - 1], 0);
    EXPECT_EQ(walks[20], 1);
    int walked = 0;
    for (int w : walks) walked += w;
    EXPECT_LE(walked, 6);

    // Other rows: what they hold is drawn, as a full walk draws it.
    for (int64_t top : {int64_t{0}, 35 * int64_t{kLine}, 11 * int64_t{kLine} + 5}) {
        const auto seen = draw(7, top);
        EXPECT_EQ(seen, draw(0, top)) << top;
        EXPECT_FALSE(seen.first.empty()) << top;
    }
    // A new generation walks every line once more.
    for (int& w : walks) w = 0;
    // Generation 8 differs from the last one, so the drawing pass reaches every counted line once.
    draw(8, 20 * kLine);
    for (int i = 0; i < kLines; ++i) EXPECT_EQ(walks[i], 1) << i;
    delete root;
}

}  // namespace
