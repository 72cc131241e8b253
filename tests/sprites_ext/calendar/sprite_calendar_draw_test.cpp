// The calendar drawn on both devices with its CJK captions: the four views,
// a slide half way and a zoom half way.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "platform/time/clock.h"
#include "sprites_ext/calendar/sprite_calendar.h"
#include "sprites_ext/page_canvas_fixture.h"

namespace {

using pagertest::PageCanvasFixture;

class CalendarDrawTest : public PageCanvasFixture {
protected:
    CalendarDrawTest() : PageCanvasFixture(168, 168) {}

    CSpriteCalendar* Calendar() {
        return Make<CSpriteCalendar>({{"rect", "0,0,168,168"},
                                      {"date", "2014-5-16"},
                                      {"color", "#202020"},
                                      {"weekend-color", "#C03030"}});
    }
};

TEST_F(CalendarDrawTest, TheDayViewWithWeekdaysWeekendAndTheSelectedDay) {
    CSpriteCalendar* c = Calendar();
    Draw();
    EXPECT_TRUE(Matches("calendar_days", 0, 8));
    // The selected day's cell is tinted; the line under the weekday names
    // is the accent colour.
    const int64_t top = 168 / 7, cellW = 168 / 7, cellH = (168 - top - 1) / 7;
    EXPECT_EQ(SoftAt(static_cast<int>(cellW * 2), static_cast<int>(top + cellH)), 0xFF0080FFu);
    // May 2014 begins on a Thursday: the 16th is a Friday in the third week.
    int column = 0, firstRow = 0;
    c->MonthInfo(2014, 5, &column, &firstRow);
    ASSERT_EQ(column, 4);
    const uint32_t tinted = SoftAt(5 * cellW + 1, static_cast<int>(top + 3 * cellH + 1));
    EXPECT_NE(tinted, 0xFFFFFFFFu);
    EXPECT_GT(tinted & 0xFF, (tinted >> 16) & 0xFF);  // bluish
}

TEST_F(CalendarDrawTest, TheMonthYearAndDecadeViews) {
    CSpriteCalendar* c = Calendar();
    c->m_view = kCalendarViewMonth;
    Draw();
    EXPECT_TRUE(Matches("calendar_months", 0, 8));
    c->m_view = kCalendarViewYear;
    Draw();
    EXPECT_TRUE(Matches("calendar_years", 0, 8));
    c->m_view = kCalendarViewDecade;
    Draw();
    EXPECT_TRUE(Matches("calendar_decades", 0, 8));
}

TEST_F(CalendarDrawTest, ASlideHalfWayShowsBothMonths) {
    CSpriteCalendar* c = Calendar();
    ASSERT_EQ(c->StartSlide(kCalendarAnimNext), 1);
    for (int i = 0; i < 4; ++i) {
        Later(CSpriteCalendar::kStepMs);
        page.root()->OnTick(Sys_GetTickMs());
    }
    ASSERT_EQ(c->m_slideOffset, -84);
    Draw();
    EXPECT_TRUE(Matches("calendar_slide", 0, 8));
    EXPECT_EQ(c->m_animation, kCalendarAnimNext);
}

TEST_F(CalendarDrawTest, AZoomHalfWayGrowsTheMonthOverItsDays) {
    CSpriteCalendar* c = Calendar();
    ASSERT_EQ(c->StartZoomOut(), 1);
    c->m_zoomStep = 5;
    Draw();
    EXPECT_TRUE(Matches("calendar_zoom", 0, 8));
    // The grown month's cell is where the days are drawn.
    EXPECT_GT(c->m_selectedCell.w, 168 / 4);
    EXPECT_LT(c->m_selectedCell.w, 168);
}

// A calendar that is also a page's root (a page made of it, kept while the
// page it lies in shows again) is drawn as a child all the same: once, its
// children under its grid, where a plain calendar is drawn. Its bracket must
// not open again through the page root's own, which opened it again and
// again: at the page's corner without end (the clip never empties), away
// from it until the clip runs out, each bracket shifted. Drawn in a child
// process first, so that the recursion fails this test alone.
TEST_F(CalendarDrawTest, ACalendarThatIsAlsoAPageRootIsDrawnOnceAsAChild) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CSpriteCalendar* c = Make<CSpriteCalendar>({{"date", "2014-5-16"}, {"color", "#202020"}});
    AddFill(0xFFC0E0C0, "30,40,60,50", c);  // a background under the grid
    const auto pixels = [this] {
        const uint8_t* p = soft->GetDevice()->pixels;
        return std::vector<uint8_t>(p, p + static_cast<size_t>(kW) * kH * 4);
    };
    for (const char* rect : {"0,0,150,150", "6,10,150,150"}) {
        SCOPED_TRACE(rect);
        c->SetProperty("rect", rect, 0);
        c->m_flags2 &= ~kSpritePageRoot;
        DrawOn(soft.get(), 0xFFFFFFFF);
        const std::vector<uint8_t> plain = pixels();
        // The plain drawing shows the background, between the grid's marks.
        int background = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) background += SoftAt(x, y) == 0xFFC0E0C0u;
        EXPECT_GT(background, 60 * 50 / 2);

        c->m_flags2 |= kSpritePageRoot;
        EXPECT_EXIT(
            {
                DrawOn(soft.get(), 0xFFFFFFFF);
                _exit(0);
            },
            ::testing::ExitedWithCode(0), "");
        if (HasFailure()) break;
        DrawOn(soft.get(), 0xFFFFFFFF);
        EXPECT_TRUE(pixels() == plain) << "drawn elsewhere or otherwise than a plain calendar";
    }
    // A page's root is only detached by its parent: the page's own goes.
    c->m_flags2 &= ~kSpritePageRoot;
}

}  // namespace
