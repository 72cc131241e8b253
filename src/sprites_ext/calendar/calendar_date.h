#pragma once
// The calendar's date arithmetic and its date texts: month lengths, the
// weekday of a month's first day, and reading and writing a date with a
// pattern in which runs of "y", "m" and "d" stand for the year, the month
// and the day. Patterns and texts come from pages and scripts, so every
// read stays inside its text, numbers stop at a bound instead of
// overflowing, and a written date never passes its buffer.
#include <cstdint>

#include "platform/text/wstr.h"

// The calendar's first year, and the largest year it keeps (so that adding
// a century, or the last year of a decade, never overflows).
constexpr int64_t kCalendarMinYear = 1600;
constexpr int64_t kCalendarMaxYear = 999999999;

// Divisible by 400, or by 4 and not by 100.
bool CalendarDate_IsLeap(int64_t year);
// Days of the month (1..12; other months count as the nearest of them).
int CalendarDate_DaysInMonth(int64_t year, int64_t month);
// Weekday of the month's first day, 0 Sunday .. 6 Saturday.
int CalendarDate_FirstWeekday(int64_t year, int64_t month);

// The date fields in the order the pattern's runs name them.
enum CalendarField : int { kCalendarYear = 0, kCalendarMonth = 1, kCalendarDay = 2 };

// Reads a date: every run of decimal digits in the text is one number,
// handed to the fields in the order of the pattern's first three runs of
// "y", "m" or "d" (year, month, day without a pattern); numbers beyond
// those fields are ignored, fields without a number are 0, and a number
// stops at kCalendarMaxYear. values[kCalendarYear] etc. receive them.
void CalendarDate_Parse(const WChar* pattern, const WChar* text, int64_t values[3]);

// Writes a date into out (capacity units, terminator included): with a
// pattern each run of "y", "m" or "d" becomes the field in decimal without
// leading zeros and every other unit is copied; without one the year, "年",
// the month, "月", the day, "日". A longer date is cut to the capacity.
// The number of units written before the terminator, or -1 without a
// buffer.
int64_t CalendarDate_Format(const WChar* pattern, int64_t year, int64_t month, int64_t day,
                            WChar* out, int64_t capacity);
