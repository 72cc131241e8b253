// The rich-text editor drawn on both devices: styles, colours and a rule;
// a quotation, a picture and a pressed link; the caret's blink; a
// scrolled document.
#include <gtest/gtest.h>

#include <string>

#include "graphics/font/font_handle.h"
#include "sprites_ext/text_paint_fixture.h"
#include "sprites_ext/textedit/sprite_text_edit.h"
#include "support/image_env.h"
#include "support/temp_root.h"

namespace {

using textpainttest::TextPaintFixture;

class TextEditPaint : public TextPaintFixture {};

TEST_F(TextEditPaint, StylesColoursAndARule) {
    Add<CSpriteTextEdit>({{"rect", "0,0,96,64"},
                          {"color", "#202020"},
                          {"text",
                           "[b]Bo[/b] [tc=#c00000]red[/tc][br][u]und[/u] [bc=#ffe0e000]bg[/bc]"
                           "[hr][s=1,1][sc=#a0a0a0]sha[/sc][/s]"}});
    Draw();
    // The red word on the first line, the yellow background on the second.
    EXPECT_GT(CountNear(0xFFC00000, 0, 0, kW, 16), 5);
    EXPECT_GT(CountNear(0xFFE0E000, 0, 14, kW, 32, 8), 20);
    // The rule runs across the whole box in the text colour.
    int ruleRows = 0;
    for (int y = 0; y < kH; ++y) ruleRows += CountNear(0xFF202020, 0, y, kW, y + 1, 8) == kW;
    EXPECT_EQ(ruleRows, 1);
    EXPECT_TRUE(Matches("textedit_styles", 24));
}

TEST_F(TextEditPaint, AQuoteAPictureAndAPressedLink) {
    page.env.Put(u"MODULE:\\app\\pic.png", testsupport::ImageEnv::SolidPng(12, 10, 0xFF20A020));
    CSpriteTextEdit* edit = Add<CSpriteTextEdit>(
        {{"rect", "0,0,96,64"},
         {"text", "[quote]quoted[/quote][image=12,10,file://pic.png] [url=x]link[/url]"}});
    Draw();  // the picture is read on its first drawing
    const int64_t line = edit->GetFont()->GetHeight();
    // Press the link: its background shows it.
    ASSERT_GT(edit->m_contentHeight, 2 * line);
    CTNode* link = edit->GetRoot()->m_firstChild;
    while (link && link->Kind() != kTNodeLink) link = link->m_nextSibling;
    ASSERT_NE(link, nullptr);
    const int x = static_cast<int>(12 + edit->GetFont()->MeasureText(u" l", 2));
    const int y = static_cast<int>(edit->m_contentHeight - line / 2);
    page.Press(x, y);
    ASSERT_EQ(edit->m_pressedLink, link);
    Draw();
    EXPECT_GE(CountNear(0xFF20A020, 0, 0, kW, kH, 4), 12 * 10);
    EXPECT_GT(CountNear(0xFF7CBCD8, 0, 0, kW, kH, 16), 20);  // 0x0080C0 at half over the page
    EXPECT_TRUE(Matches("textedit_quote_image_link", 24));
    page.Release(x, y);
}

// A picture's path is read as an image element's "src": one that leaves
// the application root, up the folders or as a host path, shows nothing.
TEST_F(TextEditPaint, PicturesOutsideTheApplicationRootAreNotShown) {
    const std::string png = testsupport::ImageEnv::SolidPng(12, 10, 0xFF20A020);
    testsupport::TempRoot elsewhere;
    elsewhere.write("outside.png", png);
    page.env.Put(u"MODULE:\\app\\pic.png", png);
    const std::string escapes[] = {
        "file://../../../../../outside.png",
        "../../../../outside.png",
        "file://../pic.png",
        elsewhere.file("outside.png"),
    };
    for (const std::string& path : escapes) {
        const std::string text = "[image=12,10," + path + "]";
        CSpriteTextEdit* edit =
            Add<CSpriteTextEdit>({{"rect", "0,0,96,64"}, {"text", text.c_str()}});
        Draw();
        Draw();
        EXPECT_EQ(CountNear(0xFF20A020, 0, 0, kW, kH, 4), 0) << path;
        page.root()->RemoveChild(edit);
        delete edit;
    }
    // The same picture inside the root shows.
    Add<CSpriteTextEdit>({{"rect", "0,0,96,64"}, {"text", "[image=12,10,file://pic.png]"}});
    Draw();
    Draw();
    EXPECT_GE(CountNear(0xFF20A020, 0, 0, kW, kH, 4), 12 * 10);
}

TEST_F(TextEditPaint, TheCaretBlinksInTheRepaints) {
    CSpriteTextEdit* edit =
        Add<CSpriteTextEdit>({{"rect", "0,0,96,64"}, {"text", "ab"}, {"model", "edit"}});
    CFontHandle* font = edit->GetFont();
    const int64_t ab = font->MeasureText(u"a", 1) + font->MeasureText(u"b", 1);
    page.Tap(static_cast<int>(ab - 1), 4);
    ASSERT_EQ(edit->m_caretX, ab);
    const int x = static_cast<int>(ab);
    const int y = static_cast<int>(edit->m_caretY + edit->m_caretHeight / 2);
    Draw();
    EXPECT_EQ(SoftAt(x, y), 0xFF808080u);
    page.Tick(600);
    Draw();
    EXPECT_NE(SoftAt(x, y), 0xFF808080u);
    page.Tick(600);
    Draw();
    EXPECT_EQ(SoftAt(x, y), 0xFF808080u);
}

TEST_F(TextEditPaint, AScrolledDocumentDrawsFromItsOffset) {
    CSpriteTextEdit* edit = Add<CSpriteTextEdit>(
        {{"rect", "0,0,96,64"}, {"text", "[tc=#c00000]top[/tc][br]x[br]x[br]x[br]x[br]x"}});
    Draw();
    EXPECT_GT(CountNear(0xFFC00000, 0, 0, kW, kH), 5);
    const int64_t line = edit->GetFont()->GetHeight();
    edit->m_scrollY = -line;
    Draw();
    EXPECT_EQ(CountNear(0xFFC00000, 0, 0, kW, kH), 0);
    EXPECT_TRUE(Matches("textedit_scrolled", 24));
}

}  // namespace
