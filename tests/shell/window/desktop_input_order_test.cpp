// The user at a desktop window on a virtual display, played by xdotool: a
// drag of 400 moves on a page whose move handler is cheap reaches the page
// move by move, and Left, Left and Backspace a millisecond apart in an
// edited box act in that order. The window's frames run on a clock that
// stands still, so no frame's budget ever runs out: what the page hears
// does not depend on how busy the machine is.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "shell/start/launcher.h"
#include "shell/window/desktop_user_fixture.h"
#include "shell/window/launcher_view_controller.h"
#include "support/virtual_display.h"

#if ENGINE_HAVE_SDL2

namespace {

constexpr int kMoves = 400;

// A pad that keeps every position it hears and reports them on release;
// it also reports the last position of each stroke (x 119 or 219).
const char kDragPage[] = R"(
report("ready")
heard = {}
function Moved(e, x, y)
  heard[#heard + 1] = x .. "," .. y
  if x % 100 == 19 then report("at " .. x .. "," .. y) end
  return 1
end
function Up(e, x, y) report(#heard .. " " .. table.concat(heard, " ")) return 1 end
]]></script></header>
<body name="start" rect="0,0,240,400" resolution="240,400">
<node name="pad" rect="0,0,240,240" mushroom="false" OnMouseMove="Moved" OnMouseUp="Up"/>
</body></root>)";

// A box with "abcdef" that reports its text at every change.
const char kEditPage[] = R"(
report("ready")
function Changed(e, length)
  report("text " .. GetSpriteProperty(FindChildSprite(GetCurScene(), "box"), "text"))
  return 1
end
]]></script></header>
<body name="start" rect="0,0,240,400" resolution="240,400">
<edit name="box" rect="8,8,224,32" color="#FFFFFF" font-size="16" text="abcdef"
      OnTextChanged="Changed"/>
</body></root>)";

// The i-th position of the drag: every one apart from the one before.
int MoveX(int i) {
    return 20 + i % 200;
}
int MoveY(int i) {
    return 100 + (i / 200) * 10;
}

class DesktopInputOrder : public desktoptest::DesktopUserFixture {
protected:
    // The report's lines so far, after the page's "ready".
    std::vector<std::string> Report() const {
        std::vector<std::string> lines = ReportLines();
        if (!lines.empty() && lines[0] == "ready") lines.erase(lines.begin());
        return lines;
    }
};

}  // namespace

// A drag of 400 moves, each to a new place, in strokes of 100 played as
// fast as the display takes them: with a cheap handler every frame has
// budget for every move waiting, so the page hears all 400, in order. The
// user plays a stroke once the page has heard the last one ended: a
// stroke is within the input queue's bound however long the engine is
// kept from the processor, and the bound is not what is tested here.
TEST_F(DesktopInputOrder, APageWithACheapMoveHandlerHearsEveryMoveOfADrag) {
    if (!Playable()) GTEST_SKIP() << "needs Xvfb and xdotool: " << display_.error();
    std::string error;
    ASSERT_TRUE(Open(kDragPage, &error)) << error;
    constexpr int kStroke = 100;
    std::atomic<int> strokesHeard{0};
    StartUser([this, &strokesHeard](const std::string& id) {
        int status = testsupport::VirtualDisplay::Run(
            {"xdotool", "mousemove", "--window", id, "20", "90", "mousedown", "1"});
        for (int stroke = 0; status == 0 && stroke < kMoves / kStroke; ++stroke) {
            while (strokesHeard < stroke && !finishing_) std::this_thread::yield();
            std::vector<std::string> argv = {"xdotool"};
            for (int i = stroke * kStroke; i < (stroke + 1) * kStroke; ++i)
                argv.insert(argv.end(), {"mousemove", "--window", id, std::to_string(MoveX(i)),
                                         std::to_string(MoveY(i))});
            status = testsupport::VirtualDisplay::Run(argv);
        }
        if (status == 0) status = testsupport::VirtualDisplay::Run({"xdotool", "mouseup", "1"});
        return status;
    });
    // The user waits for the page to be up, and for each stroke's end.
    RunFrames([&](int64_t) {
        if (Reported()) ready_ = true;
        const std::vector<std::string> lines = Report();
        int ends = 0;
        for (const std::string& line : lines) ends += line.compare(0, 3, "at ") == 0;
        strokesHeard = ends;
        return !lines.empty() && lines.back().compare(0, 3, "at ") != 0;
    });
    ASSERT_EQ(Finish(), 0) << "xdotool did not play the user";
    std::vector<std::string> lines = Report();
    std::vector<std::string> ends;
    for (int i = kStroke - 1; i < kMoves; i += kStroke)
        ends.push_back("at " + std::to_string(MoveX(i)) + "," + std::to_string(MoveY(i)));
    ASSERT_EQ(lines.size(), ends.size() + 1);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end() - 1), ends);
    lines.erase(lines.begin(), lines.end() - 1);
    std::string expected = std::to_string(kMoves);
    for (int i = 0; i < kMoves; ++i)
        expected += " " + std::to_string(MoveX(i)) + "," + std::to_string(MoveY(i));
    EXPECT_EQ(lines[0], expected);
}

// The box edited with the caret after "abcdef": Left, Left and Backspace a
// millisecond apart take the character before the caret the arrows left:
// "abcef".
TEST_F(DesktopInputOrder, ArrowsAndBackspaceAMillisecondApartActInOrder) {
    if (!Playable()) GTEST_SKIP() << "needs Xvfb and xdotool: " << display_.error();
    std::string error;
    ASSERT_TRUE(Open(kEditPage, &error)) << error;
    std::atomic<bool> editing{false};
    StartUser([&editing](const std::string& id) {
        // A tap right of the text opens the box's input, the caret at its end.
        int status =
            testsupport::VirtualDisplay::Run({"xdotool", "windowfocus", "--sync", id, "mousemove",
                                              "--window", id, "220", "24", "click", "1"});
        while (status == 0 && !editing) std::this_thread::yield();
        if (status == 0)
            status =
                testsupport::VirtualDisplay::Run({"xdotool", "windowfocus", "--sync", id, "key",
                                                  "--delay", "1", "Left", "Left", "BackSpace"});
        return status;
    });
    RunFrames([&](int64_t) {
        if (Reported()) ready_ = true;
        if (Launcher_ViewController().isEditing()) editing = true;
        return !Report().empty();
    });
    // Whatever the display still holds.
    for (int i = 0; i < 10 && window_.PumpEvents() && Launcher_Frame(); ++i) {
    }
    editing = true;
    ASSERT_EQ(Finish(), 0) << "xdotool did not play the user";
    EXPECT_EQ(Report(), (std::vector<std::string>{"text abcef"}));
}

#endif  // ENGINE_HAVE_SDL2
