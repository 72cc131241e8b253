// A drag far faster than the frames, through the headless runner and the
// real engine: tens of thousands of moves between two frames behind a slow
// move handler. Every look at the run's work clock finds a millisecond
// gone, so a handler that spins 150 ms takes 150 ms of the frame's 400 ms
// budget however busy the machine is.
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

// A pad that reports its presses, moves and releases; its move handler
// spins 150 ms (os.clock reads the work clock). A move's number is read
// back from its point: 200 numbers a row.
const char kScript[] = R"LUA(
function Spin(ms)
  local stop = os.clock() + ms / 1000
  while os.clock() < stop do end
end
function Number(x, y) return (y - 10) * 200 + (x - 10) end
function Down(e, x, y) report("down " .. Number(x, y)) return 1 end
function Moved(e, x, y) report("move " .. Number(x, y)) Spin(150) return 1 end
function Up(e, x, y) report("up " .. Number(x, y)) return 1 end
)LUA";

std::string Page() {
    return std::string("<root><header><script><![CDATA[") + testsupport::kReportScript +
           kScript +
           "]]></script></header>"
           "<body name=\"page\" rect=\"0,0,240,400\" resolution=\"240,400\">"
           "<node name=\"pad\" rect=\"0,0,240,400\" OnMouseDown=\"Down\" "
           "OnMouseMove=\"Moved\" OnMouseUp=\"Up\"/>"
           "</body></root>";
}

// The point of move n.
std::string At(int n) {
    return std::to_string(10 + n % 200) + " " + std::to_string(10 + n / 200);
}

class InputFloodRun : public ::testing::Test {
protected:
    void TearDown() override {
        ScriptLimits_Set(ScriptLimits{});
        LuaPort_BeginFrame();
    }

    // The lines the page reported, and the run's log.
    std::vector<std::string> Run(const std::string& input) {
        options_.bundle = testsupport::MakeBundle(dir_, {{"vivozi.xml", Page()}});
        options_.scriptTimeMs = 400;
        options_.scriptMemoryMb = 32;
        dir_.write("input.txt", input);
        options_.script = dir_.file("input.txt");
        const std::string home = "home" + std::to_string(++runs_);
        options_.home = dir_.file(home);
        std::string error;
        {
            testsupport::FakeClock clock;
            clock.stepPerRead(1000);
            EXPECT_EQ(Headless_Run(options_, nullptr, &error), 0) << error;
        }
        const std::string module = home + "/Documents/File/module/";
        log_ = dir_.exists(module + "Vestrel.log") ? dir_.read(module + "Vestrel.log") : "";
        return testsupport::ReportLines(dir_, home);
    }

    int runs_ = 0;
    std::string log_;
    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
    LauncherOptions options_ = testsupport::HeadlessOptions(dir_, 240, 400);
};

}  // namespace

// 20,000 moves and the release in one frame behind a 150 ms move handler:
// the page hears the press, some moves, the latest of them (move 20,000)
// and the release, in that order, and nothing is refused.
TEST_F(InputFloodRun, TwentyThousandMovesInOneFrameEndAtTheLastMove) {
    constexpr int kMoves = 20000;
    std::string input = "tick 5\ndown " + At(0) + "\n";
    for (int n = 1; n <= kMoves; ++n) input += "move " + At(n) + "\n";
    input += "up " + At(kMoves) + "\ntick 10\n";
    const std::vector<std::string> lines = Run(input);
    ASSERT_GE(lines.size(), 3u) << log_;
    EXPECT_EQ(lines.front(), "down 0");
    EXPECT_EQ(lines[lines.size() - 2], "move " + std::to_string(kMoves));
    EXPECT_EQ(lines.back(), "up " + std::to_string(kMoves));
    // The moves heard come in the order made.
    int last = 0;
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        int n = -1;
        ASSERT_EQ(sscanf(lines[i].c_str(), "move %d", &n), 1) << lines[i];
        EXPECT_GT(n, last) << lines[i];
        last = n;
    }
    EXPECT_EQ(log_.find("were refused"), std::string::npos) << log_;
}
