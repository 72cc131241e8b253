#include "shell/services/calendar_engine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/base/log.h"
#include "platform/base/math.h"
#include "platform/text/crc32.h"
#include "platform/text/str.h"
#include "platform/time/clock.h"
#include "shell/bridge/objc_device.h"
#include "shell/start/host_state.h"
#include "shell/start/shell_files.h"
#include "shell/start/shell_json.h"

namespace {

const char kDefaultFile[] = "Library/Calendars/calendar.ics";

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

CalendarEngine* CalendarEngine::sharedInstance() {
    static CalendarEngine engine;
    return &engine;
}

std::string CalendarEngine::calendarPath() const {
    return path_.empty() ? Host_HomeFile(kDefaultFile) : path_;
}

uint32_t CalendarEngine::remember(const std::string& identifier) {
    uint32_t id = CalendarEngine_EventId(identifier);
    idMap_[std::to_string(id)] = identifier;
    return id;
}

// A missing file is an empty calendar; one that exists but cannot be read
// is refused, so a save never replaces what the user has.
bool CalendarEngine::load(std::vector<CalendarEvent>* events) const {
    std::string path = calendarPath();
    events->clear();
    if (path.empty()) return false;
    if (!ShellFile_Exists(path)) return true;
    if (CalendarFile_Read(path, events)) return true;
    Sys_Log(kLogWarning, "the calendar file cannot be read; it is left as it is");
    return false;
}

int64_t CalendarEngine::saveEvent(const char* title, const char* note, const char* start,
                                  const char* end, int64_t alarmMinutes, const WorkMeter* meter) {
    // A text the file cannot hold would be written nowhere: refused before
    // anything is copied. The event's own copies are told to the meter.
    const size_t titleBytes = title ? std::strlen(title) : 0;
    const size_t noteBytes = note ? std::strlen(note) : 0;
    if (!CalendarFile_HoldsTexts(titleBytes, noteBytes)) return -1;
    const auto copies = static_cast<int64_t>(titleBytes + noteBytes);
    if (!WorkMeter_Step(meter, static_cast<uint64_t>(copies), copies)) return -1;
    CalendarEvent event;
    char unique[96];
    std::snprintf(unique, sizeof unique, "%lld-%llu-%08llx@orbisoft-shell",
                  static_cast<long long>(Sys_Time()), static_cast<unsigned long long>(++sequence_),
                  static_cast<unsigned long long>(Math_Rand() & 0xFFFFFFFF));
    event.identifier = unique;
    event.title = title ? title : "";
    event.note = note ? note : "";
    int64_t now = Sys_Time();
    // A date the file cannot hold counts as unreadable, as the device
    // treats one it cannot parse, rather than being written as no date.
    if (!CalendarEngine_ParseDate(start, &event.start) || !CalendarFile_CanHold(event.start))
        event.start = now;
    if (!CalendarEngine_ParseDate(end, &event.end) || !CalendarFile_CanHold(event.end))
        event.end = now + 3600;
    event.alarmMinutes = alarmMinutes < 0 ? 0 : alarmMinutes;
    // As on the device, a failed save is not reported: the id still is.
    bool stopped = false;
    const bool added = CalendarFile_Add(calendarPath(), event, meter, &stopped);
    // The copies go before they are given back.
    std::string().swap(event.title);
    std::string().swap(event.note);
    WorkMeter_Step(meter, 0, -copies);
    if (stopped) return -1;
    if (!added) Sys_Log(kLogWarning, "the event could not be added to the calendar file");
    return remember(event.identifier);
}

void CalendarEngine::removeEvent(int64_t id) {
    auto found = idMap_.find(std::to_string(static_cast<uint32_t>(id)));
    if (found == idMap_.end()) return;
    // Only that event goes; the rest of the user's file stays as it is.
    if (ShellFile_Exists(calendarPath()) && !CalendarFile_Remove(calendarPath(), found->second))
        Sys_Log(kLogInfo, "no event was removed from the calendar file");
}

std::string CalendarEngine::getEvents() {
    std::vector<CalendarEvent> listed;
    load(&listed);
    std::stable_sort(
        listed.begin(), listed.end(),
        [](const CalendarEvent& a, const CalendarEvent& b) { return a.start < b.start; });
    idMap_.clear();
    if (listed.empty()) return "{}";
    std::string out = "{\"data\":[";
    for (size_t i = 0; i < listed.size(); ++i) {
        const CalendarEvent& e = listed[i];
        if (i) out += ",";
        out += "{\"id\":" + ShellJson_Quote(std::to_string(remember(e.identifier))) +
               ",\"title\":" + ShellJson_Quote(e.title) +
               ",\"description\":" + ShellJson_Quote(e.note) +
               ",\"dtstart\":" + ShellJson_Quote(CalendarEngine_FormatDate(e.start)) +
               ",\"dtend\":" + ShellJson_Quote(CalendarEngine_FormatDate(e.end)) + "}";
    }
    out += "]}";
    return out;
}

void CalendarEngine::reset() {
    path_.clear();
    idMap_.clear();
    sequence_ = 0;
}

int64_t objC_AddCalendarEvent(const char* title, const char* note, const char* start,
                              const char* end, int64_t alarmMinutes, const WorkMeter* meter) {
    return CalendarEngine::sharedInstance()->saveEvent(title, note, start, end, alarmMinutes,
                                                       meter);
}

void objC_DeleteCalendarEvent(int64_t eventId) {
    CalendarEngine::sharedInstance()->removeEvent(eventId);
}

char* objC_GetCalendarEvent() {
    return Str_Dup(CalendarEngine::sharedInstance()->getEvents().c_str());
}
