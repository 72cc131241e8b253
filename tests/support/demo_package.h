#pragma once
// The demo application's framework folder (apps/framework) packed into
// "framework.dat" under a test's application root and mounted where the
// engine mounts its framework package.
#include <string>

#include "support/temp_root.h"

namespace testsupport {

// True when packed and mounted; otherwise false with the reason.
bool MountDemoPackage(const TempRoot& root, std::string* error);

}  // namespace testsupport
