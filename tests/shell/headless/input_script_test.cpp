// The headless runner's input script.
#include "shell/headless/input_script.h"

#include <gtest/gtest.h>

// One script holding every pointer, lifecycle, network, shot, sensor and location command must
// parse in full; the comment line and the blank line yield no commands, and spaces around a line's
// words are ignored.
TEST(InputScript, CommandsParse) {
    std::vector<ScriptCommand> c;
    std::string error;
    ASSERT_TRUE(InputScript_Parse("# a comment\n"
                                  "\n"
                                  "tick\n"
                                  "tick 10\n"
                                  "  wait 500  \n"
                                  "down 100 200\n"
                                  "move 110.5 -3\n"
                                  "up 110 210\n"
                                  "touches down 7 10 20 -1 30 40\n"
                                  "touches cancel\n"
                                  "pause\nresume\nrotate\n"
                                  "network cellular\n"
                                  "shot shots/first.png\n"
                                  "exit\n"
                                  "sensor 0 0.1 -0.2 -1\n"
                                  "fix 39.9 116.4\n"
                                  "fix -33.8 151.2 12 40 1.5 270\n",
                                  &c, &error))
        << error;
    // The script has nineteen lines; the comment and the blank line drop out, leaving seventeen
    // commands, and each line of "pause\nresume\nrotate" counts separately.
    ASSERT_EQ(c.size(), 17u);
    EXPECT_EQ(c[0].op, ScriptOp::kTick);
    // A bare tick stands for one frame.
    EXPECT_EQ(c[0].value, 1);
    EXPECT_EQ(c[0].line, 3);
    EXPECT_EQ(c[1].value, 10);
    EXPECT_EQ(c[2].op, ScriptOp::kWait);
    EXPECT_EQ(c[2].value, 500);
    // down, move and up all become mouse commands carrying one finger with key 0; only their phase
    // differs.
    EXPECT_EQ(c[3].op, ScriptOp::kMouse);
    EXPECT_EQ(c[3].phase, TouchPhase::kBegan);
    ASSERT_EQ(c[3].touches.size(), 1u);
    EXPECT_EQ(c[3].touches[0].key, 0);
    EXPECT_EQ(c[3].touches[0].x, 100);
    EXPECT_EQ(c[3].touches[0].y, 200);
    EXPECT_EQ(c[4].phase, TouchPhase::kMoved);
    EXPECT_EQ(c[4].touches[0].x, 110.5);
    EXPECT_EQ(c[4].touches[0].y, -3);
    EXPECT_EQ(c[5].phase, TouchPhase::kEnded);
    EXPECT_EQ(c[6].op, ScriptOp::kTouches);
    ASSERT_EQ(c[6].touches.size(), 2u);
    // touches reads its numbers in threes as K X Y, so "7 10 20 -1 30 40" gives two fingers, and a
    // key may be negative.
    EXPECT_EQ(c[6].touches[1].key, -1);
    EXPECT_EQ(c[6].touches[1].y, 40);
    EXPECT_EQ(c[7].phase, TouchPhase::kCancelled);
    // touches cancel takes no fingers at all.
    EXPECT_TRUE(c[7].touches.empty());
    EXPECT_EQ(c[8].op, ScriptOp::kPause);
    EXPECT_EQ(c[9].op, ScriptOp::kResume);
    EXPECT_EQ(c[10].op, ScriptOp::kRotate);
    EXPECT_EQ(c[11].op, ScriptOp::kNetwork);
    // cellular is stored as value 1.
    EXPECT_EQ(c[11].value, 1);
    EXPECT_EQ(c[12].op, ScriptOp::kShot);
    EXPECT_EQ(c[12].name, "shots/first.png");
    EXPECT_EQ(c[13].op, ScriptOp::kExit);
    EXPECT_EQ(c[14].op, ScriptOp::kSensor);
    // The sensor's first number is its kind and goes to value; the next three fill reading[0..2].
    EXPECT_EQ(c[14].value, 0);
    EXPECT_EQ(c[14].reading[1], -0.2);
    EXPECT_EQ(c[14].reading[2], -1);
    EXPECT_EQ(c[15].op, ScriptOp::kFix);
    EXPECT_EQ(c[15].fix.latitude, 39.9);
    EXPECT_EQ(c[15].fix.longitude, 116.4);
    // A fix given only latitude and longitude leaves accuracy at 0.
    EXPECT_EQ(c[15].fix.accuracy, 0);
    EXPECT_EQ(c[15].fix.speed, -1);  // unknown unless given
    // With all six numbers, a fix fills accuracy, altitude, speed and course in that order.
    const LocationReading& f = c[16].fix;
    EXPECT_EQ(f.latitude, -33.8);
    EXPECT_EQ(f.accuracy, 12);
    EXPECT_EQ(f.altitude, 40);
    EXPECT_EQ(f.speed, 1.5);
    EXPECT_EQ(f.course, 270);
}

TEST(InputScript, BadLinesAreReportedWithTheirNumber) {
    // The cases show that tick rejects negative counts, extra words and counts too large to hold;
    // coordinates reject nan and 1e300; fix rejects latitudes beyond 90, longitudes beyond 180,
    // negative accuracy and a seventh number; shot rejects absolute paths and any path that climbs
    // out with "..", even after descending first.
    const struct {
        const char* line;
        const char* reason;
    } cases[] = {
        {"jump 1 2", "unknown command \"jump\""},
        {"tick -1", "tick takes a frame count"},
        {"tick 1 2", "tick takes a frame count"},
        {"tick 99999999999999999999", "tick takes a frame count"},
        {"wait", "wait takes milliseconds"},
        {"down 1", "down takes X Y"},
        {"move 1 nan", "move takes X Y"},
        {"up 1 1e300", "up takes X Y"},
        {"touches", "touches takes down, move, up or cancel first"},
        {"touches press 0 1 2", "touches takes down, move, up or cancel first"},
        {"touches down", "touches takes fingers as K X Y"},
        {"touches move 0 1", "touches takes fingers as K X Y"},
        {"touches up x 1 2", "touches takes fingers as K X Y"},
        {"pause now", "pause takes nothing"},
        {"network 3g", "network takes none, cellular or wlan"},
        {"sensor 3 1 2 3", "sensor takes a kind 0..2 and X Y Z"},
        {"sensor 0 1 2", "sensor takes a kind 0..2 and X Y Z"},
        {"sensor 1 1 2 inf", "sensor takes a kind 0..2 and X Y Z"},
        {"fix 39.9", "fix takes LAT LON [ACCURACY [ALTITUDE [SPEED [COURSE]]]]"},
        {"fix 91 0", "fix takes LAT LON [ACCURACY [ALTITUDE [SPEED [COURSE]]]]"},
        {"fix 0 -181", "fix takes LAT LON [ACCURACY [ALTITUDE [SPEED [COURSE]]]]"},
        {"fix 0 0 -1", "fix takes LAT LON [ACCURACY [ALTITUDE [SPEED [COURSE]]]]"},
        {"fix 0 0 1 2 3 4 5", "fix takes LAT LON [ACCURACY [ALTITUDE [SPEED [COURSE]]]]"},
        {"fix 0 nan", "fix takes LAT LON [ACCURACY [ALTITUDE [SPEED [COURSE]]]]"},
        {"answer", "answer takes edit, date or time with \"TEXT\" or cancel, or contacts with rows or cancel"},
        {"answer prompt cancel", "answer takes edit, date or time with \"TEXT\" or cancel, or contacts with rows or cancel"},
        {"answer edit", "answer takes edit, date or time with \"TEXT\" or cancel, or contacts with rows or cancel"},
        {"answer edit typed", "answer takes edit, date or time with \"TEXT\" or cancel, or contacts with rows or cancel"},
        {"answer edit cancel now", "answer takes edit, date or time with \"TEXT\" or cancel, or contacts with rows or cancel"},
        {"answer date \"2014-01-02", "answer takes edit, date or time with \"TEXT\" or cancel, or contacts with rows or cancel"},
        {"answer contacts 1 x", "answer takes edit, date or time with \"TEXT\" or cancel, or contacts with rows or cancel"},
        {"answer contacts -1", "answer takes edit, date or time with \"TEXT\" or cancel, or contacts with rows or cancel"},
        {"shot", "shot takes a relative file name"},
        {"shot /tmp/x.png", "shot takes a relative file name"},
        {"shot ../x.png", "shot takes a relative file name"},
        {"shot a/../../x.png", "shot takes a relative file name"},
    };
    for (const auto& c : cases) {
        std::vector<ScriptCommand> commands;
        std::string error;
        EXPECT_FALSE(InputScript_Parse(std::string("tick\n") + c.line + "\n", &commands, &error))
            << c.line;
        // The message is the line number followed by the command's usage text.
        EXPECT_EQ(error, std::string("line 2: ") + c.reason) << c.line;
        // A failed parse leaves nothing behind, even though the first line was valid.
        EXPECT_TRUE(commands.empty());
    }
    // The loop runs from 0 through kScriptMaxTouches inclusive, so it builds one finger more than
    // allowed.
    std::string many = "touches down";
    for (int i = 0; i <= kScriptMaxTouches; ++i) many += " " + std::to_string(i) + " 1 1";
    std::vector<ScriptCommand> commands;
    std::string error;
    EXPECT_FALSE(InputScript_Parse(many, &commands, &error));
    EXPECT_EQ(error, "line 1: too many fingers");
}

// Text arguments go between double quotes and may contain escapes; compose takes the same form,
// and key and keyboard take a name and a pixel height.
TEST(InputScript, EditingCommands) {
    std::vector<ScriptCommand> c;
    std::string error;
    ASSERT_TRUE(InputScript_Parse("text \"abc\"\n"
                                  "text  \"say \\\"hi\\\" \\\\ \\n\"  \n"
                                  "compose \"\xE4\xB8\xAD\xE6\x96\x87\"\n"
                                  "compose \"\"\n"
                                  "key return\nkey backspace\nkey delete\n"
                                  "keyboard 480\nkeyboard 0\n",
                                  &c, &error))
        << error;
    ASSERT_EQ(c.size(), 9u);
    EXPECT_EQ(c[0].op, ScriptOp::kText);
    EXPECT_EQ(c[0].text, "abc");
    EXPECT_EQ(c[1].text, "say \"hi\" \\ \n");
    EXPECT_EQ(c[2].op, ScriptOp::kCompose);
    // Non-ASCII bytes pass through as they are.
    EXPECT_EQ(c[2].text, "\xE4\xB8\xAD\xE6\x96\x87");
    // Empty quotes are accepted and give empty text.
    EXPECT_EQ(c[3].text, "");
    EXPECT_EQ(c[4].op, ScriptOp::kKey);
    EXPECT_EQ(c[4].key, ScriptKey::kReturn);
    EXPECT_EQ(c[5].key, ScriptKey::kBackspace);
    EXPECT_EQ(c[6].key, ScriptKey::kDelete);
    EXPECT_EQ(c[7].op, ScriptOp::kKeyboard);
    EXPECT_EQ(c[7].value, 480);
    // A keyboard height of 0 is accepted, while -1 is not.
    EXPECT_EQ(c[8].value, 0);

    const struct {
        // The line is a std::string so that the over-long case can be built from
        // kScriptMaxTextBytes at run time.
        std::string line;
        const char* reason;
    } bad[] = {
        {"text abc", "the text goes between double quotes"},
        {"text \"abc", "the text goes between double quotes"},
        {"text \"", "the text goes between double quotes"},
        {"compose", "the text goes between double quotes"},
        {"text \"a\"b\"", "a quote inside the text needs a backslash"},
        {"text \"a\\\"", "the text ends in a lone backslash"},
        {"text \"\\t\"", "unknown escape \\t"},
        {"text \"" + std::string(kScriptMaxTextBytes + 1, 'x') + "\"", "the text is too long"},
        {"key enter", "key takes return, backspace or delete"},
        {"key", "key takes return, backspace or delete"},
        {"keyboard -1", "keyboard takes a height in pixels"},
        {"keyboard 1 2", "keyboard takes a height in pixels"},
    };
    for (const auto& b : bad) {
        std::vector<ScriptCommand> commands;
        // error is shared by every case, so the exact match also checks that each failure replaces
        // the message rather than adding to it.
        EXPECT_FALSE(InputScript_Parse("tick\n" + b.line + "\n", &commands, &error)) << b.line;
        // Only the first 40 characters of the line are printed, which keeps the over-long case
        // readable in failure output.
        EXPECT_EQ(error, std::string("line 2: ") + b.reason) << b.line.substr(0, 40);
        EXPECT_TRUE(commands.empty());
    }
}
