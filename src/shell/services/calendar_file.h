#pragma once
// The calendar's events in an iCalendar file, read and written with libical:
// one VEVENT per event with UID, SUMMARY, DESCRIPTION, DTSTART and DTEND (in
// UTC) and a display VALARM whose TRIGGER is the alarm's offset before the
// start. A replaced file is written beside its target and renamed.
#include <cstdint>
#include <string>
#include <vector>

struct CalendarEvent {
    std::string identifier;  // the UID, unique within the file
    std::string title;
    std::string note;
    int64_t start = 0;  // seconds since 1970
    int64_t end = 0;
    int64_t alarmMinutes = 0;  // alarm this many minutes before the start
};

constexpr size_t kCalendarMaxFile = 8u << 20;

// The events of the file in its order; false (and none) when it is missing,
// too large or no calendar. Events without a UID or start are skipped.
bool CalendarFile_Read(const std::string& path, std::vector<CalendarEvent>* events);
// The events of an iCalendar text.
bool CalendarFile_Parse(const std::string& text, std::vector<CalendarEvent>* events);
// The iCalendar text of the events.
std::string CalendarFile_Text(const std::vector<CalendarEvent>& events);
// Writes the file (temporary file and rename); false with the old one kept.
bool CalendarFile_Write(const std::string& path, const std::vector<CalendarEvent>& events);
