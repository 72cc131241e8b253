// The engine's own elements that work move by move hear every move of a
// drag however it reached the engine: a move a frame, the whole drag in one
// frame (every move routed apart while the frame has budget), or the whole
// drag in a frame whose budget a slow handler spent first (the moves merge
// and the merged move carries the path). The pattern, the canvas's and the
// scratch card's pixels and the recognised gesture are the same each time.
// The run's clock stands still within a frame and every look at its work
// clock finds a millisecond gone, so the spent budget is the same at any
// load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "engine/script/lua_port.h"
#include "engine/script/script_limits.h"
#include "shell/headless/headless_runner.h"
#include "support/fake_clock.h"
#include "support/image_compare.h"
#include "support/launcher_harness.h"
#include "support/shell_home.h"

namespace {

constexpr int kWidth = 480, kHeight = 480;

// Every page: a report, and a slow pad whose press and release each spin
// 1.6 s, so a tap on it spends a frame's 3 s budget without a cut.
const char kCommon[] = R"LUA(
function Spin(ms)
  local stop = os.clock() + ms / 1000
  while os.clock() < stop do end
end
function Slow(e, x, y) Spin(1600) return 1 end
function Done(e, pattern) report("pattern " .. pattern) return 1 end
function Right(e) report("gesture right") return 1 end
function Left(e) report("gesture left") return 1 end
function Dual(e, x1, y1, x2, y2) report("dual") return 1 end
)LUA";

std::string Page(const std::string& elements, const std::string& bodyEvents = "") {
    return "<root><header><script src=\"ORBITA:\\framework\\common.lua\"></script></header>"
           "<body name=\"page\" rect=\"0,0,480,480\" resolution=\"480,480\" color=\"#FFFFFF\" " +
           bodyEvents + ">" + elements +
           "<node name=\"slow\" rect=\"400,400,80,80\" mushroom=\"false\" "
           "OnMouseDown=\"Slow\" OnMouseUp=\"Slow\"/>"
           "</body></root>";
}

// How the drag reaches the engine.
enum class Given { kMoveAFrame, kOneFrame, kBehindASpentBudget };
const Given kGivens[] = {Given::kMoveAFrame, Given::kOneFrame, Given::kBehindASpentBudget};
const char* Name(Given g) {
    return g == Given::kMoveAFrame ? "a move a frame"
           : g == Given::kOneFrame ? "in one frame"
                                   : "in one frame behind a spent budget";
}

struct Point {
    int x, y;
};

// The input script of a drag through the points with the mouse (touch 0).
std::string Drag(const std::vector<Point>& points, Given given) {
    std::string s = "tick 5\n";
    // A tap on the slow pad first spends the frame the drag comes in.
    if (given == Given::kBehindASpentBudget) s += "down 440 440\nup 440 440\n";
    s += "down " + std::to_string(points[0].x) + " " + std::to_string(points[0].y) + "\n";
    if (given == Given::kMoveAFrame) s += "tick\n";
    for (size_t i = 1; i < points.size(); ++i) {
        s += "move " + std::to_string(points[i].x) + " " + std::to_string(points[i].y) + "\n";
        if (given == Given::kMoveAFrame) s += "tick\n";
    }
    const Point& last = points.back();
    s += "up " + std::to_string(last.x) + " " + std::to_string(last.y) + "\ntick 4\n";
    return s;
}

// Points from a to b every step pixels, b included, a not.
void Line(std::vector<Point>* points, Point a, Point b, int step) {
    const int dx = b.x - a.x, dy = b.y - a.y;
    const int n = std::max(std::abs(dx), std::abs(dy)) / step;
    for (int i = 1; i <= n; ++i) points->push_back(Point{a.x + dx * i / n, a.y + dy * i / n});
}

class InputPaths : public ::testing::Test {
protected:
    void TearDown() override {
        ScriptLimits_Set(ScriptLimits{});
        LuaPort_BeginFrame();
    }

    // Runs the page with the input; the report's lines. A shot "end.png" is
    // taken at the end.
    std::vector<std::string> Run(const std::string& page, const std::string& input) {
        options_.scriptTimeMs = 3000;
        testsupport::FakeClock clock;
        clock.stepPerRead(1000);
        return testsupport::RunForReport(
            dir_, &options_,
            {{"common.lua", testsupport::kReportScript + std::string(kCommon)},
             {"vivozi.xml", page}},
            input + "shot end.png\n", &runs_);
    }

    // Pixels of row y (x from 0 below width) that the test says are marked.
    template <class Marked>
    int CountRow(int y, int width, Marked marked) {
        testsupport::RgbaImage image;
        std::string error;
        EXPECT_TRUE(testsupport::LoadPngRgba(dir_.file("shots/end.png"), &image, &error)) << error;
        int n = 0;
        for (int x = 0; x < width && x < image.width && y < image.height; ++x) {
            const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
            if (marked(p)) ++n;
        }
        return n;
    }

    int runs_ = 0;
    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
    LauncherOptions options_ = testsupport::HeadlessOptions(dir_, kWidth, kHeight);
};

// The pattern lock's cells lie at 40, 120 and 200 on each axis. A drag from
// cell 0 right to 1, down through 4 to 7 and right to 8: "01478" each time
// (one merged move would have jumped from 0 to 8 through 4: "048").
TEST_F(InputPaths, ThePatternLockTakesEveryCellOfTheDrag) {
    const std::string page = Page(
        "<mazelock name=\"lock\" rect=\"0,0,240,240\" cell-size=\"0,0\" cell-margin=\"40,40\" "
        "touch-area=\"30\" OnComplete=\"Done\"/>");
    std::vector<Point> path = {{40, 40}};
    Line(&path, {40, 40}, {120, 40}, 10);
    Line(&path, {120, 40}, {120, 200}, 10);
    Line(&path, {120, 200}, {200, 200}, 10);
    for (Given given : kGivens) {
        const std::vector<std::string> lines = Run(page, Drag(path, given));
        EXPECT_EQ(lines, (std::vector<std::string>{"pattern 01478"})) << Name(given);
    }
}

// A stroke along the canvas's row and the scratch card's row, a move every
// ten pixels: each move is a dab, and the rows show the same pixels.
TEST_F(InputPaths, TheCanvasAndTheScratchCardTakeEveryPositionOfTheDrag) {
    const std::string page = Page(
        "<canvas name=\"pen\" rect=\"0,0,451,40\" color=\"#000000\" bg-color=\"#FFFFFF\" "
        "brush-diameter=\"5\"/>"
        "<scratcher name=\"card\" rect=\"0,100,451,40\" color=\"#0000FF\" strip-radius=\"3\"/>");
    std::vector<Point> pen = {{0, 20}}, card = {{0, 120}};
    Line(&pen, {0, 20}, {450, 20}, 10);
    Line(&card, {0, 120}, {450, 120}, 10);
    auto dark = [](const uint8_t* p) { return p[0] < 128 && p[1] < 128 && p[2] < 128; };
    // Where the blue cover is scratched away, what lies beneath shows.
    auto bare = [](const uint8_t* p) { return !(p[2] > 200 && p[0] < 60 && p[1] < 60); };
    int drawn[3] = {}, scratched[3] = {};
    for (Given given : kGivens) {
        const int g = static_cast<int>(given);
        Run(page, Drag(pen, given));
        drawn[g] = CountRow(20, 451, dark);
        Run(page, Drag(card, given));
        scratched[g] = CountRow(120, 451, bare);
    }
    EXPECT_GT(drawn[0], 150) << "a move a frame";
    EXPECT_GT(scratched[0], 150) << "a move a frame";
    for (int g = 1; g < 3; ++g) {
        EXPECT_EQ(drawn[g], drawn[0]) << Name(kGivens[g]);
        EXPECT_EQ(scratched[g], scratched[0]) << Name(kGivens[g]);
    }
}

// A stroke that bends 45 degrees half way is no swipe, however it came: the
// recogniser follows every step of the finger.
TEST_F(InputPaths, ABentStrokeIsNoSwipeHoweverItCame) {
    const std::string page =
        Page("", "OnGestureSingleRight=\"Right\" OnGestureSingleLeft=\"Left\"");
    std::vector<Point> bent = {{20, 100}};
    Line(&bent, {20, 100}, {220, 100}, 10);
    Line(&bent, {220, 100}, {360, 240}, 10);
    std::vector<Point> straight = {{20, 100}};
    Line(&straight, {20, 100}, {360, 100}, 10);
    for (Given given : kGivens) {
        EXPECT_EQ(Run(page, Drag(bent, given)), std::vector<std::string>()) << Name(given);
        EXPECT_EQ(Run(page, Drag(straight, given)),
                  (std::vector<std::string>{"gesture right"}))
            << Name(given);
    }
}

// Two fingers moving ten times, in one frame or a move a frame: the page's
// dual-move handler hears each move (a merged move it hears once, as any
// page handler).
TEST_F(InputPaths, DualFingerMovesAreHeardEachInOneFrame) {
    const std::string page = Page("", "OnDualMove=\"Dual\"");
    for (Given given : {Given::kMoveAFrame, Given::kOneFrame}) {
        std::string s = "tick 5\ntouches down 0 100 100 1 200 200\n";
        if (given == Given::kMoveAFrame) s += "tick\n";
        for (int i = 1; i <= 10; ++i) {
            s += "touches move 0 " + std::to_string(100 - i * 5) + " 100 1 " +
                 std::to_string(200 + i * 5) + " 200\n";
            if (given == Given::kMoveAFrame) s += "tick\n";
        }
        s += "touches up 0 50 100 1 250 200\ntick 3\n";
        EXPECT_EQ(Run(page, s).size(), 10u) << Name(given);
    }
}

}  // namespace
