#pragma once
// What the tests of a user at a desktop window share: the 240 x 400 window
// opened on a virtual display (Xvfb) on a page whose script begins with
// report() (testsupport::kReportScript), the user played by xdotool on a
// thread of its own, the window's frames run until the user is done and
// the page has shown what the test waits for, and the page's report read.
// The engine's clock is a fake (clock_) the test sets before it opens.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/script/lua_port.h"
#include "engine/script/script_limits.h"
#include "shell/headless/headless_context.h"
#include "shell/start/launcher.h"
#include "shell/window/desktop_window.h"
#include "support/fake_clock.h"
#include "support/launcher_harness.h"
#include "support/shell_home.h"
#include "support/temp_root.h"
#include "support/virtual_display.h"

#if ENGINE_HAVE_SDL2

namespace desktoptest {

// Frames run after the user is done, for what the display still holds.
constexpr int kFramesAfter = 200;

class DesktopUserFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const char* driver = std::getenv("SDL_VIDEODRIVER");
        hadDriver_ = driver != nullptr;
        if (driver) oldDriver_ = driver;
    }
    void TearDown() override {
        // A test that stopped before it waited for its user.
        if (user_.joinable()) Finish();
        ScriptLimits_Set(ScriptLimits{});
        LuaPort_BeginFrame();
        if (hadDriver_)
            setenv("SDL_VIDEODRIVER", oldDriver_.c_str(), 1);
        else
            unsetenv("SDL_VIDEODRIVER");
    }

    // Whether the display and xdotool can be had (why not: display_.error()).
    bool Playable() const { return display_.ok() && testsupport::VirtualDisplay::Has("xdotool"); }

    // Opens the window on the display, its page "<root><header><script>"
    // with report() and then page (the rest of the script and the page);
    // false with the reason in *error when it does not open.
    bool Open(const std::string& page, std::string* error) {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        // Mesa's driver stays loaded (see desktop_window_test.cpp).
        HeadlessContext driverHold;
        if (!driverHold.Create(error)) return false;
        driverHold.Destroy();
        LauncherOptions options = testsupport::HeadlessOptions(dir_, 240, 400);
        options.mode = LauncherMode::kWindow;
        options.bundle = testsupport::MakeBundle(
            dir_, {{"vivozi.xml", std::string("<root><header><script><![CDATA[") +
                                      testsupport::kReportScript + page}});
        options.scriptTimeMs = 3000;
        options.scriptMemoryMb = 32;
        return window_.Open(options, error);
    }

    // The user, on a thread of its own: it finds the window, waits until
    // ready_ holds, then play(id) plays the user and answers xdotool's exit
    // status. userDone_ holds once it is over (played or not).
    template <class Play>
    void StartUser(Play play) {
        user_ = std::thread([this, play] {
            const std::string id = testsupport::VirtualDisplay::FindWindow("Orbisoft sample");
            while (!ready_) std::this_thread::yield();
            if (!id.empty()) status_ = play(id);
            userDone_ = true;
        });
    }

    // Runs the window's frames while it is open, seen(frame) after each
    // (counted from 1): they end once the user is done and then seen
    // answers true, or kFramesAfter frames more went by.
    template <class Seen>
    void RunFrames(Seen seen) {
        int64_t frame = 0;
        int after = 0;
        while (window_.PumpEvents() && Launcher_Frame()) {
            const bool enough = seen(++frame);
            if (userDone_ && (enough || ++after > kFramesAfter)) break;
        }
    }

    // Lets a user still waiting go, waits for it and closes the window:
    // xdotool's exit status (-1: the user did not play).
    int Finish() {
        finishing_ = true;
        ready_ = true;
        user_.join();
        window_.Close();
        return status_;
    }

    // Whether the page has written its report, and the report's lines.
    bool Reported() const { return dir_.exists(kModule + "report.txt"); }
    std::vector<std::string> ReportLines() const { return testsupport::ReportLines(dir_, "home"); }
    // A file of the page's module folder, "" when there is none.
    std::string ModuleFile(const std::string& name) const {
        return dir_.exists(kModule + name) ? dir_.read(kModule + name) : std::string();
    }

    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
    testsupport::VirtualDisplay display_;
    testsupport::FakeClock clock_;
    DesktopWindow window_;
    // Whether the user may act (a test that waits for its page sets it).
    std::atomic<bool> ready_{false};
    // Set once the frames are over: a user waiting on the page stops waiting.
    std::atomic<bool> finishing_{false};

private:
    const std::string kModule = "home/Documents/File/module/";
    std::thread user_;
    std::atomic<bool> userDone_{false};
    std::atomic<int> status_{-1};
    bool hadDriver_ = false;
    std::string oldDriver_;
};

}  // namespace desktoptest

#endif  // ENGINE_HAVE_SDL2
