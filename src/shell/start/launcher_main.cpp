// launcher: the Linux shell of the engine. A desktop window by default, or a
// headless run that writes screenshots; see Launcher_Usage for the options.
#include <cstdio>
#include <string>

#include "platform/port/sys_info.h"
#include "shell/headless/headless_runner.h"
#include "shell/start/launcher.h"
#include "shell/start/launcher_options.h"
#include "shell/window/desktop_window.h"

// For a build with the leak checker: leaks that live inside system libraries
// and that the shell cannot free. The font configuration library keeps its
// configuration and caches for the life of the process (freeing them while
// a font still points into its caches is unsafe); GLib keeps its quark table
// on purpose; the SVG renderer never frees the entities a document type
// declares; SDL's X11 video keeps libdbus's shared connection data. A leak
// of the engine's own still fails the run.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libglib-2.0.so\n"
           "leak:xmlParseEntityValue\n"
           "leak:libdbus-1.so\n";
}

// For a build with the sanitizers: their runtime in this compiler takes a
// dynamic TLS block that happens to sit at a certain offset in its page for
// an old C library's header, reads a bogus range from it and crashes the
// leak check at exit, at random. Dynamic TLS is not followed for pointers;
// nothing of the engine's is held only there.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

// A run in which the engine never showed a page failed, whatever ended it:
// the errors above say why.
int NothingPresented() {
    fprintf(stderr,
            "launcher: no page was presented: the start page did not load (see the errors "
            "above)\n");
    return 1;
}

int main(int argc, char** argv) {
    LauncherOptions options;
    std::string error;
    if (!Launcher_ParseOptions(argc, argv, &options, &error)) {
        fprintf(stderr, "launcher: %s\n%s", error.c_str(), Launcher_Usage());
        return 2;
    }
    if (options.help) {
        fputs(Launcher_Usage(), stdout);
        return 0;
    }
    if (options.mode == LauncherMode::kHeadless) {
        HeadlessReport report;
        if (Headless_Run(options, &report, &error) != 0) {
            fprintf(stderr, "launcher: %s\n", error.c_str());
            return 1;
        }
        printf("launcher: %lld frames run, %lld presented\n", static_cast<long long>(report.frames),
               static_cast<long long>(report.presented));
        for (const std::string& shot : report.shots) printf("launcher: wrote %s\n", shot.c_str());
        fflush(stdout);
        if (report.frames > 0 && report.presented == 0) return NothingPresented();
        Sys_Exit();
    }
    if (!options.script.empty()) {
        fprintf(stderr, "launcher: an input script drives a --headless run\n");
        return 2;
    }
    DesktopWindow window;
    if (!window.Open(options, &error)) {
        fprintf(stderr, "launcher: %s\n", error.c_str());
        return 1;
    }
    int status = window.Run(options, true, &error);
    const int64_t presented = Launcher_PresentedFrames();
    window.Close();
    if (status != 0) {
        fprintf(stderr, "launcher: %s\n", error.c_str());
        return status;
    }
    if (presented == 0) return NothingPresented();
    // The engine has stopped: the process ends as the engine's exit does.
    Sys_Exit();
}
