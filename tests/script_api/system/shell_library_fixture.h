#pragma once
// A script library test on the headless shell's real bridge: the shell's
// home folder and bridge installed (as the launcher does), the library's
// screen size on top, and the main-thread queue drained as the frame loop
// does before each tick.
#include "script_api/library_fixture.h"
#include "shell/start/main_thread_queue.h"
#include "support/shell_home.h"

namespace librarytest {

class ShellLibraryTest : public LibraryTest {
protected:
    // The next frame: what the shell queued for the main thread runs.
    static int NextFrame() { return MainQueue_Drain(); }

    testsupport::ShellHome home_;
};

}  // namespace librarytest
