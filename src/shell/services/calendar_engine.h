#pragma once
// Calendar events and scheduled notices on the calendar store. Events get
// ids (31-bit hashes of their store identifiers) that are known for the life
// of the process once added or listed. A scheduled notice fires from the
// host's frame loop (NotificationEngine_RunDue): its link goes into
// "umpush.txt" in the application root and event 264 is sent.
#include <cstdint>
#include <string>

// "yyyy-MM-dd HH:mm:ss" in local time to seconds since 1970; false when the
// text is not such a date.
bool CalendarEngine_ParseDate(const char* text, int64_t* seconds);
std::string CalendarEngine_FormatDate(int64_t seconds);
// The id of a store identifier.
uint32_t CalendarEngine_EventId(const std::string& identifier);
// Forgets every handed-out id (tests).
void CalendarEngine_ResetIds();

// Fires every notice whose time has come, oldest first; how many fired.
int NotificationEngine_RunDue();
// Writes a received notice's link into "umpush.txt"; an empty link changes nothing.
void NotificationEngine_SaveLink(const std::string& link);
// Tells the engine a notice was opened: event 264 with 0 and 0.
void NotificationEngine_Notify();
