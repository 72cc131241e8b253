// The lyric view: its lines and their times, the current line by the
// playing time and its glide, "select", drags and the page's
// OnCurLineChanged, and views without a font or without a width.
#include "sprites_ext/lyric/sprite_lyric.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"
#include "graphics/font/font_handle.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "support/element_page.h"

namespace {

std::string Utf8(const WChar* text) {
    MemPtr<char> utf8(WStr_ToUtf8Dup(text ? text : u""));
    return utf8 ? utf8.get() : "";
}

// Each test adds its sprites to one ElementPage, whose script log, clock, font pool and pointer
// input the tests read and drive.
class LyricTest : public ::testing::Test {
protected:
    // The page builds the sprite through CSpriteLyric::Create, so the cast relies on the page
    // returning that created sprite.
    CSpriteLyric* Add(const testsupport::ElementAttributes& attributes) {
        return static_cast<CSpriteLyric*>(page.Add(&CSpriteLyric::Create, attributes));
    }
    // Every line as "time:text", joined by "|".
    static std::string Lines(const CSpriteLyric* lyric) {
        // A view with no lines gives an empty string, which is what the table's empty-text case
        // expects.
        std::string out;
        for (int64_t i = 0; i < lyric->LineCount(); ++i) {
            if (i) out += "|";
            out += std::to_string(lyric->Line(i)->time) + ":" + Utf8(lyric->Line(i)->text);
        }
        return out;
    }
    std::vector<int64_t> LineChanges() {
        std::vector<int64_t> out;
        for (const auto& call : page.script.calls) {
            if (call.function == "Changed" && call.form == "SpriteInt")
                out.push_back(call.values.at(0));
        }
        return out;
    }
    testsupport::ElementPage page;
};

TEST_F(LyricTest, LinesAreReadFromTheirTimeTags) {
    struct Case {
        const char* text;
        const char* lines;
    } cases[] = {
        {"[00:10]a\r\n[00:20]b", "10:a|20:b"},
        {"[1:05.50]x", "65:x"},
        {"[ar:Singer]x", "0:x"},
        {"plain\n[00:03]shown", "3:shown"},
        {"[00:10][00:30]x", "10:[00:30]x"},
        {"[2]x\n[ 1: 2]y\n[-1:30]z", "120:x|62:y|-30:z"},
        {"[00:01\nbroken]\n[00:02]ok", "2:ok"},
        {"[99999999999:99999999999]big", "130996502467:big"},  // each part kept in 32 bits
        {"", ""},
    };
    // The table shows that only a line's first tag sets its time, so "[00:30]x" stays text. A tag
    // that isn't a number counts as 0 seconds, and a line without a tag is dropped. A lone number
    // counts as minutes (2 gives 120), and spaces inside parts are accepted (1:2 gives 62). A
    // negative minute part still adds its seconds (-60 + 30 gives -30), and a tag broken across
    // lines drops both halves.
    for (const Case& c : cases) {
        CSpriteLyric* lyric = Add({{"rect", "0,0,200,100"}, {"text", c.text}});
        EXPECT_EQ(Lines(lyric), c.lines) << c.text;
    }
}

TEST_F(LyricTest, LinesStackByTheLineHeightAndTheRowsTheyWrapTo) {
    CSpriteLyric* lyric = Add({{"rect", "0,0,120,100"},
                               {"text", "[0:1]a\n[0:2]a line far too long for the view\n[0:3]c"}});
    CFontHandle* font = lyric->GetFont();
    ASSERT_NE(font, nullptr);
    // Each line's height is the element font's height plus kLineGap, and a line's top is the sum
    // of the heights above it.
    const int64_t lineHeight = font->GetHeight() + CSpriteLyric::kLineGap;
    EXPECT_EQ(lyric->m_lineHeight, lineHeight);
    ASSERT_EQ(lyric->LineCount(), 3);
    EXPECT_EQ(lyric->Line(0)->top, 0);
    EXPECT_EQ(lyric->Line(1)->top, lineHeight);
    // The long line takes more rows, each a focus row apart.
    const int64_t rowAdvance = lyric->GetFocusFont()->GetHeight() + CSpriteLyric::kRowGap;
    const int64_t extra = lyric->Line(2)->top - 2 * lineHeight;
    EXPECT_GT(extra, 0);
    EXPECT_EQ(extra % rowAdvance, 0);
    // The normal width is the whole text measured unwrapped, with -1 for its length.
    EXPECT_EQ(lyric->Line(1)->normalWidth,
              font->MeasureText(u"a line far too long for the view", -1));
    // The focus font is the element's grown by the font step.
    lyric->SetProperty("font-step", "6", 1);
    EXPECT_GT(lyric->GetFocusFont()->GetHeight(), font->GetHeight());
}

// The current line is the last one whose time is not after the playing time: 15 gives 0, 25 gives
// 1, and exact times 10 and 20 hit their own lines. A non-negative time before the first line
// keeps the current line, and a negative one clears it.
TEST_F(LyricTest, ThePlayingTimePicksTheCurrentLine) {
    CSpriteLyric* lyric = Add({{"rect", "0,0,200,100"}, {"text", "[00:10]a\n[00:20]b"}});
    EXPECT_EQ(lyric->m_curLine, CSpriteLyric::kNoLine);
    EXPECT_EQ(lyric->GetProperty("curtime", 0).value1, 0);
    struct Step {
        const char* time;
        int64_t line;
    } steps[] = {{"15", 0}, {"25", 1}, {"5", 1},
                 {"10", 0}, {"20", 1}, {"-1", CSpriteLyric::kNoLine}};
    for (const Step& s : steps) {
        EXPECT_EQ(lyric->SetProperty("curtime", s.time, 1), 1);
        EXPECT_EQ(lyric->m_curLine, s.line) << s.time;
    }
    lyric->SetCurTime(25);
    // Reading "curtime" gives the current line's time, 20, not the 25 that was fed.
    EXPECT_EQ(lyric->GetProperty("curtime", 0).value1, 20);
    // While the user drags the lines, time feeding is refused.
    page.Press(10, 10);
    // A press on the view counts as a drag, so SetCurTime returns 0 and the line stays 1 until the
    // release.
    EXPECT_EQ(lyric->SetCurTime(12), 0);
    EXPECT_EQ(lyric->m_curLine, 1);
    page.Release(10, 10);
    EXPECT_EQ(lyric->SetCurTime(12), 1);
    EXPECT_EQ(lyric->m_curLine, 0);
}

TEST_F(LyricTest, AGlideOfAHundredPixelsTakesEightTicks) {
    CSpriteLyric* lyric = Add({{"rect", "0,0,200,300"},
                               {"line-height", "100"},
                               {"text", "[00:10]a\n[00:20]b\n[00:30]c"}});
    lyric->SetCurTime(15);
    page.Tick(10);  // the glide to line 0 goes nowhere
    lyric->SetCurTime(25);
    EXPECT_EQ(lyric->m_position, 0) << "snapped to line 0 at offset 0";
    std::vector<int64_t> moves;
    int64_t last = lyric->m_position;
    for (int i = 0; i < 10; ++i) {
        page.Tick(10);
        moves.push_back(last - lyric->m_position);
        last = lyric->m_position;
    }
    // The first tick moves 16 and the next seven 12 each, 16 + 7 × 12 = 100, after which the glide
    // has ended.
    EXPECT_EQ(moves, (std::vector<int64_t>{16, 12, 12, 12, 12, 12, 12, 12, 0, 0}));
    EXPECT_EQ(lyric->m_position, -100);
    EXPECT_FALSE(lyric->IsGliding());
}

TEST_F(LyricTest, SelectGlidesByLineTopsOnlyWhenAScriptSetsIt) {
    CSpriteLyric* lyric = Add({{"rect", "0,0,90,300"},
                               {"text", "[0:1]a\n[0:2]a line far too long for the view\n[0:3]c"},
                               {"select", "2"}});
    // The "select" attribute in markup is ignored. A SetProperty with a last argument of 0 returns
    // 1 but still selects nothing.
    EXPECT_EQ(lyric->m_curLine, CSpriteLyric::kNoLine) << "markup selects nothing";
    EXPECT_EQ(lyric->SetProperty("select", "1", 0), 1);
    EXPECT_EQ(lyric->m_curLine, CSpriteLyric::kNoLine);
    EXPECT_FALSE(lyric->IsGliding());
    // With three lines, only indices 0 to 2 are accepted; 3 and -1 return 0.
    EXPECT_EQ(lyric->SetProperty("select", "3", 1), 0);
    EXPECT_EQ(lyric->SetProperty("select", "-1", 1), 0);
    EXPECT_EQ(lyric->SetProperty("select", "2", 1), 1);
    EXPECT_EQ(lyric->m_curLine, 2);
    for (int i = 0; i < 8; ++i) page.Tick(10);
    // The wrapped line makes line 2 lower than two line heights.
    EXPECT_EQ(lyric->m_position, lyric->m_offset - lyric->Line(2)->top);
    EXPECT_GT(lyric->Line(2)->top, 2 * lyric->m_lineHeight);
}

TEST_F(LyricTest, OnlyADragThatMovedTheLinesTellsThePage) {
    CSpriteLyric* lyric = Add({{"rect", "0,0,200,100"},
                               {"line-height", "20"},
                               {"text", "[00:10]a\n[00:20]b\n[00:30]c\n[00:40]d"},
                               {"OnCurLineChanged", "Changed"}});
    // A tap moves nothing.
    page.Tap(10, 50);
    EXPECT_TRUE(LineChanges().empty());
    // A drag up by 30 leaves line 1 at the fixed height (offset 0).
    page.Press(10, 50);
    EXPECT_EQ(lyric->m_draggedLine, CSpriteLyric::kNoLine);
    page.env.clock.advance(16);
    page.root()->OnMouseMove(10, 20);
    EXPECT_EQ(lyric->m_position, -30);
    EXPECT_EQ(lyric->m_draggedLine, 1);
    page.Release(10, 20);
    EXPECT_EQ(LineChanges(), std::vector<int64_t>{20});
    // A move without time passing, or down past the first line, moves
    // nothing; the press before it forgot the last drag.
    page.Press(10, 20);
    page.root()->OnMouseMove(10, 0);
    EXPECT_EQ(lyric->m_position, -30);
    EXPECT_EQ(lyric->m_draggedLine, CSpriteLyric::kNoLine);
    page.Release(10, 0);
    EXPECT_EQ(LineChanges().size(), 1u);
    page.Press(10, 20);
    page.env.clock.advance(16);
    // Moving down by 60 from -30 gives 30; the further move of 10 is not applied, because the
    // first line is already below its start.
    page.root()->OnMouseMove(10, 80);
    EXPECT_EQ(lyric->m_position, 30) << "follows while the first line was above its start";
    page.env.clock.advance(16);
    page.root()->OnMouseMove(10, 90);
    EXPECT_EQ(lyric->m_position, 30);
    page.Release(10, 90);
    // Dragged beyond the first line: no line there, 0 seconds.
    EXPECT_EQ(LineChanges(), (std::vector<int64_t>{20, 0}));
    // The next time fed snaps the view back to the current line.
    lyric->SetCurTime(-1);
    lyric->SetCurTime(10);
    lyric->SetCurTime(10);
    EXPECT_EQ(lyric->m_position, lyric->m_offset);
}

TEST_F(LyricTest, WithoutAFontOrAWidthNothingDividesByZero) {
    // No font pool: no line height, no widths.
    page.env.state.m_fontPool = nullptr;
    CSpriteLyric* lyric = Add(
        {{"rect", "0,0,200,100"}, {"text", "[00:10]a\n[00:20]b"}, {"OnCurLineChanged", "Changed"}});
    EXPECT_EQ(lyric->m_lineHeight, 0);
    EXPECT_EQ(lyric->LineCount(), 2);
    lyric->SetCurTime(25);
    page.Press(10, 50);
    page.env.clock.advance(16);
    page.root()->OnMouseMove(10, 20);
    page.Release(10, 20);
    CCanvas canvas(page.state());
    ASSERT_EQ(canvas.Create(64, 64, kDeviceModeSoftware), 1);
    CBaseSprite::DrawThroughProtocol(lyric, &canvas);
    // The pool is restored so the next view gets fonts again.
    page.env.state.m_fontPool = &page.pool;

    // No width: every unit is a row of its own.
    CSpriteLyric* narrow = Add({{"rect", "0,0,0,100"}, {"text", "[00:10]abc\n[00:20]d"}});
    const int64_t rowAdvance = narrow->GetFocusFont()->GetHeight() + CSpriteLyric::kRowGap;
    // With width 0, "abc" is three rows: the first fits in the line height and two more add a row
    // advance each.
    EXPECT_EQ(narrow->Line(1)->top, narrow->m_lineHeight + 2 * rowAdvance);
    narrow->SetCurTime(10);
    for (int i = 0; i < 8; ++i) page.Tick(10);
    CBaseSprite::DrawThroughProtocol(narrow, &canvas);
}

TEST_F(LyricTest, ACopyParsesItsOwnLines) {
    CSpriteLyric* lyric = Add({{"rect", "0,0,200,100"},
                               {"text", "[00:10]a\n[00:20]b"},
                               {"focus-color", "#FF0000"},
                               {"font-step", "4"},
                               {"offset", "20"},
                               {"h-align", "right"},
                               {"step", "true"}});
    lyric->SetCurTime(25);
    // The clone keeps colour, offset, alignment and step, but starts with font step 0 and no
    // current line.
    std::unique_ptr<CSpriteLyric> copy(static_cast<CSpriteLyric*>(lyric->Clone()));
    EXPECT_EQ(Lines(copy.get()), "10:a|20:b");
    // Different text pointers show that the clone parsed its own lines instead of sharing the
    // original's.
    EXPECT_NE(copy->Line(0)->text, lyric->Line(0)->text);
    EXPECT_EQ(copy->m_focusColor, 0xFF0000u);
    EXPECT_EQ(copy->m_offset, 20);
    EXPECT_EQ(copy->m_alignment, kLyricAlignRight);
    EXPECT_TRUE(copy->m_step);
    EXPECT_EQ(copy->m_fontStep, 0);
    EXPECT_EQ(copy->m_curLine, CSpriteLyric::kNoLine);
    // Offsets stay inside the view; percent within 0..100.
    lyric->SetProperty("offset", "1000", 1);
    // The offset is clamped so one line height still fits inside the 100-pixel view.
    EXPECT_EQ(lyric->m_offset, 100 - lyric->m_lineHeight);
    lyric->SetProperty("percent", "150", 1);
    EXPECT_EQ(lyric->m_percent, 100);
    // A negative line height is clamped to 0, and an empty alignment is rejected with 0.
    lyric->SetProperty("line-height", "-5", 1);
    EXPECT_EQ(lyric->m_lineHeight, 0);
    EXPECT_EQ(lyric->SetProperty("h-align", "", 1), 0);
}

}  // namespace
