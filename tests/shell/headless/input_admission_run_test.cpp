// What the input queue admits, through the headless runner and the real
// engine: a press keeps its release, what is refused is refused whole and
// told once with its cause, and a page at its memory ceiling still hears
// its presses, releases and taps. Counts are kept in the page's numbers
// (no memory taken per event) and reported once the input is done.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shell/headless/headless_runner.h"
#include "support/launcher_harness.h"
#include "support/shell_home.h"

namespace {

// A pad that counts presses and releases, a button that counts taps, and a
// swipe handler; "tell" (a tap on the tell button) reports the counts.
// HOG, when set, fills the page's memory once the page is built.
const char kScript[] = R"LUA(
downs, ups, taps, swipes = 0, 0, 0, 0
function Down(e, x, y) downs = downs + 1 return 1 end
function Up(e, x, y) ups = ups + 1 return 1 end
function Tap(e) taps = taps + 1 return 1 end
function Swipe(e) swipes = swipes + 1 return 1 end
function Tell(e)
  hog = nil
  collectgarbage()
  report(downs .. " " .. ups .. " " .. taps .. " " .. swipes)
  return 1
end
-- Fills the page's memory to its ceiling, then lets go of about a
-- kilobyte: room for its handlers, none for input of its own.
function Fill()
  hog = {}
  pcall(function() while true do hog[#hog + 1] = {} end end)
  for i = 1, 20 do hog[#hog] = nil end
  collectgarbage()
end
if HOG then SetTimer(1, 0, "Fill") end
)LUA";

std::string Page(bool hog) {
    return std::string("<root><header><script><![CDATA[") + (hog ? "HOG = true\n" : "") +
           testsupport::kReportScript + kScript +
           "]]></script></header>"
           "<body name=\"page\" rect=\"0,0,240,400\" resolution=\"240,400\" "
           "OnGestureSingleRight=\"Swipe\">"
           "<node name=\"pad\" rect=\"0,0,240,200\" mushroom=\"false\" OnMouseDown=\"Down\" "
           "OnMouseUp=\"Up\"/>"
           "<button name=\"tap\" rect=\"0,250,240,50\" OnSelect=\"Tap\"/>"
           "<button name=\"tell\" rect=\"0,350,240,50\" OnSelect=\"Tell\"/>"
           "</body></root>";
}

constexpr char kTell[] = "tick 30\ndown 120 375\nup 120 375\ntick 3\n";

struct Counts {
    long long downs = -1, ups = -1, taps = -1, swipes = -1;
};

class InputAdmissionRun : public ::testing::Test {
protected:
    Counts Run(bool hog, const std::string& input) {
        const std::vector<std::string> lines = testsupport::RunForReport(
            dir_, &options_, {{"vivozi.xml", Page(hog)}}, input + kTell, &runs_);
        const std::string log =
            "home" + std::to_string(runs_) + "/Documents/File/module/Vestrel.log";
        log_ = dir_.exists(log) ? dir_.read(log) : "";
        Counts c;
        if (lines.size() == 1)
            sscanf(lines[0].c_str(), "%lld %lld %lld %lld", &c.downs, &c.ups, &c.taps, &c.swipes);
        else
            ADD_FAILURE() << lines.size() << " lines reported\n" << log_;
        return c;
    }
    // How often the log has the text.
    int Logged(const std::string& text) const {
        int n = 0;
        for (size_t at = log_.find(text); at != std::string::npos; at = log_.find(text, at + 1))
            ++n;
        return n;
    }

    int runs_ = 0;
    std::string log_;
    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
    LauncherOptions options_ = testsupport::HeadlessOptions(dir_, 240, 400);
};

const char kBound[] = "as many waiting as it may";
const char kMemory[] = "memory is at its ceiling";

std::string Swipe() {
    std::string s = "down 20 100\n";
    for (int x = 40; x <= 220; x += 20) s += "move " + std::to_string(x) + " 100\n";
    return s + "up 220 100\ntick 3\n";
}

}  // namespace

// Where the bound falls among a gesture's entries depends on what waited
// before it: each case is run behind none to three entries of another
// kind (an editing key while nothing is edited, which does nothing).
std::string Before(int entries) {
    std::string s;
    for (int i = 0; i < entries; ++i) s += "key delete\n";
    return s;
}

// 300 rounds of release, press and move on the pad in one frame: every
// press the pad hears has its release, and a swipe after them (on the pad:
// one press and one release more) is recognised.
TEST_F(InputAdmissionRun, ReleasePressAndMoveRoundsEndWithAsManyReleasesAsPresses) {
    for (int before = 0; before < 4; ++before) {
        std::string input = "tick 5\n" + Before(before) + "down 100 100\n";
        for (int i = 0; i < 300; ++i) input += "up 100 100\ndown 100 100\nmove 110 100\n";
        input += "up 110 100\ntick 5\n" + Swipe();
        const Counts c = Run(false, input);
        EXPECT_GT(c.downs, 1) << before;
        EXPECT_EQ(c.ups, c.downs) << before;
        EXPECT_EQ(c.swipes, 1) << before;
    }
}

// 300 taps on the button, then 300 on the pad, each in one frame and each
// tap with a wobble between its press and its release: every tap is heard
// whole or refused whole (the pad hears as many releases as presses), and
// the host is told once why.
TEST_F(InputAdmissionRun, TapsInOneFrameAreHeardWholeOrRefusedWhole) {
    for (int before = 0; before < 4; ++before) {
        std::string input = "tick 5\n" + Before(before);
        for (int i = 0; i < 300; ++i) input += "down 120 275\nmove 121 275\nup 121 275\n";
        input += "tick 5\n" + Before(before);
        for (int i = 0; i < 300; ++i) input += "down 100 100\nmove 101 100\nup 101 100\n";
        input += "tick 5\n";
        const Counts c = Run(false, input);
        EXPECT_GT(c.taps, 0) << before;
        EXPECT_GT(c.downs, 0) << before;
        EXPECT_EQ(c.ups, c.downs) << before;
        EXPECT_EQ(Logged(kBound), 1) << before << "\n" << log_;
        EXPECT_EQ(Logged(kMemory), 0) << before << "\n" << log_;
    }
}

// A page about a kilobyte below its ceiling: it hears every press, release
// and tap; past the reserve, what is refused is refused whole, and the host
// is told the cause was memory.
TEST_F(InputAdmissionRun, APageAtItsCeilingHearsItsPressesReleasesAndTaps) {
    options_.scriptMemoryMb = 4;
    std::string input = "tick 5\n";
    // Three taps on the pad and three on the button in one frame: 24 places.
    for (int i = 0; i < 3; ++i) input += "down 100 100\nup 100 100\ndown 120 275\nup 120 275\n";
    Counts c = Run(true, input + "tick 5\n");
    EXPECT_EQ(c.downs, 3);
    EXPECT_EQ(c.ups, 3);
    EXPECT_EQ(c.taps, 3);
    EXPECT_EQ(Logged(kMemory), 0) << log_;

    input = "tick 5\n";
    for (int i = 0; i < 100; ++i) input += "down 100 100\nup 100 100\n";
    c = Run(true, input + "tick 5\n");
    EXPECT_GT(c.downs, 0);
    EXPECT_LT(c.downs, 100);
    EXPECT_EQ(c.ups, c.downs);
    EXPECT_EQ(Logged(kMemory), 1) << log_;
    EXPECT_EQ(Logged(kBound), 0) << log_;
}
