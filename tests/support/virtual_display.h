#pragma once
// A virtual X display (Xvfb) for the life of the object, with DISPLAY
// pointed at it, so the desktop's own tools (dialogs, the clipboard) run
// for real in a test; and a way to run a program against it to the end (a
// tool that plays the user or another program).
#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // False when Xvfb is missing or did not start (the reason in error()).
    bool ok() const { return pid_ > 0; }
    const std::string& error() const { return error_; }
    const std::string& name() const { return name_; }  // ":N"

    // Runs argv (looked up on PATH) on the display with input on its standard
    // input; its exit status (-1 when it could not run) and, when asked, its
    // standard output.
    static int Run(const std::vector<std::string>& argv, const std::string& input = "",
                   std::string* output = nullptr);
    // Whether a program of that name is on PATH.
    static bool Has(const std::string& program);
    // The id of a visible window whose title is exactly title, or "" when
    // none came up within timeoutMs. Each look is a fresh search: a window
    // that goes away while a search walks the tree makes that one search
    // fail with an X error, so the looks go on until the deadline.
    static std::string FindWindow(const std::string& title, int timeoutMs = 120000);
    // The user at the display: finds the window (as FindWindow), gives it the
    // focus and presses the keys; 0 when the keys were sent.
    static int TypeInto(const std::string& title, const std::vector<std::string>& keys,
                        int timeoutMs = 120000);

private:
    pid_t pid_ = -1;
    std::string name_;
    std::string error_;
    bool hadDisplay_ = false;
    std::string oldDisplay_;
    // The thread's current surfaceless context (the GL tests' shared one),
    // let go while the display lives: a window's context cannot be made
    // current on a thread where another API's context is, and is put back
    // for the tests that come after.
    void* eglDisplay_ = nullptr;
    void* eglContext_ = nullptr;
    void* eglDraw_ = nullptr;
    void* eglRead_ = nullptr;
};

}  // namespace testsupport
