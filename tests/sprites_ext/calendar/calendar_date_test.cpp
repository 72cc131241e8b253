// The calendar's date arithmetic and date texts: first weekdays, leap
// years, reading dates with patterns, numbers that would overflow, and
// written dates cut to their buffer.
#include <gtest/gtest.h>

#include <string>

#include "sprites_ext/calendar/calendar_date.h"

namespace {

std::u16string Format(const char16_t* pattern, int64_t y, int64_t m, int64_t d, int64_t capacity) {
    char16_t out[128] = {};
    CalendarDate_Format(pattern, y, m, d, out, capacity);
    return out;
}

TEST(CalendarDate, FirstWeekdaysFollowTheCalendar) {
    struct Case {
        int64_t year, month;
        int weekday;  // 0 Sunday
    };
    const Case cases[] = {
        {2015, 1, 4},  // a Thursday
        {2016, 2, 1},  // a Monday
        {2000, 1, 6},  // a Saturday
        {1600, 1, 6},  // a Saturday
        {2012, 3, 4},  // a Thursday
        {2024, 9, 0},  // a Sunday
        {1900, 1, 1},  // a Monday
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month));
        EXPECT_EQ(CalendarDate_FirstWeekday(c.year, c.month), c.weekday);
    }
}

TEST(CalendarDate, FebruaryHas29DaysInLeapYearsOnly) {
    EXPECT_EQ(CalendarDate_DaysInMonth(2000, 2), 29);
    EXPECT_EQ(CalendarDate_DaysInMonth(2012, 2), 29);
    EXPECT_EQ(CalendarDate_DaysInMonth(1900, 2), 28);
    EXPECT_EQ(CalendarDate_DaysInMonth(2015, 2), 28);
    EXPECT_EQ(CalendarDate_DaysInMonth(2015, 4), 30);
    EXPECT_EQ(CalendarDate_DaysInMonth(2015, 12), 31);
    // A month outside 1..12 reads as the nearest one, never past the table.
    EXPECT_EQ(CalendarDate_DaysInMonth(2015, 0), 31);
    EXPECT_EQ(CalendarDate_DaysInMonth(2015, 99), 31);
}

TEST(CalendarDate, DigitRunsFillTheFieldsInThePatternsOrder) {
    struct Case {
        const char16_t* pattern;
        const char16_t* text;
        int64_t y, m, d;
    };
    const Case cases[] = {
        {u"yyyy/mm/dd", u"2014/5/16", 2014, 5, 16},
        {nullptr, u"2014-05-16", 2014, 5, 16},
        {u"dd.mm.yyyy", u"16.05.2014", 2014, 5, 16},
        {u"mm/dd/yyyy", u"5/16/2014 and 7 more", 2014, 5, 16},
        {u"yyyy年m月", u"2014年5月16日", 2014, 5, 0},  // two fields: the day stays 0
        {u"yyyy", u"", 0, 0, 0},
        {u"abc", u"2014/5/16", 0, 0, 0},  // no fields at all
        {u"ymd", u"x1y2z3", 1, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        int64_t values[3];
        CalendarDate_Parse(c.pattern, c.text, values);
        EXPECT_EQ(values[kCalendarYear], c.y);
        EXPECT_EQ(values[kCalendarMonth], c.m);
        EXPECT_EQ(values[kCalendarDay], c.d);
    }
}

TEST(CalendarDate, LongDigitRunsStopAtTheLargestYear) {
    int64_t values[3];
    CalendarDate_Parse(nullptr, u"99999999999999999999999999/1/1", values);
    EXPECT_EQ(values[kCalendarYear], kCalendarMaxYear);
    CalendarDate_Parse(nullptr, u"2014/0000000000000000000000000000000005/1", values);
    EXPECT_EQ(values[kCalendarMonth], 5);
}

TEST(CalendarDate, WrittenDatesFollowThePatternAndFitTheBuffer) {
    EXPECT_EQ(Format(nullptr, 2014, 5, 16, 128), u"2014年5月16日");
    EXPECT_EQ(Format(u"yyyy-mm-dd", 2014, 5, 6, 128), u"2014-5-6");
    EXPECT_EQ(Format(u"dd/mm/yy", 2014, 5, 6, 128), u"6/5/2014");
    // Cut to the capacity, terminator included.
    EXPECT_EQ(Format(u"yyyy-mm-dd", 2014, 5, 16, 6), u"2014-");
    EXPECT_EQ(Format(u"yyyy-mm-dd", 2014, 5, 16, 1), u"");
    char16_t out[4] = {u'a', u'b', u'c', u'd'};
    EXPECT_EQ(CalendarDate_Format(nullptr, 2014, 5, 16, out, 0), -1);
    EXPECT_EQ(out[0], u'a');
    EXPECT_EQ(CalendarDate_Format(nullptr, 2014, 5, 16, nullptr, 4), -1);
    // A pattern of 200 literal units fills a 64-unit buffer and stops.
    std::u16string pattern(200, u'x');
    pattern += u"yyyy";
    char16_t buffer[64];
    EXPECT_EQ(CalendarDate_Format(pattern.c_str(), 2014, 5, 16, buffer, 64), 63);
    EXPECT_EQ(buffer[63], 0);
}

}  // namespace
