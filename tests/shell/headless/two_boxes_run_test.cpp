// Two inline edit boxes filled in turn through the whole headless launcher
// and the real engine: every character typed lands in the box it was typed
// into, however the inputs hand the overlay from one box to the other, and
// neither box ever takes the other's text. The page writes what it hears
// into a file of the module drive.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "shell/headless/headless_runner.h"
#include "support/launcher_harness.h"
#include "support/shell_home.h"

namespace {

const char kScript[] = R"LUA(
function report(text)
  local f = io.open("MODULE:\\report.txt", "a")
  f:write(tostring(text), "\n")
  f:close()
end
local function find(name) return FindChildSprite(GetCurScene(), name) end
function Changed(box, length)
  report("changed " .. GetSpriteName(box) .. "=" .. GetSpriteProperty(box, "text"))
  return 1
end
function Read(button)
  report("read a=" .. GetSpriteProperty(find("a"), "text") ..
         " b=" .. GetSpriteProperty(find("b"), "text"))
  return 1
end
)LUA";

const char kPage[] = R"(<root>
  <header><script src="ORBITA:\framework\page.lua"></script></header>
  <body name="page" rect="0,0,240,400">
    <edit name="a" rect="8,8,200,30" font-size="16" text="A" OnTextChanged="Changed"/>
    <edit name="b" rect="8,50,200,30" font-size="16" text="B" OnTextChanged="Changed"/>
    <button name="read" rect="8,100,100,40" text="read" OnSelect="Read"/>
  </body>
</root>)";

class TwoBoxesRunTest : public ::testing::Test {
protected:
    // The steps ("a", "b", "read": a tap on that element, else a text
    // typed), the script's gap line after each; the lines the page wrote.
    // The run's exit status for the input script, its error in *error and
    // the lines the page wrote in *lines.
    int RunScript(const std::string& input, std::string* error, std::vector<std::string>* lines) {
        options_.bundle =
            testsupport::MakeBundle(dir_, {{"vivozi.xml", kPage}, {"page.lua", kScript}});
        dir_.write("input.txt", input);
        options_.script = dir_.file("input.txt");
        HeadlessReport report;
        const int status = Headless_Run(options_, &report, error);
        const std::string path = "home/Documents/File/module/report.txt";
        *lines = testsupport::TextLines(dir_.exists(path) ? dir_.read(path) : std::string());
        if (dir_.exists(path)) std::remove(dir_.file(path).c_str());
        return status;
    }

    std::vector<std::string> Run(const std::vector<std::string>& steps, const std::string& gap) {
        std::string input = "tick 5\n";
        for (const std::string& step : steps) {
            if (step == "a")
                input += "down 50 23\nup 50 23\n";
            else if (step == "b")
                input += "down 50 65\nup 50 65\n";
            else if (step == "read")
                input += "down 50 120\nup 50 120\n";
            else
                input += "text \"" + step + "\"\n";
            input += gap + "\n";
        }
        options_.bundle =
            testsupport::MakeBundle(dir_, {{"vivozi.xml", kPage}, {"page.lua", kScript}});
        dir_.write("input.txt", input);
        options_.script = dir_.file("input.txt");
        HeadlessReport report;
        std::string error;
        EXPECT_EQ(Headless_Run(options_, &report, &error), 0) << error;
        const std::string path = "home/Documents/File/module/report.txt";
        const std::string text = dir_.exists(path) ? dir_.read(path) : std::string();
        if (text.empty()) ADD_FAILURE() << dir_.read("home/Documents/File/module/Vestrel.log");
        return testsupport::TextLines(text);
    }

    static std::vector<std::string> Reads(const std::vector<std::string>& lines) {
        std::vector<std::string> reads;
        for (const std::string& line : lines)
            if (line.rfind("read ", 0) == 0) reads.push_back(line);
        return reads;
    }

    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
    LauncherOptions options_ = testsupport::HeadlessOptions(dir_, 240, 400);
};

}  // namespace

// Ten frames between steps; b is tapped twice in a row before its last
// character.
TEST_F(TwoBoxesRunTest, BoxesFilledInTurnKeepEveryCharacter) {
    const std::vector<std::string> lines =
        Run({"a", "1", "b", "2", "a", "3", "b", "4", "b", "5", "read", "read"}, "tick 10");
    EXPECT_EQ(Reads(lines), (std::vector<std::string>{"read a=A13 b=B245", "read a=A13 b=B245"}))
        << testing::PrintToString(lines);
    for (const char* heard : {"changed b=B24", "changed b=B245"})
        EXPECT_TRUE(std::find(lines.begin(), lines.end(), heard) != lines.end())
            << heard << " was not told: " << testing::PrintToString(lines);
}

// Three round trips, 160 ms between steps.
TEST_F(TwoBoxesRunTest, ThreeRoundTripsEndRight) {
    const std::vector<std::string> lines = Run(
        {"a", "1", "b", "2", "a", "3", "b", "4", "a", "5", "b", "6", "read", "read"}, "wait 160");
    EXPECT_EQ(Reads(lines), (std::vector<std::string>{"read a=A135 b=B246", "read a=A135 b=B246"}))
        << testing::PrintToString(lines);
}

// A text with nothing to type into stops the run with its line, as an answer
// to a dialog that is not open does; a text after a tap that opens a box in
// the same frame has the box.
TEST_F(TwoBoxesRunTest, TextWithNoBoxBeingEditedStopsTheRun) {
    const struct {
        const char* input;
        int status;
        const char* error;
        const char* read;
    } cases[] = {
        {"tick 5\ntext \"x\"\ntick 2\n", 1, "line 2: no box is being edited", nullptr},
        {"tick 5\ndown 50 23\nup 50 23\ntick 10\ntext \"1\"\ntick 2\n"
         "down 50 120\nup 50 120\ntick 10\ntext \"2\"\ntick 2\n",
         1, "line 10: no box is being edited", "read a=A1 b=B"},
        {"tick 5\ndown 50 23\nup 50 23\ntext \"1\"\ntick 2\ndown 50 120\nup 50 120\ntick 2\n", 0,
         "", "read a=A1 b=B"},
    };
    for (const auto& c : cases) {
        std::string error;
        std::vector<std::string> lines;
        EXPECT_EQ(RunScript(c.input, &error, &lines), c.status) << c.input << " gave " << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.input << " gave " << error;
        if (c.read)
            EXPECT_EQ(Reads(lines), std::vector<std::string>{c.read}) << c.input;
    }
}
