/*
 * Checks how attribute text reaches an element through its class's property tables. SetProperty
 * looks the name up in the most derived table first, converts the text by the row's kind (integer,
 * flag, hex colour, scaled numbers, points, rects, text, wide text, float) and calls the row's
 * setter. A setter that answers 0, or a name the subclass does not list, falls through to the base
 * table. GetProperty answers tagged values from getter rows. Further tests cover rect scaling with
 * fractions, padding and margin, base flags, font records, a metered word search, inline css, the
 * SetProperty script handler, and the layout of the base table. CKindProbe chains its own class
 * node to the base one, so its table is searched before the base's.
 */
#include "sprites/classes/sprite_property.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/core/engine_state.h"
#include "platform/base/mem.h"
#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class_table.h"
#include "sprites/placeholder/sprite_placeholder.h"
#include "sprites/services/sprite_scale.h"
#include "sprites/services/sprite_script.h"
#include "sprites/services/sprite_services.h"
#include "support/fake_sprite_script.h"

namespace {

using testsupport::FakeSpriteScript;

// An element class with one attribute of every kind; each setter records
// what it received.
class CKindProbe : public CBaseSprite {
public:
    explicit CKindProbe(CEngineState* engine) : CBaseSprite(engine) { AllocHandlerSlots(); }

    // kInfo pairs the class name with kTable, and kNode links it to the base class node;
    // GetClassInfo returns kNode, so property lookups and IsKindOf start from the probe.
    static const SpriteClassInfo kInfo;
    static const SpriteClassNode kNode;
    static const SpritePropertyEntry kTable[];
    const SpriteClassNode* GetClassInfo() override { return &kNode; }

    // Records the converted value and the apply flag; answering 1 tells SetProperty the attribute
    // was taken.
    int SetInt(int64_t v, int apply) {
        values = {v};
        lastApply = apply;
        return 1;
    }
    int SetText(const char* t, int) {
        text = t ? t : "<null>";
        return 1;
    }
    // Gets the converted text with its length and checks that the unit just past the length is 0,
    // so the buffer is terminated.
    int SetWText(const WChar* t, int, int64_t length) {
        wide.assign(t, t + length);
        wideTerminated = t[length] == 0;
        return 1;
    }
    // Used by the point, size and pointraw rows, which hand over an array of two values.
    int SetTwo(const int64_t* v, int) {
        values = {v[0], v[1]};
        return 1;
    }
    // Used by the rect4 row, which hands over four values, filling any missing ones with 0.
    int SetFour(const int64_t* v, int) {
        values = {v[0], v[1], v[2], v[3]};
        return 1;
    }
    // The pair and quad kinds pass their numbers as separate arguments instead of an array.
    int SetPair(int64_t a, int64_t b, int) {
        values = {a, b};
        return 1;
    }
    int SetQuad(int64_t a, int64_t b, int64_t c, int64_t d, int) {
        values = {a, b, c, d};
        return 1;
    }
    int SetFloat(float f, int) {
        number = f;
        return 1;
    }
    // Answers 0, so the element base's own "visible" runs.
    int RefuseVisible(int64_t, int) {
        ++refusals;
        return 0;
    }
    // A getter row: with flag 2 it answers 42, as GettersAnswerTaggedValues expects.
    int64_t GetNumber(int flag) { return 40 + flag; }
    const WChar* GetWide(int) { return u"wide"; }
    void GetSize(int, int64_t* w, int64_t* h) {
        *w = 7;
        *h = 9;
    }
    // Answers null, though the colour getter row answers tag 0 whatever this returns.
    char* GetColorText(int) { return nullptr; }

    std::vector<int64_t> values;
    std::string text;
    std::u16string wide;
    bool wideTerminated = false;
    float number = 0;
    int lastApply = -1;
    int refusals = 0;
};

const SpriteClassInfo CKindProbe::kInfo{"CKindProbe", CKindProbe::kTable};
const SpriteClassNode CKindProbe::kNode{&CBaseSprite::kClassNode, &CKindProbe::kInfo};
// Each row lists a name, a kind, the accessor and whether it is a getter (1) or a setter (0). The
// row with a null name ends the table, so "hidden" after it is never found; "toolarge" uses kind
// 15, which no kind name covers.
const SpritePropertyEntry CKindProbe::kTable[] = {
    {"int", kSpriteKindInt, SpriteAccessor(&CKindProbe::SetInt), 0},
    {"bool", kSpriteKindBool, SpriteAccessor(&CKindProbe::SetInt), 0},
    {"hex", kSpriteKindHex, SpriteAccessor(&CKindProbe::SetInt), 0},
    {"text", kSpriteKindText, SpriteAccessor(&CKindProbe::SetText), 0},
    {"wtext", kSpriteKindWText, SpriteAccessor(&CKindProbe::SetWText), 0},
    {"point", kSpriteKindPoint, SpriteAccessor(&CKindProbe::SetTwo), 0},
    {"size", kSpriteKindSize, SpriteAccessor(&CKindProbe::SetTwo), 0},
    {"rect4", kSpriteKindRect, SpriteAccessor(&CKindProbe::SetFour), 0},
    {"color", kSpriteKindColor, SpriteAccessor(&CKindProbe::SetInt), 0},
    {"scaled", kSpriteKindScaled, SpriteAccessor(&CKindProbe::SetInt), 0},
    {"scaled2", kSpriteKindScaled2, SpriteAccessor(&CKindProbe::SetInt), 0},
    {"pair", kSpriteKindPair, SpriteAccessor(&CKindProbe::SetPair), 0},
    {"quad", kSpriteKindBox4, SpriteAccessor(&CKindProbe::SetQuad), 0},
    {"pointraw", kSpriteKindPointRaw, SpriteAccessor(&CKindProbe::SetTwo), 0},
    {"float", kSpriteKindFloat, SpriteAccessor(&CKindProbe::SetFloat), 0},
    {"visible", kSpriteKindBool, SpriteAccessor(&CKindProbe::RefuseVisible), 0},
    // A function whose form does not fit the kind is never called.
    {"misfit", kSpriteKindInt, SpriteAccessor(&CKindProbe::SetText), 0},
    {"toolarge", 15, SpriteAccessor(&CKindProbe::SetText), 0},
    {"number", kSpriteKindInt, SpriteAccessor(&CKindProbe::GetNumber), 1},
    {"wide", kSpriteKindWText, SpriteAccessor(&CKindProbe::GetWide), 1},
    {"extent", kSpriteKindSize, SpriteAccessor(&CKindProbe::GetSize), 1},
    {"colortext", kSpriteKindColor, SpriteAccessor(&CKindProbe::GetColorText), 1},
    {nullptr, 0, SpritePropertyAccessor(), 0},
    {"hidden", kSpriteKindInt, SpriteAccessor(&CKindProbe::SetInt), 0},  // past the end row
};

// TearDown resets the scale so that a scale set by one test does not carry into the next. state is
// declared before probe so it exists when probe is built.
class PropertyTest : public ::testing::Test {
protected:
    void TearDown() override { Sprite_ResetScale(); }
    CEngineState state;
    CKindProbe probe{&state};
};

// Worked results: "12abc" stops at the letters, giving 12; a bool is 1 only for "true" in any case
// or "1". A colour skips its first character; eight hex digits keep the alpha byte. Scaled kinds
// multiply and truncate toward zero: -7 × 1.5 = -10.5 gives -10. A point with one value scales it
// and sets the second to 0. pointraw, rect4 and pair are not scaled, quad is (4 × 1.25 = 5). In
// rect4 an unreadable value ends the parse, leaving it and the rest 0.
TEST_F(PropertyTest, ConversionsByKind) {
    struct Case {
        const char* attribute;
        const char* text;
        float scale;
        std::vector<int64_t> expected;
    } cases[] = {
        {"int", "-42", 1.0f, {-42}},
        {"int", "12abc", 1.0f, {12}},
        {"int", "abc", 1.0f, {0}},
        {"bool", "true", 1.0f, {1}},
        {"bool", "TRUE", 1.0f, {1}},
        {"bool", "tRuE", 1.0f, {1}},
        {"bool", "1", 1.0f, {1}},
        {"bool", "yes", 1.0f, {0}},
        {"bool", "2", 1.0f, {0}},
        {"bool", "", 1.0f, {0}},
        {"hex", "ff", 1.0f, {255}},
        {"color", "#00FF00", 1.0f, {0xFF00}},
        {"color", "00FF00", 1.0f, {0xFF00}},  // the first character is skipped whatever it is
        {"color", "#80FF0000", 1.0f, {0x80FF0000}},
        {"color", "", 1.0f, {0}},
        {"scaled", "10", 1.5f, {15}},
        {"scaled", "-7", 1.5f, {-10}},  // truncated toward zero
        {"scaled2", "3", 1.25f, {3}},
        {"point", "7", 2.0f, {14, 0}},
        {"point", "10,-4", 1.5f, {15, -6}},
        {"size", "3, 5", 1.0f, {3, 5}},
        {"pointraw", "10,-4", 1.5f, {10, -4}},
        {"rect4", "1,2,3,4", 2.0f, {1, 2, 3, 4}},
        {"rect4", "5,6", 1.0f, {5, 6, 0, 0}},
        {"rect4", "5,x,7,8", 1.0f, {5, 0, 0, 0}},
        {"pair", "-1,2", 3.0f, {-1, 2}},
        {"quad", "-5,10,0,0", 1.0f, {-5, 10, 0, 0}},
        {"quad", "4,4,4,4", 1.25f, {5, 5, 5, 5}},
    };
    for (const Case& c : cases) {
        Sprite_SetScale(c.scale);
        probe.values.clear();
        EXPECT_EQ(probe.SetProperty(c.attribute, c.text, 1), 1) << c.attribute;
        EXPECT_EQ(probe.values, c.expected) << c.attribute << " '" << c.text << "'";
    }
    // The cases pass apply 1 and the last one handled by SetInt reports it, so the flag reaches
    // the setter.
    EXPECT_EQ(probe.lastApply, 1);
}

// Text is passed as is, wtext converts UTF-8 to UTF-16 (the two bytes C3 A9 become one é), and the
// float kind parses decimals.
TEST_F(PropertyTest, TextWideTextAndFloat) {
    EXPECT_EQ(probe.SetProperty("text", "as is", 0), 1);
    EXPECT_EQ(probe.text, "as is");
    EXPECT_EQ(probe.SetProperty("wtext", "h\xC3\xA9llo", 0), 1);
    EXPECT_EQ(probe.wide, u"h\u00e9llo");
    EXPECT_TRUE(probe.wideTerminated);
    EXPECT_EQ(probe.SetProperty("float", "2.5", 0), 1);
    EXPECT_FLOAT_EQ(probe.number, 2.5f);
}

// Each row here is skipped: a setter whose form does not fit its kind, an unknown kind, a row past
// the end, a getter row, a name in another case and a null name. Each answers 0. m_name stays
// null, so the base's "name" row was not reached by "Name".
TEST_F(PropertyTest, RowsThatCannotTakeTheValueAreSkipped) {
    EXPECT_EQ(probe.SetProperty("misfit", "1", 0), 0);
    EXPECT_EQ(probe.SetProperty("toolarge", "1", 0), 0);
    EXPECT_EQ(probe.SetProperty("hidden", "1", 0), 0);
    EXPECT_EQ(probe.SetProperty("number", "1", 0), 0);  // a getter row sets nothing
    EXPECT_EQ(probe.SetProperty("Name", "x", 0), 0);    // names are case-sensitive
    EXPECT_EQ(probe.SetProperty(nullptr, "x", 0), 0);
    EXPECT_EQ(probe.m_name, nullptr);
}

// The probe's visible setter answers 0, so the base row runs next and clears the flag; SetProperty
// still reports 1. "name" is not in the probe's table and goes straight to the base.
TEST_F(PropertyTest, ARefusingSetterFallsBackToTheBaseClass) {
    EXPECT_EQ(probe.SetProperty("visible", "0", 0), 1);
    EXPECT_EQ(probe.refusals, 1);
    EXPECT_FALSE(probe.m_flags & kSpriteFlagVisible);
    // Attributes the subclass does not list reach the base.
    EXPECT_EQ(probe.SetProperty("name", "probe", 0), 1);
    EXPECT_STREQ(probe.m_name->text, "probe");
}

// Tags seen here: 1 for an integer, 5 for wide text, 8 for a width and height pair, 7 for UTF-8
// text and 0 for no answer. The text getters hand back new strings that the caller frees with
// Mem_Free; an unnamed element answers tag 7 with null text. The rect comes back as "x,y,w,h".
TEST_F(PropertyTest, GettersAnswerTaggedValues) {
    SpritePropertyValue v = probe.GetProperty("number", 2);
    EXPECT_EQ(v.tag, 1);
    EXPECT_EQ(v.value1, 42);
    v = probe.GetProperty("wide", 0);
    EXPECT_EQ(v.tag, 5);
    EXPECT_EQ(std::u16string(v.WText()), u"wide");
    v = probe.GetProperty("extent", 0);
    EXPECT_EQ(v.tag, 8);
    EXPECT_EQ(v.value1, 7);
    EXPECT_EQ(v.value2, 9);
    EXPECT_EQ(probe.GetProperty("colortext", 0).tag, 0);  // no getter form for colours
    EXPECT_EQ(probe.GetProperty("int", 0).tag, 0);        // a setter row only
    EXPECT_EQ(probe.GetProperty("missing", 0).tag, 0);

    EXPECT_EQ(probe.GetProperty("name", 0).tag, 7);
    EXPECT_EQ(probe.GetProperty("name", 0).Utf8(), nullptr);  // unnamed
    probe.SetProperty("name", "n1", 0);
    probe.m_rect = CanvasRect{-3, 4, 50, 60};
    v = probe.GetProperty("name", 0);
    ASSERT_EQ(v.tag, 7);
    EXPECT_STREQ(v.Utf8(), "n1");
    Mem_Free(v.Utf8());
    v = probe.GetProperty("rect", 0);
    ASSERT_EQ(v.tag, 7);
    EXPECT_STREQ(v.Utf8(), "-3,4,50,60");
    Mem_Free(v.Utf8());
}

// Without page scaling, the stored and design rects are equal. With page scaling at 1.5 each value
// is multiplied: 10, 20, 100, 50 become 15, 30, 150, 75, with no fractions left over. At 1.25: 3 ×
// 1.25 = 3.75 keeps 3 with 0.75 left over, 10 gives 12 and 0.5, 100 gives 125 exactly and 50 gives
// 62 and 0.5.
TEST_F(PropertyTest, RectIsDesignUnitsScaledOnlyWithPageScaling) {
    std::unique_ptr<CBaseSprite> e(CBaseSprite::Create(&state));
    e->SetProperty("extendstyle", "1111", 0);
    e->SetProperty("rect", "10,20,100,50", 0);
    EXPECT_EQ(e->m_rect, (CanvasRect{10, 20, 100, 50}));
    EXPECT_EQ(e->m_designRect, (CanvasRect{10, 20, 100, 50}));

    std::unique_ptr<CBaseSprite> f(CBaseSprite::Create(&state));
    Sprite_SetPageScaling(1);
    Sprite_SetScale(1.5f);
    f->SetProperty("rect", "10,20,100,50", 0);
    EXPECT_EQ(f->m_rect, (CanvasRect{15, 30, 150, 75}));
    EXPECT_EQ(f->m_designRect, (CanvasRect{10, 20, 100, 50}));
    for (float fraction : f->m_fractions) EXPECT_EQ(fraction, 0.0f);
    EXPECT_TRUE(f->m_flags2 & kSpriteDesignPending);

    Sprite_SetScale(1.25f);
    f->SetProperty("rect", "3,10,100,50", 0);
    EXPECT_EQ(f->m_rect, (CanvasRect{3, 12, 125, 62}));
    EXPECT_FLOAT_EQ(f->m_fractions[0], 0.75f);
    EXPECT_FLOAT_EQ(f->m_fractions[1], 0.5f);
    EXPECT_FLOAT_EQ(f->m_fractions[2], 0.0f);
    EXPECT_FLOAT_EQ(f->m_fractions[3], 0.5f);
}

// Four values run top, right, bottom, left. A non-zero top clears bottom and a non-zero left
// clears right, so "1,2,3,4" leaves index 1 and index 2 at 0. The margins 5,6,7,8 keep top 5 and
// left 8, and the element's position moves to x 8, y 5.
TEST_F(PropertyTest, PaddingAndMarginKeepNegativeValues) {
    std::unique_ptr<CBaseSprite> e(CBaseSprite::Create(&state));
    EXPECT_EQ(e->SetProperty("padding", "-5,10,0,0", 0), 1);
    ASSERT_TRUE(e->m_layout);
    EXPECT_EQ(e->m_layout->paddings[0], -5);
    EXPECT_EQ(e->m_layout->paddings[1], 10);
    // A left value wins over a right one, a top value over a bottom one.
    EXPECT_EQ(e->SetProperty("padding", "1,2,3,4", 0), 1);
    EXPECT_EQ(e->m_layout->paddings[1], 0);
    EXPECT_EQ(e->m_layout->paddings[2], 0);
    EXPECT_EQ(e->SetProperty("margin", "5,6,7,8", 0), 1);
    const int64_t expected[4] = {5, 0, 0, 8};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(e->m_layout->margins[i], expected[i]) << i;
    EXPECT_EQ(e->m_rect.x, 8);
    EXPECT_EQ(e->m_rect.y, 5);
}

// Each flag turns on with "true" and off with "0". layouttype 2 gives key navigation kind 2, while
// 5 gives 0. One critical-section value sets both tolerances; two set them separately. grid-col 3
// gives three columns in one row. An empty effect-in or effect-out answers 0; data and extendstyle
// are stored as text.
TEST_F(PropertyTest, BaseFlagAndTextAttributes) {
    std::unique_ptr<CBaseSprite> e(CBaseSprite::Create(&state));
    struct Case {
        const char* attribute;
        uint32_t bit;
    } flags[] = {
        {"active", kSpriteFlagActive},      {"enable", kSpriteFlagEnable},
        {"mushroom", kSpriteFlagMushroom},  {"autofocus", kSpriteFlagAutoFocus},
        {"frame", kSpriteFlagFrame},        {"border", kSpriteFlagBorder},
        {"top-float", kSpriteFlagTopFloat}, {"visible", kSpriteFlagVisible},
    };
    for (const Case& c : flags) {
        EXPECT_EQ(e->SetProperty(c.attribute, "true", 0), 1) << c.attribute;
        EXPECT_TRUE(e->m_flags & c.bit) << c.attribute;
        EXPECT_EQ(e->SetProperty(c.attribute, "0", 0), 1) << c.attribute;
        EXPECT_FALSE(e->m_flags & c.bit) << c.attribute;
    }
    e->SetProperty("transparent", "1", 0);
    EXPECT_TRUE(e->m_flags2 & kSpriteTransparent);
    e->SetProperty("layouttype", "2", 0);
    EXPECT_EQ(e->GetKeyNavKind(), 2);
    e->SetProperty("layouttype", "5", 0);
    EXPECT_EQ(e->GetKeyNavKind(), 0);
    e->SetProperty("critical-section", "5", 0);
    EXPECT_EQ(e->m_toleranceX, 5);
    EXPECT_EQ(e->m_toleranceY, 5);
    e->SetProperty("critical-section", "5,7", 0);
    EXPECT_EQ(e->m_toleranceY, 7);
    EXPECT_EQ(e->SetProperty("grid-col", "3", 0), 1);
    EXPECT_EQ(e->m_layout->columns, 3);
    EXPECT_EQ(e->m_layout->rows, 1);
    EXPECT_EQ(e->SetProperty("effect-in", "", 0), 0);
    EXPECT_EQ(e->SetProperty("effect-out", "", 0), 0);
    EXPECT_EQ(e->SetProperty("data", "d", 0), 1);
    EXPECT_STREQ(e->m_data, "d");
    EXPECT_EQ(e->SetProperty("extendstyle", "4444", 0), 1);
    EXPECT_STREQ(e->m_extendStyle, "4444");
}

// A font size of 0 creates no record. font-point 18 creates one with size kind 0 and auto flag 1.
// Style words combine whatever their case, "plain" alone gives the plain style, and the family is
// stored as UTF-16.
TEST_F(PropertyTest, FontAttributesFillTheRecord) {
    std::unique_ptr<CBaseSprite> e(CBaseSprite::Create(&state));
    e->SetProperty("font-size", "0", 0);
    EXPECT_EQ(e->m_font, nullptr);  // size 0 changes nothing
    e->SetProperty("font-point", "18", 0);
    ASSERT_TRUE(e->m_font);
    EXPECT_EQ(e->m_font->size, 18);
    EXPECT_EQ(e->m_font->sizeKind, 0);
    EXPECT_EQ(e->m_font->autoFlag, 1);
    e->SetProperty("font-style", "Bold Italic", 0);
    EXPECT_EQ(e->m_font->style, kSpriteFontBold | kSpriteFontItalic);
    e->SetProperty("font-style", "plain", 0);
    EXPECT_EQ(e->m_font->style, kSpriteFontPlain);
    e->SetProperty("font-auto", "0", 0);
    EXPECT_EQ(e->m_font->autoFlag, 0);
    e->SetProperty("font-family", "Sans", 0);
    EXPECT_EQ(std::u16string(e->m_font->family), u"Sans");
}

// Words are looked for in one pass that meters itself in pieces: words
// across and after a piece's end, found twice, cut by a 0 byte or by the
// text's end, in either case only where asked; and a look at the deadline
// that answers "spent" leaves the element's style as it was.
TEST_F(PropertyTest, StyleWordsInLongTextsAndAStoppedLook) {
    // The 4094-byte pad pushes the words far into long texts. FindWords answers a bit for each
    // word found (numeric is 1, all is 2, both 3) and -1 when the work meter says the time is
    // spent.
    const std::string pad(4094, 'x');
    const char* const words[] = {"numeric", "all"};
    struct Case {
        std::string text;
        bool ignoreCase;
        int64_t found;
    };
    for (const Case& c :
         {Case{pad + "numeric", false, 1}, Case{pad + "xxall", false, 2},
          Case{"all" + pad + pad + "numeric", false, 3}, Case{pad + "NUMERIC", false, 0},
          Case{pad + "NuMeRiC" + pad + "ALL", true, 3}, Case{pad + std::string("al\0l", 4), true, 0},
          Case{pad + "numeri", false, 0}, Case{pad + pad + pad, true, 0}, Case{"", false, 0}}) {
        SCOPED_TRACE(c.text.size());
        EXPECT_EQ(SpriteProperty_FindWords(c.text.c_str(), words, 2, c.ignoreCase), c.found);
    }
    EXPECT_EQ(SpriteProperty_ParseFontStyle((pad + "UnderLine" + pad + "BOLD").c_str()),
              kSpriteFontUnderline | kSpriteFontBold);
    EXPECT_EQ(SpriteProperty_ParseFontStyle(nullptr), kSpriteFontPlain);

    std::unique_ptr<CBaseSprite> e(CBaseSprite::Create(&state));
    ASSERT_TRUE(e->SetProperty("font-style", "italic", 0));
    // Every metering check is made to answer spent. The old services are put back at the end so
    // later tests measure normally.
    const SpriteServices saved = SpriteServices_Get();
    SpriteServices services = saved;
    services.workSpent = [](size_t) { return true; };
    SpriteServices_Set(&services);
    // A short text is answered before the first look; a long one is cut.
    EXPECT_TRUE(e->SetProperty("font-style", "bold", 0));
    EXPECT_EQ(e->m_font->style, kSpriteFontBold);
    EXPECT_EQ(SpriteProperty_FindWords((pad + pad).c_str(), words, 2, false), -1);
    EXPECT_FALSE(e->SetProperty("font-style", (pad + "xx" + "underline").c_str(), 0));
    EXPECT_EQ(e->m_font->style, kSpriteFontBold);
    SpriteServices_Set(&saved);
}

// 40 characters are cut to 31 and a terminator at index 31, so the family field holds 32 units.
TEST_F(PropertyTest, ALongFamilyNameIsCutToTheRecord) {
    std::unique_ptr<CBaseSprite> e(CBaseSprite::Create(&state));
    const std::string longName(40, 'F');
    EXPECT_EQ(e->SetProperty("font-family", longName.c_str(), 0), 1);
    ASSERT_TRUE(e->m_font);
    EXPECT_EQ(std::u16string(e->m_font->family), std::u16string(31, u'F'));
    EXPECT_EQ(e->m_font->family[31], 0);
    EXPECT_EQ(e->m_font->autoFlag, 1);  // the field after the family is untouched
}

// The css value is a list of name:value pairs split by ';', each applied as its own attribute. A
// value that starts with "css:" is read once more as css, so one level of nesting works. With
// 20000 levels, autofocus is never set, though SetProperty still answers 1.
TEST_F(PropertyTest, InlineStylesApplyTheirPairsAndDoNotNestWithoutEnd) {
    std::unique_ptr<CBaseSprite> e(CBaseSprite::Create(&state));
    EXPECT_EQ(e->SetProperty("css", "frame:true;border:1;name:styled", 0), 1);
    EXPECT_TRUE(e->m_flags & kSpriteFlagFrame);
    EXPECT_TRUE(e->m_flags & kSpriteFlagBorder);
    EXPECT_STREQ(e->m_name->text, "styled");
    e->SetProperty("css", "css:top-float:true", 0);  // one level of nesting is followed
    EXPECT_TRUE(e->m_flags & kSpriteFlagTopFloat);
    std::string deep;
    for (int i = 0; i < 20000; ++i) deep += "css:";
    deep += "autofocus:true";
    EXPECT_EQ(e->SetProperty("css", deep.c_str(), 0), 1);
    EXPECT_FALSE(e->m_flags & kSpriteFlagAutoFocus);
}

// The handler's name is set through SetProperty before any handler exists, so no script call is
// made for it. Once it answers 1, the attribute counts as taken and the setters do not run, so
// visible stays on; the call passes the name and value as texts in the SpriteStrings form.
TEST_F(PropertyTest, TheSetPropertyHandlerComesFirst) {
    FakeSpriteScript script;
    std::unique_ptr<CBaseSprite> e(CBaseSprite::Create(&state));
    e->m_script = script.host();
    e->SetProperty("SetProperty", "takeIt", 0);
    script.SetResult("takeIt", 1);
    EXPECT_EQ(e->SetProperty("visible", "0", 1), 1);
    EXPECT_TRUE(e->m_flags & kSpriteFlagVisible);
    ASSERT_EQ(script.calls.size(), 1u);
    EXPECT_EQ(script.calls[0].form, "SpriteStrings");
    EXPECT_EQ(script.calls[0].element, e.get());
    EXPECT_EQ(script.calls[0].texts, (std::vector<std::string>{"visible", "0"}));
    // A handler answering 0 (or failing) lets the setters run.
    script.SetResult("takeIt", 0);
    EXPECT_EQ(e->SetProperty("visible", "0", 0), 1);
    EXPECT_FALSE(e->m_flags & kSpriteFlagVisible);
    // The handler may take attributes no row lists.
    script.SetResult("takeIt", 1);
    EXPECT_EQ(e->SetProperty("no-such-attribute", "x", 0), 1);
}

// The replacement script op deletes the element and answers 0, which would otherwise let the
// setters run. SetProperty answers 1 and the engine state no longer lists the element. Setting the
// ops back to null afterwards removes the replacement from later tests.
TEST_F(PropertyTest, ASetPropertyHandlerThatFreesTheElementEndsTheCall) {
    FakeSpriteScript script;  // gives the element a script host
    SpriteScriptOps ops{};
    ops.callSpriteStrings = [](CScript*, const char*, CBaseSprite* e, const char*, const char*) {
        delete e;
        return 0;  // not taken: the setters would run next
    };
    SpriteScript_SetOps(&ops);
    CBaseSprite* e = CBaseSprite::Create(&state);
    e->m_script = script.host();
    e->SetHandlerName(kHandlerSetProperty, "freeIt");
    EXPECT_EQ(e->SetProperty("visible", "0", 1), 1);
    EXPECT_FALSE(state.IsLiveSprite(e));
    SpriteScript_SetOps(nullptr);
}

// Rows are counted up to the first row with no name or no accessor. The 33 handler rows fill rows
// 32 to 64 in id order, as text setters, so the table holds 65 rows; rows 30 and 31, "name" and
// "rect", are getters.
TEST(PropertyTables, TheBaseTableHas65RowsWithTheHandlersInIdOrder) {
    const SpritePropertyEntry* table = CBaseSprite::kPropertyTable;
    int rows = 0;
    while (table[rows].name && table[rows].accessor.IsSet()) ++rows;
    EXPECT_EQ(rows, 65);
    for (int id = 0; id < kSpriteBaseHandlerCount; ++id) {
        const SpritePropertyEntry& row = table[32 + id];
        EXPECT_STREQ(row.name, SpriteHandler_Name(id)) << id;
        EXPECT_EQ(row.kind, kSpriteKindText) << id;
        EXPECT_EQ(row.getter, 0) << id;
    }
    EXPECT_STREQ(table[30].name, "name");
    EXPECT_EQ(table[30].getter, 1);
    EXPECT_STREQ(table[31].name, "rect");
    EXPECT_EQ(table[31].getter, 1);
}

// Checks every base row's accessor form against its kind, stopping at the row with no name.
TEST(PropertyTables, EveryRowFitsItsKind) {
    for (const SpritePropertyEntry* row = CBaseSprite::kPropertyTable; row->name; ++row)
        EXPECT_TRUE(SpriteProperty_FormFits(*row)) << row->name;
}

// The tables are built here because lookups by tag answer nothing while they are unbuilt. IsKindOf
// follows the class chain: a button is an image and a label is not. Class names are case-sensitive
// and a null name answers 0. The tables are freed at the end so the next test starts without them.
TEST(PropertyTables, IsKindOfFollowsTheClassChain) {
    CEngineState state;
    ASSERT_EQ(BuildSpriteClassTables(), 1);
    std::unique_ptr<CBaseSprite> image(CreateSpriteByTag("image", &state));
    std::unique_ptr<CBaseSprite> button(CreateSpriteByTag("button", &state));
    std::unique_ptr<CBaseSprite> label(CreateSpriteByTag("label", &state));
    std::unique_ptr<CBaseSprite> plain(CreateSpriteByTag("node", &state));
    for (CBaseSprite* e : {image.get(), button.get(), label.get(), plain.get()})
        EXPECT_EQ(e->IsKindOf("CBaseSprite"), 1);
    EXPECT_EQ(image->IsKindOf("CSpriteImage"), 1);
    EXPECT_EQ(button->IsKindOf("CSpriteImage"), 1);
    EXPECT_EQ(label->IsKindOf("CSpriteImage"), 0);
    EXPECT_EQ(button->IsKindOf("cspriteimage"), 0);
    EXPECT_EQ(plain->IsKindOf(nullptr), 0);
    FreeSpriteClassTables();
}

}  // namespace
