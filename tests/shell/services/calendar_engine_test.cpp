// Calendar events in the iCalendar file (reread with libical), and
// scheduled notices opened at once without a notification service.
#include "shell/services/calendar_engine.h"

#include <gtest/gtest.h>
#include <libical/ical.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/base/mem.h"
#include "platform/port/port_services.h"
#include "shell/bridge/objc_device.h"
#include "shell/bridge/shell_bridge.h"
#include "shell/services/calendar_store.h"
#include "shell/start/host_state.h"
#include "shell/start/shell_json.h"
#include "support/event_recorder.h"
#include "support/fake_clock.h"
#include "support/shell_home.h"
#include "support/time_zone.h"

namespace {

const char kCalendar[] = "Library/Calendars/calendar.ics";

std::string Events() {
    char* text = Calendar_GetEvents();
    std::string out = text ? text : "(none)";
    Mem_Free(text);
    return out;
}

// No session bus while it lives: notices have no service to go to.
class NoSessionBus {
public:
    NoSessionBus() {
        for (int i = 0; i < 2; ++i) {
            const char* v = std::getenv(kNames[i]);
            had_[i] = v != nullptr;
            if (v) old_[i] = v;
            unsetenv(kNames[i]);
        }
    }
    ~NoSessionBus() {
        for (int i = 0; i < 2; ++i)
            if (had_[i]) setenv(kNames[i], old_[i].c_str(), 1);
    }

private:
    static constexpr const char* kNames[2] = {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"};
    bool had_[2] = {false, false};
    std::string old_[2];
};

std::string Fixture(const char* name) {
    std::ifstream in(std::string(ENGINE_TEST_DATA_DIR) + "/fixtures/calendar/" + name,
                     std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string IcalText(icalcomponent* c) {
    char* text = icalcomponent_as_ical_string_r(c);
    std::string out = text ? text : "";
    icalmemory_free_buffer(text);
    return out;
}

// A calendar file in meaning: its own properties and each component, as
// libical writes them, in the file's order.
struct CalendarMeaning {
    std::vector<std::string> properties;
    std::vector<std::string> components;
    bool ok = false;
};

CalendarMeaning Meaning(const std::string& text) {
    CalendarMeaning m;
    icalcomponent* root = icalparser_parse_string(text.c_str());
    if (!root || icalcomponent_isa(root) != ICAL_VCALENDAR_COMPONENT) {
        if (root) icalcomponent_free(root);
        return m;
    }
    for (icalproperty* p = icalcomponent_get_first_property(root, ICAL_ANY_PROPERTY); p;
         p = icalcomponent_get_next_property(root, ICAL_ANY_PROPERTY))
        m.properties.push_back(icalproperty_as_ical_string(p));
    for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_ANY_COMPONENT); c;
         c = icalcomponent_get_next_component(root, ICAL_ANY_COMPONENT))
        m.components.push_back(IcalText(c));
    m.ok = true;
    icalcomponent_free(root);
    return m;
}

}  // namespace

TEST(CalendarEngine, ListingEscapesTitlesAndNotes) {
    testsupport::ScopedTimeZone zone("CST-8");
    testsupport::ShellHome home;
    EXPECT_EQ(Events(), "{}");
    const char* title = "He said \"hi\"\nthen\\left\t;,right";
    EXPECT_EQ(Calendar_SaveEvent(title, "note\r\x01", "2014-7-3", "9:5", "2014-7-3", "10:0", 15),
              1);
    std::string text = Events();
    ShellJsonValue root;
    ASSERT_TRUE(ShellJson_Parse(text, &root)) << text;
    const ShellJsonValue* data = root.Find("data");
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->items.size(), 1u);
    const ShellJsonValue& e = data->items[0];
    EXPECT_EQ(e.members[0].first, "id");
    EXPECT_EQ(e.Text("title"), title);
    EXPECT_EQ(e.Text("dtstart"), "2014-07-03 09:05:00");
    EXPECT_EQ(e.Text("dtend"), "2014-07-03 10:00:00");
    EXPECT_NE(text.find("\\\"hi\\\"\\nthen\\\\left\\t;,right"), std::string::npos);

    // The file survives the process; ids are known once listed again.
    CalendarEngine::sharedInstance()->resetIds();
    EXPECT_EQ(Events(), text);
    int64_t id = std::stoll(e.Text("id"));
    EXPECT_EQ(Calendar_DeleteEvent(id + 1), 1);  // never handed out: nothing
    EXPECT_EQ(Events(), text);
    EXPECT_EQ(Calendar_DeleteEvent(id), 1);
    EXPECT_EQ(Events(), "{}");
}

TEST(CalendarEngine, TheFileIsICalendarWithAnAlarm) {
    testsupport::ScopedTimeZone zone("UTC0");
    testsupport::FakeClock clock;
    clock.set(int64_t{1420070400} * 1000000);  // 2015-01-01 00:00:00
    testsupport::ShellHome home;
    int64_t titleOnly = objC_AddCalendarEvent("only a title", nullptr, "bad", nullptr, 0);
    int64_t withAlarm =
        objC_AddCalendarEvent("meet", "room 2", "2015-02-01 10:00:00", "2015-02-01 11:30:00", 15);
    EXPECT_GE(titleOnly, 0);
    EXPECT_LE(withAlarm, 0x7FFFFFFF);

    icalcomponent* calendar = icalparser_parse_string(home.read(kCalendar).c_str());
    ASSERT_NE(calendar, nullptr);
    std::vector<icalcomponent*> events;
    for (icalcomponent* e = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); e;
         e = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT))
        events.push_back(e);
    ASSERT_EQ(events.size(), 2u);
    auto seconds = [](struct icaltimetype t) {
        return static_cast<int64_t>(
            icaltime_as_timet_with_zone(t, icaltimezone_get_utc_timezone()));
    };
    auto trigger = [](icalcomponent* e) {
        icalcomponent* alarm = icalcomponent_get_first_component(e, ICAL_VALARM_COMPONENT);
        icalproperty* p =
            alarm ? icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY) : nullptr;
        return p ? icaldurationtype_as_int(icalproperty_get_trigger(p).duration) : 1;
    };
    // Title only: now to now + 1 h, no note, an alarm at the start.
    EXPECT_EQ(CalendarEngine_EventId(icalcomponent_get_uid(events[0])), titleOnly);
    EXPECT_STREQ(icalcomponent_get_summary(events[0]), "only a title");
    EXPECT_EQ(seconds(icalcomponent_get_dtstart(events[0])), 1420070400);
    EXPECT_EQ(seconds(icalcomponent_get_dtend(events[0])), 1420070400 + 3600);
    EXPECT_EQ(trigger(events[0]), 0);
    // Alarm 15: TRIGGER -PT15M.
    EXPECT_EQ(CalendarEngine_EventId(icalcomponent_get_uid(events[1])), withAlarm);
    EXPECT_STREQ(icalcomponent_get_description(events[1]), "room 2");
    EXPECT_EQ(trigger(events[1]), -900);
    EXPECT_NE(home.read(kCalendar).find("TRIGGER:-PT15M"), std::string::npos);
    icalcomponent_free(calendar);

    // Every event is listed, whatever its year; a missing note is "".
    objC_AddCalendarEvent("old", "", "2009-01-01 00:00:00", "2009-01-01 01:00:00", 0);
    objC_AddCalendarEvent("later", "", "2031-01-01 00:00:00", "2031-01-01 01:00:00", 0);
    ShellJsonValue root;
    ASSERT_TRUE(ShellJson_Parse(Events(), &root));
    const ShellJsonValue* data = root.Find("data");
    ASSERT_EQ(data->items.size(), 4u);
    EXPECT_EQ(data->items[0].Text("title"), "old");
    EXPECT_EQ(data->items[1].Text("description"), "");
    EXPECT_EQ(data->items[3].Text("title"), "later");
}

TEST(CalendarEngine, AnUnreadableFileIsNeverReplaced) {
    testsupport::ShellHome home;
    home.write(kCalendar, "this is no calendar");
    objC_AddCalendarEvent("x", "", nullptr, nullptr, 0);
    EXPECT_EQ(home.read(kCalendar), "this is no calendar");
    EXPECT_EQ(Events(), "{}");
    // Events written by someone else are read.
    home.write(kCalendar,
               "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:abc\r\n"
               "SUMMARY:Theirs\r\nDTSTART:20200102T030405Z\r\nDTEND:20200102T040405Z\r\n"
               "END:VEVENT\r\nBEGIN:VEVENT\r\nSUMMARY:no uid\r\nDTSTART:20200101T000000Z\r\n"
               "END:VEVENT\r\nEND:VCALENDAR\r\n");
    ShellJsonValue root;
    ASSERT_TRUE(ShellJson_Parse(Events(), &root));
    ASSERT_EQ(root.Find("data")->items.size(), 1u);
    EXPECT_EQ(root.Find("data")->items[0].Text("title"), "Theirs");
    EXPECT_EQ(root.Find("data")->items[0].Text("id"),
              std::to_string(CalendarEngine_EventId("abc")));
}

// The user's desktop calendar keeps everything the shell does not know:
// adding an event only adds that VEVENT, removing it gives the file back.
TEST(CalendarEngine, EditsKeepTheUsersCalendar) {
    testsupport::ScopedTimeZone zone("CST-8");
    testsupport::ShellHome home;
    const std::string original = Fixture("desktop.ics");
    ASSERT_NE(original.find("RRULE:FREQ=WEEKLY"), std::string::npos);
    home.write(kCalendar, original);
    const std::string path = home.path() + "/" + kCalendar;
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    const CalendarMeaning before = Meaning(original);
    ASSERT_TRUE(before.ok);
    ASSERT_EQ(before.components.size(), 5u);  // time zone, 3 events, a to-do

    int64_t id = objC_AddCalendarEvent("dentist", "bring the card", "2014-06-10 08:00:00",
                                       "2014-06-10 09:00:00", 30);
    const std::string added = home.read(kCalendar);
    const CalendarMeaning after = Meaning(added);
    ASSERT_TRUE(after.ok) << added;
    EXPECT_EQ(after.properties, before.properties);
    ASSERT_EQ(after.components.size(), before.components.size() + 1);
    for (size_t i = 0; i < before.components.size(); ++i)
        EXPECT_EQ(after.components[i], before.components[i]) << i;
    const std::string& mine = after.components.back();
    EXPECT_NE(mine.find("SUMMARY:dentist"), std::string::npos) << mine;
    EXPECT_NE(mine.find("DTSTART:20140610T000000Z"), std::string::npos) << mine;
    EXPECT_NE(mine.find("TRIGGER:-PT30M"), std::string::npos) << mine;
    // What a plain reading shows survives too, and no event got an alarm.
    for (const char* kept : {"RRULE:FREQ=WEEKLY;BYDAY=MO,WE,FR;UNTIL=20141231T235959Z",
                             "LOCATION:Room 4.12\\, north wing", "ATTENDEE;CN=Bo Chen",
                             "BEGIN:VTODO", "BEGIN:VTIMEZONE", "TZID:Europe/Berlin",
                             "RECURRENCE-ID;TZID=Europe/Berlin:20140606T093000",
                             "X-DESK-COLOR:#3366cc", "TRIGGER;RELATED=START:-P1D"})
        EXPECT_NE(added.find(kept), std::string::npos) << kept;
    size_t alarms = 0;
    for (size_t at = added.find("BEGIN:VALARM"); at != std::string::npos;
         at = added.find("BEGIN:VALARM", at + 1))
        ++alarms;
    EXPECT_EQ(alarms, 2u);  // the birthday's own and the new event's
    EXPECT_EQ(added.find("X-LIC-ERROR"), std::string::npos);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    // The listing shows the user's events with the new one.
    ShellJsonValue root;
    ASSERT_TRUE(ShellJson_Parse(Events(), &root));
    ASSERT_EQ(root.Find("data")->items.size(), 4u);

    // Removing the new event gives back the user's file in meaning; removing
    // one of the user's removes that event with its moved occurrence only.
    objC_DeleteCalendarEvent(id);
    const CalendarMeaning removed = Meaning(home.read(kCalendar));
    EXPECT_EQ(removed.properties, before.properties);
    EXPECT_EQ(removed.components, before.components);
    objC_DeleteCalendarEvent(CalendarEngine_EventId("weekly-standup@desk.example"));
    const std::string rest = home.read(kCalendar);
    EXPECT_EQ(rest.find("standup"), std::string::npos);
    EXPECT_EQ(Meaning(rest).components.size(), 3u);
    EXPECT_NE(rest.find("BEGIN:VTODO"), std::string::npos);
}

// A desktop calendar's file with what libical would not write back as it
// was: a time zone a day or more from UTC (an event in it would move), a
// bare carriage return in a UID, a folded line, a to-do; lines end with
// ending.
std::string DesktopFile(const std::string& ending) {
    const char* lines[] = {
        "BEGIN:VCALENDAR",
        "VERSION:2.0",
        "PRODID:-//Desk//Calendar 3.1//EN",
        "X-WR-CALNAME:Home",
        "BEGIN:VTIMEZONE",
        "TZID:Far East",
        "BEGIN:STANDARD",
        "DTSTART:19700101T000000",
        "TZOFFSETFROM:+2500",
        "TZOFFSETTO:+2500",
        "END:STANDARD",
        "END:VTIMEZONE",
        "BEGIN:VEVENT",
        "UID:far@desk.example",
        "DTSTAMP:20140101T000000Z",
        "DTSTART;TZID=Far East:20140605T093000",
        "DURATION:PT1H",
        "SUMMARY:Across the date line",
        "DESCRIPTION:Long enough that the desktop calendar folded it over two lin",
        " es\\, as the format asks.",
        "END:VEVENT",
        "BEGIN:VEVENT",
        "UID:odd\rid@desk.example",
        "DTSTAMP:20140101T000000Z",
        "DTSTART:20140607T100000Z",
        "SUMMARY:Odd id",
        "END:VEVENT",
        "BEGIN:VTODO",
        "UID:todo@desk.example",
        "SUMMARY:Buy milk",
        "END:VTODO",
        "END:VCALENDAR"};
    std::string text;
    for (const char* line : lines) text += line + ending;
    return text;
}

// Adding an event writes its text before the end of the calendar, in the
// file's line endings, stamped with the engine's time; every other byte of
// the user's file stays as it was, and removing the event gives the file
// back byte for byte. Removing one of the user's events cuts out its lines
// only.
TEST(CalendarEngine, EditsLeaveEveryOtherByteOfTheFile) {
    testsupport::ScopedTimeZone zone("UTC0");
    testsupport::FakeClock clock;
    clock.set(int64_t{1420070405} * 1000000);  // 2015-01-01 00:00:05
    for (const std::string ending : {"\r\n", "\n"}) {
        SCOPED_TRACE(ending.size());
        CalendarEngine::sharedInstance()->resetIds();
        testsupport::ShellHome home;
        const std::string original = DesktopFile(ending);
        home.write(kCalendar, original);
        int64_t id = objC_AddCalendarEvent("dentist", "bring the card", "2014-06-10 08:00:00",
                                           "2014-06-10 09:00:00", 30);
        const std::string added = home.read(kCalendar);
        const size_t end = original.find("END:VCALENDAR");
        ASSERT_GT(added.size(), original.size());
        const std::string inserted = added.substr(end, added.size() - original.size());
        EXPECT_EQ(added.substr(0, end), original.substr(0, end));
        EXPECT_EQ(added.substr(end + inserted.size()), original.substr(end));
        EXPECT_EQ(inserted.find("BEGIN:VEVENT" + ending), 0u) << inserted;
        EXPECT_EQ(inserted.rfind("END:VEVENT" + ending), inserted.size() - 10 - ending.size());
        EXPECT_NE(inserted.find(ending + "DTSTAMP:20150101T000005Z" + ending), std::string::npos)
            << inserted;
        EXPECT_NE(inserted.find(ending + "DTSTART:20140610T080000Z" + ending), std::string::npos);
        EXPECT_NE(inserted.find(ending + "TRIGGER:-PT30M" + ending), std::string::npos);
        if (ending == "\n") EXPECT_EQ(inserted.find('\r'), std::string::npos);
        ShellJsonValue root;
        ASSERT_TRUE(ShellJson_Parse(Events(), &root));
        ASSERT_EQ(root.Find("data")->items.size(), 3u);

        objC_DeleteCalendarEvent(id);
        EXPECT_EQ(home.read(kCalendar), original);

        objC_DeleteCalendarEvent(CalendarEngine_EventId("odd\rid@desk.example"));
        std::string without = original;
        const std::string odd = "BEGIN:VEVENT" + ending + "UID:odd\rid";
        const size_t at = without.find(odd);
        ASSERT_NE(at, std::string::npos);
        without.erase(at, without.find("BEGIN:VTODO") - at);
        EXPECT_EQ(home.read(kCalendar), without);
    }
}

// Files a desktop calendar or a damaged copy leaves, whose lines the text
// cut reads otherwise than libical does. An event the shell adds is either
// refused (the file untouched) or removed again, giving the file back byte
// for byte: it never stays in the user's calendar for good.
TEST(CalendarEngine, AnAddedEventCanAlwaysBeRemovedAgain) {
    testsupport::ScopedTimeZone zone("UTC0");
    const std::string event =
        "BEGIN:VEVENT\r\nUID:mine@desk.example\r\nDTSTAMP:20140101T000000Z\r\n"
        "DTSTART:20140607T100000Z\r\nSUMMARY:Mine\r\nEND:VEVENT\r\n";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"a misspelt calendar",
         "BEGIN:VCALENDART\r\nVERSION:2.0\r\n" + event + "END:VCALENDART\r\n"},
        {"a misspelt calendar inside one",
         "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VCALENDART\r\n" + event +
             "END:VCALENDAR\r\n"},
        {"an unclosed time zone",
         "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTIMEZONE\r\nTZID:Here\r\n" + event +
             "END:VCALENDAR\r\n"},
        {"a nested calendar",
         "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + event +
             "END:VCALENDAR\r\nEND:VCALENDAR\r\n"},
        {"a bare carriage return in the BEGIN line",
         "BEGIN:VCALENDAR\rX\r\nVERSION:2.0\r\n" + event + "END:VCALENDAR\r\n"},
        {"a bare carriage return in the calendar's BEGIN line only",
         "BEGIN:VCAL\rENDAR\r\nVERSION:2.0\r\n" + event + "END:VCALENDAR\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CalendarEngine::sharedInstance()->resetIds();
        testsupport::ShellHome home;
        home.write(kCalendar, c.text);
        int64_t id = objC_AddCalendarEvent("dentist", "bring the card", "2014-06-10 08:00:00",
                                           "2014-06-10 09:00:00", 30);
        if (home.read(kCalendar) == c.text) continue;  // refused: nothing to take back
        objC_DeleteCalendarEvent(id);
        EXPECT_EQ(home.read(kCalendar), c.text);
    }
}

// Every date the engine reads is kept; one the file cannot hold is treated
// as unreadable (now, now + 1 h) instead of being written as no date.
TEST(CalendarEngine, FarDatesAreKept) {
    testsupport::ScopedTimeZone zone("UTC+8");  // eight hours west of UTC
    testsupport::FakeClock clock;
    clock.set(int64_t{1420070400} * 1000000);  // 2014-12-31 16:00:00 here
    testsupport::ShellHome home;
    struct Case {
        const char* start;
        const char* end;
        const char* listedStart;
        const char* listedEnd;
    } cases[] = {
        {"3001-01-02 03:04:05", "5000-06-07 08:09:10", "3001-01-02 03:04:05",
         "5000-06-07 08:09:10"},
        {"9999-12-31 15:59:59", "0001-01-01 00:00:00", "9999-12-31 15:59:59",
         "0001-01-01 00:00:00"},
        // 9999-12-31 16:00 here is year 10000 in UTC.
        {"9999-12-31 16:00:00", "9999-12-31 23:00:00", "2014-12-31 16:00:00",
         "2014-12-31 17:00:00"},
    };
    for (const Case& c : cases) {
        CalendarEngine::sharedInstance()->resetIds();
        home.write(kCalendar, "");
        ASSERT_EQ(unlink((home.path() + "/" + kCalendar).c_str()), 0);
        objC_AddCalendarEvent("far", "", c.start, c.end, 0);
        EXPECT_EQ(home.read(kCalendar).find("00000000T000000"), std::string::npos) << c.start;
        ShellJsonValue root;
        ASSERT_TRUE(ShellJson_Parse(Events(), &root)) << c.start;
        ASSERT_NE(root.Find("data"), nullptr) << c.start;
        ASSERT_EQ(root.Find("data")->items.size(), 1u);
        EXPECT_EQ(root.Find("data")->items[0].Text("dtstart"), c.listedStart);
        EXPECT_EQ(root.Find("data")->items[0].Text("dtend"), c.listedEnd);
    }
}

TEST(CalendarEngine, DateTexts) {
    testsupport::ScopedTimeZone zone("UTC0");
    int64_t s = 0;
    EXPECT_TRUE(CalendarEngine_ParseDate("2014-07-03 09:05:00", &s));
    EXPECT_EQ(s, 1404378300);
    EXPECT_EQ(CalendarEngine_FormatDate(s), "2014-07-03 09:05:00");
    for (const char* bad : {"2014-13-03 09:05:00", "2014-07-03", "2014-07-03 09:05:00x", "", "x"})
        EXPECT_FALSE(CalendarEngine_ParseDate(bad, &s)) << bad;
    EXPECT_FALSE(CalendarEngine_ParseDate(nullptr, &s));
}

TEST(Appointments, WithoutAServiceTheyOpenWhenDue) {
    NoSessionBus noBus;
    testsupport::FakeClock clock;
    testsupport::ShellHome home;
    testsupport::EventRecorder events;
    EXPECT_EQ(Sys_AppendAppointment(u"a", u"60", u"first", u"http://link/1"), 1);
    EXPECT_EQ(Sys_AppendAppointment(u"b", u"120", u"second", u""), 1);
    EXPECT_EQ(Sys_AppendAppointment(u"c", u"30", u"third", u"http://link/3"), 1);
    EXPECT_EQ(Sys_DeleteAppointment(u"c"), 1);
    Shell_BeforeTick();
    EXPECT_TRUE(events.of(264).empty());
    clock.advance(60 * 1000);
    Shell_BeforeTick();
    EXPECT_EQ(events.of(264), (std::vector<std::pair<int64_t, int64_t>>{{0, 0}}));
    EXPECT_EQ(home.read("Documents/File/umpush.txt"), "http://link/1");
    clock.advance(60 * 1000);
    Shell_BeforeTick();
    EXPECT_EQ(events.of(264).size(), 2u);
    EXPECT_EQ(home.read("Documents/File/umpush.txt"),
              "http://link/1");  // an empty link changes nothing
    Shell_BeforeTick();
    EXPECT_EQ(events.of(264).size(), 2u);  // each fires once
}

// At a desktop without a notification service nobody sees a due notice:
// it is not counted as opened.
TEST(Appointments, AtADesktopWithoutAServiceNothingOpens) {
    NoSessionBus noBus;
    testsupport::FakeClock clock;
    testsupport::ShellHome home;
    testsupport::EventRecorder events;
    Host_SetDesktopWindow(true);
    EXPECT_EQ(Sys_AppendAppointment(u"a", u"60", u"first", u"http://link/1"), 1);
    clock.advance(61 * 1000);
    Shell_BeforeTick();
    EXPECT_TRUE(events.of(264).empty());
    EXPECT_FALSE(home.exists("Documents/File/umpush.txt"));
    // It came due all the same: it does not wait for a service.
    Host_SetDesktopWindow(false);
    Shell_BeforeTick();
    EXPECT_TRUE(events.of(264).empty());
}

TEST(Appointments, DeletingAnIdCancelsAllOfThem) {
    NoSessionBus noBus;
    testsupport::FakeClock clock;
    testsupport::ShellHome home;
    testsupport::EventRecorder events;
    Sys_AppendAppointment(u"same", u"1", u"x", u"l");
    Sys_AppendAppointment(u"same", u"2", u"y", u"l");
    Sys_AppendAppointment(u"other", u"3", u"z", u"l");
    Sys_DeleteAppointment(u"same");
    // Scheduled notices outlive the process: a fresh read still has the third.
    CalendarStore_Reload();
    clock.advance(10 * 1000);
    Shell_BeforeTick();
    EXPECT_EQ(events.of(264).size(), 1u);
}
