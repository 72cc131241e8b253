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

// UTF-8 <-> UTF-16 for test texts (paths, listing names).
std::u16string Wide(const std::string& utf8);
std::string Narrow(const char16_t* units);

// A virtual file opened for reading and read whole, in 64 KB blocks as a
// decoder reads a picture; "<none>" when it does not open.
std::string ReadVirtualFile(const char16_t* path);

// Runs a command through the shell; its exit status (0 for success).
int RunCommand(const std::string& command);
// Runs a Python 3 script (written to a file below the root first) in the
// root folder; its exit status.
int RunPython(const TempRoot& root, const std::string& script);

// Runs a Python 3 script with zipfile, zlib, struct and the archive builder of
// tests/fixtures/zip/zipgen.py imported, in the root folder; its exit status.
int RunZipScript(const TempRoot& root, const std::string& body);
// Whether both independent readers accept an archive below the root:
// Info-ZIP's "unzip -t" and Python's zipfile.testzip().
bool ArchiveIsValid(const TempRoot& root, const std::string& relative);
// ArchiveIsValid, and then Python's checks (asserts on the archive open as
// z, with what RunZipScript imports) pass, in the same Python run: each
// start of Python costs seconds on a busy machine.
bool ArchiveHolds(const TempRoot& root, const std::string& relative, const std::string& checks);

}  // namespace testsupport
