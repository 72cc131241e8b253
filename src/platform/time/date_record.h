#pragma once
// Calendar dates: a system time split into local date and time, and a date
// turned back into seconds from 2000-01-01 00:00 (the skew between the
// device clock and a server's Date header is measured in those).
#include <cstdint>

struct DateRecord {
    uint16_t year;  // four digits
    uint16_t month;  // 1..12
    uint16_t reserved1;  // 0xFFFF when filled by Date_FromSeconds
    uint16_t reserved2;
    uint16_t day;
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
};

// Local time of a Sys_Time value into the record (reserved fields untouched);
// 1, or 0 when the record is null or the time cannot be split.
int Date_Split(int64_t seconds, DateRecord* record);
// As Date_Split with both reserved fields set to 0xFFFF; answers 1, or the
// seconds unchanged when the record is null.
int64_t Date_FromSeconds(int64_t seconds, DateRecord* record);
// 0 for null, else Date_ToSeconds.
int64_t Date_RecordToSeconds(const DateRecord* record);
// Seconds from 2000-01-01 00:00 to the record's date and time; 0 for years
// before 2000 and for months outside 1..12. The count is cut to a signed
// 32-bit value (dates from early 2068 on wrap) and widened again.
int64_t Date_ToSeconds(const DateRecord* record);
