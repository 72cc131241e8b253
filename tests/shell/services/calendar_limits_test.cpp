// What a page's event costs the user's calendar file: texts the file can
// never hold are refused before anything is copied, and an add into a large
// file tells its meter of the memory it holds as it holds it and stops
// where the meter says, leaving the file as it was.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/script/lua_port.h"
#include "engine/script/script_limits.h"
#include "platform/base/work_meter.h"
#include "script_api/library_fixture.h"
#include "shell/bridge/objc_device.h"
#include "shell/services/calendar_engine.h"
#include "shell/services/calendar_file.h"
#include "support/fake_clock.h"
#include "support/shell_home.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CALENDAR_LIMITS_ALLOCATED 1
#include <sanitizer/allocator_interface.h>
#endif
#endif

namespace {

const char kCalendar[] = "Library/Calendars/calendar.ics";

// A user's calendar of many events, some with long texts, as a desktop
// calendar writes it.
std::string UserCalendar(int events, size_t textBytes) {
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//desk//EN\r\n";
    const std::string long_text(textBytes, 'w');
    for (int i = 0; i < events; ++i) {
        text += "BEGIN:VEVENT\r\nUID:user-" + std::to_string(i) +
                "@desk\r\nDTSTAMP:20200101T000000Z\r\nDTSTART:20200102T030405Z\r\n"
                "DTEND:20200102T040405Z\r\nSUMMARY:";
        // Folded as the format asks: 75 bytes a line.
        const std::string summary = "meeting " + std::to_string(i) + long_text;
        for (size_t at = 0; at < summary.size(); at += 74)
            text += (at ? "\r\n " : "") + summary.substr(at, 74);
        text += "\r\nLOCATION:room " + std::to_string(i % 7) + "\r\nEND:VEVENT\r\n";
    }
    return text + "END:VCALENDAR\r\n";
}

// The files of the calendar's folder: a stopped edit leaves no other.
std::vector<std::string> FolderFiles(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') names.push_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A meter that counts what the add tells it, stops for good from the step
// a test names (what is given back after that is still counted), and
// (under the address sanitizer) samples what the process holds beyond what
// it was told at every step.
struct Watch {
    uint64_t units = 0;
    int64_t told = 0;
    int steps = 0;
    int lastWork = 0;  // the last step that told of work
    int stopAt = 0;    // 0: never
    bool stopped = false;
    int64_t base = 0;
    int64_t beyond = 0;  // the most held beyond what was told
};

int64_t Allocated() {
#ifdef CALENDAR_LIMITS_ALLOCATED
    return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
    return 0;
#endif
}

bool WatchStep(void* user, uint64_t units, int64_t bytes) {
    auto* w = static_cast<Watch*>(user);
    if (w->stopped || ++w->steps == w->stopAt) {
        w->stopped = true;
        if (bytes < 0) w->told += bytes;
        return false;
    }
    if (units) w->lastWork = w->steps;
    w->units += units;
    w->told += bytes;
    w->beyond = std::max(w->beyond, Allocated() - w->base - w->told);
    return true;
}

int64_t Add(Watch* watch, const std::string& title) {
    WorkMeter meter{WatchStep, watch};
    watch->base = Allocated();
    return objC_AddCalendarEvent(title.c_str(), "note", "2024-01-05 09:03:00",
                                 "2024-01-05 10:03:00", 5, &meter);
}

// Files of many small events (whose trees hold many times their text) and
// of a few long texts: at every step the add tells its meter at least what
// it holds, gives it all back by its end, and adds the event.
TEST(CalendarLimits, AnAddTellsItsMeterWhatItHolds) {
#ifndef CALENDAR_LIMITS_ALLOCATED
    GTEST_SKIP() << "what the process holds is read from the address sanitizer";
#endif
    const struct {
        const char* name;
        int events;
        size_t textBytes;
        std::string title;
    } cases[] = {
        {"8000 small events", 8000, 0, "small"},
        {"four events of 512 KB", 4, 512 << 10, "small"},
        {"a title of 1 MB", 1, 0, std::string(1 << 20, 't')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ShellHome home;
        const std::string user = UserCalendar(c.events, c.textBytes);
        home.write(kCalendar, user);
        Watch watch;
        EXPECT_GE(Add(&watch, c.title), 0);
        // Some tens of kilobytes of bookkeeping may go untold, and another
        // thread of the process may allocate meanwhile; what the trees of
        // small events hold is ten times that.
        EXPECT_LE(watch.beyond, int64_t{1} << 20) << "told " << watch.told;
        EXPECT_EQ(watch.told, 0);
        EXPECT_GE(watch.units, 4 * user.size());
        EXPECT_GT(home.read(kCalendar).size(), user.size()) << "not added";
    }
}

// Stopped at any of its steps, from the first to the last, an add answers
// no event, leaves the user's file as it was with no other file beside it,
// and gives back all it told.
TEST(CalendarLimits, AStoppedAddLeavesTheFile) {
    const std::string user = UserCalendar(300, 2000);
    int steps = 0;
    {
        testsupport::ShellHome home;
        home.write(kCalendar, user);
        Watch whole;
        ASSERT_GE(Add(&whole, "whole"), 0);
        steps = whole.lastWork;
    }
    ASSERT_GT(steps, 100);
    for (int stopAt : {1, 2, 3, 10, steps / 4, steps / 2, steps - 1, steps}) {
        SCOPED_TRACE(stopAt);
        testsupport::ShellHome home;
        home.write(kCalendar, user);
        const std::string folder = home.file("Library/Calendars");
        const std::vector<std::string> files = FolderFiles(folder);
        Watch watch;
        watch.stopAt = stopAt;
        EXPECT_EQ(Add(&watch, "stopped"), -1);
        EXPECT_TRUE(watch.stopped);
        EXPECT_EQ(watch.told, 0);
        EXPECT_TRUE(home.read(kCalendar) == user);
        EXPECT_EQ(FolderFiles(folder), files);
    }
}

// Through a page: texts the file can never hold (the title goes in twice,
// as the event's and its alarm's) answer nil and leave no event, however
// little of the bound they pass; texts within it are added.
class CalendarPage : public librarytest::LibraryTest {
protected:
    testsupport::ShellHome home_;
};

TEST_F(CalendarPage, TextsTheFileCannotHoldAnswerNil) {
    CScript* page = NewHost();
    const size_t bound = kCalendarMaxFile;
    const struct {
        const char* name;
        size_t title;
        size_t note;
        const char* answer;
    } cases[] = {
        {"half the file as the title", bound / 2 + 1, 0, "nil"},
        {"the whole file as the note", 0, bound + 1, "nil"},
        {"both together", bound / 4, bound / 2 + 1, "nil"},
        {"a title of 16 MB", 16 << 20, 0, "nil"},
        {"a note of 16 MB", 0, 16 << 20, "nil"},
        {"ordinary texts", 5, 4, "1"},
        {"texts of 64 KB", 64 << 10, 64 << 10, "1"},
    };
    int added = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Eval(page, "AddCalendarEvent(string.rep('t', " + std::to_string(c.title) +
                                 "), string.rep('n', " + std::to_string(c.note) +
                                 "), '2024-1-5', '9:3', '2024-1-5', '10:3')"),
                  c.answer);
        added += std::string(c.answer) == "1";
        std::vector<CalendarEvent> events;
        if (home_.exists(kCalendar)) EXPECT_TRUE(CalendarFile_Read(home_.file(kCalendar), &events));
        EXPECT_EQ(static_cast<int>(events.size()), added);
    }
}

// An add into a calendar of thousands of events stops at the frame's
// deadline inside the call, the file as it was; within the budget it adds
// the event. Every look at the clock finds 1 ms gone, and the watchdog is
// off, so the add's own looks must find the deadline.
TEST_F(CalendarPage, AnAddIntoALargeCalendarStopsAtTheDeadline) {
    CScript* page = NewHost();
    const std::string user = UserCalendar(5000, 0);
    home_.write(kCalendar, user);
    const char add[] =
        "done = nil local r = AddCalendarEvent('t', 'n', '2024-1-5', '9:3', '2024-1-5', "
        "'10:3') done = r";
    {
        testsupport::FakeClock clock;
        clock.stepPerRead(1000);
        LuaPort_SetWatchdog(false);
        ScriptLimits limits;
        limits.callTimeMs = 50;
        ScriptLimits_Set(limits);
        LuaPort_BeginFrame();
        const std::string result = Run(page, add);
        EXPECT_NE(result.find("script call ran out of time (50 ms)"), std::string::npos) << result;
        LuaPort_BeginFrame();
        EXPECT_EQ(Eval(page, "tostring(done)"), "nil");
        EXPECT_TRUE(home_.read(kCalendar) == user);
        LuaPort_SetWatchdog(true);
        ScriptLimits_Set(ScriptLimits{});
    }
    LuaPort_BeginFrame();
    EXPECT_EQ(Run(page, add), "");
    EXPECT_EQ(Eval(page, "tostring(done)"), "1");
    std::vector<CalendarEvent> events;
    ASSERT_TRUE(CalendarFile_Read(home_.file(kCalendar), &events));
    EXPECT_EQ(events.size(), 5001u);
}

}  // namespace
