// The formatted-text markup: display text, runs, escapes, inline elements
// and copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/core/engine_state.h"
#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_handlers.h"
#include "sprites/image/sprite_image.h"
#include "sprites/text_layout/format_text.h"
#include "support/work_spent_meter.h"
#include "text_layout_fixture.h"

namespace {

using textlayouttest::TextLayoutTest;

constexpr uint32_t kDefault = 0xFF102030;

std::u16string Display(const CFormatText& text) {
    return std::u16string(text.GetDisplayText(), static_cast<size_t>(text.GetDisplayLength()));
}

struct RunInfo {
    int64_t start;
    uint32_t color;
    uint32_t style;
};

std::vector<RunInfo> Runs(const CFormatText& text) {
    std::vector<RunInfo> runs;
    for (int64_t i = 0; i < text.GetRunCount(); ++i) {
        const CFormatText::CFormat* r = text.GetRun(i);
        runs.push_back({r->start, r->color, r->style});
    }
    return runs;
}

bool operator==(const RunInfo& a, const RunInfo& b) {
    return a.start == b.start && a.color == b.color && a.style == b.style;
}

void PrintTo(const RunInfo& r, std::ostream* os) {
    *os << "{" << r.start << ", " << std::hex << r.color << ", " << r.style << "}";
}

using FormatParse = TextLayoutTest;

TEST_F(FormatParse, MarkupGivesDisplayTextAndRuns) {
    struct Case {
        std::u16string source;
        std::u16string display;
        std::vector<RunInfo> runs;
    } cases[] = {
        // A colour tag, then N: the rest in the default colour.
        {u"<C:FF0000>red<N>rest",
         u"redrest",
         {{0, kDefault, 0}, {0, 0x00FF0000, 0}, {3, kDefault, 0}}},
        // Bold around one unit: an empty first run, the unit, the rest.
        {u"<B>w</B>x", u"wx", {{0, kDefault, 0}, {0, kDefault, 1}, {1, kDefault, 0}}},
        {u"<U>u</U><B><U>v",
         u"uv",
         {{0, kDefault, 0},
          {0, kDefault, 2},
          {1, kDefault, 0},
          {1, kDefault, 1},
          {1, kDefault, 3}}},
        // N clears the style too.
        {u"<B><U>a<N>b",
         u"ab",
         {{0, kDefault, 0}, {0, kDefault, 1}, {0, kDefault, 3}, {1, kDefault, 0}}},
        {u"a<BR>b", u"a\nb", {{0, kDefault, 0}, {2, kDefault, 0}}},
        // An escaped "<" starts no tag and its backslash stays.
        {u"a\\<B>c", u"a\\<B>c", {{0, kDefault, 0}}},
        // An empty tag ends the parsing: the rest shows as it stands.
        {u"x<B>y<>z<B>w", u"xy<>z<B>w", {{0, kDefault, 0}, {1, kDefault, 1}}},
        // Unterminated: the same.
        {u"a<B>b<C:FF", u"ab<C:FF", {{0, kDefault, 0}, {1, kDefault, 1}}},
        // An unknown tag shows with its brackets and makes no run.
        {u"<Q>hi", u"<Q>hi", {{0, kDefault, 0}}},
        {u"<c:ff0000>x", u"<c:ff0000>x", {{0, kDefault, 0}}},
        // Escapes and normalised units.
        {u"a\\nb\\Nc\\rd\\Re", u"a\nb\nc\nd\ne", {{0, kDefault, 0}}},
        {u"a\\tb\tc\t", u"a    b    c\t", {{0, kDefault, 0}}},
        {u"\\[x\\]\\\\y\\q", u"[x]\\y\\q", {{0, kDefault, 0}}},
        {u"a\r\nb\rc", u"a\nb\rc", {{0, kDefault, 0}}},
        {u"&ldquo;w&rdquo;&lquo;", u"\"w\"&lquo;", {{0, kDefault, 0}}},
        {u"", u"", {{0, kDefault, 0}}},
    };
    for (const Case& c : cases) {
        CFormatText text(owner, kDefault);
        text.SetText(c.source.c_str());
        EXPECT_EQ(Display(text), c.display) << std::string(c.source.begin(), c.source.end());
        EXPECT_EQ(Runs(text), c.runs) << std::string(c.source.begin(), c.source.end());
        EXPECT_EQ(text.GetDisplayText()[text.GetDisplayLength()], 0) << "kept NUL-terminated";
    }
}

TEST_F(FormatParse, RunsRememberTheirTags) {
    CFormatText text(owner, kDefault);
    text.SetText(u"ab<C:FF>cd<BR>e");
    ASSERT_EQ(text.GetRunCount(), 3);
    EXPECT_EQ(text.GetRun(1)->tagPosition, 2);
    EXPECT_EQ(text.GetRun(1)->tagLength, 6);
    EXPECT_EQ(text.GetRun(2)->tagPosition, 10);
    EXPECT_EQ(text.GetRun(2)->tagLength, 4);
    EXPECT_EQ(text.GetRun(2)->start, 5) << "after the line feed";
}

TEST_F(FormatParse, PlainModeAndNullText) {
    CFormatText text(owner, kDefault);
    text.m_markup = 0;
    text.SetText(u"<B>x\\n");
    EXPECT_EQ(Display(text), u"<B>x\n") << "escapes still apply";
    EXPECT_EQ(text.GetRunCount(), 1);
    text.SetText(nullptr);
    EXPECT_EQ(Display(text), u"<B>x\n") << "null changes nothing";
    // A text replacing itself.
    text.SetText(text.m_source);
    EXPECT_EQ(Display(text), u"<B>x\n");
}

TEST_F(FormatParse, OverlongTagsAreCutWithoutHarm) {
    CFormatText text(owner, kDefault);
    std::u16string source = u"<C:" + std::u16string(3000, u'F') + u">x";
    text.SetText(source.c_str());
    EXPECT_EQ(Display(text), u"x");
    ASSERT_EQ(text.GetRunCount(), 2);
    EXPECT_EQ(text.GetRun(1)->tagLength, 3004) << "the whole tag is skipped";
    EXPECT_EQ(text.GetRun(1)->color, 0xFFFFFFFFu);
    // An unknown overlong tag is shown whole.
    std::u16string unknown = u"<" + std::u16string(2000, u'Z') + u">";
    text.SetText(unknown.c_str());
    EXPECT_EQ(Display(text), unknown);
}

// A page's long text is copied and parsed metered. Told nothing is spent,
// the parse answers as an unmetered one and the meter hears of the work:
// each unit copied, and what the parse does with it (a piece of text is
// looked at for a tag, then read and written; an inline element counts for
// its making). Spent part way, the parse stops at the next look, keeps no
// runs and no text, and says so; spent from the start, the copy stops and
// the layout keeps the text it had.
TEST_F(FormatParse, ALongTextIsParsedMeteredAndStops) {
    struct Case {
        const char* name;
        std::u16string head;  // then the piece again and again
        std::u16string piece;
        int64_t elements;     // inline elements a piece makes
        double unitsPerUnit;  // told, at least, for each unit of the text
    } cases[] = {
        {"plain words", u"", u"plain words ", 0, 4},
        {"short tags", u"", u"<B>x</B> ", 0, 2},
        {"inline nodes", u"", u"<node:text_normal=FF0000>n</node> ", 1, 1},
        {"a tag never closed", u"<", u"words <", 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string source = c.head;
        int64_t elements = 0;
        while (source.size() < 40000) {
            source += c.piece;
            elements += c.elements;
        }
        CFormatText plain(owner, kDefault);
        ASSERT_TRUE(plain.SetText(source.c_str()));

        testsupport::WorkSpentMeter meter;
        CFormatText text(owner, kDefault);
        ASSERT_TRUE(text.SetText(source.c_str()));
        EXPECT_FALSE(text.Stopped());
        EXPECT_EQ(Display(text), Display(plain));
        EXPECT_EQ(Runs(text), Runs(plain));
        const uint64_t told = meter.told;
        EXPECT_GE(told + CFormatText::kMeterUnits,
                  static_cast<uint64_t>(c.unitsPerUnit * static_cast<double>(source.size())) +
                      static_cast<uint64_t>(elements * CFormatText::kElementUnits));

        ASSERT_TRUE(text.SetText(u"old <B>text</B>"));
        meter.Reset(told / 2);
        EXPECT_FALSE(text.SetText(source.c_str()));
        EXPECT_TRUE(text.Stopped());
        EXPECT_EQ(Display(text), u"");
        EXPECT_EQ(text.GetRunCount(), 0);
        EXPECT_EQ(meter.toldAfterSpent, 0u);
        EXPECT_LE(meter.toldWhenSpent,
                  meter.allowance + 2 * CFormatText::kMeterUnits + 2 * CFormatText::kElementUnits);

        ASSERT_TRUE(text.SetText(u"old <B>text</B>"));
        meter.Reset(0);
        EXPECT_FALSE(text.SetText(source.c_str()));
        EXPECT_TRUE(text.Stopped());
        EXPECT_EQ(Display(text), u"old text");
        EXPECT_EQ(text.GetRunCount(), 3);
    }
}

TEST_F(FormatParse, InlineElementsTakeOnlyTheirPlacementFromText) {
    CFormatText text(owner, kDefault);
    text.SetText(
        u"a<image:src=file://pic.png;rect=0,0,12,10;style=autosize;name=evil;OnMouseUp=f>b"
        u"<node:text_normal=FF0000;text_selecteing=00FF00;text_selected=0000FF;"
        u"OnDraw=steal;PreBuildChildren=hook;rect=0,0,4,4>link</node>c");
    EXPECT_EQ(Display(text), u"ablinkc");
    ASSERT_EQ(text.GetRunCount(), 4);

    const CFormatText::CFormat* image = text.GetRun(1);
    ASSERT_NE(image->element, nullptr);
    EXPECT_EQ(image->element->IsKindOf("CSpriteImage"), 1);
    EXPECT_EQ(image->element->m_parent, owner);
    EXPECT_EQ(owner->m_firstChild, nullptr) << "the run owns it; the owner only parents it";
    EXPECT_EQ(image->element->m_rect.w, 12);
    EXPECT_EQ(image->element->m_rect.h, 10);
    EXPECT_EQ(image->element->m_name, nullptr);
    EXPECT_EQ(image->element->GetHandlerName(kHandlerOnMouseUp), nullptr);

    const CFormatText::CFormat* node = text.GetRun(2);
    EXPECT_EQ(node->start, 2);
    ASSERT_NE(node->element, nullptr);
    EXPECT_EQ(node->element->IsKindOf("CSpriteImage"), 0);
    EXPECT_EQ(node->color, 0x00FF0000u);
    EXPECT_EQ(node->pressedColor, 0x0000FF00u);
    EXPECT_EQ(node->selectedColor, 0x000000FFu);
    EXPECT_EQ(node->style, kFormatUnderline);
    for (uint32_t id = 0; id < node->element->GetHandlerSlotCount(); ++id)
        EXPECT_EQ(node->element->GetHandlerName(static_cast<int>(id)), nullptr) << "handler " << id;
    // After the node: the default colour, not underlined.
    EXPECT_EQ(text.GetRun(3)->color, kDefault);
    EXPECT_EQ(text.GetRun(3)->style, 0u);
}

TEST_F(FormatParse, AttributeNamesRunToTheEqualsSign) {
    CFormatText::CFormat templ;
    CBaseSprite* element = CBaseSprite::Create(&env.state);
    // "x;rect" is one name; the value of "rect" ends at the ";".
    CFormatText::ParseElementAttributes(element, "x;rect=0,0,7,8;text_normal=ABC;junk", &templ);
    EXPECT_EQ(element->m_rect.w, 0);
    EXPECT_EQ(templ.color, 0xABCu);
    CFormatText::ParseElementAttributes(element, "rect=1,2,7,8", &templ);
    EXPECT_EQ(element->m_rect.w, 7);
    CFormatText::ParseElementAttributes(nullptr, "text_selected=12", &templ);
    EXPECT_EQ(templ.selectedColor, 0x12u);
    delete element;
}

TEST_F(FormatParse, ACopyHasItsOwnRunsAndElements) {
    CFormatText text(owner, kDefault);
    text.SetFont(Font());
    text.SetText(u"x<image:rect=0,0,8,8>y");
    text.m_paragraphSpacing = 1.5f;
    text.Layout(80, 16);
    text.SetSelection(0, 1);
    CFormatText copy(text);
    EXPECT_EQ(Display(copy), u"xy");
    EXPECT_EQ(std::u16string(copy.m_source), std::u16string(text.m_source));
    EXPECT_NE(copy.m_source, text.m_source);
    ASSERT_EQ(copy.GetRunCount(), text.GetRunCount());
    CBaseSprite* original = text.GetRun(1)->element;
    CBaseSprite* copied = copy.GetRun(1)->element;
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, original);
    EXPECT_EQ(copied->IsKindOf("CSpriteImage"), 1);
    EXPECT_EQ(copied->m_parent, owner);
    EXPECT_EQ(copied->m_rect.w, 8);
    EXPECT_EQ(copy.GetSegmentCount(), 0) << "the layout is not copied";
    EXPECT_EQ(copy.m_paragraphSpacing, 1.5f);
    EXPECT_EQ(copy.m_selEnd, 1);
    EXPECT_EQ(copy.m_font, text.m_font);

    // A copy for another element moves its elements there.
    CBaseSprite* other = CBaseSprite::Create(&env.state);
    copy.SetOwner(other);
    EXPECT_EQ(copy.m_owner, other);
    EXPECT_EQ(copied->m_parent, other);
    EXPECT_EQ(original->m_parent, owner);
    copy.SetOwner(owner);  // before the other element goes
    delete other;
}

TEST_F(FormatParse, AStoppingEngineMayDeleteInlineElementsFirst) {
    auto* text = new CFormatText(owner, kDefault);
    text->SetText(u"<image:rect=0,0,8,8>x");
    CBaseSprite* element = text->GetRun(1)->element;
    ASSERT_TRUE(env.state.IsLiveSprite(element));
    // As the engine's stop does: every element it knows is deleted.
    env.state.m_stopping = 1;
    delete element;
    env.state.m_stopping = 0;
    delete text;  // does not delete it again
}

}  // namespace
