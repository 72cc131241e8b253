/*
 * Starts an Xvfb server, learns its display number through the -displayfd pipe, points DISPLAY at
 * it and releases the thread's current EGL context for the object's life; the destructor restores
 * DISPLAY, stops the server and makes the saved context current again. The static Run spawns a
 * program with its standard input fed by a writer thread while the caller reads its standard
 * output to the end. FindWindow and TypeInto build on Run with xdotool, searching again every 100
 * ms until a deadline.
 */
#include "support/virtual_display.h"

#include <EGL/egl.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/quiet_child.h"

extern char** environ;

namespace testsupport {

bool VirtualDisplay::Has(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t start = 0;
    // An empty PATH still makes one pass with an empty entry, which is skipped, and the answer is
    // false; empty entries such as the middle of "a::b" are skipped too rather than taken as the
    // current folder.
    while (start <= dirs.size()) {
        size_t colon = dirs.find(':', start);
        std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos
                                                                         : colon - start);
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return false;
}

VirtualDisplay::VirtualDisplay() {
    if (!Has("Xvfb")) {
        error_ = "Xvfb is not installed";
        return;
    }
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        error_ = "no pipe";
        return;
    }
    // Xvfb picks a free display and writes its number to the pipe once it
    // accepts clients. Without -noreset the server starts itself again each
    // time its last client leaves, and a client that connects meanwhile is
    // refused: a dialog starting just as the test's window search ends fails
    // with "cannot open display".
    std::string fd = std::to_string(pipeFds[1]);
    // The write end is passed by its number as text; pipe() sets no close-on-exec, so Xvfb
    // inherits it.
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24",
                          "-nolisten", "tcp", "-noreset", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    QuietChildOutput(&actions);
    pid_t pid = -1;
    int status = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, the read below ends at end-of-file if Xvfb exits without
    // writing a number.
    close(pipeFds[1]);
    if (status != 0) {
        close(pipeFds[0]);
        error_ = "Xvfb could not be started";
        return;
    }
    std::string number;
    char c = 0;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipeFds[0]);
    if (number.empty()) {
        error_ = "Xvfb gave no display";
        // pid_ is not yet set and the destructor would skip it, so the server is stopped and
        // reaped here.
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return;
    }
    // pid_ is set only now, so ok() is true only when a display number arrived.
    pid_ = pid;
    name_ = ":" + number;
    const char* old = std::getenv("DISPLAY");
    // Whether DISPLAY was set at all is kept, so the destructor can unset it rather than set it to
    // "".
    hadDisplay_ = old != nullptr;
    if (old) oldDisplay_ = old;
    setenv("DISPLAY", name_.c_str(), 1);
    EGLContext current = eglGetCurrentContext();
    if (current != EGL_NO_CONTEXT) {
        EGLDisplay display = eglGetCurrentDisplay();
        eglDisplay_ = display;
        eglContext_ = current;
        eglDraw_ = eglGetCurrentSurface(EGL_DRAW);
        eglRead_ = eglGetCurrentSurface(EGL_READ);
        // Binding no surfaces and no context releases the current one; the saved handles let the
        // destructor put it back.
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
}

VirtualDisplay::~VirtualDisplay() {
    // A failed constructor changed neither DISPLAY nor the EGL context, so there is nothing to
    // undo.
    if (pid_ <= 0) return;
    if (hadDisplay_)
        setenv("DISPLAY", oldDisplay_.c_str(), 1);
    else
        unsetenv("DISPLAY");
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    // eglContext_ is set only when a context was current at construction.
    if (eglContext_)
        eglMakeCurrent(static_cast<EGLDisplay>(eglDisplay_), static_cast<EGLSurface>(eglDraw_),
                       static_cast<EGLSurface>(eglRead_), static_cast<EGLContext>(eglContext_));
}

int VirtualDisplay::Run(const std::vector<std::string>& argv, const std::string& input,
                        std::string* output) {
    int in[2], out[2];
    // O_CLOEXEC keeps these ends out of the child except through the descriptors dup2 places on 0
    // and 1, which carry no such flag; the child then sees end-of-file on input once the writer
    // closes.
    if (pipe2(in, O_CLOEXEC) != 0) return -1;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return -1;
    }
    std::vector<char*> args;
    // The c_str pointers stay valid because argv outlives the spawn.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    // Without a wish for its output the program writes to nowhere, so one
    // that stays behind in the background (a clipboard owner) holds no pipe.
    if (output)
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int status = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends, so each side sees end-of-file when the other closes.
    close(in[0]);
    close(out[1]);
    if (status != 0) {
        close(in[1]);
        close(out[0]);
        return -1;
    }
    // A separate writer lets input and output flow together: writing all input before reading
    // could block once both pipe buffers are full. It stops early when a write fails, for example
    // after the child closed its input.
    std::thread writer([fd = in[1], input] {
        size_t at = 0;
        while (at < input.size()) {
            ssize_t n = write(fd, input.data() + at, input.size() - at);
            if (n <= 0) break;
            at += static_cast<size_t>(n);
        }
        close(fd);
    });
    std::string text;
    char buffer[4096];
    // When no output was asked for, the child never got out[1] and the parent closed it, so the
    // first read returns 0.
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    close(out[0]);
    writer.join();
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    if (output) *output = text;
    // A program ended by a signal gives -1.
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

std::string VirtualDisplay::FindWindow(const std::string& title, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        std::string found;
        // The title is placed between ^ and $ so that only a whole-title match counts.
        Run({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}, "", &found);
        // xdotool prints one id per line; the leading digits of the first line are kept, so
        // "4194305\n6291457\n" gives "4194305". Empty output or a non-digit first character means
        // another look.
        size_t end = found.find_first_not_of("0123456789");
        if (end != 0 && !found.empty()) return found.substr(0, end);
        if (std::chrono::steady_clock::now() >= deadline) return "";
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

int VirtualDisplay::TypeInto(const std::string& title, const std::vector<std::string>& keys,
                             int timeoutMs) {
    std::string window = FindWindow(title, timeoutMs);
    if (window.empty()) return -1;
    // windowfocus --sync waits until the focus has moved; key sends the keys by xdotool's names,
    // 50 ms apart.
    std::vector<std::string> argv = {"xdotool", "windowfocus", "--sync", window,
                                     "key",     "--delay",     "50"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    // xdotool's exit status; -1 when no window was found.
    return Run(argv);
}

}  // namespace testsupport
