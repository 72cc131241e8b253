/*
 * Tests Sys_Log, which formats a message and prints it to standard output as one line: a local
 * date and time, the tick in parentheses and a level letter in brackets. When the module folder
 * exists, it also appends the line with a CRLF end to the main log and, for some types, to the
 * error log. Types with no level letter are written nowhere. The Log fixture pins the time zone
 * and the clock so the prefix is fixed, and LogFiles adds a temporary application root.
 */
#include "platform/base/log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/fake_clock.h"
#include "support/time_zone.h"
#include "support/vfs_root.h"

using testsupport::FakeClock;

// Runs one Sys_Log call and answers what it printed; a macro keeps each
// format a literal the compiler checks.
#define Capture(type, ...)                          \
    ([&] {                                          \
        testing::internal::CaptureStdout();         \
        Sys_Log(type, __VA_ARGS__);                 \
        return testing::internal::GetCapturedStdout(); \
    }())

namespace {
// Lines carry local time; the tests pin the zone and the clock.
class Log : public ::testing::Test {
protected:

    // UTC0 pins local time, so the printed date and time do not depend on the machine's zone.
    testsupport::ScopedTimeZone zone_{"UTC0"};
    FakeClock clock_;
};

// Casts to int32_t so the tick prints the way the log line prints it, signed.
std::string Tick() { return std::to_string(static_cast<int32_t>(Sys_GetTickMs())); }

// Checks structure only: the lead byte sets the length (from 0xC0 two bytes, from 0xE0 three, from
// 0xF0 four), a stray continuation byte or a sequence cut off by the end fails, and each following
// byte must be 10xxxxxx.
bool ValidUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}
}  // namespace

TEST_F(Log, LineHasTheDateTickAndLevelPrefix) {
    EXPECT_EQ(Capture(kLogError, "disk %s at %d%%", "full", 100),
              "20261210 21:49:17:(" + Tick() + ") [E] disk full at 100%\n");
    // A tick past 2^31 prints as a negative number.
    clock_.setTickMs(0x80000005u);
    // 0x80000005 read as a signed 32-bit value is -2^31 + 5 = -2147483643; substr(17) skips the
    // 17-character date and time.
    std::string line = Capture(kLogInfo, "x");
    EXPECT_EQ(line.substr(17), ":(-2147483643) [I] x\n") << line;
}

// Only the single flags 1, 2, 4, 8, 32 and 256 get their own letter; 16 and combinations such as 3
// = 1|2 or 33 = 32|1 print as I, and 0, 512 and 0x400 print nothing.
TEST_F(Log, LevelLetterByExactType) {
    struct Case {
        int type;
        char letter;  // 0: nothing written
    };
    const Case cases[] = {
        {1, 'D'}, {2, 'I'}, {4, 'W'}, {8, 'E'}, {32, 'S'}, {256, 'P'},
        {3, 'I'}, {16, 'I'}, {33, 'I'}, {0x201, 'I'},
        {0, 0}, {512, 0}, {0x400, 0},
    };
    for (const Case& c : cases) {
        std::string out = Capture(c.type, "m");
        if (!c.letter) {
            EXPECT_EQ(out, "") << c.type;
            continue;
        }
        EXPECT_EQ(out, "20261210 21:49:17:(" + Tick() + ") [" + c.letter + "] m\n") << c.type;
    }
}

TEST_F(Log, LongMessagesAreCutAtACharacterBoundary) {
    // 3000 bytes overrun the line, which is cut to kLogLineMax bytes before its newline.
    std::string ascii(3000, 'x');
    std::string out = Capture(kLogWarning, "%s", ascii.c_str());
    ASSERT_EQ(out.back(), '\n');
    EXPECT_EQ(out.size(), static_cast<size_t>(kLogLineMax) + 1);

    // Two-byte characters after a prefix of odd or even length: the cut never
    // leaves half a character.
    for (const char* lead : {"", "a", "ab"}) {
        std::string wide;
        // These are 1400 bytes of a two-byte character. With a lead of zero, one or two bytes the
        // limit falls either between characters or inside one, so the line may end one byte short
        // of kLogLineMax but always on a boundary.
        for (int i = 0; i < 700; ++i) wide += "\xC3\xA9";
        std::string line = Capture(kLogWarning, "%s%s", lead, wide.c_str());
        ASSERT_EQ(line.back(), '\n');
        line.pop_back();
        EXPECT_LE(line.size(), static_cast<size_t>(kLogLineMax));
        EXPECT_GE(line.size(), static_cast<size_t>(kLogLineMax) - 1);
        EXPECT_TRUE(ValidUtf8(line)) << "lead '" << lead << "'";
    }
}

namespace {
// The two log files live in the module folder of a temporary application root.
class LogFiles : public Log {
protected:
    // Only the folder is made; each test decides whether the log files exist.
    void SetUp() override { std::filesystem::create_directories(root_.file("module")); }

    std::string MainLog() const { return root_.read("module/Vestrel.log"); }
    std::string ErrorLog() const { return root_.read("module/error_log.txt"); }
    // The text of a line, without its end.
    static std::string Text(char letter, const std::string& message) {
        return "20261210 21:49:17:(" + Tick() + ") [" + letter + "] " + message;
    }

    testsupport::VfsRoot root_;
};
}  // namespace

TEST_F(LogFiles, RoutingPerTypeCode) {
    struct Case {
        int type;
        char letter;  // 0: nothing written anywhere
        bool errorLog;
    };
    const Case cases[] = {
        {kLogDebug, 'D', true}, {kLogInfo, 'I', true},   {kLogWarning, 'W', true},
        {kLogError, 'E', true}, {kLogMainOnly, 'S', false}, {kLogProfile, 'P', false},
        {33, 'I', true},        {0, 0, false},            {512, 0, false},
    };
    // Each file starts with a line of its own, so every logged line must be appended after it,
    // never written over it.
    std::string mainLog = "kept\r\n", errorLog = "kept too\r\n";
    root_.write("module/Vestrel.log", mainLog);
    root_.write("module/error_log.txt", errorLog);
    for (const Case& c : cases) {
        std::string message = "type " + std::to_string(c.type);
        std::string out = Capture(c.type, "%s", message.c_str());
        if (c.letter) {
            std::string text = Text(c.letter, message);
            EXPECT_EQ(out, text + "\n");
            // Every lettered type reaches the main log; only those with errorLog set also reach
            // the error log, so S and P stay out of it while 33, printed as I, goes to both.
            mainLog += text + "\r\n";
            if (c.errorLog) errorLog += text + "\r\n";
        } else {
            EXPECT_EQ(out, "");
        }
        EXPECT_EQ(MainLog(), mainLog) << c.type;
        EXPECT_EQ(ErrorLog(), errorLog) << c.type;
        clock_.advance(7);  // each line its own tick
    }
}

TEST_F(LogFiles, MissingFilesAreCreated) {
    // Neither file exists yet, and the first line creates both.
    Capture(kLogError, "first");
    EXPECT_EQ(MainLog(), Text('E', "first") + "\r\n");
    EXPECT_EQ(ErrorLog(), Text('E', "first") + "\r\n");
}

TEST_F(LogFiles, WithoutTheModuleFolderOnlyStandardOutput) {
    std::filesystem::remove_all(root_.file("module"));
    // The line still reaches standard output, and the module folder is not made again.
    EXPECT_EQ(Capture(kLogError, "lost"), Text('E', "lost") + "\n");
    EXPECT_FALSE(root_.exists("module"));
}
