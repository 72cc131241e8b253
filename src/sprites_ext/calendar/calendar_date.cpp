// Month lengths, first weekdays and the pattern-driven date texts.
#include "sprites_ext/calendar/calendar_date.h"

namespace {

// Indexed by month - 1; February's 29 in a leap year is handled by CalendarDate_DaysInMonth.
constexpr int kDaysPerMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

int64_t ClampMonth(int64_t month) {
    return month < 1 ? 1 : month > 12 ? 12 : month;
}

bool IsDigit(WChar c) {
    return c >= u'0' && c <= u'9';
}

int FieldOf(WChar c) {
    switch (c) {
        case u'y':
            return kCalendarYear;
        case u'm':
            return kCalendarMonth;
        case u'd':
            return kCalendarDay;
        default:
            return -1;
    }
}

// Appends units to a bounded buffer; the count written so far.
class Writer {
public:
    // One unit of the capacity is kept for the terminator, so a capacity of 5 holds 4 units and
    // the 0; callers pass a capacity of at least 1.
    Writer(WChar* out, int64_t capacity) : out_(out), room_(capacity - 1) {}
    void Put(WChar c) {
        // Units past the room are dropped without notice, which cuts a long date at its end.
        if (length_ < room_) out_[length_++] = c;
    }
    void PutNumber(int64_t value) {
        WChar digits[24];
        int n = 0;
        // Negative values never reach here from the calendar, but a text
        // must come out whole for any input.
        const bool negative = value < 0;
        // Negating in unsigned arithmetic keeps the most negative int64_t representable, since its
        // magnitude 2^63 fits in uint64_t.
        uint64_t magnitude =
            negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        // The do-while makes 0 give the single digit '0'. Digits come out least significant first
        // and are put back in reverse; 24 slots cover the 20 digits of the largest uint64_t.
        do {
            digits[n++] = static_cast<WChar>(u'0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (negative) Put(u'-');
        while (n > 0) Put(digits[--n]);
    }
    int64_t Finish() {
        // length_ stays at most room_, so the terminator lands inside the capacity.
        out_[length_] = 0;
        return length_;
    }

private:
    WChar* out_;
    int64_t room_;
    int64_t length_ = 0;
};

}  // namespace

bool CalendarDate_IsLeap(int64_t year) {
    // For example, 2000 is leap and 1900 is not.
    return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0);
}

int CalendarDate_DaysInMonth(int64_t year, int64_t month) {
    const int64_t m = ClampMonth(month);
    // The clamped month indexes the table, so a month of 0 or 13 reads January or December.
    if (m == 2 && CalendarDate_IsLeap(year)) return 29;
    return kDaysPerMonth[m - 1];
}

int CalendarDate_FirstWeekday(int64_t year, int64_t month) {
    int64_t m = ClampMonth(month);
    int64_t y = year;
    // January and February count as months 13 and 14 of the year before.
    if (m < 3) {
        // The day-of-month term of Zeller's congruence is left out. For day 1 this shifts the
        // result by one, so 0 is Sunday; for example, January 2014 gives m 13, y 2013, k 13, j 20,
        // and 17 % 7 = 3, a Wednesday.
        m += 12;
        y -= 1;
    }
    const int64_t k = y % 100;
    const int64_t j = y / 100;
    int64_t w = (k + k / 4 + j / 4 - 2 * j + (13 * m + 13) / 5) % 7;
    // C++ % keeps the dividend's sign, and -2j can make the sum negative, so the remainder is
    // moved back into 0..6.
    if (w < 0) w += 7;
    return static_cast<int>(w);
}

void CalendarDate_Parse(const WChar* pattern, const WChar* text, int64_t values[3]) {
    int order[3] = {kCalendarYear, kCalendarMonth, kCalendarDay};
    int fields = 3;
    if (pattern) {
        // With a pattern that names fewer than three fields, only those fields receive numbers.
        fields = 0;
        // A run of one letter, such as "yyyy", counts as one field; only the first three runs are
        // taken.
        for (const WChar* p = pattern; *p && fields < 3;) {
            const int field = FieldOf(*p);
            if (field < 0) {
                ++p;
                continue;
            }
            order[fields++] = field;
            const WChar letter = *p;
            while (*p == letter) ++p;
        }
    }
    values[0] = values[1] = values[2] = 0;
    if (!text) return;
    int number = 0;
    for (const WChar* t = text; *t;) {
        if (!IsDigit(*t)) {
            ++t;
            continue;
        }
        int64_t value = 0;
        for (; IsDigit(*t); ++t) {
            value = value * 10 + (*t - u'0');
            // Clamping inside the loop keeps a long run of digits from overflowing.
            if (value > kCalendarMaxYear) value = kCalendarMaxYear;
        }
        // Numbers past the named fields are read but dropped.
        if (number < fields) values[order[number]] = value;
        ++number;
    }
}

int64_t CalendarDate_Format(const WChar* pattern, int64_t year, int64_t month, int64_t day,
                            WChar* out, int64_t capacity) {
    if (!out || capacity < 1) return -1;
    const int64_t field[3] = {year, month, day};
    Writer writer(out, capacity);
    if (!pattern) {
        writer.PutNumber(year);
        writer.Put(u'年');
        writer.PutNumber(month);
        writer.Put(u'月');
        writer.PutNumber(day);
        writer.Put(u'日');
        return writer.Finish();
    }
    for (const WChar* p = pattern; *p;) {
        const int f = FieldOf(*p);
        if (f < 0) {
            // Any unit that is not y, m or d is copied as it stands, other letters included.
            writer.Put(*p++);
            continue;
        }
        const WChar letter = *p;
        while (*p == letter) ++p;
        // A run such as "yyyy" prints the whole value once, without padding.
        writer.PutNumber(field[f]);
    }
    return writer.Finish();
}
