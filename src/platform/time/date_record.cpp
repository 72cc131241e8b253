/*
 * Splits a time into local calendar fields through localtime_r. It also counts a record's date
 * back into seconds from 2000-01-01 by summing whole years and whole months of days, using the
 * Gregorian leap rule.
 */
#include "platform/time/date_record.h"

#include <ctime>

namespace {
bool IsLeap(int64_t year) { return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0); }

constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
}  // namespace

int Date_Split(int64_t seconds, DateRecord* record) {
    if (!record) return 0;
    time_t t = static_cast<time_t>(seconds);
    tm local{};
    // localtime_r fails for a time it cannot represent, and the record is then left exactly as it
    // was.
    if (!localtime_r(&t, &local)) return 0;
    record->year = static_cast<uint16_t>(local.tm_year + 1900);
    record->month = static_cast<uint16_t>(local.tm_mon + 1);
    record->day = static_cast<uint16_t>(local.tm_mday);
    record->hour = static_cast<uint16_t>(local.tm_hour);
    record->minute = static_cast<uint16_t>(local.tm_min);
    record->second = static_cast<uint16_t>(local.tm_sec);
    return 1;
}

int64_t Date_FromSeconds(int64_t seconds, DateRecord* record) {
    if (!record) return seconds;
    // Set before Date_Split, which does not touch these fields; the answer is Date_Split's 1 or 0.
    record->reserved1 = 0xFFFF;
    record->reserved2 = 0xFFFF;
    return Date_Split(seconds, record);
}

int64_t Date_RecordToSeconds(const DateRecord* record) {
    return record ? Date_ToSeconds(record) : 0;
}

int64_t Date_ToSeconds(const DateRecord* record) {
    if (!record || record->year < 2000 || record->month < 1 || record->month > 12) return 0;
    // Counted in 64 bits so nothing overflows on the way; the result is then
    // cut to 32 bits like the stored values that depend on it.
    int64_t days = 0;
    // The loop runs once per year since 2000, so its cost grows with the year, up to 65535.
    for (int64_t y = 2000; y < record->year; ++y) days += IsLeap(y) ? 366 : 365;
    for (int m = 1; m < record->month; ++m)
        days += kMonthDays[m - 1] + (m == 2 && IsLeap(record->year) ? 1 : 0);
    // The day is used as read and is not checked against the month's length.
    days += record->day;
    // The day count includes the current day, so one day is taken off: 2000-03-01 00:00 gives 31 +
    // 29 + 1 = 61 days and (61 - 1) * 86400 = 5184000 seconds.
    int64_t total = days * 86400 + int64_t{record->hour} * 3600 + int64_t{record->minute} * 60 +
                    record->second - 86400;
    // A total at or above 2^31 comes out negative after the cut.
    return static_cast<int32_t>(static_cast<uint32_t>(total));
}
