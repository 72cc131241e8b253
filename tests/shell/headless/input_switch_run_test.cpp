// Presses whose releases arrive while another application is on screen,
// through the headless runner and the real engine: the page's handlers
// switch applications between a press and its release, and every press is
// heard all the same, however many times it happens. The counts are kept in
// the page's numbers and reported at each release; the last report holds.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shell/headless/headless_runner.h"
#include "support/launcher_harness.h"
#include "support/shell_home.h"

namespace {

// A pad that counts presses and releases, an icon whose long press starts
// the other application, and a back button that returns. SWITCH_ON_PRESS
// makes the pad's press start the other application and its release come
// back.
const char kScript[] = R"LUA(
downs, ups, longs, backs = 0, 0, 0, 0
function Switch(from, to)
  StopAPP(from)
  StartAPP(to)
end
function Tell()
  report(downs .. " " .. ups .. " " .. longs .. " " .. backs)
end
function Down(e, x, y)
  downs = downs + 1
  if SWITCH_ON_PRESS then Switch("appa", "appb") end
  return 1
end
function Up(e, x, y)
  ups = ups + 1
  if SWITCH_ON_PRESS then Switch("appb", "appa") end
  Tell()
  return 1
end
function Long(e, x, y)
  longs = longs + 1
  Switch("appa", "appb")
  return 1
end
function Back(e)
  backs = backs + 1
  Switch("appb", "appa")
  Tell()
  return 1
end
StartAPP("appa")
)LUA";

std::string Page(bool switchOnPress) {
    return std::string("<root><header><script><![CDATA[") +
           (switchOnPress ? "SWITCH_ON_PRESS = true\n" : "") + testsupport::kReportScript +
           kScript +
           "]]></script></header>"
           "<body name=\"page\" rect=\"0,0,240,400\" resolution=\"240,400\">"
           "<node name=\"pad\" rect=\"0,0,240,150\" OnMouseDown=\"Down\" OnMouseUp=\"Up\"/>"
           "<node name=\"icon\" rect=\"0,200,120,100\" OnMouseDown=\"Down\" "
           "OnMouseLongPress=\"Long\"/>"
           "<button name=\"back\" rect=\"0,350,240,50\" OnSelect=\"Back\"/>"
           "</body></root>";
}

struct Counts {
    long long downs = -1, ups = -1, longs = -1, backs = -1;
};

class InputSwitchRun : public ::testing::Test {
protected:
    Counts Run(bool switchOnPress, const std::string& input) {
        const std::vector<std::string> lines = testsupport::RunForReport(
            dir_, &options_, {{"vivozi.xml", Page(switchOnPress)}}, input, &runs_);
        const std::string path =
            "home" + std::to_string(runs_) + "/Documents/File/module/Vestrel.log";
        log_ = dir_.exists(path) ? dir_.read(path) : "";
        Counts c;
        if (!lines.empty())
            sscanf(lines.back().c_str(), "%lld %lld %lld %lld", &c.downs, &c.ups, &c.longs,
                   &c.backs);
        else
            ADD_FAILURE() << "nothing reported\n" << log_;
        return c;
    }

    int runs_ = 0;
    std::string log_;
    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
    LauncherOptions options_ = testsupport::HeadlessOptions(dir_, 240, 400);
};

const char kRefused[] = "were refused";

}  // namespace

// 400 taps on the pad, a frame between each press and its release: with
// the pad switching applications at the press and back at the release,
// every press and every release is heard, as without the switch, and
// nothing is refused.
TEST_F(InputSwitchRun, TapsWhoseReleaseComesForAnotherApplicationAreAllHeard) {
    std::string input = "tick 5\n";
    for (int i = 0; i < 400; ++i) input += "down 100 100\ntick\nup 100 100\ntick\n";
    input += "tick 3\n";
    for (bool switching : {false, true}) {
        const Counts c = Run(switching, input);
        EXPECT_EQ(c.downs, 400) << switching;
        EXPECT_EQ(c.ups, 400) << switching;
        EXPECT_EQ(log_.find(kRefused), std::string::npos) << switching << "\n" << log_;
    }
}

// A launcher-like page: a long press on the icon starts the other
// application (its release comes for that one), and a tap on back returns.
// 300 rounds: every press of the icon is heard, every long press and every
// return.
TEST_F(InputSwitchRun, LongPressesThatStartAnotherApplicationAreAllHeard) {
    std::string input = "tick 5\n";
    // The long press comes half a second after the press: 32 frames.
    for (int i = 0; i < 300; ++i)
        input += "down 60 250\ntick 33\nup 60 250\ntick\ndown 120 375\nup 120 375\ntick\n";
    input += "tick 3\n";
    const Counts c = Run(false, input);
    EXPECT_EQ(c.downs, 300);
    EXPECT_EQ(c.longs, 300);
    EXPECT_EQ(c.backs, 300);
    EXPECT_EQ(log_.find(kRefused), std::string::npos) << log_;
}
