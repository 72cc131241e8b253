// The end of an inline editing session through the whole headless launcher
// and the real engine: a tap outside the box hides the input, whose end
// text arrives later through the main-thread queue. The page reports into a
// file of the module drive what its boxes hold afterwards.
#include <gtest/gtest.h>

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
-- The first box's session ends on this tap; the page adds to its text
-- before the end arrives.
function Add_OnSelect(button)
  SpriteEditBox_InsertText(find("first"), "wxyz")
  return 1
end
-- The second box's session ends on this tap; its whole text is selected
-- before the end (cut to max-size) arrives. A last tap reads both boxes.
function Select_OnSelect(button)
  SpriteTextArea_SelectAllText(find("second"))
  return 1
end
function Final()
  report("first=" .. GetSpriteProperty(find("first"), "text"))
  report("second=" .. GetSpriteProperty(find("second"), "text"))
  report("selected=" .. SpriteTextArea_GetSelectText(find("second")))
  -- A cut takes only a selection that lies inside the text.
  report("cut=" .. tostring(SpriteEditBox_CutText(find("second"))))
  report("left=" .. GetSpriteProperty(find("second"), "text"))
end
)LUA";

const char kPage[] = R"(<root>
  <header><script src="ORBITA:\framework\page.lua"></script></header>
  <body name="page" rect="0,0,240,400">
    <edit name="first" rect="8,8,200,30" font-size="16"/>
    <edit name="second" rect="8,50,200,30" font-size="16" max-size="5" text="abcdefghij"/>
    <button name="add" rect="8,100,100,40" text="add" OnSelect="Add_OnSelect"/>
    <button name="select" rect="8,160,100,40" text="select" OnSelect="Select_OnSelect"/>
    <button name="final" rect="8,220,100,40" text="final" OnSelect="Final"/>
  </body>
</root>)";

class EditEndRunTest : public ::testing::Test {
protected:
    std::vector<std::string> Run(const std::string& input) {
        options_.bundle =
            testsupport::MakeBundle(dir_, {{"vivozi.xml", kPage}, {"page.lua", kScript}});
        dir_.write("input.txt", input);
        options_.script = dir_.file("input.txt");
        HeadlessReport report;
        std::string error;
        EXPECT_EQ(Headless_Run(options_, &report, &error), 0) << error;
        const std::string path = "home/Documents/File/module/report.txt";
        const std::string text = dir_.exists(path) ? dir_.read(path) : std::string();
        std::vector<std::string> lines;
        lines = testsupport::TextLines(text);
        if (text.empty()) ADD_FAILURE() << dir_.read("home/Documents/File/module/Vestrel.log");
        return lines;
    }

    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
    LauncherOptions options_ = testsupport::HeadlessOptions(dir_, 240, 400);
};

}  // namespace

// The end text of a session replaces only the text it ended: a newer text
// stays, and a shorter end text leaves the selection inside the text.
TEST_F(EditEndRunTest, AnEndArrivingLateKeepsNewerTextAndTheSelectionInside) {
    const std::vector<std::string> lines = Run(
        "tick 5\n"
        "down 50 20\ntick 1\nup 50 20\ntick 2\n"
        "text \"abc\"\ntick 2\n"
        "down 50 120\ntick 1\nup 50 120\ntick 3\n"
        "down 50 65\ntick 1\nup 50 65\ntick 2\n"
        "down 50 180\ntick 1\nup 50 180\ntick 3\n"
        "down 50 240\ntick 1\nup 50 240\ntick 3\n");
    EXPECT_EQ(lines, (std::vector<std::string>{"first=abcwxyz", "second=abcde", "selected=abcde", "cut=1",
                                         "left="}));
}
