#pragma once
// A temporary home folder for shell tests: sets it with the host, installs
// the shell's bridge with a drawing view and the root view controller registered
// (as the launcher does at start) and, on destruction, shuts the shell down
// and puts every piece of process-wide shell and port state back to its
// start.
#include <string>

#include "shell/window/launcher_view_controller.h"
#include "shell/window/zerith_view.h"
#include "support/temp_root.h"

namespace testsupport {

class ShellHome : public TempRoot {
public:
    ShellHome();
    ~ShellHome();
    // "<home>/Documents/File".
    std::string root() const { return path() + "/Documents/File"; }
    // The registered drawing view (canvas 0 x 0 until a test sets one).
    ZerithView& view() { return view_; }
    // The registered root view controller (its text-input overlay).
    LauncherViewController& controller() { return controller_; }

private:
    ZerithView view_;
    LauncherViewController controller_;
};

}  // namespace testsupport
