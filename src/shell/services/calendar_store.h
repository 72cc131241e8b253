#pragma once
// Scheduled notices (appointments) in the JSON file "calendar.json" in the
// home folder, rewritten whole (temporary file + rename) after every change,
// so notices outlive the process as the system's would. Main thread.
#include <cstdint>
#include <string>
#include <vector>

struct Appointment {
    std::string id;
    std::string body;
    std::string link;
    int64_t fireAt = 0;  // seconds since 1970
};

struct CalendarStore {
    std::vector<Appointment> appointments;
};

// The store of the current home folder, read on first use.
CalendarStore& CalendarStore_Get();
// Writes the store; false when it could not be written (the old file stays).
bool CalendarStore_Save();
// Forgets what was read (tests).
void CalendarStore_Reload();
