// The text area: how many lines count, growth to the text, the copy
// selection a long press starts and its handles, rolling, the shadow rule,
// emoticons in and out, and what it draws.
#include "sprites_ext/textarea/sprite_text_area.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "graphics/face/face_image_pool.h"
#include "graphics/face/face_tags.h"
#include "graphics/font/font_handle.h"
#include "platform/base/mem.h"
#include "platform/base/work_meter.h"
#include "platform/text/metered_text.h"
#include "platform/text/str.h"
#include "sprites/services/sprite_services.h"
#include "sprites_ext/special_fixture.h"
#include "support/image_env.h"
#include "support/work_spent_meter.h"

namespace {

using specialtest::SpecialFixture;
using testsupport::ImageEnv;

class TextAreaTest : public SpecialFixture {
protected:
    CSpriteTextArea* Make(const testsupport::ElementAttributes& attributes) {
        return static_cast<CSpriteTextArea*>(Add(CSpriteTextArea::Create, attributes));
    }
    // The element point at the middle of the display unit.
    static void PointOf(CSpriteTextArea* area, int64_t index, int64_t* x, int64_t* y) {
        int64_t cx = 0, cy = 0, h = 0, nx = 0, ny = 0, nh = 0;
        ASSERT_TRUE(area->m_format.GetCharPos(index, &cx, &cy, &h));
        ASSERT_TRUE(area->m_format.GetCharPos(index + 1, &nx, &ny, &nh));
        *x = area->m_contentX + (ny == cy ? (cx + nx) / 2 : cx + 2);
        *y = area->m_contentY + cy + h / 2;
    }
    static const char* kLong;
};

const char* TextAreaTest::kLong =
    "one two three four five six seven eight nine ten eleven twelve thirteen";

TEST_F(TextAreaTest, LineCountFollowsLineModeAndMaxLines) {
    CSpriteTextArea* area = Make({{"rect", "0,0,60,40"}, {"text", kLong}});
    const int64_t laidOut = area->m_lineCount;
    ASSERT_GE(laidOut, 5) << "the text wraps into several lines";

    area->SetMultiline(0);
    area->RelayoutText();
    EXPECT_EQ(area->m_lineCount, 1) << "line mode 0 counts one line";

    area->SetMultiline(1);
    area->RelayoutText();
    EXPECT_TRUE(area->SetProperty("maxlines", "-1", 1));
    EXPECT_EQ(area->m_lineCount, laidOut) << "-1 never limits";
    EXPECT_TRUE(area->SetProperty("maxlines", "2", 1));
    EXPECT_EQ(area->m_lineCount, 2);
}

TEST_F(TextAreaTest, AutoExtendGrowsToTheTextAboveMinHeight) {
    CSpriteTextArea* area = Make({{"rect", "0,0,60,20"},
                                  {"line-height", "20"},
                                  {"line-dis", "1"},
                                  {"autoextend", "1"},
                                  {"minheight", "100"},
                                  {"text", "a\\nb"}});
    ASSERT_EQ(area->m_format.m_contentHeight, 40);
    EXPECT_EQ(area->m_rect.h, 100) << "a 40-pixel text keeps the minimum";
    std::string tall;
    for (int i = 0; i < 15; ++i) tall += "l\\n";
    tall += "l";
    EXPECT_TRUE(area->SetProperty("text", tall.c_str(), 1));
    ASSERT_GE(area->m_format.m_contentHeight, 300);
    EXPECT_EQ(area->m_rect.h, area->m_format.m_contentHeight);
    // The height came through the base's rectangle: one layout, no loop.
    EXPECT_EQ(area->m_rect.w, 60);
}

TEST_F(TextAreaTest, LongPressSelectsTheUnitBeforeThePoint) {
    CSpriteTextArea* area =
        Make({{"rect", "0,0,64,20"}, {"copy_paste", "1"}, {"text", "abcdefgh"}});
    Draw();
    int64_t x = 0, y = 0;
    PointOf(area, 0, &x, &y);
    EXPECT_EQ(area->OnMouseLongPress(x - 2, y), 1);
    EXPECT_EQ(area->m_selStart, 0);
    EXPECT_EQ(area->m_selEnd, 1);
    EXPECT_TRUE(area->m_selecting);
    EXPECT_TRUE(area->m_longPressed);

    int64_t x5 = 0, y5 = 0, h = 0;
    ASSERT_TRUE(area->m_format.GetCharPos(5, &x5, &y5, &h));
    EXPECT_EQ(area->OnMouseLongPress(x5 + 1, y5 + h / 2), 1);
    EXPECT_EQ(area->m_selStart, 4);
    EXPECT_EQ(area->m_selEnd, 5);

    area->SetProperty("copy_paste", "0", 1);
    area->CleanSelectText();
    EXPECT_EQ(area->OnMouseLongPress(x5 + 1, y5 + h / 2), 0) << "copy_paste off";
    EXPECT_FALSE(area->m_selecting);
}

TEST_F(TextAreaTest, EndHandleDraggedPastTheStartSwapsTheEnds) {
    CSpriteTextArea* area =
        Make({{"rect", "0,0,64,20"}, {"copy_paste", "1"}, {"text", "abcdefgh"}});
    Draw();
    int64_t x = 0, y = 0, h = 0;
    ASSERT_TRUE(area->m_format.GetCharPos(5, &x, &y, &h));
    area->OnMouseLongPress(x + 1, y + h / 2);  // (4, 5)
    // A press near the end grabs the end handle (the start is further).
    int64_t ex = 0, ey = 0, eh = 0;
    ASSERT_TRUE(area->m_format.GetCharPos(7, &ex, &ey, &eh));
    area->m_handleDrag = 0;
    area->m_selStart = 1;
    area->m_selEnd = 7;
    area->m_format.SetSelection(1, 7);
    EXPECT_EQ(area->OnMouseDown(ex + 1, ey + eh / 2), 0) << "the press is not consumed";
    EXPECT_EQ(area->m_handleDrag, 2);
    // Dragged to the first unit: the ends swap, the drag goes on as the start's.
    int64_t sx = 0, sy = 0, sh = 0;
    ASSERT_TRUE(area->m_format.GetCharPos(0, &sx, &sy, &sh));
    EXPECT_EQ(area->OnMouseMove(sx, sy + sh / 2), 1);
    EXPECT_EQ(area->m_selStart, 0);
    EXPECT_EQ(area->m_selEnd, 1);
    EXPECT_EQ(area->m_handleDrag, 1);
    EXPECT_EQ(area->m_format.m_selStart, 0);
    EXPECT_EQ(area->m_format.m_selEnd, 1);
    area->OnMouseUp(sx, sy);
    EXPECT_EQ(area->m_handleDrag, 0);
}

TEST_F(TextAreaTest, SelectAllAndCleanAndTheSelectedText) {
    CSpriteTextArea* area = Make({{"rect", "0,0,64,20"}, {"text", "<C:FF0000>ab<N>cd"}});
    area->SelectAllText();
    EXPECT_EQ(area->m_selStart, 0);
    EXPECT_EQ(area->m_selEnd, 4);
    Draw();
    WChar* selected = area->GetSelectedText();
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(std::u16string(selected), u"abcd");
    Mem_Free(selected);
    area->CleanSelectText();
    EXPECT_FALSE(area->m_selecting);
    EXPECT_EQ(area->m_selEnd, 0);
}

// Rolling of a text taller than its box: 2.6 s at the start, then step
// pixels every 100 ms until (height >> 1) - text height.
TEST_F(TextAreaTest, RollingWithAndWithoutLoop) {
    for (const char* loop : {"1", "0"}) {
        SCOPED_TRACE(loop);
        CSpriteTextArea* area = Make({{"rect", "0,0,60,20"},
                                      {"line-height", "20"},
                                      {"line-dis", "1"},
                                      {"step", "2"},
                                      {"loop", loop},
                                      {"text", "a\\nb\\nc"}});
        ASSERT_EQ(area->m_format.m_contentHeight, 60);
        ASSERT_EQ(area->m_rollEnd, 10 - 60);
        page.Tick(100);
        EXPECT_EQ(area->m_contentY, 0) << "resting";
        EXPECT_EQ(area->m_rollPause, 1);
        page.Tick(2500);
        EXPECT_EQ(area->m_contentY, 0) << "still resting";
        page.Tick(100);
        EXPECT_EQ(area->m_contentY, -2);
        page.Tick(50);
        EXPECT_EQ(area->m_contentY, -2) << "steps 100 ms apart";
        page.Tick(50);
        EXPECT_EQ(area->m_contentY, -4);
        for (int i = 0; i < 30; ++i) page.Tick(100);
        if (loop[0] == '1') {
            EXPECT_GT(area->m_contentY, -50) << "back to the top after reaching the end";
        } else {
            EXPECT_EQ(area->m_contentY, -50) << "stops at the end";
        }
        page.root()->RemoveChild(area);
        delete area;
    }
}

TEST_F(TextAreaTest, NoShadowWhenOverflowingWithAVerticalOffset) {
    CSpriteTextArea* area = Make({{"rect", "0,0,60,20"},
                                  {"line-height", "20"},
                                  {"shadow", "1"},
                                  {"shadow-color", "#102030"},
                                  {"shadow-alpha", "128"},
                                  {"text", "a\\nb"}});
    ASSERT_TRUE(area->IsOverflow());
    Draw();
    EXPECT_EQ(area->m_format.m_shadow, 0) << "offset (1, 1)";
    EXPECT_TRUE(area->SetProperty("shadow-offset", "1,0", 1));
    Draw();
    EXPECT_EQ(area->m_format.m_shadow, 1) << "offset (1, 0)";
    EXPECT_EQ(area->m_format.m_shadowColor, 0x80102030u);
    EXPECT_TRUE(area->SetProperty("text", "a", 1));
    EXPECT_TRUE(area->SetProperty("shadow-offset", "1,1", 1));
    Draw();
    EXPECT_EQ(area->m_format.m_shadow, 1) << "a text that fits keeps its shadow";
}

TEST_F(TextAreaTest, EmoticonsAreStoredAsFaceTagsAndComeBack) {
    CFaceImagePool faces(page.state());
    const char conf[] = "0xd8,0x3d,0xde,0x04;grin\n";
    faces.LoadText(conf, sizeof conf - 1);
    page.env.state.m_faceImages = &faces;
    CSpriteTextArea* area = Make({{"rect", "0,0,64,40"}});
    EXPECT_EQ(area->SetText(u"a\xD83D\xDE04z", 1), 1) << "the conversion changed the text";
    EXPECT_EQ(std::u16string(area->m_text),
              u"a" + std::u16string(kFaceTagPrefix) + u"grin" + kFaceTagSuffix + u"z");
    EXPECT_EQ(std::u16string(area->GetProperty_Text(0)), u"a\xD83D\xDE04z");
    EXPECT_EQ(area->SetText(u"plain", 1), 0);
    EXPECT_EQ(std::u16string(area->GetProperty_Text(0)), u"plain");
    EXPECT_EQ(area->SetText(nullptr, 1), 0);
    EXPECT_EQ(std::u16string(area->m_text), u"");
    page.root()->RemoveChild(area);
    delete area;
    page.env.state.m_faceImages = nullptr;
}

// What a text area shows: its text, its layout's text and runs, its lines
// and its place.
struct AreaState {
    std::u16string text;
    std::u16string display;
    int64_t runs = 0;
    std::vector<std::vector<int64_t>> segments;  // start, length, x, y, line
    int64_t lineCount = 0;
    int64_t contentHeight = 0;
    int64_t height = 0;
    int64_t contentY = 0;
    uint32_t color = 0;

    explicit AreaState(const CSpriteTextArea* area)
        : text(area->m_text),
          display(area->m_format.GetDisplayText(),
                  static_cast<size_t>(area->m_format.GetDisplayLength())),
          runs(area->m_format.GetRunCount()),
          lineCount(area->m_lineCount),
          contentHeight(area->m_format.m_contentHeight),
          height(area->m_rect.h),
          contentY(area->m_contentY),
          color(area->m_format.m_color) {
        for (int64_t i = 0; i < area->m_format.GetSegmentCount(); ++i) {
            const FormatSegment* s = area->m_format.GetSegment(i);
            segments.push_back({s->start, s->length, s->x, s->y, s->line});
        }
    }
    bool operator==(const AreaState& o) const {
        return text == o.text && display == o.display && runs == o.runs &&
               segments == o.segments && lineCount == o.lineCount &&
               contentHeight == o.contentHeight && height == o.height && contentY == o.contentY &&
               color == o.color;
    }
};

// A page's long text set while its code runs: every pass over it (its
// conversion to UTF-16, its emoticons turned into face tags, its copies,
// the layout's parse, the width measured and the lines) looks at the
// page's deadline. Told nothing is spent, the set is taken and tells at
// least what its passes tell one by one. With the deadline spent anywhere
// across that work, the set stops at its next look, in each stage of it,
// with nothing told after: the attribute is refused and the area keeps its
// old text, layout, lines and place. A colour that would parse the text
// again is refused the same way.
TEST_F(TextAreaTest, ALongTextSetStopsAtTheDeadlineAndKeepsTheOldText) {
    CFaceImagePool faces(page.state());
    const char conf[] = "0x26,0x3a,0x0,0x0;sun\n";
    faces.LoadText(conf, sizeof conf - 1);
    page.env.state.m_faceImages = &faces;
    const WorkMeter* meter = SpriteServices_WorkMeter();
    struct Case {
        const char* name;
        std::string piece;
        size_t bytes;
        std::set<std::string> stages;  // where the sweep must see it stop: where its work is
    } cases[] = {
        {"emoticons side by side", "\xE2\x98\xBA\xE2\x98\xBA ", 3000, {"before the layout", "parse"}},
        {"short tags", "<B>x</B> <C:FF0000>y<N> ", 64 * 1024,
         {"before the layout", "parse", "measure", "lines"}},
        {"plain words", "plain words wrap along the line ", 64 * 1024,
         {"before the layout", "parse", "measure", "lines"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string utf8;
        while (utf8.size() < c.bytes) utf8 += c.piece;
        const testsupport::ElementAttributes attributes{
            {"rect", "0,0,200,100"}, {"autoextend", "1"}, {"text", "old <B>text</B>"}};
        CSpriteTextArea* probe = Make(attributes);
        CSpriteTextArea* area = Make(attributes);
        const AreaState old(area);
        ASSERT_GT(old.segments.size(), 0u);

        testsupport::WorkSpentMeter spent;
        ASSERT_EQ(probe->SetProperty("text", utf8.c_str(), 1), 1);
        const uint64_t whole = spent.told;
        const int64_t displayed = probe->m_format.GetDisplayLength();
        const int64_t runs = probe->m_format.GetRunCount();
        ASSERT_GT(probe->m_format.GetSegmentCount(), 100);

        // The passes one by one, on the same text.
        spent.Reset(UINT64_MAX);
        const auto bytes = static_cast<int64_t>(utf8.size());
        const int64_t units = Str_Utf8ToWBufMetered(utf8.c_str(), bytes, nullptr, 0, meter);
        std::u16string wide(static_cast<size_t>(units), u' ');
        Str_Utf8ToWBufMetered(utf8.c_str(), bytes, &wide[0], units, meter);
        bool stopped = false;
        MemPtr<WChar> tagged(FaceTags_FromText(wide.c_str(), &faces, meter, &stopped));
        MemPtr<WChar> copy(tagged ? nullptr : WStr_NDupMetered(wide.c_str(), units, meter));
        {
            CFormatText layout(probe, probe->m_format.m_color);
            layout.SetText(tagged ? tagged.get() : copy.get());
            layout.SetFont(probe->GetFont());
            layout.m_paragraphSpacing = probe->m_lineSpacing;
            layout.Layout(probe->m_rect.w - 2, probe->m_lineHeight);
        }
        EXPECT_GE(whole + 3 * CFormatText::kMeterUnits, spent.told);

        std::string stage;
        spent.onSpent = [&] {
            const CFormatText& f = area->m_format;
            if (f.GetDisplayLength() == static_cast<int64_t>(old.display.size()) &&
                f.GetRunCount() == old.runs &&
                f.GetSegmentCount() == static_cast<int64_t>(old.segments.size())) {
                stage = "before the layout";
            } else if (f.GetSegmentCount() > 0) {
                stage = "lines";
            } else if (f.GetDisplayLength() == displayed && f.GetRunCount() == runs) {
                stage = "measure";
            } else {
                stage = "parse";
            }
        };
        std::set<std::string> seen;
        constexpr uint64_t kPoints = 24;
        for (uint64_t i = 0; i < kPoints; ++i) {
            const uint64_t allowance = whole * i / kPoints;
            SCOPED_TRACE(allowance);
            spent.Reset(allowance);
            stage.clear();
            EXPECT_EQ(area->SetProperty("text", utf8.c_str(), 1), 0);
            EXPECT_TRUE(spent.spent);
            EXPECT_EQ(spent.toldAfterSpent, 0u);
            EXPECT_LE(spent.toldWhenSpent,
                      allowance + 2 * CFormatText::kMeterUnits + 2 * CFormatText::kElementUnits);
            EXPECT_TRUE(AreaState(area) == old) << "stopped " << stage;
            seen.insert(stage);
        }
        EXPECT_EQ(seen, c.stages);

        // The colour parses the text again: stopped, it is not taken.
        spent.Reset(UINT64_MAX);
        ASSERT_EQ(probe->SetProperty("color", "#0000FF", 1), 1);
        const AreaState taken(probe);
        spent.Reset(spent.told / 2);
        EXPECT_EQ(probe->SetProperty("color", "#00FF00", 1), 0);
        EXPECT_TRUE(spent.spent);
        EXPECT_TRUE(AreaState(probe) == taken);
        // Told nothing is spent, the area takes the text after all.
        spent.Reset(UINT64_MAX);
        EXPECT_EQ(area->SetProperty("text", utf8.c_str(), 1), 1);
        EXPECT_EQ(std::u16string(area->m_text), std::u16string(probe->m_text));
        EXPECT_EQ(area->m_format.GetSegmentCount(), probe->m_format.GetSegmentCount());
        for (CSpriteTextArea* made : {probe, area}) {
            page.root()->RemoveChild(made);
            delete made;
        }
    }
    page.env.state.m_faceImages = nullptr;
}

TEST_F(TextAreaTest, AttributesAndCopies) {
    CSpriteTextArea* area = Make({{"rect", "0,0,60,40"},
                                  {"v-align", "CENTER"},
                                  {"h-align", "right"},
                                  {"maxlines", "3"},
                                  {"text", "abc"}});
    EXPECT_TRUE(area->m_editState & kTextAreaCentred);
    EXPECT_EQ(area->SetProperty("v-align", "", 1), 0) << "an empty value is refused";
    EXPECT_STREQ(area->GetTagName(), "textarea");
    EXPECT_EQ(area->GetHandlerCount(), kSpriteBaseHandlerCount);
    area->SelectAllText();
    auto* copy = static_cast<CSpriteTextArea*>(area->Clone());
    EXPECT_EQ(std::u16string(copy->m_text), u"abc");
    EXPECT_EQ(copy->m_maxLines, 3);
    EXPECT_FALSE(copy->m_selecting);
    EXPECT_FALSE(copy->m_layoutReady);
    EXPECT_TRUE(copy->m_editState & kTextAreaCentred);
    delete copy;
}

TEST_F(TextAreaTest, DrawsTextWithShadowAndHandles) {
    page.env.Put(u"MODULE:\\app\\start.png", ImageEnv::SolidPng(8, 8, 0x6000C000));
    page.env.Put(u"MODULE:\\app\\end.png", ImageEnv::SolidPng(8, 8, 0x600000C0));
    CSpriteTextArea* area = Make({{"rect", "4,4,56,40"},
                                  {"color", "#FFFFFF"},
                                  {"shadow", "1"},
                                  {"shadow-color", "#FF0000"},
                                  {"copy_paste", "1"},
                                  {"src_startpoint", "file://start.png"},
                                  {"src_endpoint", "file://end.png"},
                                  {"text", "Hello"}});
    int64_t x = 0, y = 0, h = 0;
    Draw();
    ASSERT_TRUE(area->m_format.GetCharPos(3, &x, &y, &h));
    area->OnMouseLongPress(x + 1, y + h / 2);
    ASSERT_TRUE(area->m_selecting);
    Draw();
    EXPECT_TRUE(Matches("textarea_shadow_handles", 0, 2));
}

}  // namespace

// A character beyond the basic plane (U+1D538, a surrogate pair, which the
// test font has) is one character: measured as its glyph, never broken
// between its halves, drawn as its glyph rather than two missing-glyph
// boxes.
TEST_F(TextAreaTest, CharactersBeyondTheBasicPlaneStayWhole) {
    const std::u16string one = u"\xD835\xDD38";
    const std::u16string five = one + one + one + one + one;
    CSpriteTextArea* probe = Make({{"rect", "0,0,200,20"}, {"text", "x"}});
    CFontHandle* font = probe->GetFont();
    ASSERT_NE(font, nullptr);
    const int64_t glyph = font->MeasureText(one.c_str(), 2);
    const int64_t box = font->MeasureText(u"\xD835", 1);
    ASSERT_GT(glyph, 0);
    EXPECT_EQ(font->MeasureText(five.c_str(), 10), 5 * glyph) << "one advance per character";
    EXPECT_LT(glyph, 2 * box) << "not two boxes";
    EXPECT_EQ(font->FitChars(glyph + glyph / 2, five.c_str(), 10), 2);
    EXPECT_EQ(font->FitChars(glyph * 5 / 2, five.c_str(), 10), 4);
    // Room for a character and a lone half's box: still one character.
    EXPECT_EQ(font->FitChars(glyph + box, five.c_str(), 10), 2);

    // Lines of two and a half characters' width: 2, 2 and 1 characters.
    const std::string width = std::to_string(glyph * 5 / 2);
    MemPtr<char> utf8(WStr_ToUtf8Dup(five.c_str()));
    CSpriteTextArea* area = Make({{"rect", ("0,0," + width + ",100").c_str()}, {"text", utf8.get()}});
    ASSERT_EQ(area->m_format.GetSegmentCount(), 3);
    for (int64_t i = 0; i < 3; ++i) {
        const FormatSegment* segment = area->m_format.GetSegment(i);
        EXPECT_EQ(segment->start, 4 * i);
        EXPECT_EQ(segment->length, i < 2 ? 4 : 2);
    }

    // Narrower than one character: each line still takes a whole one.
    const std::string narrow = std::to_string(glyph - 2);
    MemPtr<char> two(WStr_ToUtf8Dup((one + one).c_str()));
    CSpriteTextArea* thin = Make({{"rect", ("0,0," + narrow + ",100").c_str()}, {"text", two.get()}});
    ASSERT_EQ(thin->m_format.GetSegmentCount(), 2);
    EXPECT_EQ(thin->m_format.GetSegment(0)->length, 2);
    EXPECT_EQ(thin->m_format.GetSegment(1)->start, 2);
    page.root()->RemoveChild(thin);
    delete thin;

    // Drawn, the one character covers no more than its advance. (The
    // pair travels as the engine's UTF-8 of its two units.)
    MemPtr<char> one8(WStr_ToUtf8Dup(one.c_str()));
    page.root()->RemoveChild(area);
    delete area;
    CSpriteTextArea* shown =
        Make({{"rect", "0,20,64,20"}, {"color", "#000000"}, {"text", one8.get()}});
    ASSERT_NE(shown, nullptr);
    Draw(0xFFFFFFFF);
    int lit = 0, beyond = 0;
    for (int y = 20; y < 40; ++y) {
        for (int x = 0; x < kW; ++x) {
            if ((SoftAt(x, y) & 0xFF) >= 128) continue;
            ++lit;
            if (x > glyph + 1) ++beyond;
        }
    }
    EXPECT_GT(lit, 0);
    EXPECT_EQ(beyond, 0);
}
