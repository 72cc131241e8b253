// Typing takes the one path of the user's input: the script's text, compose
// and key lines wait in the input queue with the taps around them and are
// applied in the frame's input turn in the order they were made. A tap that
// puts the caret at the start of the box and the Backspace after it act in
// that order whether they come in one frame or a frame apart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/headless/headless_runner.h"
#include "support/launcher_harness.h"
#include "support/shell_home.h"

namespace {

// The page's script after report(), and the page.
const char kPage[] = R"(
function Tell(e)
  report("text " .. GetSpriteProperty(FindChildSprite(GetCurScene(), "box"), "text"))
  return 1
end
]]></script></header>
<body name="page" rect="0,0,240,120" resolution="240,120">
<edit name="box" rect="8,8,224,24" color="#FFFFFF" font-size="16" text="abcdef"/>
<button name="tell" rect="8,80,224,30" OnSelect="Tell"/>
</body></root>)";

// The box edited with the caret at its end (a tap right of the text).
constexpr char kStart[] = "tick 5\ndown 220 20\nup 220 20\ntick 2\n";
constexpr char kTell[] = "tick 2\ndown 120 95\nup 120 95\ntick 3\n";

}  // namespace

TEST(TypedOrderRun, ATapAndTheTypingAfterItActInTheOrderMade) {
    testsupport::ShellHome shell;
    testsupport::TempRoot dir;
    LauncherOptions options = testsupport::HeadlessOptions(dir, 240, 120);
    struct Case {
        const char* name;
        const char* input;
        const char* text;
    };
    const Case cases[] = {
        {"Backspace at the end", "key backspace\n", "text abcde"},
        {"a tap at the start, then Backspace, in one frame",
         "down 9 20\nup 9 20\nkey backspace\n", "text abcdef"},
        {"a tap at the start, then Backspace, a frame apart",
         "down 9 20\nup 9 20\ntick\nkey backspace\n", "text abcdef"},
        {"a tap at the start, then typing, in one frame", "down 9 20\nup 9 20\ntext \"X\"\n",
         "text Xabcdef"},
        {"typing, a tap at the start, typing, in one frame",
         "text \"Y\"\ndown 9 20\nup 9 20\ntext \"X\"\n", "text XabcdefY"},
    };
    const std::string page =
        "<root><header><script><![CDATA[" + std::string(testsupport::kReportScript) + kPage;
    int runs = 0;
    for (const Case& c : cases) {
        const std::vector<std::string> lines = testsupport::RunForReport(
            dir, &options, {{"vivozi.xml", page}}, std::string(kStart) + c.input + kTell, &runs);
        EXPECT_EQ(lines, (std::vector<std::string>{c.text})) << c.name;
    }
}
