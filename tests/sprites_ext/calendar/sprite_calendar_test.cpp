// The calendar's dates, slides, zooms and taps: where the first day of a
// month stands, dates read with a pattern and bounded, slides that cut the
// day to the new month and take 8 or 9 steps (or a pixel a step on a tiny
// calendar), zooming with the title and into a month, swipes, the arrows'
// hit boxes and the day report.
#include <gtest/gtest.h>

#include <string>

#include "platform/time/clock.h"
#include "sprites_ext/calendar/calendar_date.h"
#include "sprites_ext/calendar/sprite_calendar.h"
#include "sprites_ext/page_canvas_fixture.h"
#include "support/time_zone.h"

namespace {

using pagertest::PageCanvasFixture;

class CalendarTest : public PageCanvasFixture {
protected:
    CalendarTest() : PageCanvasFixture(210, 280) {}

    // A calendar of w x h at the page's origin.
    CSpriteCalendar* Calendar(const char* date, int64_t w = 210, int64_t h = 280,
                              const char* sunday = "true", const char* style = nullptr) {
        testsupport::ElementAttributes attributes = {
            {"rect", nullptr}, {"date", date}, {"sunday", sunday}, {"OnSelectChanged", "Chosen"}};
        rect = "0,0," + std::to_string(w) + "," + std::to_string(h);
        attributes[0].second = rect.c_str();
        if (style) attributes.push_back({"style", style});
        return Make<CSpriteCalendar>(attributes);
    }
    // The centre of the day view's cell at a column and row (row 0: names).
    static void DayCell(const CSpriteCalendar* c, int64_t column, int64_t row, int64_t* x,
                        int64_t* y) {
        const int64_t top = c->m_rect.h / 7;
        const int64_t w = c->m_rect.w / 7, h = (c->m_rect.h - top - 1) / 7;
        *x = column * w + w / 2;
        *y = top + row * h + h / 2;
    }
    void Tap(int64_t x, int64_t y) {
        Down(x, y);
        Up(x, y);
    }
    // Ticks 15 ms apart until the calendar settles (drawing after each,
    // as frames do); the number of steps taken.
    int RunAnimation(CSpriteCalendar* c) {
        int steps = 0;
        while (c->m_animation != kCalendarAnimNone && steps < 100) {
            Later(CSpriteCalendar::kStepMs);
            page.root()->OnTick(Sys_GetTickMs());
            ++steps;
            DrawOn(soft.get(), 0xFFFFFFFF);
        }
        return steps;
    }
    std::string Date(CSpriteCalendar* c) {
        return std::to_string(c->m_year) + "-" + std::to_string(c->m_month) + "-" +
               std::to_string(c->m_day);
    }

    std::string rect;
};

TEST_F(CalendarTest, TheFirstDayStandsInItsWeekdaysColumn) {
    CSpriteCalendar* sunday = Calendar("2015-1-20");
    int column = -1, firstRow = -1;
    EXPECT_EQ(sunday->MonthInfo(2015, 1, &column, &firstRow), 31);
    EXPECT_EQ(column, 4);  // a Thursday
    EXPECT_EQ(firstRow, 0);
    sunday->m_sundayFirst = 0;
    sunday->MonthInfo(2015, 1, &column, &firstRow);
    EXPECT_EQ(column, 3);
    sunday->m_sundayFirst = 1;

    // Tapping that cell selects the first.
    int64_t x = 0, y = 0;
    DayCell(sunday, 4, 1, &x, &y);
    Tap(x, y);
    EXPECT_EQ(Date(sunday), "2015-1-1");
}

TEST_F(CalendarTest, AMonthStartingInTheFirstColumnLeavesTheSecondRowEmpty) {
    // February 2015 begins on a Sunday.
    CSpriteCalendar* c = Calendar("2015-2-10");
    int column = -1, firstRow = -1;
    EXPECT_EQ(c->MonthInfo(2015, 2, &column, &firstRow), 28);
    EXPECT_EQ(column, 0);
    EXPECT_EQ(firstRow, 1);
    int64_t x = 0, y = 0;
    DayCell(c, 0, 1, &x, &y);
    Tap(x, y);
    EXPECT_EQ(Date(c), "2015-2-10");
    DayCell(c, 0, 2, &x, &y);
    Tap(x, y);
    EXPECT_EQ(Date(c), "2015-2-1");
}

TEST_F(CalendarTest, DatesAreReadWithThePatternAndKeptInRange) {
    CSpriteCalendar* c = Calendar("2014/5/16", 210, 280, "true", "yyyy/mm/dd");
    EXPECT_EQ(Date(c), "2014-5-16");
    char16_t out[64];
    ASSERT_EQ(c->FormatSelDate(out, 64), 1);
    EXPECT_EQ(std::u16string(out), u"2014/5/16");
    EXPECT_EQ(c->FormatSelDate(nullptr, 64), 0);

    CSpriteCalendar* early = Calendar("1599-12-31");
    EXPECT_EQ(Date(early), "1600-12-31");
    early->SetDate(2015, 14, 45);
    EXPECT_EQ(Date(early), "2015-12-31");
    early->SetDate(2015, -3, -1);
    EXPECT_EQ(Date(early), "2015-1-0");
    early->SetDate(2015, 2, 29);
    EXPECT_EQ(Date(early), "2015-2-28");
    early->ParseDate(u"99999999999999999999/1/1");
    EXPECT_EQ(early->m_year, kCalendarMaxYear);
}

TEST_F(CalendarTest, WithoutADateTheCalendarShowsTodaysLocalDate) {
    // The fake clock stands on 10 December 2026, 21:49 UTC.
    testsupport::ScopedTimeZone zone("UTC0");
    CSpriteCalendar* c = Make<CSpriteCalendar>({{"rect", "0,0,210,280"}});
    EXPECT_EQ(Date(c), "2026-12-10");
    zone.use("CST-8");
    c->PropertySettingFinished();
    EXPECT_EQ(Date(c), "2026-12-11");
}

TEST_F(CalendarTest, SlidingFromTheLastOfJanuaryCutsTheDayToFebruary) {
    struct Case {
        const char* date;
        const char* after;
    };
    for (const Case& c : {Case{"2016-1-31", "2016-2-29"}, Case{"2015-1-31", "2015-2-28"},
                          Case{"2015-12-31", "2016-1-31"}}) {
        SCOPED_TRACE(c.date);
        CSpriteCalendar* calendar = Calendar(c.date);
        ASSERT_EQ(calendar->StartSlide(kCalendarAnimNext), 1);
        RunAnimation(calendar);
        EXPECT_EQ(Date(calendar), c.after);
        page.root()->RemoveChild(calendar);
        delete calendar;
    }
}

TEST_F(CalendarTest, ASlideTakesEightStepsOnAWidthOfEightsAndNineOtherwise) {
    struct Case {
        int64_t width;
        int steps;
    };
    for (const Case& c : {Case{64, 8}, Case{60, 9}, Case{7, 7}}) {
        SCOPED_TRACE(c.width);
        CSpriteCalendar* calendar = Calendar("2015-3-10", c.width, 140);
        ASSERT_EQ(calendar->StartSlide(kCalendarAnimPrevious), 1);
        // The last step reaches the width; the drawing after it settles.
        EXPECT_EQ(RunAnimation(calendar), c.steps);
        EXPECT_EQ(Date(calendar), "2015-2-10");
        EXPECT_EQ(calendar->m_slideOffset, 0);
        page.root()->RemoveChild(calendar);
        delete calendar;
    }
}

TEST_F(CalendarTest, StepsWaitFifteenMilliseconds) {
    CSpriteCalendar* c = Calendar("2015-3-10", 64, 140);
    c->StartSlide(kCalendarAnimNext);
    Later(14);
    page.root()->OnTick(Sys_GetTickMs());
    EXPECT_EQ(c->m_slideOffset, 0);
    Later(1);
    page.root()->OnTick(Sys_GetTickMs());
    EXPECT_EQ(c->m_slideOffset, -8);
}

TEST_F(CalendarTest, NothingLiesBeforeJanuary1600) {
    CSpriteCalendar* c = Calendar("1600-1-5");
    EXPECT_EQ(c->StartSlide(kCalendarAnimPrevious), 0);
    EXPECT_EQ(c->m_animation, kCalendarAnimNone);
    c->SetDate(1600, 2, 5);
    EXPECT_EQ(c->StartSlide(kCalendarAnimPrevious), 1);
    c->FinishAnimation();
    EXPECT_EQ(Date(c), "1600-1-5");
    c->m_view = kCalendarViewYear;
    c->SetDate(1609, 1, 5);
    EXPECT_EQ(c->StartSlide(kCalendarAnimPrevious), 0);
}

TEST_F(CalendarTest, TheTitleZoomsOutAMonthZoomsInTheDecadeViewStays) {
    CSpriteCalendar* c = Calendar("2014-5-16");
    // The title: centred in the header band (40 high, arrows of 30).
    Tap(105, 18);
    EXPECT_EQ(c->m_view, kCalendarViewMonth);
    EXPECT_EQ(c->m_animation, kCalendarAnimZoomOut);
    EXPECT_EQ(RunAnimation(c), 8);  // 8 down to 0, settled by the drawing at 0
    // The month grid: 4 x 3 cells of 52 x 80 below the band.
    Tap(52 + 26, 40 + 80 + 40);  // June, second row, second column
    EXPECT_EQ(c->m_month, 6);
    EXPECT_EQ(c->m_view, kCalendarViewDay);
    EXPECT_EQ(c->m_animation, kCalendarAnimZoomIn);
    RunAnimation(c);
    EXPECT_EQ(Date(c), "2014-6-16");

    c->m_view = kCalendarViewDecade;
    Tap(105, 18);
    EXPECT_EQ(c->m_view, kCalendarViewDecade);
    EXPECT_EQ(c->m_animation, kCalendarAnimNone);
    // A decade selects its year with the same last digit, and zooms into
    // its years.
    Tap(52 * 1 + 26, 40 + 80 + 40);  // the sixth cell: 2040 .. 2049
    EXPECT_EQ(c->m_year, 2044);
    EXPECT_EQ(c->m_view, kCalendarViewYear);
    EXPECT_EQ(c->m_animation, kCalendarAnimZoomIn);
}

TEST_F(CalendarTest, ASwipeNeedsSixteenPixels) {
    CSpriteCalendar* c = Calendar("2015-3-10");
    int64_t x = 0, y = 0;
    DayCell(c, 3, 3, &x, &y);
    x -= 13;  // near the cell's left edge: a swipe ends on another day
    // 15 pixels: more than the slop of 10, less than 16.
    Down(x, y);
    Later(20);
    Move(x - 15, y);
    Up(x - 15, y);
    EXPECT_EQ(c->m_animation, kCalendarAnimNone);
    Down(x, y);
    Up(x - 16, y);
    EXPECT_EQ(c->m_animation, kCalendarAnimNext);
    RunAnimation(c);
    EXPECT_EQ(c->m_month, 4);
    Down(x, y);
    Up(x + 40, y);
    EXPECT_EQ(c->m_animation, kCalendarAnimPrevious);
}

TEST_F(CalendarTest, TheArrowsAreHitWhereTheyAreDrawn) {
    // A header band of 40: arrows of 30 from x 2 and from W - 32.
    CSpriteCalendar* c = Calendar("2015-3-10");
    Tap(25, 18);
    EXPECT_EQ(c->m_animation, kCalendarAnimPrevious);
    RunAnimation(c);
    Tap(210 - 8, 18);
    EXPECT_EQ(c->m_animation, kCalendarAnimNext);
    RunAnimation(c);
    EXPECT_EQ(c->m_month, 3);
    // A press on an arrow that ends beside it is no press.
    Down(10, 18);
    Up(10, 100);
    EXPECT_EQ(c->m_animation, kCalendarAnimNone);
    EXPECT_EQ(c->m_pressedPart, kCalendarPartNone);
}

TEST_F(CalendarTest, ATappedDayIsReportedOnce) {
    CSpriteCalendar* c = Calendar("2015-1-10");
    int64_t x = 0, y = 0;
    DayCell(c, 3, 3, &x, &y);  // the 14th
    Tap(x, y);
    EXPECT_EQ(Date(c), "2015-1-14");
    EXPECT_EQ(Calls("Chosen"), 1);
    // A press begun on the title and released on the selected day is no tap.
    Down(105, 18);
    Up(x, y);
    EXPECT_EQ(Calls("Chosen"), 1);
    // Down on one day and up on another selects but reports nothing.
    int64_t x2 = 0, y2 = 0;
    DayCell(c, 4, 3, &x2, &y2);
    Down(x, y);
    Up(x2, y2);
    EXPECT_EQ(Calls("Chosen"), 1);
}

TEST_F(CalendarTest, KeysPassThrough) {
    CSpriteCalendar* c = Calendar("2015-3-10");
    EXPECT_EQ(c->OnKeyDown(3), 0);
    EXPECT_EQ(c->OnKeyUp(3), 0);
}

}  // namespace
