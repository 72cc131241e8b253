/*
 * Forwards scheduled notices, calendar events, messages, mail, dialling, contacts, call history,
 * album saves and URL opening to the shell's bridge. UTF-16 arguments are first converted to
 * UTF-8, either into fixed zeroed buffers or into heap copies that are freed after the call. Two
 * pieces of state are shared between calls. The dial number is kept by Dial_SetNumber and read by
 * Sys_Dial, so a number must be set before dialling. The tick of the last SMS request is what
 * Sys_SendSms compares against and what Sys_ResetSmsTime clears.
 */
#include "platform/port/port_services.h"

#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "platform/files/vfs.h"
#include "platform/port/objc_bridge.h"
#include "platform/text/str.h"
#include "platform/text/utf8_cut.h"
#include "platform/time/clock.h"

namespace {

// Emptied at the start of every Dial_SetNumber call, so a refused request leaves no number and
// Sys_Dial then answers 0.
char g_dialNumber[kDialNumberBytes];
// 0 stands for "no request yet" and disables the clock check in Sys_SendSms.
uint32_t g_lastSmsTick = 0;

// UTF-16 into a fixed UTF-8 buffer, cut at a whole character.
void ToUtf8(const WChar* text, char* out, int64_t size) {
    // Zeroing the whole buffer and converting at most size - 1 bytes keeps the last byte 0, so the
    // text is always terminated; a null text leaves it empty.
    Mem_Set(out, 0, static_cast<uint64_t>(size));
    if (text) WStr_ToUtf8Buf(text, WStr_Len(text), out, size - 1);
}

}  // namespace

int Sys_AppendAppointment(const WChar* name, const WChar* delay, const WChar* body,
                          const WChar* extra) {
    if (!name || !delay) return 0;
    char nameUtf8[kAppointmentTextBytes];
    char bodyUtf8[kAppointmentTextBytes];
    char extraUtf8[kAppointmentTextBytes];
    ToUtf8(name, nameUtf8, sizeof nameUtf8);
    ToUtf8(body, bodyUtf8, sizeof bodyUtf8);
    ToUtf8(extra, extraUtf8, sizeof extraUtf8);
    // The delay is read as decimal seconds; body and extra may be null and arrive as empty texts.
    int64_t seconds = WStr_ToL(delay, nullptr, 10);
    ObjC().AppendAppointment(seconds, nameUtf8, bodyUtf8, extraUtf8);
    return 1;
}

int Sys_DeleteAppointment(const WChar* name) {
    if (!name) return 0;
    char nameUtf8[kAppointmentTextBytes];
    ToUtf8(name, nameUtf8, sizeof nameUtf8);
    ObjC().DeleteAppointment(nameUtf8);
    return 1;
}

int64_t Calendar_FormatDateTime(const char* date, const char* time, char* out, int64_t size) {
    if (!out || size <= 0) return 0;
    int ymd[3] = {0, 0, 0};
    int hm[2] = {0, 0};
    // Parts missing from the text stay 0; for example date "7-3-5" and time "9:7" give "0007-03-05
    // 09:07:00".
    if (date) Str_SplitInts(date, '-', ymd, 3);
    if (time) Str_SplitInts(time, ':', hm, 2);
    return Str_NFormat(out, static_cast<uint64_t>(size), "%04d-%02d-%02d %02d:%02d:00", ymd[0],
                       ymd[1], ymd[2], hm[0], hm[1]);
}

int Calendar_SaveEvent(const char* title, const char* note, const char* startDate,
                       const char* startTime, const char* endDate, const char* endTime,
                       int64_t alarmMinutes) {
    // A formatted value is 19 bytes when each field fits its width; Str_NFormat bounds anything
    // longer to these 64.
    char start[64];
    char end[64];
    Calendar_FormatDateTime(startDate, startTime, start, sizeof start);
    Calendar_FormatDateTime(endDate, endTime, end, sizeof end);
    ObjC().AddCalendarEvent(title ? title : "", note ? note : "", start, end, alarmMinutes);
    return 1;
}

int Calendar_DeleteEvent(int64_t eventId) {
    ObjC().DeleteCalendarEvent(eventId);
    return 1;
}

char* Calendar_GetEvents() { return ObjC().GetCalendarEvent(); }

int Sys_SendSms(int64_t, const WChar* recipients, const char* body) {
    uint32_t now = Sys_GetTickMs();
    // Example: last request at tick 5000 and now 4000 gives 0, and because the tick is not updated
    // on this path, later calls also answer 0 until the clock passes 5000 or the time is reset.
    if (g_lastSmsTick > 0 && now < g_lastSmsTick) return 0;
    // The heap copy is released by MemPtr when the function returns; null recipients are sent as
    // the empty text.
    MemPtr<char> to(recipients ? WStr_ToUtf8Dup(recipients) : nullptr);
    int result = ObjC().SendSMS(to ? to.get() : "", body ? body : "");
    g_lastSmsTick = now;
    return result;
}

void Sys_ResetSmsTime() { g_lastSmsTick = 0; }

int Sys_SendEmail(const char* to, const char* cc, const char* bcc, const char* subject,
                  const char* body, const char* attachment) {
    return ObjC().SendEmail(to, cc, bcc, subject, body, attachment);
}

const char* Dial_SetNumber(const DialRequest* request) {
    Mem_Set(g_dialNumber, 0, sizeof g_dialNumber);
    if (!request) return nullptr;
    int64_t units = 0;
    while (units < kDialRequestUnits && request->number[units]) ++units;
    if (units == kDialRequestUnits) return nullptr;  // no terminator: not a number we can trust
    // A null buffer only measures the UTF-8 size, so a number that would be cut is refused before
    // anything is written; 16 ASCII digits need 16 bytes and fit in the 31 available.
    int64_t bytes = WStr_ToUtf8Buf(request->number, units, nullptr, 0);
    if (bytes > kDialNumberBytes - 1) return nullptr;
    WStr_ToUtf8Buf(request->number, units, g_dialNumber, kDialNumberBytes - 1);
    return g_dialNumber;
}

int Sys_Dial() {
    if (!g_dialNumber[0]) return 0;
    return ObjC().OpenCallDialog(g_dialNumber);
}

int Contacts_Request() {
    // The bridge's answer is dropped; this entry always answers 0.
    Contacts_RequestMetered(nullptr);
    return 0;
}

bool Contacts_RequestMetered(const WorkMeter* meter) { return ObjC().GetContacts(meter); }

char* CallHistory_Get() { return CallHistory_GetMetered(nullptr); }

char* CallHistory_GetMetered(const WorkMeter* meter) { return ObjC().GetCallHistories(meter); }

int64_t CallHistory_DeleteOne(int64_t value) { return ObjC().DeleteSingleCallHistory(value); }
void CallHistory_DeleteAll() { ObjC().DeleteAllCallHistories(); }

int Album_SavePhoto(const WChar* path) {
    if (!path || !File_Exists(path)) return 0;
    WChar real[kVfsPathUnits];
    // Maps the virtual path to the real one; failure, such as a path outside the application root,
    // answers 0.
    if (!Vfs_ResolvePath(path, real, kVfsPathUnits)) return 0;
    // The extra zeroed byte terminates a path of exactly kVfsRealPathBytes bytes, and the
    // measurement on the next lines refuses any longer one rather than cutting it.
    char utf8[kVfsRealPathBytes + 1] = {};
    int64_t n = WStr_Len(real);
    if (WStr_ToUtf8Buf(real, n, nullptr, 0) > kVfsRealPathBytes) return 0;
    WStr_ToUtf8Buf(real, n, utf8, kVfsRealPathBytes);
    return ObjC().SavePhotoToAlbum(utf8);
}

int Sys_OpenUrl(const char* url) {
    if (!url) return 0;
    return ObjC().OpenURL(url);
}
