#include "shell/services/calendar_engine.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>

#include "platform/text/crc32.h"
#include "platform/text/str.h"
#include "platform/threads/hook.h"
#include "platform/time/clock.h"
#include "shell/bridge/objc_device.h"
#include "shell/services/calendar_store.h"
#include "shell/start/host_state.h"
#include "shell/start/shell_files.h"
#include "shell/start/shell_json.h"

namespace {

constexpr int kEventNotice = 264;
// The period that event listings cover. It used to end in 2016, which hid
// every event added since; it now reaches far enough to hold any real one.
const char kListFrom[] = "2010-01-01 00:00:00";
const char kListTo[] = "2099-12-31 23:59:59";

std::map<std::string, std::string>& IdMap() {
    static std::map<std::string, std::string> ids;
    return ids;
}

std::string IdKey(uint32_t id) { return std::to_string(id); }

uint32_t Remember(const std::string& identifier) {
    uint32_t id = CalendarEngine_EventId(identifier);
    IdMap()[IdKey(id)] = identifier;
    return id;
}

}  // namespace

bool CalendarEngine_ParseDate(const char* text, int64_t* seconds) {
    if (!text) return false;
    int y, mo, d, h, mi, s, used = 0;
    if (std::sscanf(text, "%4d-%2d-%2d %2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &used) != 6 ||
        text[used] != 0)
        return false;
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60 || h < 0 || mi < 0 ||
        s < 0)
        return false;
    struct tm local = {};
    local.tm_year = y - 1900;
    local.tm_mon = mo - 1;
    local.tm_mday = d;
    local.tm_hour = h;
    local.tm_min = mi;
    local.tm_sec = s;
    local.tm_isdst = -1;
    time_t t = mktime(&local);
    if (t == static_cast<time_t>(-1)) return false;
    if (seconds) *seconds = static_cast<int64_t>(t);
    return true;
}

std::string CalendarEngine_FormatDate(int64_t seconds) {
    time_t t = static_cast<time_t>(seconds);
    struct tm local;
    if (!localtime_r(&t, &local)) return std::string();
    char text[80];  // room for any int fields, so the compiler sees no cut
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

uint32_t CalendarEngine_EventId(const std::string& identifier) {
    return Crc32_Update(0, identifier.data(), static_cast<int64_t>(identifier.size())) & 0x7FFFFFFF;
}

void CalendarEngine_ResetIds() { IdMap().clear(); }

int64_t objC_AddCalendarEvent(const char* title, const char* note, const char* start,
                              const char* end, int64_t alarmMinutes) {
    CalendarStore& store = CalendarStore_Get();
    CalendarEvent event;
    event.identifier = "event-" + std::to_string(store.nextSequence++);
    event.title = title ? title : "";
    event.note = note ? note : "";
    int64_t now = Sys_Time();
    if (!CalendarEngine_ParseDate(start, &event.start)) event.start = now;
    if (!CalendarEngine_ParseDate(end, &event.end)) event.end = now + 3600;
    event.alarmMinutes = alarmMinutes;
    store.events.push_back(event);
    CalendarStore_Save();  // as on the device, a failed save is not reported
    return Remember(event.identifier);
}

void objC_DeleteCalendarEvent(int64_t eventId) {
    auto found = IdMap().find(IdKey(static_cast<uint32_t>(eventId)));
    if (found == IdMap().end()) return;
    CalendarStore& store = CalendarStore_Get();
    auto& events = store.events;
    auto it = std::find_if(events.begin(), events.end(),
                           [&](const CalendarEvent& e) { return e.identifier == found->second; });
    if (it == events.end()) return;
    events.erase(it);
    CalendarStore_Save();
}

char* objC_GetCalendarEvent() {
    int64_t from = 0, to = 0;
    CalendarEngine_ParseDate(kListFrom, &from);
    CalendarEngine_ParseDate(kListTo, &to);
    std::vector<CalendarEvent> listed;
    for (const CalendarEvent& e : CalendarStore_Get().events)
        if (e.start <= to && e.end >= from) listed.push_back(e);
    std::stable_sort(listed.begin(), listed.end(),
                     [](const CalendarEvent& a, const CalendarEvent& b) { return a.start < b.start; });
    IdMap().clear();
    std::string out;
    if (listed.empty()) {
        out = "{}";
    } else {
        out = "{\"data\":[";
        for (size_t i = 0; i < listed.size(); ++i) {
            const CalendarEvent& e = listed[i];
            if (i) out += ",";
            out += "{\"id\":" + ShellJson_Quote(std::to_string(Remember(e.identifier))) +
                   ",\"title\":" + ShellJson_Quote(e.title) +
                   ",\"description\":" + ShellJson_Quote(e.note) +
                   ",\"dtstart\":" + ShellJson_Quote(CalendarEngine_FormatDate(e.start)) +
                   ",\"dtend\":" + ShellJson_Quote(CalendarEngine_FormatDate(e.end)) + "}";
        }
        out += "]}";
    }
    return Str_Dup(out.c_str());
}

void objC_AppendAppointment(int64_t seconds, const char* name, const char* body,
                            const char* link) {
    Appointment note;
    note.id = name ? name : "";
    note.body = body ? body : "";
    note.link = link ? link : "";
    note.fireAt = Sys_Time() + seconds;
    CalendarStore_Get().appointments.push_back(note);
    CalendarStore_Save();
}

void objC_DeleteAppointment(const char* name) {
    std::string id = name ? name : "";
    auto& notes = CalendarStore_Get().appointments;
    size_t before = notes.size();
    notes.erase(std::remove_if(notes.begin(), notes.end(),
                               [&](const Appointment& a) { return a.id == id; }),
                notes.end());
    if (notes.size() != before) CalendarStore_Save();
}

void NotificationEngine_SaveLink(const std::string& link) {
    const char* root = Host_DocumentPath();
    if (link.empty() || !*root) return;
    ShellFile_WriteAtomic(std::string(root) + "/umpush.txt", link, 0644);
}

void NotificationEngine_Notify() { Hook_DispatchEvent(kEventNotice, 0, 0); }

int NotificationEngine_RunDue() {
    int64_t now = Sys_Time();
    auto& notes = CalendarStore_Get().appointments;
    std::vector<Appointment> due;
    for (const Appointment& a : notes)
        if (a.fireAt <= now) due.push_back(a);
    if (due.empty()) return 0;
    std::stable_sort(due.begin(), due.end(),
                     [](const Appointment& a, const Appointment& b) { return a.fireAt < b.fireAt; });
    notes.erase(std::remove_if(notes.begin(), notes.end(),
                               [now](const Appointment& a) { return a.fireAt <= now; }),
                notes.end());
    CalendarStore_Save();
    for (const Appointment& a : due) {
        NotificationEngine_SaveLink(a.link);
        NotificationEngine_Notify();
    }
    return static_cast<int>(due.size());
}
