// The marquee: the cycle of rest, move and rest of a text wider than the
// element, aligned text that fits, and steps that are not positive.
#include "sprites_ext/scrolltext/sprite_scroll_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/element_page.h"

namespace {

class ScrollTextTest : public ::testing::Test {
protected:
    CSpriteScrollText* Add(const testsupport::ElementAttributes& attributes) {
        return static_cast<CSpriteScrollText*>(page.Add(&CSpriteScrollText::Create, attributes));
    }
    // Makes the element `overflow` pixels narrower than its text.
    static void Narrow(CSpriteScrollText* text, int64_t overflow) {
        text->SetRect(0, 0, text->m_textWidth - overflow, text->m_rect.h);
    }
    // The text's x after each of n ticks 100 ms apart.
    std::vector<int64_t> Xs(CSpriteScrollText* text, int n) {
        std::vector<int64_t> xs;
        for (int i = 0; i < n; ++i) {
            page.Tick(100);
            xs.push_back(text->TextX());
        }
        return xs;
    }
    // Runs of equal values as (value, length).
    static std::vector<std::pair<int64_t, int>> Runs(const std::vector<int64_t>& xs) {
        std::vector<std::pair<int64_t, int>> runs;
        for (int64_t x : xs) {
            if (!runs.empty() && runs.back().first == x) {
                ++runs.back().second;
            } else {
                runs.emplace_back(x, 1);
            }
        }
        return runs;
    }
    testsupport::ElementPage page;
};

TEST_F(ScrollTextTest, AWideTextRestsMovesRestsAndStartsAgain) {
    CSpriteScrollText* text =
        Add({{"text", "A marquee text that is rather long"}, {"step", "2"}, {"scroll", "true"}});
    ASSERT_GT(text->m_textWidth, 100);
    Narrow(text, 50);
    EXPECT_EQ(text->TextX(), 0);
    // One cycle is 50 + 2 x 16 x 2 = 114 pixels of position: 57 ticks.
    std::vector<int64_t> xs = {text->TextX()};
    const std::vector<int64_t> ticks = Xs(text, 57 * 2 - 1);
    xs.insert(xs.end(), ticks.begin(), ticks.end());
    EXPECT_EQ(text->m_position, 2 * 113);
    const auto runs = Runs(xs);
    ASSERT_GE(runs.size(), 4u);
    // 16 ticks (1.6 s) of rest at the start; the move starts from there.
    EXPECT_EQ(runs[0], std::make_pair(int64_t{0}, 17));
    for (size_t i = 1; i + 1 < runs.size() && runs[i].first > -50; ++i) {
        EXPECT_EQ(runs[i].second, 1);
        EXPECT_EQ(runs[i].first, -2 * static_cast<int64_t>(i)) << i;
    }
    // The move ends at -50 and rests there 16 ticks in all, then the text
    // is back at the start for the next round.
    size_t end = 0;
    while (end < runs.size() && runs[end].first != -50) ++end;
    ASSERT_LT(end + 1, runs.size());
    EXPECT_EQ(end, 25u);
    EXPECT_EQ(runs[end].second, 16);
    EXPECT_EQ(runs[end + 1], std::make_pair(int64_t{0}, 17));
    // The step comes every 100 ms, not every tick.
    const int64_t before = text->m_position;
    page.Tick(50);
    page.Tick(40);
    EXPECT_EQ(text->m_position, before);
    page.Tick(10);
    EXPECT_EQ(text->m_position, before + 2);
}

TEST_F(ScrollTextTest, TextThatFitsStaysAlignedAndNeverMoves) {
    struct Case {
        const char* align;
        int64_t x;
    } cases[] = {{"left", 0}, {"right", 2}, {"center", 0}};
    for (const Case& c : cases) {
        CSpriteScrollText* text = Add(
            {{"text", "fits"}, {"scroll", "true"}, {"h-align", c.align}, {"v-align", "center"}});
        text->SetRect(0, 0, text->m_textWidth + 2, text->m_textHeight + 10);
        for (int i = 0; i < 30; ++i) page.Tick(100);
        EXPECT_EQ(text->m_position, 0) << c.align;
        EXPECT_EQ(text->TextX(), c.x) << c.align;
        EXPECT_EQ(text->TextY(), 6) << c.align;  // (h - text h + 2) / 2
    }
    // Scrolling off: a wide text does not move either.
    CSpriteScrollText* still = Add({{"text", "A marquee text that is rather long"}});
    Narrow(still, 30);
    for (int i = 0; i < 30; ++i) page.Tick(100);
    EXPECT_EQ(still->m_position, 0);
}

TEST_F(ScrollTextTest, AStepOfZeroOrLessKeepsTheTextAtItsStart) {
    for (const char* step : {"0", "-3", "-32768"}) {
        CSpriteScrollText* text =
            Add({{"text", "A marquee text that is rather long"}, {"step", step}, {"scroll", "1"}});
        Narrow(text, 40);
        for (int64_t x : Xs(text, 80)) ASSERT_EQ(x, 0) << step;
    }
}

TEST_F(ScrollTextTest, TheClassTakesNoInputAndCopiesItsPlace) {
    CSpriteScrollText* text = Add({{"text", "A marquee text that is rather long"},
                                   {"step", "3"},
                                   {"scroll", "true"},
                                   {"color", "#FF0000"}});
    EXPECT_EQ(text->m_flags & kSpriteFlagEnable, 0u);
    EXPECT_NE(text->m_flags & kSpriteFlagActive, 0u);
    EXPECT_EQ(text->IsKindOf("CSpriteLabel"), 1);
    Narrow(text, 20);
    Xs(text, 20);
    std::unique_ptr<CSpriteScrollText> copy(static_cast<CSpriteScrollText*>(text->Clone()));
    EXPECT_EQ(copy->m_position, text->m_position);
    EXPECT_EQ(copy->m_step, 3);
    EXPECT_EQ(copy->m_scroll, 1);
    EXPECT_EQ(copy->TextX(), text->TextX());
    EXPECT_STREQ(copy->GetTagName(), "scrolltext");
}

}  // namespace
