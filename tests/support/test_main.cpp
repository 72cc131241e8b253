// The main of every test program. Tests are hosts like the launcher: every
// element class is registered before the first test builds a page, so no
// test runs with stand-ins for classes that exist.
#include <glib.h>
#include <gtest/gtest.h>

#include "engine/script/lua_port.h"
#include "engine/script/script_limits.h"
#include "graphics/codec/svg_worker_client.h"
#include "support/script_budget.h"
#include "sprites_ext/element_classes.h"

namespace {

// Every test starts in a frame of its own: page code an earlier test ran
// spent nothing of its time budget. Page code is measured on the machine's
// clock unless a test gives the engine a clock of its own, so a test starts
// with a budget no machine reaches, however busy: only a test about time
// sets one it means to meet (and a clock to meet it by).
class FreshFrames : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        ScriptLimits limits;
        limits.callTimeMs = testsupport::kUnreachableBudgetMs;
        ScriptLimits_Set(limits);
        LuaPort_BeginFrame();
    }
};

}  // namespace

// For the sanitizer build. This compiler's runtime takes a dynamic TLS
// block that happens to sit at a certain offset in its page for the header
// an old C library put there, reads a bogus range from it and crashes the
// leak check at exit ("Tracer caught signal 11"), at random. Dynamic TLS is
// not followed for pointers; nothing of the engine's is held only there.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Threads of GLib's shared pool (the media framework's streaming
    // threads among them) stay parked until the process ends instead of
    // leaving when idle: a thread leaving while the leak checker runs at
    // exit has left the checker's list before its thread-specific data was
    // freed, and what that data holds is then reported as leaked (a media
    // library's per-thread error record, on a busy machine).
    g_thread_pool_set_max_unused_threads(-1);
    g_thread_pool_set_max_idle_time(0);
    ElementClasses_Register();
    // The SVG worker is waited for past any time the machine can take (a
    // new worker starts in about a second on an idle machine); tests of its
    // deadlines set their own. Its CPU limit stays: CPU time does not grow
    // with how busy the machine is.
    SvgWorkerLimits unhurried = SvgWorker_GetLimits();
    unhurried.deadlineMs = 600000;
    unhurried.startMs = 600000;
    SvgWorker_SetLimits(unhurried);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshFrames);
    return RUN_ALL_TESTS();
}
