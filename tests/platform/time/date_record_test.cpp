/*
 * Checks the conversions between DateRecord and seconds. Date_ToSeconds and Date_RecordToSeconds
 * count seconds from 2000-01-01 as a signed 32-bit value. Date_Split and Date_FromSeconds break
 * epoch seconds into a local date. The Date helper sets both reserved fields to 0xFFFF so that
 * whole records can be compared with memcmp. The LocalZone fixture pins the time zone through
 * ScopedTimeZone, starting from UTC0, so local time is predictable.
 */
#include "platform/time/date_record.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/time_zone.h"

namespace {
DateRecord Date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    DateRecord r{};
    r.year = static_cast<uint16_t>(year);
    r.month = static_cast<uint16_t>(month);
    // A split result matches under memcmp only after the test sets its reserved fields to this
    // same 0xFFFF.
    r.reserved1 = r.reserved2 = 0xFFFF;
    r.day = static_cast<uint16_t>(day);
    r.hour = static_cast<uint16_t>(hour);
    r.minute = static_cast<uint16_t>(minute);
    r.second = static_cast<uint16_t>(second);
    return r;
}

// Local time is what the records hold; the tests pin the zone.
class LocalZone : public ::testing::Test {
protected:
    void Use(const char* zone) { zone_.use(zone); }

private:
    testsupport::ScopedTimeZone zone_{"UTC0"};
};
}  // namespace

TEST(Date, ToSecondsCountsFrom2000) {
    struct Case {
        DateRecord date;
        int64_t seconds;
    };
    // Worked example: 2001-01-01 is 366 days after the start of 2000, and 366 * 86400 = 31622400.
    const Case cases[] = {
        {Date(2000, 1, 1), 0},
        {Date(2000, 3, 1), 5184000},  // 2000 is a leap year: 31 + 29 days
        {Date(2001, 1, 1), 31622400},
        {Date(2000, 1, 1, 23, 59, 59), 86399},
        {Date(2024, 2, 29, 12, 0, 0), 762523200},
        {Date(1999, 12, 31, 23, 59, 59), 0},  // before 2000
        {Date(1970, 1, 1), 0},
        {Date(0, 1, 1), 0},
        {Date(2010, 0, 1), 0},  // no such month
        {Date(2010, 13, 1), 0},
    };
    // Dates before 2000 and months outside 1 to 12 must give 0, the same as the first second of
    // 2000.
    for (const Case& c : cases) {
        EXPECT_EQ(Date_ToSeconds(&c.date), c.seconds)
            << c.date.year << "-" << c.date.month << "-" << c.date.day;
        EXPECT_EQ(Date_RecordToSeconds(&c.date), c.seconds);
    }
    EXPECT_EQ(Date_RecordToSeconds(nullptr), 0);
}

// The count is cut to a signed 32-bit value: from 2068-01-19 03:14:08 on it wraps.
TEST(Date, ToSecondsWrapsAt32Bits) {
    DateRecord last = Date(2068, 1, 19, 3, 14, 7);
    DateRecord first = Date(2068, 1, 19, 3, 14, 8);
    // This is the largest signed 32-bit count. One second later wraps to the most negative count.
    EXPECT_EQ(Date_ToSeconds(&last), 2147483647);
    EXPECT_EQ(Date_ToSeconds(&first), -2147483648LL);
    // 2100 is no leap year; the wrapped count still shows the day it skips.
    DateRecord noLeap = Date(2100, 3, 1);
    // Up to 2100-01-01 there are 36525 days, and 31 + 28 days more reach March. Multiplied by
    // 86400, that is 3160857600 seconds, which is then cut to 32 bits.
    EXPECT_EQ(Date_ToSeconds(&noLeap), static_cast<int32_t>(static_cast<uint32_t>(3160857600LL)));
    DateRecord far = Date(2200, 1, 1);
    EXPECT_EQ(Date_ToSeconds(&far), static_cast<int32_t>(static_cast<uint32_t>(6311433600LL)));
}

TEST_F(LocalZone, SplitGivesLocalDateAndTime) {
    Use("UTC0");
    struct Case {
        int64_t seconds;
        DateRecord date;
    };
    const Case cases[] = {
        {946684800, Date(2000, 1, 1)},
        {951782400, Date(2000, 2, 29)},
        {915148799, Date(1998, 12, 31, 23, 59, 59)},  // before 2000 still splits
        {0, Date(1970, 1, 1)},
        {1796939357, Date(2026, 12, 10, 21, 49, 17)},
    };
    for (const Case& c : cases) {
        DateRecord r{};
        // The value 7 shows whether Date_Split writes reserved1. Afterwards both reserved fields
        // are set to 0xFFFF for the memcmp.
        r.reserved1 = 7;
        EXPECT_EQ(Date_Split(c.seconds, &r), 1);
        EXPECT_EQ(r.reserved1, 7) << "Date_Split leaves the reserved fields alone";
        r.reserved1 = r.reserved2 = 0xFFFF;
        EXPECT_EQ(0, memcmp(&r, &c.date, sizeof r)) << c.seconds;

        DateRecord f{};
        EXPECT_EQ(Date_FromSeconds(c.seconds, &f), 1);
        EXPECT_EQ(0, memcmp(&f, &c.date, sizeof f)) << c.seconds;
    }
    // With a null record, Date_FromSeconds hands back the seconds it was given, while Date_Split
    // answers 0.
    EXPECT_EQ(Date_FromSeconds(12345, nullptr), 12345);
    EXPECT_EQ(Date_Split(0, nullptr), 0);

    // Round trip for dates from 2000 on.
    DateRecord r{};
    // 946684800 is 2000-01-01 in epoch seconds. Adding it turns a count from 2000 into epoch
    // seconds, so the round trip must give back 762523200.
    Date_FromSeconds(946684800 + 762523200, &r);
    EXPECT_EQ(Date_ToSeconds(&r), 762523200);
}

TEST_F(LocalZone, SplitFollowsTheZone) {
    Use("CST-8");
    DateRecord r{};
    Date_FromSeconds(946684800, &r);  // 2000-01-01 00:00 UTC
    EXPECT_EQ(r.year, 2000);
    EXPECT_EQ(r.day, 1);
    // In POSIX form, CST-8 is eight hours east of UTC, so midnight UTC splits to 08:00 local time
    // on the same day.
    EXPECT_EQ(r.hour, 8);
}
