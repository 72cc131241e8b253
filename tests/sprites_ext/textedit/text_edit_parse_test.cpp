// The editor's reading of square-bracket text: the tag table, text kept as
// text, escapes, unmatched closing tags and the bound on open tags.
#include <gtest/gtest.h>

#include <string>

#include "text_edit_fixture.h"

namespace {

using texteditest::Describe;
using texteditest::MaxDepth;
using texteditest::TextEditTest;

class TextEditParse : public TextEditTest {
protected:
    void SetUp() override { edit = Add({{"rect", "0,0,200,100"}}); }
    std::string Parsed(const std::string& text) {
        CTNode root(kTNodeRoot, edit);
        CSpriteTextEdit::ParseInto(edit, &root, text.c_str());
        return Describe(&root);
    }
    CSpriteTextEdit* edit = nullptr;
};

TEST_F(TextEditParse, TagsTextAndUnmatchedClosingTags) {
    struct Case {
        const char* text;
        const char* tree;
    } cases[] = {
        {"[B]x[/b]", "b{'x'}"},  // names ignore case
        {"[zz]x", "'[zz]x'"},
        {"a[b", "'a'"},  // the unfinished tag is dropped
        {"a[x[b]y", "'a[x' b{'y'}"},
        {"[tc=#00ff00]g[/tc]", "tc(ff00ff00){'g'}"},
        {"[tc=#80112233]g[/tc]", "tc(80112233){'g'}"},
        {"[tc]g[/tc]", "tc(ff000000){'g'}"},
        {"[sc=#102030]s[/sc][bc=#01020304]b[/bc]", "sc(ff102030){'s'} bc(01020304){'b'}"},
        {"[p=4,center]x[/p]", "p(4,2){'x'}"},
        {"[p=4]x[/p]", "p(4,8){'x'}"},
        {"[p=4,right]x[/p][p=6,left]y[/p][p=2,wide]z[/p]", "p(4,4){'x'} p(6,1){'y'} p(2,1){'z'}"},
        {"[url=page.xml?b=c,d]x[/url]", "url(page.xml?b=c,d){'x'}"},
        {"[b]a[i]b[/b]c", "b{'a' i{'b' 'c'}}"},
        {"[s=2,-3]t[/s]", "s(2,-3){'t'}"},
        {"[size=12pt]t[/size]", "size(12){'t'}"},
        {"[font=Serif]t[/font]", "font(Serif){'t'}"},
        {"[indent=2]t[/indent]", "indent(2){'t'}"},
        {"[quote]q[/quote]", "quote{'q'}"},
        {"a[hr]b[br]c", "'a' hr 'b' br 'c'"},
        {"[anchor=top]t", "anchor(top) 't'"},
        {"[image=40,30,pics/a.png]t", "image(40,30,pics/a.png) 't'"},
        {"[u]x[/u][/i]y", "u{'x'} 'y'"},  // a closing tag that matches nothing is dropped
        {"a[/zz]b", "'a' 'b'"},           // so is one of an unknown name
        {"[b]x[/b][br][/br]y", "b{'x'} br 'y'"},
        {"[ b ]x[/b]", "b{'x'}"},
        {"[]x[=]", "'[]x[=]'"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Parsed(c.text), c.tree) << c.text;
}

TEST_F(TextEditParse, EscapesAreLiteralCharacters) {
    struct Case {
        const char* text;
        const char* tree;
    } cases[] = {
        {"a\\[b\\]c\\\\d", "'a[b]c\\d'"},
        {"\\[b\\]x\\[/b\\]", "'[b]x[/b]'"},
        {"[url=a\\]b\\[c]x[/url]", "url(a]b[c){'x'}"},
        {"[font=F\\[1\\]]t[/font]", "font(F[1]){'t'}"},
        {"[anchor=\\\\]", "anchor(\\)"},
        {"[image=1,2,a\\[1\\].png]", "image(1,2,a[1].png)"},
        {"[zz\\]]x", "'[zz]]x'"},  // an unknown tag stays text, its escapes read
        {"a\\b\\", "'a\\b\\'"},    // a backslash before anything else is itself
    };
    for (const Case& c : cases) EXPECT_EQ(Parsed(c.text), c.tree) << c.text;
}

TEST_F(TextEditParse, ParseTagAnswersKindsOfOpeningAndClosingTags) {
    struct Case {
        const char* tag;
        uint64_t kind;
        bool node;
    } cases[] = {
        {"[b]", kTNodeBold, true},
        {"[/B]", kTNodeEditorBit | kTNodeBold, false},
        {"[/url]", kTNodeEditorBit | kTNodeLink, false},
        {"[/nothing]", kTNodeEditorBit, false},
        {"[nothing]", 0, false},
        {"[]", 0, false},
        {"[hr]", kTNodeRule, true},
        {"[image=3,4,x.png]", kTNodeImage, true},
    };
    for (const Case& c : cases) {
        uint64_t kind = 12345;
        CTNode* node = CSpriteTextEdit::ParseTag(edit, c.tag, &kind);
        EXPECT_EQ(kind, c.kind) << c.tag;
        EXPECT_EQ(node != nullptr, c.node) << c.tag;
        delete node;
    }
    // An image node comes with its picture element, parented to the editor.
    uint64_t kind = 0;
    auto* image =
        static_cast<CITNode*>(CSpriteTextEdit::ParseTag(edit, "[image=3,4,x.png]", &kind));
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->GetImage(), nullptr);
    EXPECT_EQ(image->GetImage()->m_parent, edit);
    EXPECT_EQ(image->GetImage()->m_rect.w, 3);
    delete image;
}

TEST_F(TextEditParse, NumbersStayWithinWhatALayoutCanAdd) {
    EXPECT_EQ(Parsed("[image=99999999999999999,-5,a.png]"), "image(16384,0,a.png)");
    EXPECT_EQ(Parsed("[s=-9999999,9999999]x[/s]"), "s(-1024,1024){'x'}");
    EXPECT_EQ(Parsed("[indent=-3]x[/indent][indent=100000]y[/indent]"),
              "indent(0){'x'} indent(256){'y'}");
    EXPECT_EQ(Parsed("[p=-4]x[/p]"), "p(0,8){'x'}");
}

TEST_F(TextEditParse, AtMostSixtyFourTagsAreOpenAndDeeperOnesStayText) {
    std::string text;
    for (int i = 0; i < 100; ++i) text += "[b]";
    text += "x";
    for (int i = 0; i < 100; ++i) text += "[/b]";
    text += "after";
    CTNode root(kTNodeRoot, edit);
    CSpriteTextEdit::ParseInto(edit, &root, text.c_str());
    // 64 bold levels and the text inside the deepest.
    EXPECT_EQ(MaxDepth(&root), 65);
    const CTNode* deepest = &root;
    int levels = 0;
    while (deepest->m_firstChild && deepest->m_firstChild->Kind() == kTNodeBold) {
        deepest = deepest->m_firstChild;
        ++levels;
    }
    EXPECT_EQ(levels, 64);
    std::string inner;
    for (int i = 0; i < 36; ++i) inner += "[b]";
    EXPECT_EQ(Describe(deepest->m_firstChild), "'" + inner + "x'");
    // The closing tags close the 64 that opened; the rest match nothing.
    EXPECT_EQ(Describe(root.m_firstChild->m_nextSibling), "'after'");

    // The bound holds for the whole document: a parent already deep leaves
    // room for fewer.
    CTNode* parent = deepest->m_parent;
    const int64_t depth = CSpriteTextEdit::Depth(parent);
    EXPECT_EQ(depth, 63);
    CSpriteTextEdit::ParseInto(edit, parent, "[i][u]y[/u][/i]");
    EXPECT_EQ(Describe(parent->m_firstChild->m_nextSibling), "i{'[u]y'}");
}

}  // namespace
