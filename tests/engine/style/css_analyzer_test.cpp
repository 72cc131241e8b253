#include "engine/style/css_analyzer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/page/page_loader.h"
#include "engine/page/page_markup.h"
#include "engine/page/tag_registry.h"
#include "graphics/core/engine_state.h"
#include "platform/base/host_notes.h"
#include "platform/base/mem.h"
#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class_table.h"
#include "support/current_app.h"
#include "support/page_world.h"
#include "support/vfs_root.h"

namespace {

// "name=value;" for every property of the rule, "<none>" without the rule;
// sub-selectors as "[name]" first.
std::string Describe(const CssAnalyzer& sheet, const char* selector) {
    const CssRule* rule = sheet.FindRule(selector);
    if (!rule) return "<none>";
    std::string out;
    for (const CssSubSelector* s = rule->subSelectors; s; s = s->next) out += "[" + std::string(s->name) + "]";
    for (const CssProperty* p = rule->properties; p; p = p->next)
        out += std::string(p->name) + "=" + (p->value ? p->value : "<null>") + ";";
    return out;
}

std::unique_ptr<CssAnalyzer> Parsed(const std::string& text) {
    std::unique_ptr<CssAnalyzer> sheet(new CssAnalyzer(nullptr));
    EXPECT_EQ(sheet->Parse(text.data(), static_cast<int64_t>(text.size())), 1);
    return sheet;
}

struct ParseCase {
    const char* text;
    const char* selector;
    const char* expected;
};

TEST(CssAnalyzer, ParsesRulesAsTheBytesShapeThem) {
    const ParseCase cases[] = {
        {".title{ color : #ff0000 ; font-size : 12 px }", ".title", "color=#ff0000;font-size=12px;"},
        // Quoted values keep blanks and semicolons; the quotes go.
        {"x{text: \"a; b\"; y:1}", "x", "text=a; b;y=1;"},
        // Parentheses keep their content but not themselves.
        {"x{src:url(a b.png);}", "x", "src=urla b.png;"},
        // A rule without braces content and the token that runs on after "}".
        {"a{b}c{x:1}", "a", ""},
        {"a{b}c{x:1}", "bc", "x=1;"},
        {"p:hover{x:1}", "p", "[hover]x=1;"},
        {"p:hover:focus{x:1}", "p", "[hover][focus]x=1;"},
        // The last value runs to the closing brace.
        {"x{a:1;b:2}", "x", "a=1;b=2;"},
        // Only the first colon of a pair parts name and value: a value
        // keeps its colons, a drive path whole.
        {"x{a:1:2}", "x", "a=1:2;"},
        {"x{a:b:c;d:e}", "x", "a=b:c;d=e;"},
        {".pic{src: ORBITA:\\framework\\pic.png;}", ".pic", "src=ORBITA:\\framework\\pic.png;"},
        // A quote or parenthesis outside a value is ignored.
        {"\"q\"(r){a:1}", "qr)", "a=1;"},
        // An unclosed quote takes the rest of the text.
        {"x{a:\"open; b:2}", "x", "a=open; b:2};"},
        // A brace inside a rule makes a sub-selector of the token.
        {"a{b{c:1}", "a", "[b]c=1;"},
    };
    for (const ParseCase& c : cases) {
        auto sheet = Parsed(c.text);
        EXPECT_EQ(Describe(*sheet, c.selector), c.expected) << c.text;
    }
}

TEST(CssAnalyzer, ALaterRuleOfTheSameSelectorReplacesTheEarlierOne) {
    auto sheet = Parsed(".a{x:1;y:2} .b{z:3} .a{w:4}");
    EXPECT_EQ(Describe(*sheet, ".a"), "w=4;");
    EXPECT_EQ(Describe(*sheet, ".b"), "z=3;");
    EXPECT_EQ(sheet->GetRuleCount(), 2);
    // Parsing more text adds to the same table.
    const char more[] = ".c{v:5}";
    sheet->Parse(more, sizeof more - 1);
    EXPECT_EQ(sheet->GetRuleCount(), 3);
}

TEST(CssAnalyzer, BlanksAreRemovedFromSelectors) {
    auto sheet = Parsed(".big title{x:1}");
    EXPECT_EQ(Describe(*sheet, ".bigtitle"), "x=1;");
    EXPECT_EQ(Describe(*sheet, ".big title"), "<none>");
}

TEST(CssAnalyzer, OverLongTokensAreRefusedWhole) {
    const std::string longest(kCssTokenBytes - 1, 'v');  // fits exactly
    const std::string tooLong(kCssTokenBytes, 'v');
    // A value of the longest size is kept; one byte more drops the pair only.
    auto kept = Parsed("x{a:" + longest + ";b:1}");
    EXPECT_EQ(Describe(*kept, "x"), "a=" + longest + ";b=1;");
    auto value = Parsed("x{a:" + tooLong + ";b:1}");
    EXPECT_EQ(Describe(*value, "x"), "b=1;");
    auto quoted = Parsed("x{a:\"" + tooLong + "\" b:1}");
    EXPECT_EQ(Describe(*quoted, "x"), "b=1;");
    // An over-long selector takes its pairs with it; the next rule is whole.
    auto selector = Parsed("." + tooLong + "{a:1} .n{b:2}");
    EXPECT_EQ(selector->GetRuleCount(), 1);
    EXPECT_EQ(Describe(*selector, ".n"), "b=2;");
    // An over-long name makes no pair.
    auto name = Parsed("x{" + tooLong + ":1;b:2}");
    EXPECT_EQ(Describe(*name, "x"), "b=2;");
}

TEST(CssAnalyzer, MalformedTextNeverFails) {
    const char* texts[] = {"", "}", "{{{", ":::", ";;;", "\"", "(", "a{b:\"", "a{b:(", "}}a:b{c"};
    for (const char* t : texts) {
        CssAnalyzer sheet(nullptr);
        EXPECT_EQ(sheet.Parse(t, static_cast<int64_t>(std::char_traits<char>::length(t))), 1) << t;
    }
    CssAnalyzer sheet(nullptr);
    EXPECT_EQ(sheet.Parse(nullptr, 5), 1);
    EXPECT_EQ(sheet.GetRuleCount(), 0);
}

class CssFileTest : public ::testing::Test {
protected:
    testsupport::VfsRoot root_;
};

TEST_F(CssFileTest, LoadsVirtualAndModuleFiles) {
    root_.write("skin/main.css", ".a{x:1}");
    root_.write("module/shop/css/app.css", ".b{y:2}");
    CssAnalyzer sheet(nullptr);
    EXPECT_EQ(sheet.LoadFile("ORBITA:\\skin\\main.css"), 1);
    EXPECT_EQ(Describe(sheet, ".a"), "x=1;");

    testsupport::CurrentApp app("shop");
    EXPECT_EQ(sheet.LoadFile("FILE://css/app.css"), 1);
    EXPECT_EQ(Describe(sheet, ".b"), "y=2;");

    EXPECT_EQ(sheet.LoadFile("ORBITA:\\skin\\missing.css"), 0);
    EXPECT_EQ(sheet.LoadFile("file://../skin/main.css"), 0);  // stays in the application
    EXPECT_EQ(sheet.LoadFile(nullptr), 0);
    EXPECT_EQ(sheet.LoadFile(("ORBITA:\\" + std::string(600, 'a')).c_str()), 0);
    root_.write("skin/empty.css", "");
    EXPECT_EQ(sheet.LoadFile("ORBITA:\\skin\\empty.css"), 0);
}

TEST(CssStyleNode, ParsesOnlyTextCssWithText) {
    mxml_node_t* doc = PageMarkup_LoadText(
        "<root><style type=\"text/css\">.q { text : \"a  b; c\" ; }\n.r{z:1}</style>"
        "<style type=\"TEXT/CSS\">.s{x:1}</style><style type=\"text/css\"></style>"
        "<style>.t{x:1}</style></root>");
    ASSERT_NE(doc, nullptr);
    PageMarkup_ReleasePendingChunk();
    CssAnalyzer sheet(nullptr);
    mxml_node_t* style = mxmlFindElement(doc, doc, "style", nullptr, nullptr, MXML_DESCEND);
    EXPECT_EQ(sheet.ParseStyleNode(style), 1);
    EXPECT_EQ(Describe(sheet, ".q"), "text=a  b; c;");
    EXPECT_EQ(Describe(sheet, ".r"), "z=1;");
    for (int i = 0; i < 3; ++i) {
        style = mxmlFindElement(style, doc, "style", nullptr, nullptr, MXML_DESCEND);
        ASSERT_NE(style, nullptr);
        EXPECT_EQ(sheet.ParseStyleNode(style), 0) << i;
    }
    EXPECT_EQ(sheet.GetRuleCount(), 2);
    mxmlDelete(doc);
}

TEST(CssStyleNode, JoinsWordsOfTextRead) {
    // Style text read as words (not through the page reader) gets one blank
    // back between words.
    mxml_node_t* doc = mxmlNewXML("1.0");
    mxml_node_t* style = mxmlNewElement(doc, "style");
    mxmlElementSetAttr(style, "type", "text/css");
    mxmlNewText(style, 0, ".w{t:\"a");
    mxmlNewText(style, 1, "b\"}");
    CssAnalyzer sheet(nullptr);
    EXPECT_EQ(sheet.ParseStyleNode(style), 1);
    EXPECT_EQ(Describe(sheet, ".w"), "t=a b;");
    mxmlDelete(doc);
}

}  // namespace

namespace {

// The data text an element ends up with after the sheet's rule.
std::string Styled(const char* css, const char* tag, const char* cls) {
    CEngineState engine;
    CssAnalyzer sheet(nullptr);
    sheet.Parse(css, static_cast<int64_t>(std::char_traits<char>::length(css)));
    RegisterSpriteClasses(RegisterSpriteClass);
    BuildSpriteClassTables();
    std::unique_ptr<CBaseSprite> e(CreateSpriteByTag(tag, &engine));
    FreeSpriteClassTables();
    DestroyTagRegistry();
    if (!e) return "<no element>";
    e->SetData("own");
    if (cls) e->SetProperty("class", cls, 0);
    CssAnalyzer::ApplyToSprite(e.get(), &sheet, 0);
    return e->m_data ? e->m_data : "<none>";
}

TEST(CssApply, OneRuleByTagAndClassThenClassThenTag) {
    const char* all = "label{data:tag} .label{data:dot-tag} .title{data:class} label.title{data:both}";
    EXPECT_EQ(Styled(all, "label", "title"), "both");
    EXPECT_EQ(Styled("label{data:tag} .label{data:dot-tag} .title{data:class}", "label", "title"), "class");
    EXPECT_EQ(Styled("label{data:tag} .label{data:dot-tag}", "label", "title"), "dot-tag");
    // A bare tag rule is never used, and nothing applies without a class.
    EXPECT_EQ(Styled("label{data:tag}", "label", "title"), "own");
    EXPECT_EQ(Styled(all, "label", nullptr), "own");
    // Blanks are gone from selectors, so two class names match nothing.
    EXPECT_EQ(Styled(".a b{data:x} .a{data:y} .b{data:z}", "label", "a b"), "own");
    // Only the first rule found applies: its properties in order.
    EXPECT_EQ(Styled(".t{data:1;data:2}", "node", "t"), "2");
    EXPECT_EQ(Styled(".t{data}", "node", "t"), "own");  // no colon: no pair
}

}  // namespace

namespace {

std::vector<std::string> g_notes;
void TakeNote(const char* text) { g_notes.push_back(text); }

// The host's notes made while the object lives.
class NoteWatch {
public:
    NoteWatch() {
        HostNotes_Forget();
        g_notes.clear();
        previous_ = HostNotes_SetWatch(TakeNote);
    }
    ~NoteWatch() {
        HostNotes_SetWatch(previous_);
        HostNotes_Forget();
    }
    const std::vector<std::string>& notes() const { return g_notes; }

private:
    HostNoteWatch previous_;
};

std::string Text(CBaseSprite* e, const char* property) {
    if (!e) return "<no element>";
    SpritePropertyValue value = e->GetProperty(property, 0);
    char* text = value.Utf8();
    std::string out = text ? text : "<none>";
    Mem_Free(text);
    return out;
}

class StyledPageTest : public ::testing::Test {
protected:
    CBaseSprite* Child(CBaseSprite* parent, const char* name) {
        return parent->FindChildByName(name, nullptr, 1);
    }
    testsupport::PageWorld world_;
};

}  // namespace

TEST_F(StyledPageTest, AValueKeepsItsColonsAndWhatIsPassedOverIsToldOnce) {
    world_.write("app/skin.css",
                 ".pic {\n"
                 "  src: ORBITA:\\framework\\pic.png;\n"
                 "  colour: red;\n"
                 "}\n"
                 ".empty { src: ; }\n");
    world_.write("app/page.xml", R"(<root>
<header>
  <link rel="stylesheet" href="ORBITA:\app\skin.css"/>
  <style type="text/css">.inline { tilt : 3 }</style>
</header>
<body resolution="480,800">
  <image name="one" class="pic"/>
  <image name="two" class="pic"/>
  <label name="caption" class="pic"/>
  <image name="blank" class="empty" src="ORBITA:\framework\own.png"/>
  <node name="leaning" class="inline"/>
</body>
</root>)");
    NoteWatch watch;
    testsupport::OwnedPage page;
    ASSERT_EQ(LoadPage(&page.root, "ORBITA:\\app\\page.xml", nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(Text(Child(page.root, "one"), "src"), "ORBITA:\\framework\\pic.png");
    EXPECT_EQ(Text(Child(page.root, "two"), "src"), "ORBITA:\\framework\\pic.png");
    // Each passed-over pair once, with its file and line, however many
    // elements the rule reached; "src" is no label's, but an image's, so
    // the label says nothing of it.
    EXPECT_EQ(watch.notes(),
              (std::vector<std::string>{
                  "ORBITA:\\app\\skin.css:3: no element has the property colour: it is "
                  "passed over",
                  "ORBITA:\\app\\skin.css:5: the value \"\" of src is not taken: it is passed "
                  "over",
                  "ORBITA:\\app\\page.xml:4: no element has the property tilt: it is passed "
                  "over",
              }));
}
