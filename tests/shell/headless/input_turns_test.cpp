// The user's input is frame work like the rest: a page whose pointer
// handlers are slow is dragged, released and tapped through the headless
// runner on the real engine. Every look at the run's work clock finds a
// millisecond gone, so a handler that spins 150 ms takes 150 ms of the
// frame's 3 s budget however busy the machine is; the pages' clock moves
// 16 ms from one frame to the next and stands still within one, so frames
// are counted on it.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/script/lua_port.h"
#include "engine/script/script_limits.h"
#include "shell/headless/headless_runner.h"
#include "support/fake_clock.h"
#include "support/launcher_harness.h"
#include "support/shell_home.h"

namespace {

constexpr int64_t kFrameMs = 16;
constexpr int kChainPages = 60;

// What every page of the run has: a pad that reports its presses, moves
// and releases, and a button below it that reports its taps. Each handler
// spins for the time its page sets (os.clock reads the work clock).
const char kPadScript[] = R"LUA(
function report(text)
  local f = io.open("MODULE:\\report.txt", "a")
  f:write(tostring(text), "\n")
  f:close()
end
function Go(page) return LoadScene("ORBITA:\\framework\\" .. page) end
function Spin(ms)
  local stop = os.clock() + ms / 1000
  while os.clock() < stop do end
end
DownMs, MoveMs, UpMs, ButtonMs, UpTaken = 0, 150, 0, 0, 1
function Down(e, x, y)
  report("down " .. x .. " " .. GetTickTime())
  if OnDown then OnDown() end
  Spin(DownMs)
  return 1
end
function Moved(e, x, y) report("move " .. x .. " " .. GetTickTime()) Spin(MoveMs) return 1 end
function Up(e, x, y) report("up " .. x .. " " .. GetTickTime()) Spin(UpMs) return UpTaken end
function Button(e) report("button " .. GetTickTime()) Spin(ButtonMs) return 1 end
-- The page's own handler hears a release the pad left to it.
function PageUp(e, x, y) report("page " .. x .. " " .. GetTickTime()) return 1 end
)LUA";

std::string PadPage(const std::string& scripts, const std::string& name) {
    std::string src;
    for (const char* s : {"pad.lua", "times.lua"})
        src += std::string("ORBITA:\\framework\\") + s + ";";
    src += "ORBITA:\\framework\\" + scripts;
    std::string page = "<root><header><script src=\"" + src + "\"></script></header>";
    page += "<body name=\"" + name + "\" rect=\"0,0,240,400\" resolution=\"240,400\"";
    page += " OnMouseUp=\"PageUp\">";
    page += "<node name=\"pad\" rect=\"0,0,240,200\" OnMouseDown=\"Down\"";
    page += " OnMouseMove=\"Moved\" OnMouseUp=\"Up\"/>";
    page += "<button name=\"tap\" rect=\"0,300,240,100\" OnSelect=\"Button\"/>";
    return page + "</body></root>";
}

// The start page beats every 20 ms (each beat spins 20 ms and says how late
// it came) and, with a chain, asks at its first press for the first of
// kChainPages pages, each of which asks for the next as it is built.
std::string StartScript(bool chain) {
    std::string s = R"LUA(
function Beat()
  local now = GetTickTime()
  if due then report("beat " .. (now - due)) end
  Spin(20)
  due = now + 20
  SetTimer(1, 20, "Beat")
end
SetTimer(1, 0, "Beat")
)LUA";
    if (chain)
        s += "function OnDown() if not asked then asked = true report('asked ' .. Go('c.xml?n=1')) "
             "end end\n";
    return s;
}

const char kChainScript[] = R"LUA(
n = tonumber(n)
report("built " .. n .. " " .. GetTickTime())
if n < LAST then Go("c.xml?n=" .. (n + 1)) end
)LUA";

// A drag of eight frames of thirty moves each on the pad, its moves spread
// along x; the last move of batch b is at LastX(b).
constexpr int kBatches = 8, kMovesPerBatch = 30;
int MoveX(int batch, int move) {
    return 4 + batch + move * 7;
}
int LastX(int batch) {
    return MoveX(batch, kMovesPerBatch - 1);
}
std::string Drag(const std::string& beforeLastTick = "") {
    std::string input = "tick 5\ndown 120 100\ntick\n";
    for (int b = 0; b < kBatches; ++b) {
        for (int m = 0; m < kMovesPerBatch; ++m)
            input += "move " + std::to_string(MoveX(b, m)) + " 100\n";
        if (b == kBatches - 1) input += beforeLastTick;
        input += "tick\n";
    }
    return input;
}

struct Line {
    std::string what;
    int64_t value = 0;  // x, a lateness or a page number
    int64_t time = 0;   // the pages' clock
};

class InputTurns : public ::testing::Test {
protected:
    void TearDown() override {
        ScriptLimits_Set(ScriptLimits{});
        LuaPort_BeginFrame();
    }

    struct Outcome {
        int status = -1;
        std::string error;
        std::vector<Line> lines;
        std::string text;  // the report as written
        std::string log;
    };

    // Runs the start page (its own script after the pad's, the handlers'
    // times set by times) with the input script.
    Outcome Run(const std::string& input, bool chain, const std::string& times = "") {
        std::map<std::string, std::string> files = {
            {"pad.lua", kPadScript},
            {"times.lua", "-- the handlers' times\n" + times},
            {"start.lua", StartScript(chain)},
            {"vivozi.xml", PadPage("start.lua", "start")},
            {"c.lua", "LAST = " + std::to_string(kChainPages) + "\n" + kChainScript},
            {"c.xml", PadPage("c.lua", "c")},
        };
        options_.bundle = testsupport::MakeBundle(dir_, files);
        options_.scriptTimeMs = 3000;
        options_.scriptMemoryMb = 32;
        dir_.write("input.txt", input);
        options_.script = dir_.file("input.txt");
        const std::string home = "home" + std::to_string(++runs_);
        options_.home = dir_.file(home);
        Outcome outcome;
        {
            testsupport::FakeClock clock;
            clock.stepPerRead(1000);
            outcome.status = Headless_Run(options_, nullptr, &outcome.error);
        }
        const std::string module = home + "/Documents/File/module/";
        outcome.text = dir_.exists(module + "report.txt") ? dir_.read(module + "report.txt") : "";
        outcome.log = dir_.exists(module + "Vestrel.log") ? dir_.read(module + "Vestrel.log") : "";
        for (const std::string& text : testsupport::TextLines(outcome.text)) {
            char what[16] = {};
            long long a = 0, b = 0;
            const int n = sscanf(text.c_str(), "%15s %lld %lld", what, &a, &b);
            Line line;
            line.what = what;
            if (line.what == "button" && n >= 2) {
                line.time = a;
            } else if (line.what == "beat" || line.what == "asked") {
                line.value = a;
            } else {
                line.value = a;
                line.time = b;
            }
            outcome.lines.push_back(line);
        }
        return outcome;
    }

    static std::vector<Line> Of(const Outcome& outcome, const std::string& what) {
        std::vector<Line> out;
        for (const Line& line : outcome.lines)
            if (line.what == what) out.push_back(line);
        return out;
    }

    int runs_ = 0;
    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
    LauncherOptions options_ = testsupport::HeadlessOptions(dir_, 240, 400);
};

// The drag (thirty-six seconds of move handlers at a 3 s budget) beside a
// timer that beats every 20 ms and a chain of sixty pages, each asking for
// the next as it is built: the moves still waiting when a frame's budget ran
// out merge, so the timer comes within two frames of its due time all
// through, and each page is built within two frames of its asking. The page
// hears the latest position of every frame's moves, and no handler is cut.
TEST_F(InputTurns, ADragHoldsOffNeitherTheTimerNorTheWaitingPages) {
    Outcome outcome = Run(Drag() + "tick 150\n", true);
    ASSERT_EQ(outcome.status, 0) << outcome.error;
    const std::vector<Line> built = Of(outcome, "built"), beats = Of(outcome, "beat"),
                            moves = Of(outcome, "move");
    ASSERT_EQ(built.size(), static_cast<size_t>(kChainPages)) << outcome.text << outcome.log;
    for (size_t i = 1; i < built.size(); ++i) {
        EXPECT_EQ(built[i].value, static_cast<int64_t>(i + 1));
        EXPECT_LE((built[i].time - built[i - 1].time) / kFrameMs, 2) << "page " << i + 1 << "\n"
                                                                     << outcome.text;
    }
    // The timer beat all through the drag and the chain.
    ASSERT_GT(beats.size(), static_cast<size_t>(kChainPages)) << outcome.text;
    for (size_t i = 0; i < beats.size(); ++i)
        EXPECT_LE(beats[i].value / kFrameMs, 2) << "beat " << i << "\n" << outcome.text;
    // Each frame's last position reached the pad, in order.
    std::vector<int64_t> heard;
    for (const Line& move : moves) heard.push_back(move.value);
    size_t at = 0;
    for (int b = 0; b < kBatches; ++b) {
        while (at < heard.size() && heard[at] != LastX(b)) ++at;
        EXPECT_LT(at, heard.size()) << "the last move of batch " << b << " was not heard\n"
                                    << outcome.text;
    }
    EXPECT_EQ(outcome.log.find("ran out of time"), std::string::npos) << outcome.log;
}

// The drag's last frame ends with a release on the pad and a tap on the
// button: both run, once each, in that order, after the moves before them.
TEST_F(InputTurns, AReleaseAndATapInTheFrameOfADragRunAfterItsMoves) {
    const std::string tail =
        "up " + std::to_string(LastX(kBatches - 1)) + " 100\ndown 120 350\nup 120 350\n";
    Outcome outcome = Run(Drag(tail) + "tick 10\n", false);
    ASSERT_EQ(outcome.status, 0) << outcome.error;
    std::vector<std::string> order;
    for (const Line& line : outcome.lines)
        if (line.what != "beat") order.push_back(line.what);
    ASSERT_GE(order.size(), 3u) << outcome.text << outcome.log;
    EXPECT_EQ(std::vector<std::string>(order.end() - 2, order.end()),
              (std::vector<std::string>{"up", "button"}))
        << outcome.text << outcome.log;
    EXPECT_EQ(Of(outcome, "button").size(), 1u) << outcome.text;
    const std::vector<Line> moves = Of(outcome, "move"), ups = Of(outcome, "up");
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back().value, LastX(kBatches - 1)) << outcome.text;
    ASSERT_EQ(ups.size(), 1u) << outcome.text;
    EXPECT_EQ(ups[0].value, LastX(kBatches - 1));
    EXPECT_EQ(outcome.log.find("ran out of time"), std::string::npos) << outcome.log;
}

// A thousand moves with a slow handler, then a tap, between two frames: the
// moves the first frame's budget leaves merge into the last, and the tap
// runs within two frames of the frame the press was heard in.
TEST_F(InputTurns, ATapBehindAThousandMovesRunsWithinTwoFrames) {
    std::string input = "tick 5\ndown 120 100\ntick\n";
    for (int i = 0; i < 1000; ++i) input += "move " + std::to_string(i % 200) + " 100\n";
    input += "down 120 350\nup 120 350\ntick 3\n";
    Outcome outcome = Run(input, false);
    ASSERT_EQ(outcome.status, 0) << outcome.error;
    const std::vector<Line> downs = Of(outcome, "down"), buttons = Of(outcome, "button"),
                            moves = Of(outcome, "move");
    ASSERT_EQ(downs.size(), 1u) << outcome.text << outcome.log;
    ASSERT_EQ(buttons.size(), 1u) << outcome.text << outcome.log;
    EXPECT_LE((buttons[0].time - downs[0].time) / kFrameMs, 2) << outcome.text;
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back().value, 999 % 200) << outcome.text;
    EXPECT_EQ(outcome.log.find("ran out of time"), std::string::npos) << outcome.log;
}

// Presses, releases and taps whose handlers take a second each, with moves
// between them, all between two frames: the budget holds three of them a
// frame, and the rest wait their turn. Each runs once, in the order made,
// every move among them too: they are heard apart while the frame that
// routes them has budget.
TEST_F(InputTurns, PressesReleasesAndTapsKeepTheirOrder) {
    const std::string input =
        "tick 5\n"
        "down 20 50\nmove 30 50\nmove 40 50\nup 40 50\n"
        "down 120 350\nup 120 350\n"
        "down 60 50\nmove 70 50\nup 70 50\n"
        "move 75 50\n"  // no finger down: the pad hears it as a move all the same
        "down 120 350\nup 120 350\n"
        "down 80 50\nup 80 50\n"
        "tick 20\n";
    Outcome outcome = Run(input, false, "DownMs, UpMs, ButtonMs = 1000, 1000, 1000\n");
    ASSERT_EQ(outcome.status, 0) << outcome.error;
    std::vector<std::string> order;
    for (const Line& line : outcome.lines) {
        if (line.what == "beat") continue;
        order.push_back(line.what == "button" ? "button"
                                              : line.what + " " + std::to_string(line.value));
    }
    const std::vector<std::string> expected = {"down 20", "move 30", "move 40", "up 40",
                                               "button",  "down 60", "move 70", "up 70",
                                               "move 75", "button",  "down 80", "up 80"};
    EXPECT_EQ(order, expected) << outcome.text << outcome.log;
    // They took several frames.
    const std::vector<Line> ups = Of(outcome, "up");
    ASSERT_EQ(ups.size(), 3u);
    EXPECT_GE((ups.back().time - ups.front().time) / kFrameMs, 2) << outcome.text;
    EXPECT_EQ(outcome.log.find("ran out of time"), std::string::npos) << outcome.log;
}

// A release the pad's handler leaves to the page reaches two handlers, the
// second once the frame's budget is spent (the press before it took most of
// it): the release is one routing, begun with budget left, so both run, in
// the frame of the press.
TEST_F(InputTurns, EveryHandlerOneEventReachesRuns) {
    Outcome outcome = Run("tick 5\ndown 20 50\nup 20 50\ntick 3\n", false,
                          "DownMs, UpMs, UpTaken = 2500, 1000, 0\n");
    ASSERT_EQ(outcome.status, 0) << outcome.error;
    std::vector<std::string> order;
    for (const Line& line : outcome.lines)
        if (line.what != "beat") order.push_back(line.what + " " + std::to_string(line.value));
    EXPECT_EQ(order, (std::vector<std::string>{"down 20", "up 20", "page 20"}))
        << outcome.text << outcome.log;
    const std::vector<Line> downs = Of(outcome, "down"), pages = Of(outcome, "page");
    ASSERT_EQ(downs.size(), 1u);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].time, downs[0].time) << outcome.text;
    EXPECT_EQ(outcome.log.find("ran out of time"), std::string::npos) << outcome.log;
}

// A move handler that never returns is cut once its routing has had one
// call's time; the release after it waits for the next frame and runs
// whole.
TEST_F(InputTurns, AHandlerThatNeverReturnsCostsOneCallAndTheNextEventWaits) {
    Outcome outcome = Run("tick 5\ndown 20 50\nmove 30 50\nup 30 50\ntick 3\n", false,
                          "function Moved(e, x, y)\n"
                          "  report('move ' .. x .. ' ' .. GetTickTime())\n"
                          "  while true do end\n"
                          "end\n");
    ASSERT_EQ(outcome.status, 0) << outcome.error;
    std::vector<std::string> order;
    for (const Line& line : outcome.lines)
        if (line.what != "beat") order.push_back(line.what + " " + std::to_string(line.value));
    EXPECT_EQ(order, (std::vector<std::string>{"down 20", "move 30", "up 30"})) << outcome.text;
    const std::vector<Line> moves = Of(outcome, "move"), ups = Of(outcome, "up");
    ASSERT_EQ(moves.size(), 1u);
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ((ups[0].time - moves[0].time) / kFrameMs, 1) << outcome.text;
    EXPECT_NE(outcome.log.find("handler Moved"), std::string::npos) << outcome.log;
    EXPECT_EQ(outcome.log.find("handler Up"), std::string::npos) << outcome.log;
}

}  // namespace
