// A drag made by the user at a desktop window on a virtual display: xdotool
// presses on a pad whose move handler takes 150 ms, drags 400 moves, lets
// go and taps a button, while the window runs its frames. Every look at the
// engine's clock on the window's thread finds a millisecond gone, so each
// handler takes the same share of the frame's 3 s budget however busy the
// machine is; the test counts frames, never seconds, and reads after each
// frame what the page heard.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "shell/window/desktop_user_fixture.h"
#include "support/launcher_harness.h"
#include "support/virtual_display.h"

#if ENGINE_HAVE_SDL2

namespace {

constexpr int kMoves = 400;

// The page's script after report(), and the page.
const char kPage[] = R"(
function Spin(ms)
  local stop = os.clock() + ms / 1000
  while os.clock() < stop do end
end
function Beat()
  local now = GetTickTime()
  if due then report("beat " .. (now - due)) end
  Spin(20)
  due = now + 20
  SetTimer(1, 20, "Beat")
end
SetTimer(1, 0, "Beat")
function Down(e, x, y) report("down " .. x) return 1 end
function Moved(e, x, y) report("move " .. x) Spin(150) return 1 end
function Up(e, x, y) report("up " .. x) return 1 end
function Button(e) report("button") return 1 end
]]></script></header>
<body name="start" rect="0,0,240,400" resolution="240,400">
<node name="pad" rect="0,0,240,200" OnMouseDown="Down" OnMouseMove="Moved" OnMouseUp="Up"/>
<button name="tap" rect="0,300,240,100" OnSelect="Button"/>
</body></root>)";

int MoveX(int i) {
    return 20 + i / 2;
}

using DesktopInputDrag = desktoptest::DesktopUserFixture;

struct Heard {
    std::vector<std::string> lines;  // in order, with the frame each was heard in
    std::vector<int64_t> frames;
};

}  // namespace

// With the handler taking 150 ms of a 3 s budget, a frame routes the moves
// its budget holds, one by one, and the moves still waiting when it ran out
// merge: no frame hears more moves than its budget holds, and the timer's
// beats are never late by more than two budgets' worth of the window's
// clock. The release and the tap after the drag both run, once each, in
// order, after the last move, which is heard at its place. No handler is
// cut.
TEST_F(DesktopInputDrag, AUsersDragCostsFramesAndTheReleaseAndTheTapAfterItRunOnce) {
    if (!Playable()) GTEST_SKIP() << "needs Xvfb and xdotool: " << display_.error();
    clock_.stepPerRead(1000);
    std::string error;
    ASSERT_TRUE(Open(kPage, &error)) << error;
    ASSERT_EQ(window_.windowWidth(), 240);
    ASSERT_EQ(window_.windowHeight(), 400);

    // The user: a press on the pad, the drag, the release where it ended,
    // a tap on the button. One xdotool, so the moves come as fast as the
    // display takes them.
    ready_ = true;
    StartUser([](const std::string& id) {
        std::vector<std::string> argv = {"xdotool"};
        auto to = [&](int x, int y) {
            argv.insert(argv.end(),
                        {"mousemove", "--window", id, std::to_string(x), std::to_string(y)});
        };
        to(120, 100);
        argv.insert(argv.end(), {"mousedown", "1"});
        for (int i = 0; i < kMoves; ++i) to(MoveX(i), 100);
        argv.insert(argv.end(), {"mouseup", "1"});
        to(120, 350);
        argv.insert(argv.end(), {"click", "1"});
        return testsupport::VirtualDisplay::Run(argv);
    });

    Heard heard;
    {
        size_t seen = 0;
        bool tapped = false;
        RunFrames([&](int64_t frame) {
            const std::vector<std::string> lines = ReportLines();
            for (; seen < lines.size(); ++seen) {
                heard.lines.push_back(lines[seen]);
                heard.frames.push_back(frame);
                if (lines[seen] == "button") tapped = true;
            }
            return tapped;
        });
    }
    ASSERT_EQ(Finish(), 0) << "xdotool did not play the user";

    std::string text;
    for (size_t i = 0; i < heard.lines.size(); ++i)
        text += std::to_string(heard.frames[i]) + ": " + heard.lines[i] + "\n";
    std::vector<std::string> order;
    std::vector<int64_t> moveFrames;
    int64_t worstBeat = 0, firstFrame = -1, lastFrame = -1;
    std::string lastMove;
    for (size_t i = 0; i < heard.lines.size(); ++i) {
        const std::string& line = heard.lines[i];
        long long value = 0;
        if (sscanf(line.c_str(), "beat %lld", &value) == 1) {
            if (firstFrame >= 0 && lastFrame < 0 && value > worstBeat) worstBeat = value;
            continue;
        }
        if (line.rfind("down", 0) == 0) firstFrame = heard.frames[i];
        if (line == "button") lastFrame = heard.frames[i];
        if (line.rfind("move", 0) == 0) {
            moveFrames.push_back(heard.frames[i]);
            lastMove = line;
        }
        if (order.empty() || line.rfind("move", 0) != 0 || order.back().rfind("move", 0) != 0)
            order.push_back(line.rfind("move", 0) == 0 ? "moves" : line.substr(0, line.find(' ')));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"down", "moves", "up", "button"})) << text;
    EXPECT_EQ(lastMove, "move " + std::to_string(MoveX(kMoves - 1))) << text;
    for (const std::string& line : heard.lines)
        if (line.rfind("up", 0) == 0) EXPECT_EQ(line, "up " + std::to_string(MoveX(kMoves - 1)));
    // A frame's 3 s hold twenty moves of 150 ms, and one more begun with
    // budget left.
    size_t run = 0;
    for (size_t i = 0; i < moveFrames.size(); ++i) {
        run = i > 0 && moveFrames[i] == moveFrames[i - 1] ? run + 1 : 1;
        EXPECT_LE(run, 21u) << "more moves in one frame than its budget holds\n" << text;
    }
    EXPECT_LE(worstBeat, 2 * 3000) << text;
    const std::string log = ModuleFile("Vestrel.log");
    EXPECT_EQ(log.find("ran out of time"), std::string::npos) << log;
}

#endif  // ENGINE_HAVE_SDL2
