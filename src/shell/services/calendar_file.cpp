#include "shell/services/calendar_file.h"

#include <libical/ical.h>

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

std::string CalendarFile_Text(const std::vector<CalendarEvent>& events) {
    icaltimezone* utc = icaltimezone_get_utc_timezone();
    icalcomponent* calendar =
        icalcomponent_vanew(ICAL_VCALENDAR_COMPONENT, icalproperty_new_version("2.0"),
                            icalproperty_new_prodid(kProductId), nullptr);
    for (const CalendarEvent& e : events) {
        icalcomponent* event = icalcomponent_new(ICAL_VEVENT_COMPONENT);
        icalcomponent_set_uid(event, e.identifier.c_str());
        icalcomponent_set_summary(event, e.title.c_str());
        icalcomponent_set_description(event, e.note.c_str());
        icalcomponent_set_dtstart(
            event, icaltime_from_timet_with_zone(static_cast<time_t>(e.start), 0, utc));
        icalcomponent_set_dtend(event,
                                icaltime_from_timet_with_zone(static_cast<time_t>(e.end), 0, utc));
        int64_t minutes = e.alarmMinutes < 0                  ? 0
                          : e.alarmMinutes > kMaxAlarmMinutes ? kMaxAlarmMinutes
                                                              : e.alarmMinutes;
        struct icaltriggertype trigger = icaltriggertype_from_int(static_cast<int>(-minutes * 60));
        icalcomponent* alarm =
            icalcomponent_vanew(ICAL_VALARM_COMPONENT, icalproperty_new_action(ICAL_ACTION_DISPLAY),
                                icalproperty_new_description(e.title.c_str()),
                                icalproperty_new_trigger(trigger), nullptr);
        icalcomponent_add_component(event, alarm);
        icalcomponent_add_component(calendar, event);
    }
    char* text = icalcomponent_as_ical_string_r(calendar);
    std::string out = text ? text : "";
    icalmemory_free_buffer(text);
    icalcomponent_free(calendar);
    return out;
}

bool CalendarFile_Write(const std::string& path, const std::vector<CalendarEvent>& events) {
    if (path.empty()) return false;
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !ShellFile_MakeDirs(path.substr(0, slash)))
        return false;
    return ShellFile_WriteAtomic(path, CalendarFile_Text(events), 0600);
}
