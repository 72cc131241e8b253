// The label with the repository's test font: sizing, postfix, autoextend,
// alignment attributes, line breaks, copies and drawing, a long line drawn
// far along it included, and one cut by a postfix as it moves.
#include "sprites/label/sprite_label.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "graphics/canvas/canvas.h"
#include "graphics/core/engine_state.h"
#include "graphics/device/gfx_device.h"
#include "graphics/font/font.h"
#include "graphics/font/font_handle.h"
#include "graphics/font/font_pool.h"
#include "shell/bridge/objc_font.h"
#include "sprites/classes/sprite_class_table.h"
#include "support/image_compare.h"
#include "support/test_fonts.h"

namespace {

using Attributes = std::vector<std::pair<const char*, const char*>>;

class LabelTest : public ::testing::Test {
protected:
    LabelTest() { state.m_fontPool = &pool; }
    ~LabelTest() override { state.m_fontPool = nullptr; }

    // A label built the way the page loader builds one: attributes, then
    // the end of the attribute pass.
    std::unique_ptr<CSpriteLabel> Build(const Attributes& attributes) {
        std::unique_ptr<CSpriteLabel> label(
            static_cast<CSpriteLabel*>(CSpriteLabel::Create(&state)));
        for (const auto& a : attributes) label->SetProperty(a.first, a.second, 0);
        label->PropertySettingFinished();
        return label;
    }
    // The font a label without a font record draws in.
    CFontHandle* DefaultFont() {
        return pool.GetFont(Font_GetBaseName(), Font_GetDefaultSize(), Font_GetDefaultUnit(),
                            Font_GetDefaultStyle(), 1);
    }
    static std::u16string Text(const CSpriteLabel& label) {
        return label.m_text ? std::u16string(label.m_text) : std::u16string();
    }

    testsupport::ScopedTestFonts fonts;
    CEngineState state;
    CFontPool pool{nullptr};
};

TEST_F(LabelTest, ANewLabelAndItsClass) {
    std::unique_ptr<CSpriteLabel> label(static_cast<CSpriteLabel*>(CSpriteLabel::Create(&state)));
    EXPECT_EQ(label->m_flags, 0x11u);
    EXPECT_EQ(label->m_style, 0x200FFu);
    EXPECT_EQ(label->m_shadowX, 1);
    EXPECT_EQ(label->m_shadowY, 1);
    EXPECT_EQ(label->m_visibleLength, -1);
    EXPECT_EQ(label->GetHandlerSlotCount(), 33u);
    EXPECT_STREQ(label->GetTagName(), "label");
    EXPECT_EQ(label->IsKindOf("CSpriteLabel"), 1);
    EXPECT_EQ(label->IsKindOf("CSpriteImage"), 0);

    ASSERT_EQ(BuildSpriteClassTables(), 1);
    std::unique_ptr<CBaseSprite> byTag(CreateSpriteByTag("label", &state));
    EXPECT_EQ(byTag->GetClassInfo(), &CSpriteLabel::kClassNode);
    // Composite text elements chain to the label's class.
    std::unique_ptr<CBaseSprite> scrolling(CreateSpriteByTag("scrolltext", &state));
    EXPECT_EQ(IsKindOfByTag(scrolling.get(), "label"), 1);
    FreeSpriteClassTables();
}

TEST_F(LabelTest, ALabelWithoutASizeTakesTheTextSize) {
    auto label = Build({{"text", "Hello"}});
    CFontHandle* font = DefaultFont();
    ASSERT_NE(font, nullptr);
    const int64_t width = font->MeasureText(u"Hello", -1);
    EXPECT_GT(width, 20);
    EXPECT_EQ(label->m_rect.w, width);
    EXPECT_EQ(label->m_rect.h, font->GetHeight());
    EXPECT_EQ(label->m_textWidth, width);

    // One given side is not enough: both are taken.
    auto tall = Build({{"text", "Hello"}, {"rect", "0,0,0,50"}});
    EXPECT_EQ(tall->m_rect.w, width);
    EXPECT_EQ(tall->m_rect.h, font->GetHeight());
    // A full size stays.
    auto sized = Build({{"text", "Hello"}, {"rect", "0,0,10,50"}});
    EXPECT_EQ(sized->m_rect.w, 10);
    EXPECT_EQ(sized->m_rect.h, 50);

    // A bigger inherited font measures wider.
    auto big = Build({{"font-size", "24"}, {"text", "Hello"}});
    EXPECT_GT(big->m_rect.w, width);
}

TEST_F(LabelTest, AutoextendWidensButNeverShrinks) {
    auto label = Build({{"text", "ab"}, {"autoextend", "true"}});
    const int64_t small = label->m_rect.w;
    label->SetProperty("text", "a much longer text", 1);
    const int64_t wide = DefaultFont()->MeasureText(u"a much longer text", -1);
    EXPECT_EQ(label->m_rect.w, wide);
    EXPECT_GT(wide, small);
    label->SetProperty("text", "a", 1);
    EXPECT_EQ(label->m_rect.w, wide);
    // A requested width below the text width is raised.
    label->SetProperty("text", "a much longer text", 1);
    label->SetRect(0, 0, 5, 20);
    EXPECT_EQ(label->m_rect.w, wide);

    // Switching it on widens at once; without it a new text changes nothing.
    auto fixed = Build({{"text", "ab"}, {"rect", "0,0,4,20"}});
    fixed->SetProperty("text", "a much longer text", 1);
    EXPECT_EQ(fixed->m_rect.w, 4);
    fixed->SetProperty("autoextend", "1", 1);
    EXPECT_EQ(fixed->m_rect.w, wide);
}

TEST_F(LabelTest, AlignmentWordsAndRefusals) {
    auto label = Build({{"text", "x"}, {"rect", "0,0,40,20"}});
    struct Case {
        const char* name;
        const char* value;
        int answer;
        uint32_t hAlign, vAlign;
    };
    const Case cases[] = {
        {"h-align", "Center", 1, 4, 2},   {"h-align", "RIGHT", 1, 1, 2},
        {"h-align", "middle", 1, 1, 2},  // another word: accepted, unchanged
        {"h-align", "", 0, 1, 2},        // empty: refused
        {"h-align", "left", 1, 0, 2},     {"v-align", "bottom", 1, 0, 3},
        {"v-align", "baseline", 1, 0, 3}, {"v-align", "", 0, 0, 3},
        {"v-align", "CENTER", 1, 0, 4},   {"v-align", "top", 1, 0, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(label->SetProperty(c.name, c.value, 0), c.answer) << c.name << " " << c.value;
        EXPECT_EQ(label->HAlign(), c.hAlign) << c.value;
        EXPECT_EQ(label->VAlign(), c.vAlign) << c.value;
    }
    label->m_visibleLength = 3;
    label->SetProperty("h-align", "left", 0);
    EXPECT_EQ(label->m_visibleLength, -1);
}

TEST_F(LabelTest, AttributesIntoTheirFields) {
    auto label = Build({{"color", "#102030"},
                        {"shadow", "TRUE"},
                        {"shadow-color", "#AABBCC"},
                        {"shadow-alpha", "0x1F0"},  // decimal only: 0
                        {"shadow-offset", "-2,3"}});
    EXPECT_EQ(label->m_color, 0x102030u);
    EXPECT_TRUE(label->ShadowOn());
    EXPECT_EQ(label->m_shadowColor, 0xAABBCCu);
    EXPECT_EQ(label->m_style & 0xFF, 0u);
    EXPECT_EQ(label->m_shadowX, -2);
    EXPECT_EQ(label->m_shadowY, 3);
    label->SetProperty("shadow-alpha", "300", 0);  // low 8 bits
    EXPECT_EQ(label->m_style & 0xFF, 44u);
    label->SetProperty("shadow", "no", 0);
    EXPECT_FALSE(label->ShadowOn());

    // No text gives an empty text; the getter answers the label's own.
    label->SetProperty("text", "", 0);
    ASSERT_NE(label->m_text, nullptr);
    EXPECT_EQ(Text(*label), u"");
    label->SetProperty("text", "caf\xC3\xA9", 0);
    const SpritePropertyValue value = label->GetProperty("text", 0);
    EXPECT_EQ(value.tag, 5);
    EXPECT_EQ(value.WText(), label->m_text);
    EXPECT_EQ(Text(*label), u"caf\u00e9");
}

TEST_F(LabelTest, ACopyKeepsItsSettingsAndOwnsItsTexts) {
    auto label = Build({{"text", "copy me"},
                        {"postfix", "~"},
                        {"color", "#FF0000"},
                        {"shadow", "1"},
                        {"autoextend", "1"},
                        {"h-align", "right"}});
    label->m_textX = 7;
    std::unique_ptr<CSpriteLabel> copy(static_cast<CSpriteLabel*>(label->Clone()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->m_style, label->m_style);
    EXPECT_EQ(copy->m_color, 0xFF0000u);
    EXPECT_EQ(copy->m_textWidth, label->m_textWidth);
    EXPECT_EQ(copy->m_textX, 0);
    EXPECT_NE(copy->m_text, label->m_text);
    EXPECT_NE(copy->m_postfix, label->m_postfix);
    label.reset();
    EXPECT_EQ(Text(*copy), u"copy me");
    EXPECT_EQ(std::u16string(copy->m_postfix), u"~");
}

// Drawing on a software canvas.
class LabelDrawTest : public LabelTest {
protected:
    static constexpr int kW = 64;
    static constexpr int kH = 40;

    LabelDrawTest() {
        canvas.Create(kW, kH, kDeviceModeSoftware);
        canvas.ClearRect(0, 0, kW, kH);
    }
    void Draw(CBaseSprite* element) { CBaseSprite::DrawThroughProtocol(element, &canvas); }
    // The columns holding any non-black pixel in the rows [top, bottom).
    std::pair<int, int> InkColumns(int top, int bottom) const {
        int first = -1, last = -1;
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < kW; ++x) {
                const uint8_t* p = canvas.GetDevice()->pixels + (y * kW + x) * 4;
                if (p[0] | p[1] | p[2]) {
                    if (first < 0 || x < first) first = x;
                    if (x > last) last = x;
                }
            }
        }
        return {first, last};
    }

    CCanvas canvas{&state};
};

TEST_F(LabelDrawTest, LabelsMatchTheirReference) {
    // Centred with a shadow; bottom-right aligned; cut with a postfix.
    auto centred = Build({{"text", "Mid"},
                          {"rect", "0,0,64,14"},
                          {"h-align", "center"},
                          {"v-align", "center"},
                          {"color", "#00FFFFFF"},  // alpha byte 0: opaque white
                          {"shadow", "1"},
                          {"shadow-color", "#FF0000"},
                          {"shadow-alpha", "0"}});  // 0: an opaque shadow
    auto right = Build({{"text", "Rt"},
                        {"rect", "0,14,64,13"},
                        {"h-align", "right"},
                        {"v-align", "bottom"},
                        {"color", "#80FFFF00"}});
    auto cut = Build({{"text", "Wide text here"},
                      {"rect", "0,27,44,13"},
                      {"postfix", "..."},
                      {"h-align", "right"},  // a cut text is drawn from the left
                      {"color", "#FF00FF00"}});
    Draw(centred.get());
    Draw(right.get());
    Draw(cut.get());
    EXPECT_TRUE(testsupport::MatchesReference("sprites/labels.png", canvas.GetDevice()->pixels, kW,
                                              kH, kW * 4, 8));
}

TEST_F(LabelDrawTest, APostfixReplacesOnlyWhatDoesNotFit) {
    CFontHandle* font = DefaultFont();
    const std::u16string text = u"Wide text here";
    auto cut = Build({{"text", "Wide text here"}, {"rect", "0,0,44,13"}, {"postfix", "..."}});
    Draw(cut.get());
    // The most characters that leave room for the postfix.
    const int64_t room = 44 - font->MeasureText(u"...", -1);
    int64_t fit = 0;
    while (fit < static_cast<int64_t>(text.size()) &&
           font->MeasureText(text.c_str(), fit + 1) <= room)
        ++fit;
    EXPECT_EQ(cut->m_visibleLength, fit);
    EXPECT_GT(fit, 0);
    EXPECT_EQ(cut->m_postfixX, font->MeasureText(text.c_str(), fit));

    // A text that fits draws whole, without the postfix.
    auto fits =
        Build({{"text", "ok"}, {"rect", "0,20,44,13"}, {"postfix", "..."}, {"color", "#FFFFFF"}});
    Draw(fits.get());
    EXPECT_EQ(fits->m_visibleLength, -1);
    const auto ink = InkColumns(20, 33);
    EXPECT_GE(ink.first, 0);
    EXPECT_LE(ink.second, font->MeasureText(u"ok", -1) + 1);
}

TEST_F(LabelDrawTest, ALabelNarrowerThanItsPostfixDrawsThePostfixAlone) {
    auto narrow = Build(
        {{"text", "Some text"}, {"rect", "10,0,4,13"}, {"postfix", "..."}, {"color", "#FFFFFF"}});
    Draw(narrow.get());
    EXPECT_EQ(narrow->m_visibleLength, 0);
    EXPECT_EQ(narrow->m_postfixX, 0);
    // Nothing leaves the label's own four columns.
    const auto ink = InkColumns(0, 13);
    EXPECT_GE(ink.first, 10);
    EXPECT_LE(ink.second, 13);
}

TEST_F(LabelDrawTest, LineBreaksDrawAsSpacesOnOneLine) {
    auto broken = Build({{"text", "a\nb\r\nc"}, {"rect", "0,0,64,13"}});
    auto spaced = Build({{"text", "a b  c"}, {"rect", "0,0,64,13"}});
    Draw(broken.get());
    EXPECT_EQ(Text(*broken), u"a b  c");
    std::vector<uint8_t> first(canvas.GetDevice()->pixels,
                               canvas.GetDevice()->pixels + kW * kH * 4);
    canvas.ClearRect(0, 0, kW, kH);
    Draw(spaced.get());
    EXPECT_TRUE(testsupport::ImagesMatch(first.data(), kW * 4, canvas.GetDevice()->pixels, kW * 4,
                                         kW, kH, 0));
}

TEST_F(LabelDrawTest, TheCanvasAlphaScalesTheText) {
    auto label = Build({{"text", "H"}, {"rect", "0,0,20,13"}, {"color", "#FFFFFF"}});
    canvas.m_alpha = 128;
    Draw(label.get());
    // The text colour's alpha is (128 + 1) * 255 >> 8 = 128.
    EXPECT_EQ(Device_GetTextColor(canvas.GetDevice()), 0x80FFFFFFu);
}

// A label moved far along a long line draws from a place before which
// nothing of it shows: what shows is what the whole line shows there, to
// the last level, wherever that place falls (between a kerned pair, after
// a tab the layout passes over, inside a pair of surrogates, on a mark),
// as the label moves on along the line and back; and a move along the line
// costs what it shows and how far it moved, not what lies before it.
TEST_F(LabelDrawTest, ALongLineFarAlongShowsWhatTheWholeLineShowsThere) {
    const std::u16string pattern = u"Scrolling text, AV Wa To. ";
    std::u16string text;
    while (text.size() < 20000) text += pattern;
    // At the units a line may be cut at: a kerned pair across them, across
    // a tab, a pair of surrogates around them, a mark on them, a mark
    // before them reaching over the letter on them.
    size_t reaching = 0;
    for (size_t m = 1; m * 256 + 2 < text.size(); ++m) {
        const size_t at = m * 256;
        switch (m % 5) {
            case 0: text[at - 1] = u'A'; text[at] = u'V'; break;
            case 1: text[at - 1] = u'A'; text[at] = u'\t'; text[at + 1] = u'V'; break;
            case 2: text[at - 1] = 0xD800; text[at] = 0xDF00; break;  // U+10300
            case 3: text[at - 1] = u'e'; text[at] = 0x0301; break;
            default:
                text[at - 2] = u'i';
                text[at - 1] = 0x0360;  // a tilde over two letters
                text[at] = u'x';
                if (!reaching && at > 10000) reaching = at;
        }
    }
    const int64_t length = static_cast<int64_t>(text.size());
    // Large enough for its kerned pairs to move glyphs by pixels.
    auto label =
        Build({{"rect", "0,0,10000000,40"}, {"font-size", "40"}, {"color", "#FFFFFF"}});
    ASSERT_TRUE(label->SetProperty_Text(text.c_str(), 0, length));
    CFontHandle* font = label->GetFont();
    ASSERT_NE(font, nullptr);
    const int64_t lineWidth = font->MeasureText(text.c_str(), length);
    ASSERT_GT(lineWidth, 360000);

    // Where the letter under the reaching mark begins on the line.
    const int64_t underMark = font->MeasureText(text.c_str(), reaching + 1) -
                              font->MeasureText(text.c_str() + reaching, 1);

    CCanvas whole{&state};
    whole.Create(kW, kH, kDeviceModeSoftware);
    int64_t furthest = 0;
    // Along the line, back a little, on to near its end, and back.
    for (int64_t shift : {int64_t{0}, int64_t{12001}, int64_t{119989}, int64_t{119952},
                          int64_t{245797}, int64_t{348919}, int64_t{348882}, lineWidth - 40,
                          int64_t{311111}, underMark, underMark - 3, int64_t{4957}}) {
        canvas.ClearRect(0, 0, kW, kH);
        label->SetRect(-shift, 0, 10000000, 40);
        Draw(label.get());
        // The whole line, drawn where the label draws it.
        GfxDevice* device = whole.GetDevice();
        whole.ClearRect(0, 0, kW, kH);
        Device_SetFont(device, font->GetHandle());
        Device_SetTextColor(device, Device_GetTextColor(canvas.GetDevice()));
        Device_SetClipRect(device, 0, 0, kW, 40);
        Device_DrawText(device, static_cast<int32_t>(-shift), 0, text.c_str(), length, 0);
        EXPECT_TRUE(testsupport::ImagesMatch(device->pixels, kW * 4, canvas.GetDevice()->pixels,
                                             kW * 4, kW, kH, 0))
            << "moved " << shift;
        int64_t lit = 0;
        for (int i = 0; i < kW * kH; ++i) lit += canvas.GetDevice()->pixels[i * 4] > 128;
        EXPECT_GT(lit, 20) << "moved " << shift;
        furthest = std::max(furthest, shift);
    }
    ASSERT_GT(furthest, 348000);

    // Moved on by a few pixels far along the line, a paint lays out a few
    // pieces of it, each a few times (where the line stops showing is
    // looked for a piece at a time, then the picture is measured and
    // drawn), not the eighteen thousand units before what shows.
    label->SetRect(-348919, 0, 10000000, 40);
    Draw(label.get());
    for (int64_t step = 1; step <= 8; ++step) {
        const uint64_t before = objC_TextWork().unitsLaidOut;
        label->SetRect(-348919 - 37 * step, 0, 10000000, 40);
        Draw(label.get());
        EXPECT_LE(objC_TextWork().unitsLaidOut - before, 16u * 256) << "step " << step;
    }
}

}  // namespace

namespace {

// A label cut by a postfix keeps its fit while it only moves: a box a
// million pixels wide on a line of two hundred thousand characters fits a
// hundred thousand of them, measured once for the width, not again at every
// move (a label moved each frame would measure what its box holds each
// time). What it shows, moved, is what a label placed there afresh shows:
// the end of what fits, and the postfix.
TEST_F(LabelDrawTest, ALabelCutByAPostfixKeepsItsFitWhileItMoves) {
    std::u16string text;
    while (text.size() < 200000) text += u"Scrolling text, AV Wa To. ";
    text.resize(200000);
    const Attributes attributes = {
        {"rect", "0,0,1000000,40"}, {"postfix", "..."}, {"color", "#FFFFFF"}};
    auto label = Build(attributes);
    ASSERT_TRUE(label->SetProperty_Text(text.c_str(), 0, static_cast<int64_t>(text.size())));
    Draw(label.get());
    const int64_t fit = label->m_visibleLength;
    ASSERT_GT(fit, 50000);
    ASSERT_LT(fit, static_cast<int64_t>(text.size()));
    // The end of what fits stands 20 pixels into the canvas (the first
    // move finds where along the line that is); each move on lays out a
    // few pieces of what shows.
    const int64_t start = 20 - label->m_postfixX;
    label->SetRect(start, 0, 1000000, 40);
    Draw(label.get());
    for (int64_t step = 1; step <= 8; ++step) {
        const int64_t x = start + step * 3;
        const uint64_t before = objC_TextWork().unitsLaidOut;
        label->SetRect(x, 0, 1000000, 40);
        canvas.ClearRect(0, 0, kW, kH);
        Draw(label.get());
        EXPECT_LE(objC_TextWork().unitsLaidOut - before, 16u * 256) << "step " << step;
        EXPECT_EQ(label->m_visibleLength, fit) << "step " << step;

        auto fresh = Build(attributes);
        ASSERT_TRUE(fresh->SetProperty_Text(text.c_str(), 0, static_cast<int64_t>(text.size())));
        fresh->SetRect(x, 0, 1000000, 40);
        CCanvas other{&state};
        other.Create(kW, kH, kDeviceModeSoftware);
        other.ClearRect(0, 0, kW, kH);
        CBaseSprite::DrawThroughProtocol(fresh.get(), &other);
        EXPECT_TRUE(testsupport::ImagesMatch(other.GetDevice()->pixels, kW * 4,
                                             canvas.GetDevice()->pixels, kW * 4, kW, kH, 0))
            << "step " << step;
        int64_t lit = 0;
        for (int i = 0; i < kW * kH; ++i) lit += canvas.GetDevice()->pixels[i * 4] > 128;
        EXPECT_GT(lit, 20) << "step " << step;
    }
    // A new width fits again.
    label->SetRect(start, 0, 900000, 40);
    Draw(label.get());
    EXPECT_LT(label->m_visibleLength, fit);
}

}  // namespace
