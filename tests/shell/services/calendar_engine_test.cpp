// Calendar events in the JSON store and scheduled notices firing event 264
// from the host's frame step.
#include "shell/services/calendar_engine.h"

#include <gtest/gtest.h>

#include "platform/base/mem.h"
#include "platform/port/port_services.h"
#include "shell/bridge/shell_bridge.h"
#include "shell/services/calendar_store.h"
#include "shell/start/shell_json.h"
#include "support/event_recorder.h"
#include "support/fake_clock.h"
#include "support/shell_home.h"
#include "support/time_zone.h"

namespace {

std::string Events() {
    char* text = Calendar_GetEvents();
    std::string out = text ? text : "(none)";
    Mem_Free(text);
    return out;
}

}  // namespace

TEST(CalendarEngine, ListingEscapesTitlesAndNotes) {
    testsupport::ScopedTimeZone zone("CST-8");
    testsupport::ShellHome home;
    EXPECT_EQ(Events(), "{}");
    const char* title = "He said \"hi\"\nthen\\left\t";
    EXPECT_EQ(Calendar_SaveEvent(title, "note\r\x01", "2014-7-3", "9:5", "2014-7-3", "10:0", 15), 1);
    std::string text = Events();
    ShellJsonValue root;
    ASSERT_TRUE(ShellJson_Parse(text, &root)) << text;
    const ShellJsonValue* data = root.Find("data");
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->items.size(), 1u);
    const ShellJsonValue& e = data->items[0];
    EXPECT_EQ(e.members[0].first, "id");
    EXPECT_EQ(e.Text("title"), title);
    EXPECT_EQ(e.Text("description"), "note\r\x01");
    EXPECT_EQ(e.Text("dtstart"), "2014-07-03 09:05:00");
    EXPECT_EQ(e.Text("dtend"), "2014-07-03 10:00:00");
    EXPECT_NE(text.find("\\\"hi\\\"\\nthen\\\\left\\t"), std::string::npos);
    EXPECT_NE(text.find("\\u0001"), std::string::npos);

    // The store survives the process; ids are known once listed again.
    CalendarStore_Reload();
    CalendarEngine_ResetIds();
    EXPECT_EQ(Events(), text);
    int64_t id = std::stoll(e.Text("id"));
    EXPECT_EQ(Calendar_DeleteEvent(id + 1), 1);  // never handed out: nothing
    EXPECT_EQ(Events(), text);
    EXPECT_EQ(Calendar_DeleteEvent(id), 1);
    EXPECT_EQ(Events(), "{}");
}

TEST(CalendarEngine, MissingDatesFallBackToNowAndAnHour) {
    testsupport::ScopedTimeZone zone("UTC0");
    testsupport::FakeClock clock;
    clock.set(int64_t{1420070400} * 1000000);  // 2015-01-01 00:00:00
    testsupport::ShellHome home;
    EXPECT_EQ(Calendar_SaveEvent("only a title", nullptr, "bad", "", nullptr, nullptr, 0), 1);
    ShellJsonValue root;
    ASSERT_TRUE(ShellJson_Parse(Events(), &root));
    const ShellJsonValue& e = root.Find("data")->items.at(0);
    EXPECT_EQ(e.Text("dtstart"), "2015-01-01 00:00:00");
    EXPECT_EQ(e.Text("dtend"), "2015-01-01 01:00:00");
    EXPECT_EQ(e.Text("description"), "");
    // Recent events are listed; events before 2010 are kept but not listed.
    EXPECT_EQ(Calendar_SaveEvent("later", "", "2026-1-1", "0:0", "2026-1-1", "1:0", 0), 1);
    EXPECT_EQ(Calendar_SaveEvent("old", "", "2009-1-1", "0:0", "2009-1-1", "1:0", 0), 1);
    ASSERT_TRUE(ShellJson_Parse(Events(), &root));
    EXPECT_EQ(root.Find("data")->items.size(), 2u);
    EXPECT_EQ(CalendarStore_Get().events.size(), 3u);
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

TEST(Appointments, FireFromTheFrameStepWithTheirLink) {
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
    EXPECT_EQ(home.read("Documents/File/umpush.txt"), "http://link/1");  // an empty link changes nothing
    Shell_BeforeTick();
    EXPECT_EQ(events.of(264).size(), 2u);  // each fires once
}

TEST(Appointments, DeletingAnIdCancelsAllOfThem) {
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
