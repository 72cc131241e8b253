#pragma once
// The calendar stand-in's store: calendar events and scheduled notices
// (appointments) in the JSON file "calendar.json" in the home folder,
// rewritten whole (temporary file + rename) after every change. Main thread.
#include <cstdint>
#include <string>
#include <vector>

struct CalendarEvent {
    std::string identifier;  // unique within the store
    std::string title;
    std::string note;
    int64_t start = 0;  // seconds since 1970
    int64_t end = 0;
    int64_t alarmMinutes = 0;  // alarm this many minutes before the start
};

struct Appointment {
    std::string id;
    std::string body;
    std::string link;
    int64_t fireAt = 0;  // seconds since 1970
};

struct CalendarStore {
    std::vector<CalendarEvent> events;
    std::vector<Appointment> appointments;
    int64_t nextSequence = 1;
};

// The store of the current home folder, read on first use.
CalendarStore& CalendarStore_Get();
// Writes the store; false when it could not be written (the old file stays).
bool CalendarStore_Save();
// Forgets what was read (tests).
void CalendarStore_Reload();
