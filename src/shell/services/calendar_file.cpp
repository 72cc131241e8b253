#include "shell/services/calendar_file.h"

#include <libical/ical.h>

#include <sys/stat.h>

#include <cstdio>
#include <ctime>

#include "shell/start/shell_files.h"

namespace {

// An alarm offset in seconds must fit libical's int.
constexpr int64_t kMaxAlarmMinutes = 35791394;
const char kProductId[] = "-//orbisoft//shell calendar//EN";

int64_t Seconds(struct icaltimetype t) {
    if (icaltime_is_null_time(t)) return 0;
    if (icaltime_is_utc(t)) return icaltime_as_timet_with_zone(t, icaltimezone_get_utc_timezone());
    if (t.zone) return icaltime_as_timet_with_zone(t, t.zone);
    // A floating time is the user's local time.
    struct tm local = {};
    local.tm_year = t.year - 1900;
    local.tm_mon = t.month - 1;
    local.tm_mday = t.day;
    local.tm_hour = t.is_date ? 0 : t.hour;
    local.tm_min = t.is_date ? 0 : t.minute;
    local.tm_sec = t.is_date ? 0 : t.second;
    local.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&local));
}

std::string Text(const char* value) {
    return value ? value : "";
}

// The first display alarm's offset before the start, in whole minutes.
int64_t AlarmMinutes(icalcomponent* event) {
    icalcomponent* alarm = icalcomponent_get_first_component(event, ICAL_VALARM_COMPONENT);
    if (!alarm) return 0;
    icalproperty* trigger = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY);
    if (!trigger) return 0;
    struct icaltriggertype t = icalproperty_get_trigger(trigger);
    int seconds = icaldurationtype_as_int(t.duration);
    return seconds < 0 ? -seconds / 60 : 0;
}

}  // namespace

bool CalendarFile_Parse(const std::string& text, std::vector<CalendarEvent>* events) {
    events->clear();
    icalcomponent* root = icalparser_parse_string(text.c_str());
    if (!root) return false;
    icalcomponent* calendar = root;
    if (icalcomponent_isa(root) != ICAL_VCALENDAR_COMPONENT)
        calendar = icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT);
    bool ok = calendar != nullptr;
    for (icalcomponent* e = ok ? icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT)
                               : nullptr;
         e; e = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
        CalendarEvent event;
        event.identifier = Text(icalcomponent_get_uid(e));
        struct icaltimetype start = icalcomponent_get_dtstart(e);
        if (event.identifier.empty() || icaltime_is_null_time(start)) continue;
        event.title = Text(icalcomponent_get_summary(e));
        event.note = Text(icalcomponent_get_description(e));
        event.start = Seconds(start);
        struct icaltimetype end = icalcomponent_get_dtend(e);
        event.end = icaltime_is_null_time(end) ? event.start : Seconds(end);
        event.alarmMinutes = AlarmMinutes(e);
        events->push_back(event);
    }
    icalcomponent_free(root);
    return ok;
}

bool CalendarFile_Read(const std::string& path, std::vector<CalendarEvent>* events) {
    std::string text;
    events->clear();
    if (!ShellFile_Read(path, &text, kCalendarMaxFile)) return false;
    return CalendarFile_Parse(text, events);
}

namespace {

// "DTSTART:20150201T100000Z": libical's own date-time values refuse years
// after 3000 and would be written as a null time, so the text is made here
// and read back by libical's parser, which holds any four-digit year.
icalproperty* UtcProperty(const char* name, int64_t seconds) {
    time_t t = static_cast<time_t>(seconds);
    struct tm utc;
    if (!CalendarFile_CanHold(seconds) || !gmtime_r(&t, &utc)) return nullptr;
    char text[96];
    std::snprintf(text, sizeof text, "%s:%04d%02d%02dT%02d%02d%02dZ", name, utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return icalproperty_new_from_string(text);
}

icalcomponent* NewEvent(const CalendarEvent& e) {
    icalproperty* start = UtcProperty("DTSTART", e.start);
    icalproperty* end = UtcProperty("DTEND", e.end);
    if (!start || !end) {
        if (start) icalproperty_free(start);
        if (end) icalproperty_free(end);
        return nullptr;
    }
    icalcomponent* event = icalcomponent_new(ICAL_VEVENT_COMPONENT);
    icalcomponent_set_uid(event, e.identifier.c_str());
    icalcomponent_set_summary(event, e.title.c_str());
    icalcomponent_set_description(event, e.note.c_str());
    icalcomponent_add_property(event, start);
    icalcomponent_add_property(event, end);
    int64_t minutes = e.alarmMinutes < 0                  ? 0
                      : e.alarmMinutes > kMaxAlarmMinutes ? kMaxAlarmMinutes
                                                          : e.alarmMinutes;
    struct icaltriggertype trigger = icaltriggertype_from_int(static_cast<int>(-minutes * 60));
    icalcomponent* alarm =
        icalcomponent_vanew(ICAL_VALARM_COMPONENT, icalproperty_new_action(ICAL_ACTION_DISPLAY),
                            icalproperty_new_description(e.title.c_str()),
                            icalproperty_new_trigger(trigger), nullptr);
    icalcomponent_add_component(event, alarm);
    return event;
}

// The parsed file; a missing file is a new empty calendar. Null when the
// file exists but cannot be read or holds no calendar.
icalcomponent* Open(const std::string& path, icalcomponent** calendar) {
    *calendar = nullptr;
    if (!ShellFile_Exists(path)) {
        *calendar = icalcomponent_vanew(ICAL_VCALENDAR_COMPONENT, icalproperty_new_version("2.0"),
                                        icalproperty_new_prodid(kProductId), nullptr);
        return *calendar;
    }
    std::string text;
    if (!ShellFile_Read(path, &text, kCalendarMaxFile)) return nullptr;
    icalcomponent* root = icalparser_parse_string(text.c_str());
    if (!root) return nullptr;
    *calendar = icalcomponent_isa(root) == ICAL_VCALENDAR_COMPONENT
                    ? root
                    : icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT);
    if (!*calendar) {
        icalcomponent_free(root);
        return nullptr;
    }
    // The parser notes what it could not read as X-LIC-ERROR properties;
    // they are its own, not the user's, and are not written back.
    icalcomponent_strip_errors(root);
    return root;
}

std::string Serialise(icalcomponent* component) {
    char* text = icalcomponent_as_ical_string_r(component);
    std::string out = text ? text : "";
    icalmemory_free_buffer(text);
    return out;
}

// Writes the parsed file back in the mode it had. Several calendars in one
// file come back from the parser under an XROOT, which is no part of it.
bool Save(const std::string& path, icalcomponent* root) {
    std::string text;
    if (icalcomponent_isa(root) == ICAL_XROOT_COMPONENT) {
        for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_ANY_COMPONENT); c;
             c = icalcomponent_get_next_component(root, ICAL_ANY_COMPONENT))
            text += Serialise(c);
    } else {
        text = Serialise(root);
    }
    if (text.empty()) return false;
    mode_t mode = 0600;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !ShellFile_MakeDirs(path.substr(0, slash)))
        return false;
    return ShellFile_WriteAtomic(path, text, mode);
}

}  // namespace

bool CalendarFile_CanHold(int64_t seconds) {
    // 0000-01-01T00:00:00Z to 9999-12-31T23:59:59Z.
    return seconds >= -62167219200LL && seconds <= 253402300799LL;
}

bool CalendarFile_Add(const std::string& path, const CalendarEvent& event) {
    if (path.empty()) return false;
    icalcomponent* added = NewEvent(event);
    if (!added) return false;
    icalcomponent* calendar = nullptr;
    icalcomponent* root = Open(path, &calendar);
    if (!root) {
        icalcomponent_free(added);
        return false;
    }
    icalcomponent_add_component(calendar, added);
    bool ok = Save(path, root);
    icalcomponent_free(root);
    return ok;
}

bool CalendarFile_Remove(const std::string& path, const std::string& identifier) {
    if (path.empty() || !ShellFile_Exists(path)) return false;
    icalcomponent* calendar = nullptr;
    icalcomponent* root = Open(path, &calendar);
    if (!root) return false;
    std::vector<icalcomponent*> gone;
    for (icalcomponent* e = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); e;
         e = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
        const char* uid = icalcomponent_get_uid(e);
        if (uid && identifier == uid) gone.push_back(e);
    }
    for (icalcomponent* e : gone) {
        icalcomponent_remove_component(calendar, e);
        icalcomponent_free(e);
    }
    bool ok = !gone.empty() && Save(path, root);
    icalcomponent_free(root);
    return ok;
}
