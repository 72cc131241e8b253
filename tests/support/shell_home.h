#pragma once
// A temporary home folder for shell tests: sets it with the host, installs
// the shell's bridge and, on destruction, shuts the shell down and puts every
// piece of process-wide shell and port state back to its start.
#include <string>

#include "support/temp_root.h"

namespace testsupport {

class ShellHome : public TempRoot {
public:
    ShellHome();
    ~ShellHome();
    // "<home>/Documents/File".
    std::string root() const { return path() + "/Documents/File"; }
};

}  // namespace testsupport
