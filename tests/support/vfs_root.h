#pragma once
// A temporary application root for tests of the virtual files: installs a
// bridge whose document path is a fresh folder, and on destruction unmounts
// every package and forgets the drive folders again.
#include <string>

#include "support/temp_root.h"

namespace testsupport {

class VfsRoot : public TempRoot {
public:
    VfsRoot();
    ~VfsRoot();
};

// Runs a command through the shell; its exit status (0 for success).
int RunCommand(const std::string& command);
// Runs a Python 3 script (written to a file below the root first) in the
// root folder; its exit status.
int RunPython(const TempRoot& root, const std::string& script);

}  // namespace testsupport
