#pragma once
// Calendar events in the user's iCalendar file (by default
// "<home>/Library/Calendars/calendar.ics"). Events get ids (31-bit hashes of
// their UIDs) that are known for the life of the process once added or
// listed. The file is read afresh for every call, so edits made by a desktop
// calendar are seen; a file that exists but cannot be read is never
// overwritten. Main thread.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "shell/services/calendar_file.h"

class CalendarEngine {
public:
    static CalendarEngine* sharedInstance();

    // The iCalendar file; empty: the default in the home folder.
    void setCalendarPath(const std::string& path) { path_ = path; }
    std::string calendarPath() const;

    // A new event: a missing title or note is empty; a missing or unreadable
    // start is now, end now + 3600 s. The id (also when the file could not be
    // written, as the device answers); -1, with nothing added, when the
    // title and note are longer than the file can hold
    // (CalendarFile_HoldsTexts) or the meter (may be null), told of the
    // edit's work and memory as it goes, stopped it.
    int64_t saveEvent(const char* title, const char* note, const char* start, const char* end,
                      int64_t alarmMinutes, const WorkMeter* meter = nullptr);
    // Removes the event of a handed-out id; an unknown id does nothing.
    void removeEvent(int64_t id);
    // {"data":[{"id","title","description","dtstart","dtend"}...]} of every
    // event by start, or {} without events.
    std::string getEvents();

    // Forgets every handed-out id (tests).
    void resetIds() { idMap_.clear(); }
    void reset();

private:
    uint32_t remember(const std::string& identifier);
    bool load(std::vector<CalendarEvent>* events) const;

    std::string path_;
    std::map<std::string, std::string> idMap_;  // "%u" of the id -> UID
    uint64_t sequence_ = 0;
};

// "yyyy-MM-dd HH:mm:ss" in local time to seconds since 1970; false when the
// text is not such a date.
bool CalendarEngine_ParseDate(const char* text, int64_t* seconds);
std::string CalendarEngine_FormatDate(int64_t seconds);
// The id of a UID.
uint32_t CalendarEngine_EventId(const std::string& identifier);
