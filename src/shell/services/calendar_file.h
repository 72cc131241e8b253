#pragma once
// The calendar's events in the user's iCalendar file, read with libical. The
// file belongs to the user's desktop calendar: an edit adds or removes only
// the shell's own VEVENT as text and leaves every other byte of the file as
// it was (recurrences, places, attendees, to-dos, time zones, other alarms,
// line endings, and values libical would write back differently), through
// a temporary file that is synced and renamed. An added event has UID,
// DTSTAMP (now, from the engine's clock), SUMMARY, DESCRIPTION, DTSTART and
// DTEND (in UTC) and a display VALARM whose TRIGGER is the alarm's offset
// before the start.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/work_meter.h"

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
// Whether a time can be written as an iCalendar UTC date-time: years 0 to
// 9999 (libical itself writes a later date as a null time).
bool CalendarFile_CanHold(int64_t seconds);
// Whether an event with a title and a note of these lengths can be written
// at all: the file holds the title twice (the event's and its alarm's) and
// the note once, and is never longer than kCalendarMaxFile.
bool CalendarFile_HoldsTexts(size_t titleBytes, size_t noteBytes);
// Adds the event to the file's first calendar, or makes a new file holding
// only it when there is none. False, with the file untouched, when the file
// exists but is no calendar, a date cannot be held, the file would grow past
// kCalendarMaxFile or cannot be written, or its components do not nest as
// its lines say (the event would not read back as one of its events, or
// removing it would not give the file back). The meter (may be null) hears
// of the work as it goes (the file read, every reading of it and the
// writing of the event) and of the memory it takes (texts, and what the
// readings build, estimated), all given back by the end; once it answers
// false the add stops, the file untouched, and *stopped (may be null) is
// set.
bool CalendarFile_Add(const std::string& path, const CalendarEvent& event,
                      const WorkMeter* meter = nullptr, bool* stopped = nullptr);
// Removes the VEVENTs with this UID (an event and its changed occurrences);
// false, with the file untouched, when there is none or it cannot be done
// (also when the file would then not read as the other events alone).
bool CalendarFile_Remove(const std::string& path, const std::string& identifier);
