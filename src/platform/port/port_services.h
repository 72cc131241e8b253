#pragma once
// The device port's service half: scheduled notices, calendar events,
// messages and mail, dialling, the address-book export and call history,
// saving to the photo album and opening addresses. Each forwards to the
// shell's bridge; main thread only.
#include <cstdint>

#include "platform/base/work_meter.h"
#include "platform/text/wstr.h"

// Texts for notices go to the shell in at most this many bytes each.
constexpr int64_t kAppointmentTextBytes = 512;
// The dial number is kept in this many bytes (terminator included).
constexpr int64_t kDialNumberBytes = 32;
constexpr int64_t kDialRequestUnits = 17;

// A dial request as the dialer module makes it; the number comes first.
struct DialRequest {
    WChar number[kDialRequestUnits];  // terminated within the array
    int64_t option1;
    int64_t option2;
    void* user;
};

// Schedules a local notice after delay seconds (decimal UTF-16 text) with
// the name, body and extra text (UTF-8 of at most 511 bytes each, cut at a
// character); 1. A null name or delay schedules nothing and answers 0.
int Sys_AppendAppointment(const WChar* name, const WChar* delay, const WChar* body,
                          const WChar* extra);
// Cancels every notice of that name; 1 (0 for a null name).
int Sys_DeleteAppointment(const WChar* name);

// Dates "year-month-day" and times "hour:minute" become
// "yyyy-mm-dd hh:mm:00" texts for the shell; 1.
int Calendar_SaveEvent(const char* title, const char* note, const char* startDate,
                       const char* startTime, const char* endDate, const char* endTime,
                       int64_t alarmMinutes);
int Calendar_DeleteEvent(int64_t eventId);
// The shell's events as a new JSON text (Mem_Free), or null.
char* Calendar_GetEvents();
// Formats one date and time as the calendar sends it; the bytes written.
int64_t Calendar_FormatDateTime(const char* date, const char* time, char* out, int64_t size);

// The shell's composer answer, or 0 when the clock stands before the last
// request (a wrapped clock) and nothing was sent.
int Sys_SendSms(int64_t unused, const WChar* recipients, const char* body);
// Forgets the time of the last request (tests).
void Sys_ResetSmsTime();
int Sys_SendEmail(const char* to, const char* cc, const char* bcc, const char* subject,
                  const char* body, const char* attachment);

// Keeps the request's number as UTF-8 and answers the kept text. A number
// that does not fit whole is refused (null, nothing kept): a cut number
// would dial somebody else.
const char* Dial_SetNumber(const DialRequest* request);
// Dials the kept number through the shell; its answer (0 without a number).
int Sys_Dial();

// Starts the shell's address-book export (event 272 when done); 0.
int Contacts_Request();
// The same, the shell's look at the book in this call telling the meter
// (may be null) of its work and memory; false when the meter stopped it
// (nothing started).
bool Contacts_RequestMetered(const WorkMeter* meter);
// A new UTF-8 copy of the call history (Mem_Free), or null.
char* CallHistory_Get();
// The same, its reading telling the meter (may be null) of its work and of
// the text's memory as it grows; null when the meter stopped it.
char* CallHistory_GetMetered(const WorkMeter* meter);
int64_t CallHistory_DeleteOne(int64_t value);
void CallHistory_DeleteAll();

// 0 when the virtual file does not exist or its path leaves the application
// root; else the shell's answer for the real file.
int Album_SavePhoto(const WChar* path);
int Sys_OpenUrl(const char* url);
