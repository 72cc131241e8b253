// The editor's document: the "text" setter and getter, copies, and text
// inserted at the caret in each of its places.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "text_edit_fixture.h"

namespace {

using texteditest::Describe;
using texteditest::TextEditTest;

TEST_F(TextEditTest, TheDocumentReadsBackAsItWasWritten) {
    CSpriteTextEdit* edit = Add({{"rect", "0,0,200,100"}});
    const char* texts[] = {
        "plain",
        "[b]bold[/b] and [i]italic [u]under[/u][/i]",
        "[tc=#ffff0000]red[/tc][sc=#80102030]s[/sc][bc=#ff00ff00]b[/bc]",
        "[s=2,-1]shadow[/s][size=18]big[/size][font=Serif]f[/font][indent=2]in[/indent]",
        "[quote]q[quote]qq[/quote][/quote][hr][br][anchor=top]",
        "[p=4,center]c[/p][p=4,right]r[/p][p=4,left]l[/p][p=4]k[/p]",
        "[url=page.xml?b=c,d]link[/url][image=40,30,pics/a.png]",
        "brackets \\[b\\] and \\\\ stay text",
        "[url=a\\]b]odd address[/url]",
    };
    for (const char* text : texts) {
        ASSERT_EQ(edit->SetProperty("text", text, 1), 1);
        EXPECT_EQ(Text(edit), text);
        // And the written form parses to the same tree.
        const std::string tree = Describe(edit->GetRoot());
        edit->SetProperty("text", Text(edit).c_str(), 1);
        EXPECT_EQ(Describe(edit->GetRoot()), tree) << text;
    }
    // What the parser mends is written in its mended form.
    edit->SetProperty("text", "[B]x[/b][tc=#00ff00]g[/tc][size=12pt]s[/size]a[b", 1);
    EXPECT_EQ(Text(edit), "[b]x[/b][tc=#ff00ff00]g[/tc][size=12]s[/size]a");
}

TEST_F(TextEditTest, AnEmptyDocumentReadsAsNothing) {
    CSpriteTextEdit* edit = Add({{"rect", "0,0,200,100"}});
    SpritePropertyValue value = edit->GetProperty("text", 0);
    EXPECT_EQ(value.Utf8(), nullptr);
    edit->SetProperty("text", "x", 1);
    edit->SetProperty("text", "", 1);
    EXPECT_EQ(edit->GetProperty("text", 0).Utf8(), nullptr);
    EXPECT_EQ(edit->GetRoot()->m_firstChild, nullptr);
}

TEST_F(TextEditTest, ACopyHasADocumentOfItsOwn) {
    CSpriteTextEdit* edit = Add({{"rect", "0,0,200,100"},
                                 {"text", "[b]x[/b][image=10,10,a.png][url=#a]go[/url]"},
                                 {"model", "edit"},
                                 {"step", "5"},
                                 {"roll", "loop"},
                                 {"color", "#102030"}});
    page.Press(5, 5);
    ASSERT_NE(edit->m_caretNode, nullptr);
    std::unique_ptr<CSpriteTextEdit> copy(static_cast<CSpriteTextEdit*>(edit->Clone()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(Text(copy.get()), Text(edit));
    EXPECT_NE(copy->GetRoot(), edit->GetRoot());
    EXPECT_EQ(copy->m_model, kTextEditModelEdit);
    EXPECT_EQ(copy->m_step, 5);
    EXPECT_EQ(copy->m_rollMode, kTextEditRollLoop);
    EXPECT_EQ(copy->m_color, 0xFF102030u);
    EXPECT_EQ(copy->m_contentHeight, edit->m_contentHeight);
    // No caret, no pressed link, not pressed, at the top.
    EXPECT_EQ(copy->m_caretNode, nullptr);
    EXPECT_EQ(copy->m_pressedLink, nullptr);
    EXPECT_EQ(copy->m_caretHeight, 0);
    EXPECT_FALSE(copy->IsPressed());
    EXPECT_EQ(copy->m_scrollY, 0);
    // The copy's picture belongs to the copy.
    const CTNode* image = copy->GetRoot()->m_firstChild->m_nextSibling;
    ASSERT_EQ(image->Kind(), kTNodeImage);
    EXPECT_EQ(static_cast<const CITNode*>(image)->GetImage()->m_parent, copy.get());
    page.Release(5, 5);
}

// The eight places of the caret, each with the document after the
// insertion and where the caret is then ('|' marks it).
class TextEditInsert : public TextEditTest {
protected:
    void SetUp() override { edit = Add({{"rect", "0,0,300,100"}, {"text", "[b]ab[/b]"}}); }
    // Puts the caret at offset of the root's child number index (of the
    // bold node's children when bold is set).
    void Caret(int index, int64_t offset, bool inBold = true) {
        CTNode* node =
            inBold ? edit->GetRoot()->m_firstChild->m_firstChild : edit->GetRoot()->m_firstChild;
        for (int i = 0; i < index; ++i) node = node->m_nextSibling;
        edit->m_caretNode = node;
        node->m_caretOffset = offset;
    }
    // The tree with the caret marked in its node.
    std::string Marked() {
        CTNode* caret = edit->m_caretNode;
        if (!caret) return Describe(edit->GetRoot()) + " (no caret)";
        std::string mark;
        if (caret->Kind() == kTNodeText) {
            std::u16string text = caret->GetWideText();
            std::u16string marked = text;
            marked.insert(static_cast<size_t>(caret->m_caretOffset), u"|");
            caret->SetWideText(marked.c_str());
            mark = Describe(edit->GetRoot());
            caret->SetWideText(text.c_str());
        } else {
            mark = Describe(edit->GetRoot()) + " after " + Describe(caret) + ":" +
                   std::to_string(caret->m_caretOffset);
        }
        return mark;
    }
    CSpriteTextEdit* edit = nullptr;
};

TEST_F(TextEditInsert, TextGoesWhereTheCaretIsAndTheCaretFollowsIt) {
    struct Case {
        const char* name;
        const char* document;
        int index;
        int64_t offset;
        const char* inserted;
        const char* after;
    } cases[] = {
        {"front, text joins", "[b]ab[/b]", 0, 0, "xy", "b{'xy|ab'}"},
        {"front, nodes before", "[b]ab[/b]", 0, 0, "[i]x[/i]y", "b{i{'x'} 'y|ab'}"},
        {"front, last not text", "[b]ab[/b]", 0, 0, "x[hr]", "b{'x' hr '|ab'}"},
        {"end, text joins", "[b]ab[/b]", 0, 2, "xy", "b{'abxy|'}"},
        {"end, nodes after", "[b]ab[/b]", 0, 2, "x[i]y[/i]z", "b{'abx' i{'y'} 'z|'}"},
        {"inside, one text", "[b]ab[/b]", 0, 1, "xy", "b{'axy|b'}"},
        {"inside, one node", "[b]ab[/b]", 0, 1, "[hr]", "b{'a' hr '|b'}"},
        {"inside, several", "[b]ab[/b]", 0, 1, "x[hr]y", "b{'ax' hr 'y|b'}"},
        {"inside, several nodes", "[b]ab[/b]", 0, 1, "[hr][br]", "b{'a' hr br '|b'}"},
        {"after a picture", "[b]a[image=5,5,p.png]c[/b]", 1, 1, "x[hr]",
         "b{'a' image(5,5,p.png) 'x' hr 'c'} after hr:1"},
        {"before a picture", "[b]a[image=5,5,p.png]c[/b]", 1, 0, "x[hr]",
         "b{'a' 'x' hr image(5,5,p.png) 'c'} after image(5,5,p.png):0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edit->SetProperty("text", c.document, 1);
        Caret(c.index, c.offset);
        EXPECT_EQ(edit->InsertText(c.inserted), 1);
        EXPECT_EQ(Marked(), c.after);
    }
}

TEST_F(TextEditInsert, InsertionsOneAfterAnotherKeepTheirOrder) {
    edit->SetProperty("text", "ab", 1);
    Caret(0, 2, false);
    EXPECT_EQ(edit->InsertText("1[image=4,4,p.png]"), 1);
    EXPECT_EQ(edit->InsertText("2"), 1);
    EXPECT_EQ(edit->InsertText("[b]3[/b]"), 1);
    EXPECT_EQ(edit->InsertText("4"), 1);
    EXPECT_EQ(Text(edit), "ab1[image=4,4,p.png]2[b]3[/b]4");
}

// A page may hand over megabytes at once: they are taken whole up to the
// limit (one line per piece of the wrapped text), and a longer text changes
// nothing.
TEST_F(TextEditInsert, LongTextsAreTakenUpToTheLimit) {
    edit->SetProperty("text", "ab", 1);
    Caret(0, 2, false);
    std::string words;
    while (words.size() < (size_t{2} << 20)) words += "words wrap at the edge of the box ";
    EXPECT_EQ(edit->InsertText(words.c_str()), 1);
    EXPECT_EQ(Text(edit), "ab" + words);
    const auto* text = static_cast<const CTTNode*>(edit->GetRoot()->m_firstChild);
    EXPECT_GT(text->GetLineCount(), 10000);
    std::string over(static_cast<size_t>(CSpriteTextEdit::kMaxInsertBytes) + 1, 'y');
    EXPECT_EQ(edit->InsertText(over.c_str()), 0);
    EXPECT_EQ(Text(edit).size(), 2 + words.size());
}

TEST_F(TextEditInsert, WithoutACaretTextGoesToTheEnd) {
    // An empty document, or one ending in a tag: appended as it is.
    edit->SetProperty("text", "", 1);
    EXPECT_EQ(edit->InsertText("[i]x[/i]"), 1);
    EXPECT_EQ(Describe(edit->GetRoot()), "i{'x'}");
    EXPECT_GT(edit->m_contentHeight, 0) << "laid out at once";
    EXPECT_EQ(edit->InsertText("y"), 1);
    EXPECT_EQ(Describe(edit->GetRoot()), "i{'x'} 'y'");
    // Ending in text: the caret goes to its end and the text joins it.
    EXPECT_EQ(edit->InsertText("z"), 1);
    EXPECT_EQ(Describe(edit->GetRoot()), "i{'x'} 'yz'");
    EXPECT_EQ(edit->m_caretNode, edit->GetRoot()->m_firstChild->m_nextSibling);
    // Text that makes no node is refused.
    EXPECT_EQ(edit->InsertText(""), 0);
    EXPECT_EQ(edit->InsertText("[/b]"), 0);
    EXPECT_EQ(edit->InsertText(nullptr), 0);
    EXPECT_EQ(Text(edit), "[i]x[/i]yz");
}

TEST_F(TextEditInsert, InsertedTagsCountTowardsTheBoundOfTheWholeDocument) {
    std::string deep;
    for (int i = 0; i < 63; ++i) deep += "[i]";
    deep += "t";
    edit->SetProperty("text", deep.c_str(), 1);
    CTNode* text = edit->GetRoot();
    while (text->m_firstChild) text = text->m_firstChild;
    ASSERT_EQ(text->Kind(), kTNodeText);
    edit->m_caretNode = text;
    text->m_caretOffset = 1;
    // Room for one more tag only.
    EXPECT_EQ(edit->InsertText("[b][u]x[/u][/b]"), 1);
    EXPECT_EQ(Describe(text->m_parent), "i{'t' b{'[u]x'}}");
}

TEST_F(TextEditInsert, ReplacingTheDocumentForgetsTheCaret) {
    // Under ASan: the caret pointed into the old tree.
    edit->SetProperty("model", "edit", 1);
    page.Press(2, 2);
    page.Release(2, 2);
    ASSERT_NE(edit->m_caretNode, nullptr);
    edit->SetProperty("text", "[i]new[/i]", 1);
    EXPECT_EQ(edit->m_caretNode, nullptr);
    EXPECT_EQ(edit->m_caretHeight, 0);
    EXPECT_EQ(edit->InsertText("!"), 1);
    EXPECT_EQ(Text(edit), "[i]new[/i]!");
}

}  // namespace
