// The clipboard with a desktop window is the desktop's: on a virtual display,
// xclip plays another program that reads what a page copied and copies
// something the page then reads, both through the platform's clipboard
// functions and the shell's bridge.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/base/mem.h"
#include "platform/port/sys_info.h"
#include "shell/start/host_state.h"
#include "support/shell_home.h"
#include "support/vfs_root.h"
#include "support/virtual_display.h"

#if ENGINE_HAVE_SDL2
#include <SDL.h>

namespace {

// Runs another program while SDL answers the display's requests for the
// selection this process owns (the answers go out as SDL pumps its events).
int RunWhilePumping(const std::vector<std::string>& argv, const std::string& input,
                    std::string* output) {
    int status = -1;
    bool done = false;
    std::thread other([&] {
        status = testsupport::VirtualDisplay::Run(argv, input, output);
        __atomic_store_n(&done, true, __ATOMIC_RELEASE);
    });
    while (!__atomic_load_n(&done, __ATOMIC_ACQUIRE)) {
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        std::this_thread::yield();
    }
    other.join();
    return status;
}

std::string PageReads() {
    WChar* text = Sys_GetClipboardText();
    std::string out = text ? testsupport::Narrow(text) : "(none)";
    Mem_Free(text);
    return out;
}

}  // namespace

TEST(DesktopClipboard, OtherProgramsSeeWhatPagesCopyAndTheReverse) {
    testsupport::ShellHome home;
    testsupport::VirtualDisplay display;
    if (!display.ok() || !testsupport::VirtualDisplay::Has("xclip"))
        GTEST_SKIP() << "needs Xvfb and xclip: " << display.error();
    const char* oldDriver = std::getenv("SDL_VIDEODRIVER");
    std::string keep = oldDriver ? oldDriver : "";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    Host_SetDesktopWindow(true);

    EXPECT_EQ(Sys_SetClipboardText(u"copied by the page \u4e2d\u6587"), 1);
    std::string seen;
    EXPECT_EQ(RunWhilePumping({"xclip", "-selection", "clipboard", "-o"}, "", &seen), 0);
    EXPECT_EQ(seen, "copied by the page \xE4\xB8\xAD\xE6\x96\x87");

    // xclip keeps the selection in the background until someone takes it;
    // it takes it after its first process has gone, so another xclip is
    // asked until the display names the new owner.
    EXPECT_EQ(testsupport::VirtualDisplay::Run({"xclip", "-selection", "clipboard", "-i"},
                                               "theirs \xE2\x9C\x93"),
              0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (seen != "theirs \xE2\x9C\x93" && std::chrono::steady_clock::now() < end)
        RunWhilePumping({"xclip", "-selection", "clipboard", "-o"}, "", &seen);
    EXPECT_EQ(PageReads(), "theirs \xE2\x9C\x93");

    // Without a desktop window the clipboard stays within the process.
    Host_SetDesktopWindow(false);
    EXPECT_EQ(Sys_SetClipboardText(u"kept here"), 1);
    EXPECT_EQ(PageReads(), "kept here");
    Host_SetDesktopWindow(true);
    EXPECT_EQ(PageReads(), "theirs \xE2\x9C\x93");

    Host_SetDesktopWindow(false);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
    if (oldDriver)
        setenv("SDL_VIDEODRIVER", keep.c_str(), 1);
    else
        unsetenv("SDL_VIDEODRIVER");
}

#endif  // ENGINE_HAVE_SDL2
