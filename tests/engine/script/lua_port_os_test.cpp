#include <gtest/gtest.h>

#include <clocale>

#include "engine/script/lua_test_util.h"
#include "support/fake_clock.h"
#include "support/temp_root.h"
#include "support/time_zone.h"
#include "support/vfs_root.h"

using luatest::StartsWith;

TEST(LuaPortOs, TimeAndDateFollowTheHostTimeZone) {
    luatest::State s;
    struct Case {
        const char* zone;
        const char* time;  // os.time{year=2000, month=1, day=1, hour=8}
    } cases[] = {{"CST-8", "946684800"}, {"UTC0", "946713600"}, {"EST5", "946731600"}};
    for (const Case& c : cases) {
        testsupport::ScopedTimeZone zone(c.zone);
        EXPECT_EQ(s.Eval("return os.time{year=2000, month=1, day=1, hour=8}"), c.time) << c.zone;
        // Back and forth gives the same wall-clock time in every zone.
        EXPECT_EQ(s.Eval("local t = os.date('*t', os.time{year=2000, month=1, day=1, hour=8})\n"
                         "return t.year, t.month, t.day, t.hour, t.min, t.sec, t.wday, t.yday, t.isdst"),
                  "2000|1|1|8|0|0|7|1|false")
            << c.zone;
    }
    testsupport::ScopedTimeZone zone("CST-8");
    EXPECT_EQ(s.Eval("return os.date('%Y-%m-%d %H:%M:%S', 946684800)"), "2000-01-01 08:00:00");
    EXPECT_EQ(s.Eval("return os.date('!%Y-%m-%d %H:%M:%S %%', 946684800)"), "2000-01-01 00:00:00 %");
    EXPECT_EQ(s.Eval("return os.date('!*t', 0).hour, os.time{year=2000, month=1, day=1}"),
              "0|946699200");  // noon when the hour is left out
    EXPECT_TRUE(StartsWith(s.Eval("return os.time{year=2000, month=1}"),
                           "ERR:t:1: field 'day' missing in date table"));
    EXPECT_EQ(s.Eval("return os.date('%Y', 1e300)"), "nil");
}

TEST(LuaPortOs, TimeAndClockComeFromTheEngineClock) {
    testsupport::FakeClock clock;
    luatest::State s;
    EXPECT_EQ(s.Eval("return os.time()"), "1796939357");
    EXPECT_EQ(s.Eval("clock1 = os.clock()"), "");
    clock.advance(1000);
    EXPECT_EQ(s.Eval("return os.clock() - clock1"), "1");
    EXPECT_EQ(s.Eval("return os.time() - 1796939357"), "1");
}

// A host that gives pages a clock of their own names the clock work is
// measured by apart (the headless run does): os.clock measures work, so a
// page that waits on it sees its wait pass while the pages' clock stands
// still, and os.time stays the pages' clock.
namespace {
int64_t g_workUs = 0;
int64_t WorkClock() { return g_workUs; }
}  // namespace

TEST(LuaPortOs, ClockMeasuresWorkWhileTimeKeepsThePagesClock) {
    testsupport::FakeClock clock;
    g_workUs = int64_t{5000} * 1000000;
    const SysClockFunction before = Sys_SetWorkClock(WorkClock);
    luatest::State s;
    EXPECT_EQ(s.Eval("clock1, time1 = os.clock(), os.time()"), "");
    g_workUs += 250000;
    EXPECT_EQ(s.Eval("return os.clock() - clock1, os.time() - time1"), "0.25|0");
    clock.advance(2000);
    EXPECT_EQ(s.Eval("return os.clock() - clock1, os.time() - time1"), "0.25|2");
    Sys_SetWorkClock(before);
}

TEST(LuaPortOs, NoEnvironmentNoShellNoTemporaryNames) {
    testsupport::VfsRoot root;
    luatest::State s;
    std::string marker = root.file("made_by_shell");
    EXPECT_EQ(s.Eval("return os.execute('touch " + marker + "')"), "0");
    EXPECT_FALSE(root.exists("made_by_shell"));
    EXPECT_EQ(s.Eval("return os.getenv('HOME'), os.getenv('PATH'), os.setlocale('C')"), "nil|nil|nil");
    EXPECT_TRUE(StartsWith(s.Eval("return os.tmpname()"),
                           "ERR:t:1: unable to generate a unique filename"));
    EXPECT_EQ(s.Eval("return tonumber('1.5') + 0.25"), "1.75");
}

TEST(LuaPortOs, NumbersKeepTheirPointUnderAnyLocale) {
    // A locale whose decimal point is ",", built for this test.
    testsupport::TempRoot folder;
    folder.write("comma.src",
                 "LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\n"
                 "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \"\"\ngrouping -1\nEND LC_NUMERIC\n");
    testsupport::RunCommand("localedef -c -i '" + folder.file("comma.src") +
                            "' -f /usr/share/i18n/charmaps/ANSI_X3.4-1968.gz '" +
                            folder.file("comma") + "' >/dev/null 2>&1");
    std::string saved = setlocale(LC_NUMERIC, nullptr);
    setenv("LOCPATH", folder.path().c_str(), 1);
    bool comma = setlocale(LC_NUMERIC, "comma") != nullptr;
    unsetenv("LOCPATH");
    if (!comma) GTEST_SKIP() << "localedef could not build a locale with a decimal comma";
    {
        luatest::State s;
        EXPECT_EQ(s.Eval("return 1.5 + 0.25, tostring(2.5), tonumber('0.5')"), "1.75|2.5|0.5");
    }
    setlocale(LC_NUMERIC, saved.c_str());
}

TEST(LuaPortOs, RemoveAndRenameStayOnTheDrives) {
    testsupport::VfsRoot root;
    root.write("a.txt", "a");
    root.write("taken.txt", "t");
    luatest::State s;
    EXPECT_EQ(s.Eval("return os.rename('ORBITA:\\\\a.txt', 'ORBITA:\\\\b.txt')"), "true");
    EXPECT_EQ(root.read("b.txt"), "a");
    // The engine's move never replaces a file.
    EXPECT_EQ(s.Eval("return os.rename('ORBITA:\\\\b.txt', 'ORBITA:\\\\taken.txt')"),
              "nil|ORBITA:\\b.txt: Permission denied|13");
    EXPECT_EQ(s.Eval("return os.remove('ORBITA:\\\\b.txt')"), "true");
    EXPECT_FALSE(root.exists("b.txt"));
    EXPECT_EQ(s.Eval("return os.remove('ORBITA:\\\\b.txt')"),
              "nil|ORBITA:\\b.txt: No such file or directory|2");
    EXPECT_EQ(s.Eval("return os.remove('ORBITA:\\\\..\\\\x')"),
              "nil|ORBITA:\\..\\x: Permission denied|13");
    EXPECT_TRUE(root.exists("taken.txt"));
    // A second argument that is no text raises its error after the first
    // path was read: nothing made for the call is left behind (the leak
    // checker looks at the end of the run).
    EXPECT_EQ(s.Eval("local ok, e = pcall(os.rename, 'ORBITA:\\\\taken.txt', {})\n"
                     "return ok, e:match('bad argument #2') ~= nil"),
              "false|true");
    EXPECT_TRUE(root.exists("taken.txt"));
}
