// The user at a desktop window on a virtual display, played by xdotool: a
// drag of 400 moves on a page whose move handler is cheap reaches the page
// move by move, and Left, Left and Backspace a millisecond apart in an
// edited box act in that order. The window's frames run on a clock that
// stands still, so no frame's budget ever runs out: what the page hears
// does not depend on how busy the machine is.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/script/lua_port.h"
#include "engine/script/script_limits.h"
#include "shell/headless/headless_context.h"
#include "shell/start/launcher.h"
#include "shell/window/desktop_window.h"
#include "shell/window/launcher_view_controller.h"
#include "support/fake_clock.h"
#include "support/launcher_harness.h"
#include "support/shell_home.h"
#include "support/temp_root.h"
#include "support/virtual_display.h"

#if ENGINE_HAVE_SDL2
#include <SDL.h>

namespace {

constexpr int kMoves = 400;
// Frames run after the user is done, for what the display still holds.
constexpr int kFramesAfter = 200;

const char kReport[] = R"(
function report(text)
  local f = io.open("MODULE:\\report.txt", "a")
  f:write(tostring(text), "\n")
  f:close()
end
report("ready")
)";

// A pad that keeps every position it hears and reports them on release.
const char kDragPage[] = R"(
heard = {}
function Moved(e, x, y) heard[#heard + 1] = x .. "," .. y return 1 end
function Up(e, x, y) report(#heard .. " " .. table.concat(heard, " ")) return 1 end
]]></script></header>
<body name="start" rect="0,0,240,400" resolution="240,400">
<node name="pad" rect="0,0,240,240" mushroom="false" OnMouseMove="Moved" OnMouseUp="Up"/>
</body></root>)";

// A box with "abcdef" that reports its text at every change.
const char kEditPage[] = R"(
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

class DesktopInputOrder : public ::testing::Test {
protected:
    void SetUp() override {
        const char* driver = std::getenv("SDL_VIDEODRIVER");
        hadDriver_ = driver != nullptr;
        if (driver) oldDriver_ = driver;
    }
    void TearDown() override {
        ScriptLimits_Set(ScriptLimits{});
        LuaPort_BeginFrame();
        if (hadDriver_)
            setenv("SDL_VIDEODRIVER", oldDriver_.c_str(), 1);
        else
            unsetenv("SDL_VIDEODRIVER");
    }

    // Opens the window on the page (its script after kReport); false with
    // a skip when the display cannot be had.
    bool Open(const std::string& page) {
        if (!display_.ok() || !testsupport::VirtualDisplay::Has("xdotool")) return false;
        setenv("SDL_VIDEODRIVER", "x11", 1);
        // Mesa's driver stays loaded (see desktop_window_test.cpp).
        HeadlessContext driverHold;
        std::string error;
        EXPECT_TRUE(driverHold.Create(&error)) << error;
        driverHold.Destroy();
        LauncherOptions options = testsupport::HeadlessOptions(dir_, 240, 400);
        options.mode = LauncherMode::kWindow;
        options.bundle = testsupport::MakeBundle(
            dir_, {{"vivozi.xml",
                    std::string("<root><header><script><![CDATA[") + kReport + page}});
        options.scriptTimeMs = 3000;
        options.scriptMemoryMb = 32;
        EXPECT_TRUE(window_.Open(options, &error)) << error;
        return true;
    }

    // The report's lines so far, after the page's "ready".
    std::vector<std::string> Report() const {
        const std::string report = "home/Documents/File/module/report.txt";
        std::vector<std::string> lines = dir_.exists(report)
                                             ? testsupport::TextLines(dir_.read(report))
                                             : std::vector<std::string>();
        if (!lines.empty() && lines[0] == "ready") lines.erase(lines.begin());
        return lines;
    }
    bool Ready() const { return dir_.exists("home/Documents/File/module/report.txt"); }

    // Runs frames while the window is open: ready is set once the page is
    // up (the user waits for it), and the frames end once the user is done
    // and then done(report) holds, or kFramesAfter frames more went by.
    template <class Done>
    void RunUntil(std::atomic<bool>* ready, const std::atomic<bool>& userDone, Done done) {
        int after = 0;
        while (window_.PumpEvents() && Launcher_Frame()) {
            if (Ready()) *ready = true;
            if (userDone && (done(Report()) || ++after > kFramesAfter)) break;
        }
        *ready = true;
    }

    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
    testsupport::VirtualDisplay display_;
    testsupport::FakeClock clock_;
    DesktopWindow window_;
    bool hadDriver_ = false;
    std::string oldDriver_;
};

}  // namespace

// A drag of 400 moves, each to a new place, as fast as the display takes
// them: with a cheap handler every frame has budget for every move waiting,
// so the page hears all 400, in order.
TEST_F(DesktopInputOrder, APageWithACheapMoveHandlerHearsEveryMoveOfADrag) {
    if (!Open(kDragPage)) GTEST_SKIP() << "needs Xvfb and xdotool: " << display_.error();
    std::atomic<bool> ready{false}, done{false};
    std::atomic<int> status{-1};
    std::thread user([&] {
        const std::string id = testsupport::VirtualDisplay::FindWindow("Orbisoft sample");
        while (!ready) std::this_thread::yield();
        if (!id.empty()) {
            std::vector<std::string> argv = {"xdotool", "mousemove", "--window", id, "20", "90",
                                             "mousedown", "1"};
            for (int i = 0; i < kMoves; ++i)
                argv.insert(argv.end(), {"mousemove", "--window", id, std::to_string(MoveX(i)),
                                         std::to_string(MoveY(i))});
            argv.insert(argv.end(), {"mouseup", "1"});
            status = testsupport::VirtualDisplay::Run(argv);
        }
        done = true;
    });
    RunUntil(&ready, done, [](const std::vector<std::string>& lines) { return !lines.empty(); });
    user.join();
    window_.Close();
    ASSERT_EQ(status, 0) << "xdotool did not play the user";
    const std::vector<std::string> lines = Report();
    ASSERT_EQ(lines.size(), 1u);
    std::string expected = std::to_string(kMoves);
    for (int i = 0; i < kMoves; ++i)
        expected += " " + std::to_string(MoveX(i)) + "," + std::to_string(MoveY(i));
    EXPECT_EQ(lines[0], expected);
}

// The box edited with the caret after "abcdef": Left, Left and Backspace a
// millisecond apart take the character before the caret the arrows left:
// "abcef".
TEST_F(DesktopInputOrder, ArrowsAndBackspaceAMillisecondApartActInOrder) {
    if (!Open(kEditPage)) GTEST_SKIP() << "needs Xvfb and xdotool: " << display_.error();
    std::atomic<bool> ready{false}, editing{false}, done{false};
    std::atomic<int> status{-1};
    std::thread user([&] {
        const std::string id = testsupport::VirtualDisplay::FindWindow("Orbisoft sample");
        while (!ready) std::this_thread::yield();
        if (!id.empty()) {
            // A tap right of the text opens the box's input, the caret at its end.
            status = testsupport::VirtualDisplay::Run(
                {"xdotool", "windowfocus", "--sync", id, "mousemove", "--window", id, "220", "24",
                 "click", "1"});
            while (status == 0 && !editing) std::this_thread::yield();
            if (status == 0)
                status = testsupport::VirtualDisplay::Run(
                    {"xdotool", "windowfocus", "--sync", id, "key", "--delay", "1", "Left",
                     "Left", "BackSpace"});
        }
        done = true;
    });
    {
        int after = 0;
        while (window_.PumpEvents() && Launcher_Frame()) {
            if (Ready()) ready = true;
            if (Launcher_ViewController().isEditing()) editing = true;
            if (done && (!Report().empty() || ++after > kFramesAfter)) break;
        }
        // Whatever the display still holds.
        for (int i = 0; i < 10 && window_.PumpEvents() && Launcher_Frame(); ++i) {
        }
    }
    ready = editing = true;
    user.join();
    window_.Close();
    ASSERT_EQ(status, 0) << "xdotool did not play the user";
    EXPECT_EQ(Report(), (std::vector<std::string>{"text abcef"}));
}

#endif  // ENGINE_HAVE_SDL2
