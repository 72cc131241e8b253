/*
 * Puts a TempRoot folder first on PATH and names it in FAKE_TOOLS while the object lives. The
 * destructor restores PATH, or removes it when it was unset, and drops FAKE_TOOLS. add writes each
 * body as a /bin/sh script there and makes it executable (0755).
 */
#include "support/fake_tools.h"

#include <sys/stat.h>

#include <cstdlib>

namespace testsupport {

FakeTools::FakeTools() {
    const char* old = std::getenv("PATH");
    hadPath_ = old != nullptr;
    if (old) oldPath_ = old;
    std::string path = dir_.path() + (hadPath_ ? ":" + oldPath_ : std::string());
    setenv("PATH", path.c_str(), 1);
    setenv("FAKE_TOOLS", dir_.path().c_str(), 1);
}

FakeTools::~FakeTools() {
    if (hadPath_)
        setenv("PATH", oldPath_.c_str(), 1);
    else
        unsetenv("PATH");
    unsetenv("FAKE_TOOLS");
}

void FakeTools::add(const std::string& name, const std::string& body) {
    dir_.write(name, "#!/bin/sh\n" + body + "\n");
    chmod(dir_.file(name).c_str(), 0755);
}

}  // namespace testsupport
