// Dialogs and pickers in a headless run: the input script is the user. A
// page opens the edit dialog (boxes of kinds "dialog" and "sip"), the
// contact dialog and the date and time pickers through the real engine and
// its script functions; "answer" lines answer them, and each answer reaches
// the page that asked, in the page's own words, written to a report file.
#include <gtest/gtest.h>

#include <string>

#include "shell/headless/headless_runner.h"
#include "support/launcher_harness.h"
#include "support/shell_home.h"

namespace {

const char kScript[] = R"LUA(
function OnPlugin() return 1 end
function report(text)
  local f = io.open("MODULE:\\report.txt", "a")
  f:write(tostring(text), "\n")
  f:close()
end
function Box_OnChanged(box, length)
  report("box " .. tostring(length) .. " " .. tostring(GetSpriteProperty(FindChildSprite(GetCurScene(), "box"), "text")))
  return 1
end
function Sip_OnChanged(box, length)
  report("sip " .. tostring(length) .. " " .. tostring(GetSpriteProperty(FindChildSprite(GetCurScene(), "sip"), "text")))
  return 1
end
function EditBox_OnSelect(button)
  SpriteEditBox_StartEditInput(FindChildSprite(GetCurScene(), "box"))
  return 1
end
function EditSip_OnSelect(button)
  SpriteEditBox_StartEditInput(FindChildSprite(GetCurScene(), "sip"))
  return 1
end
function Picked(ok, list)
  local s = "contacts " .. tostring(ok)
  if list then
    for i = 0, 9 do
      if list[i] then s = s .. " " .. list[i].name .. "=" .. list[i].tel end
    end
  end
  report(s)
end
function OnPicker(text) report("picker " .. text) end
function OpenPickers()
  LuaToJavaExec("Util", "setDateOrTimeListen", "", 0, "OnPicker", 1)
  OpenContactDialog("Picked", "Who")
  LuaToJavaExec("Util", "getDate", "")
  LuaToJavaExec("Util", "getTime", "")
  report("opened")
end
SetTimer(90, 10, 'OpenPickers')
)LUA";

const char kPage[] =
    "<root><header><script src=\"ORBITA:\\framework\\page.lua\"></script></header>"
    "<body name=\"page\" rect=\"0,0,240,400\" OnPluginEvent=\"OnPlugin\">"
    "<edit name=\"box\" rect=\"0,0,240,40\" type=\"dialog\" title=\"Name\" "
    "OnTextChanged=\"Box_OnChanged\"/>"
    "<edit name=\"sip\" rect=\"0,100,240,40\" type=\"sip\" title=\"Sip\" "
    "OnTextChanged=\"Sip_OnChanged\"/>"
    "<button name=\"a\" rect=\"0,200,240,40\" text=\"a\" OnSelect=\"EditBox_OnSelect\"/>"
    "<button name=\"b\" rect=\"0,300,240,40\" text=\"b\" OnSelect=\"EditSip_OnSelect\"/>"
    "</body></root>";

class DialogAnswersRun : public ::testing::Test {
protected:
    // Runs the page with the input; the run's status, its report and error.
    int Run(const std::string& input, std::string* report, std::string* error,
            const char* script = kScript) {
        options_.bundle =
            testsupport::MakeBundle(dir_, {{"vivozi.xml", kPage}, {"page.lua", script}});
        dir_.write("home/Library/Contacts/contacts.vcf",
                   "BEGIN:VCARD\nN:Lee;Ann\nTEL:111\nEND:VCARD\n"
                   "BEGIN:VCARD\nN:Wu;Bo\nTEL:22-2\nEND:VCARD\n");
        dir_.write("input.txt", input);
        options_.script = dir_.file("input.txt");
        HeadlessReport run;
        int status = Headless_Run(options_, &run, error);
        const std::string path = "home/Documents/File/module/report.txt";
        *report = dir_.exists(path) ? dir_.read(path) : std::string();
        return status;
    }

    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
    LauncherOptions options_ = testsupport::HeadlessOptions(dir_, 240, 400);
};

}  // namespace

TEST_F(DialogAnswersRun, TheScriptAnswersEveryDialog) {
    std::string report, error;
    ASSERT_EQ(Run("tick 20\n"
                  "answer contacts 1 0\ntick 2\n"
                  "answer date \"2031-2-3\"\ntick 2\n"
                  "answer time cancel\ntick 2\n"
                  // The dialog box, then the sip box while its dialog is open:
                  // the second waits for the first to close.
                  "down 20 220\ntick 1\nup 20 220\ntick 2\n"
                  "down 20 320\ntick 1\nup 20 320\ntick 2\n"
                  "answer edit \"typed \\\"here\\\"\"\ntick 2\n"
                  "answer edit \"second\"\ntick 2\n"
                  // Nothing is open any more: the script is wrong.
                  "answer contacts cancel\n",
                  &report, &error),
              1);
    EXPECT_NE(error.find("line 20: no contact dialog is open"), std::string::npos) << error;
    const std::string head =
        "opened\n"
        "contacts 1 WuBo=222 LeeAnn=111\n"
        "picker {\"status\":\"1\",\"message\":\"2031-02-03\"}\n";
    ASSERT_EQ(report.substr(0, head.size()), head) << report;
    // A cancelled picker answers the time it showed when it opened.
    EXPECT_TRUE(::testing::internal::RE::PartialMatch(
        report.substr(head.size()),
        ::testing::internal::RE("^picker \\{\"status\":\"1\",\"message\":\"[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\"\\}\n"
                                "box 12 typed \"here\"\n(sip 6 second\n)+$")))
        << report;
}

// Answers the script gives for what is not open, or could not be shown, stop
// the run with the line that gave them.
TEST_F(DialogAnswersRun, AnswersToNothingStopTheRun) {
    const struct {
        const char* input;
        const char* error;
    } cases[] = {
        {"tick 20\nanswer contacts 2\n", "line 2: no contact dialog is open, or it offers no such row"},
        {"tick 20\nanswer date \"2031-02-30\"\n", "line 2: no date picker is open, or the date"},
        {"tick 20\nanswer time \"24:00:00\"\n", "line 2: no time picker is open, or the time"},
        {"tick 20\nanswer edit \"x\"\n", "line 2: no edit dialog is open"},
    };
    for (const auto& c : cases) {
        std::string report, error;
        EXPECT_EQ(Run(c.input, &report, &error), 1) << c.input;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.input << " gave " << error;
    }
}

// A page opens a second contact dialog while the first is on screen: the
// newer one takes the screen, the user answers once, and the answer reaches
// the request on screen; the first never answers, and nothing is left open.
TEST_F(DialogAnswersRun, ASecondContactDialogTakesThePlaceOfTheFirst) {
    const char script[] = R"LUA(
function OnPlugin() return 1 end
function report(text)
  local f = io.open("MODULE:\\report.txt", "a")
  f:write(tostring(text), "\n")
  f:close()
end
local function answered(who, ok, list)
  local s = who .. " " .. tostring(ok)
  for i = 0, 9 do
    if list and list[i] then s = s .. " " .. list[i].name .. "=" .. list[i].tel end
  end
  report(s)
end
function First(ok, list) answered("first", ok, list) end
function Second(ok, list) answered("second", ok, list) end
function OpenBoth()
  report("first shown " .. tostring(OpenContactDialog("First", "One")))
  report("second shown " .. tostring(OpenContactDialog("Second", "Two")))
end
SetTimer(90, 10, 'OpenBoth')
)LUA";
    std::string report, error;
    EXPECT_EQ(Run("tick 20\n"
                  "answer contacts 1\ntick 2\n"
                  "answer contacts cancel\n",
                  &report, &error, script),
              1);
    EXPECT_NE(error.find("line 4: no contact dialog is open"), std::string::npos) << error;
    EXPECT_EQ(report, "first shown true\nsecond shown true\nsecond 1 WuBo=222\n");
}
