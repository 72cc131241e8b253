#include "shell/services/calendar_file.h"

#include <libical/ical.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/time/clock.h"
#include "shell/services/calendar_text.h"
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

namespace {

// What libical's reading of a text holds for each content line (some 270
// bytes were measured for a line of a small event) and for each byte: the
// line gathered from its folds in a buffer that doubles, and the value the
// tree keeps. And what a byte costs in the meter's units to read and to
// write.
constexpr int64_t kTreeBytesPerLine = 320;
constexpr int64_t kTreeBytesPerByte = 3;
constexpr uint64_t kReadUnitsPerByte = 2;
constexpr uint64_t kWriteUnitsPerByte = 8;

// What an edit of the file has told its meter: the memory is given back
// when the edit ends, however it ends.
class Metering {
public:
    explicit Metering(const WorkMeter* meter) : outer_(meter) {
        own_.step = Forward;
        own_.user = this;
    }
    ~Metering() {
        if (held_ > 0) WorkMeter_Step(outer_, 0, -held_);
    }
    Metering(const Metering&) = delete;
    Metering& operator=(const Metering&) = delete;

    // Units of work done and bytes of memory taken (negative: given back);
    // false once the meter has stopped the edit. What is given back is
    // always told, also once stopped, so that the meter's count ends even.
    bool Step(uint64_t units, int64_t bytes) {
        if (stopped_) {
            if (bytes < 0) {
                WorkMeter_Step(outer_, 0, bytes);
                held_ += bytes;
            }
            return false;
        }
        const bool go = WorkMeter_Step(outer_, units, bytes);
        if (go || bytes < 0) held_ += bytes;
        stopped_ = !go;
        return go;
    }
    bool stopped() const { return stopped_; }
    // The same as a meter for the files layer's reads.
    const WorkMeter* meter() const { return &own_; }

private:
    static bool Forward(void* user, uint64_t units, int64_t bytes) {
        return static_cast<Metering*>(user)->Step(units, bytes);
    }

    const WorkMeter* outer_;
    WorkMeter own_{};
    int64_t held_ = 0;
    bool stopped_ = false;
};

// libical's parser is handed the text a line at a time (a long line in
// pieces of the size it asks for), each told to the meter with what its
// tree will hold of it, so that a reading stops as soon as the meter says.
// Like the library's reading of a string, the text ends at its first 0
// byte.
struct LineFeed {
    const char* at;
    Metering* metering;
    int64_t told;
};

char* FeedLine(char* out, size_t size, void* data) {
    auto* feed = static_cast<LineFeed*>(data);
    if (size < 2 || *feed->at == 0) return nullptr;
    size_t n = 0;
    while (n + 1 < size && feed->at[n] != 0)
        if (feed->at[n++] == '\n') break;
    std::memcpy(out, feed->at, n);
    out[n] = 0;
    feed->at += n;
    const int64_t bytes =
        kTreeBytesPerByte * static_cast<int64_t>(n) + (out[n - 1] == '\n' ? kTreeBytesPerLine : 0);
    if (!feed->metering->Step(kReadUnitsPerByte * n, bytes)) return nullptr;
    feed->told += bytes;
    return out;
}

// A text read by libical, metered; what its reading was told to hold is
// given back with the tree.
class Parsed {
public:
    Parsed(const char* text, Metering* metering) : metering_(metering) {
        icalparser* parser = icalparser_new();
        if (!parser) return;
        LineFeed feed{text, metering, 0};
        icalparser_set_gen_data(parser, &feed);
        // As the library reads a string: malformed lines are passed over.
        const icalerrorstate state = icalerror_get_error_state(ICAL_MALFORMEDDATA_ERROR);
        icalerror_set_error_state(ICAL_MALFORMEDDATA_ERROR, ICAL_ERROR_NONFATAL);
        root_ = icalparser_parse(parser, FeedLine);
        icalerror_set_error_state(ICAL_MALFORMEDDATA_ERROR, state);
        icalparser_free(parser);
        told_ = feed.told;
        // A reading the meter cut short is no reading of the text.
        if (metering->stopped() && root_) {
            icalcomponent_free(root_);
            root_ = nullptr;
        }
    }
    ~Parsed() {
        if (root_) icalcomponent_free(root_);
        metering_->Step(0, -told_);
    }
    Parsed(const Parsed&) = delete;
    Parsed& operator=(const Parsed&) = delete;

    icalcomponent* root() const { return root_; }

private:
    Metering* metering_;
    icalcomponent* root_ = nullptr;
    int64_t told_ = 0;
};

// The events of a text as the listing reads them; titles and notes only
// when texts is set (an edit's checks need the UIDs alone). False when it
// is no calendar or the meter stopped the reading.
bool ReadEvents(const std::string& text, std::vector<CalendarEvent>* events, bool texts,
                Metering* metering) {
    events->clear();
    Parsed parsed(text.c_str(), metering);
    icalcomponent* root = parsed.root();
    if (!root) return false;
    icalcomponent* calendar = root;
    if (icalcomponent_isa(root) != ICAL_VCALENDAR_COMPONENT)
        calendar = icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT);
    if (!calendar) return false;
    for (icalcomponent* e = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); e;
         e = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
        CalendarEvent event;
        event.identifier = Text(icalcomponent_get_uid(e));
        struct icaltimetype start = icalcomponent_get_dtstart(e);
        if (event.identifier.empty() || icaltime_is_null_time(start)) continue;
        if (texts) {
            event.title = Text(icalcomponent_get_summary(e));
            event.note = Text(icalcomponent_get_description(e));
        }
        event.start = Seconds(start);
        struct icaltimetype end = icalcomponent_get_dtend(e);
        event.end = icaltime_is_null_time(end) ? event.start : Seconds(end);
        event.alarmMinutes = AlarmMinutes(e);
        const size_t bytes =
            sizeof event + event.identifier.size() + event.title.size() + event.note.size();
        if (!metering->Step(bytes, static_cast<int64_t>(bytes))) return false;
        events->push_back(event);
    }
    return true;
}

}  // namespace

bool CalendarFile_Parse(const std::string& text, std::vector<CalendarEvent>* events) {
    Metering none(nullptr);
    return ReadEvents(text, events, true, &none);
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
    // When the event was made, as every event must say; from the engine's
    // clock, which tests replace.
    icalproperty* stamp = UtcProperty("DTSTAMP", Sys_Time());
    if (!start || !end || !stamp) {
        if (start) icalproperty_free(start);
        if (end) icalproperty_free(end);
        if (stamp) icalproperty_free(stamp);
        return nullptr;
    }
    icalcomponent* event = icalcomponent_new(ICAL_VEVENT_COMPONENT);
    icalcomponent_set_uid(event, e.identifier.c_str());
    icalcomponent_add_property(event, stamp);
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

std::string Serialise(icalcomponent* component) {
    char* text = icalcomponent_as_ical_string_r(component);
    std::string out = text ? text : "";
    icalmemory_free_buffer(text);
    return out;
}

// The text of an existing file that holds a calendar, and its events' UIDs
// as they are listed; false when it cannot be read or is no calendar (it is
// then never written), or the meter stopped the reading.
bool ReadCalendar(const std::string& path, std::string* text, std::vector<CalendarEvent>* events,
                  Metering* metering) {
    return ShellFile_ReadMetered(path, text, kCalendarMaxFile, metering->meter()) &&
           ReadEvents(*text, events, false, metering);
}

// How many of the events have the UID.
size_t CountOf(const std::vector<CalendarEvent>& events, const std::string& identifier) {
    size_t n = 0;
    for (const CalendarEvent& e : events) n += e.identifier == identifier ? 1 : 0;
    return n;
}

// Whether an edited text reads as the old events with `added` more of the
// UID and `removed` fewer: a file whose components do not nest as its lines
// say could take an edit somewhere else than the listing would see it, and
// is then left as it is. The edited text's events go to *after when asked
// for.
bool ReadsAsEdited(const std::string& text, const std::vector<CalendarEvent>& before,
                   const std::string& identifier, size_t added, size_t removed, Metering* metering,
                   std::vector<CalendarEvent>* after = nullptr) {
    std::vector<CalendarEvent> read;
    if (!after) after = &read;
    return ReadEvents(text, after, false, metering) &&
           after->size() + removed == before.size() + added &&
           CountOf(*after, identifier) + removed == CountOf(before, identifier) + added;
}

// Replaces the file with text, in the mode it had: through a temporary
// file that is synced and renamed, so a failure keeps the old file whole.
bool Save(const std::string& path, const std::string& text, Metering* metering) {
    // A file we could not read back would lose the user's calendar to us.
    if (text.empty() || text.size() > kCalendarMaxFile) return false;
    if (!metering->Step(text.size(), 0)) return false;
    mode_t mode = 0600;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !ShellFile_MakeDirs(path.substr(0, slash)))
        return false;
    return ShellFile_WriteAtomic(path, text, mode);
}

// The UID of a VEVENT's text as libical reads it (the same reading that
// listed it), or "" when it holds none.
std::string UidOf(const std::string& eventText, Metering* metering) {
    Parsed parsed(eventText.c_str(), metering);
    icalcomponent* event = parsed.root();
    if (!event || icalcomponent_isa(event) != ICAL_VEVENT_COMPONENT) return std::string();
    return Text(icalcomponent_get_uid(event));
}

// The text without the VEVENTs of this UID, cut out as their own lines;
// false when there is none or the cut text would not read as the other
// events alone. The one reading of a removal, so that an event is added
// only where it can be removed again.
bool CutEvents(const std::string& text, const std::vector<CalendarEvent>& events,
               const std::string& identifier, std::string* kept, Metering* metering) {
    kept->clear();
    // The scan for the blocks, and the kept text made as large as the text.
    if (!metering->Step(2 * text.size(), static_cast<int64_t>(text.size()))) return false;
    size_t from = 0;
    size_t removed = 0;
    for (const CalendarBlock& block : CalendarText_Events(text)) {
        const size_t size = block.end - block.begin;
        if (!metering->Step(size, static_cast<int64_t>(size))) return false;
        const std::string uid = UidOf(text.substr(block.begin, size), metering);
        metering->Step(0, -static_cast<int64_t>(size));
        if (metering->stopped()) return false;
        if (uid != identifier) continue;
        kept->append(text, from, block.begin - from);
        from = block.end;
        ++removed;
    }
    if (removed == 0) return false;
    kept->append(text, from, std::string::npos);
    return ReadsAsEdited(*kept, events, identifier, 0, CountOf(events, identifier), metering);
}

}  // namespace

bool CalendarFile_CanHold(int64_t seconds) {
    // 0000-01-01T00:00:00Z to 9999-12-31T23:59:59Z.
    return seconds >= -62167219200LL && seconds <= 253402300799LL;
}

bool CalendarFile_HoldsTexts(size_t titleBytes, size_t noteBytes) {
    return titleBytes <= kCalendarMaxFile / 2 && noteBytes <= kCalendarMaxFile &&
           2 * titleBytes + noteBytes <= kCalendarMaxFile;
}

namespace {

bool Add(const std::string& path, const CalendarEvent& event, Metering* metering) {
    if (path.empty()) return false;
    // The event's tree and its text hold its texts about twice over; the
    // writing goes through them without a look at the meter.
    const size_t texts = 2 * event.title.size() + event.note.size();
    if (!metering->Step(kWriteUnitsPerByte * texts,
                        2 * static_cast<int64_t>(texts) + 16 * kTreeBytesPerLine))
        return false;
    icalcomponent* added = NewEvent(event);
    if (!added) return false;
    if (!ShellFile_Exists(path)) {
        icalcomponent* calendar =
            icalcomponent_vanew(ICAL_VCALENDAR_COMPONENT, icalproperty_new_version("2.0"),
                                icalproperty_new_prodid(kProductId), nullptr);
        icalcomponent_add_component(calendar, added);
        bool ok = Save(path, Serialise(calendar), metering);
        icalcomponent_free(calendar);
        return ok;
    }
    const std::string eventText = Serialise(added);
    icalcomponent_free(added);
    // The new event goes in as text, before the end of the file's first
    // calendar, in the file's own line endings; nothing else is rewritten.
    // A file that has no room left for the event is not read further.
    std::string text;
    std::vector<CalendarEvent> before;
    if (eventText.empty() ||
        !ShellFile_ReadMetered(path, &text, kCalendarMaxFile, metering->meter()) ||
        text.size() + eventText.size() > kCalendarMaxFile ||
        !ReadEvents(text, &before, false, metering))
        return false;
    // The search for the end, and the text grown by the event (its old
    // block alive while the new one is filled).
    const size_t grown = text.size() + 2 * eventText.size();
    if (!metering->Step(grown, static_cast<int64_t>(grown))) return false;
    size_t at = CalendarText_EndOfCalendar(text);
    if (at == std::string::npos) return false;
    text.insert(at, CalendarText_WithLineEnding(eventText, CalendarText_LineEnding(text, at)));
    // A file whose lines the cut reads otherwise than the parser (a
    // misspelt or nested calendar, an unclosed component, a bare carriage
    // return) would take the event for good: it goes in only where removing
    // it gives the file back.
    std::vector<CalendarEvent> after;
    std::string back;
    if (!ReadsAsEdited(text, before, event.identifier, 1, 0, metering, &after) ||
        !CutEvents(text, after, event.identifier, &back, metering) ||
        !ReadsAsEdited(back, before, event.identifier, 0, CountOf(before, event.identifier),
                       metering))
        return false;
    return Save(path, text, metering);
}

}  // namespace

bool CalendarFile_Add(const std::string& path, const CalendarEvent& event, const WorkMeter* meter,
                      bool* stopped) {
    Metering metering(meter);
    const bool added = Add(path, event, &metering);
    if (stopped) *stopped = metering.stopped();
    return added && !metering.stopped();
}

bool CalendarFile_Remove(const std::string& path, const std::string& identifier) {
    if (path.empty() || identifier.empty() || !ShellFile_Exists(path)) return false;
    Metering none(nullptr);
    std::string text;
    std::vector<CalendarEvent> before;
    if (!ReadCalendar(path, &text, &before, &none)) return false;
    // The event's own lines are cut out; the rest of the file stays as it is.
    std::string kept;
    if (!CutEvents(text, before, identifier, &kept, &none)) return false;
    return Save(path, kept, &none);
}
