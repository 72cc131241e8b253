#pragma once
// Small file helpers for the shell's own files (user defaults, keychain,
// calendar store, exports). A replaced file is written beside its target and
// renamed over it, so a failed write keeps the old file.
#include <sys/types.h>

#include <cstddef>
#include <string>

// Writes bytes to a temporary file in the target's folder (mode applied at
// creation), flushes it to disk and renames it over path; false on any
// failure, with the old file left as it was.
bool ShellFile_WriteAtomic(const std::string& path, const std::string& bytes, mode_t mode);
// Reads a whole file of at most limit bytes; false when it is missing,
// unreadable or larger.
bool ShellFile_Read(const std::string& path, std::string* out, size_t limit);
// Makes a folder and its parents (mode 0700 for new ones); false on failure.
bool ShellFile_MakeDirs(const std::string& path);
bool ShellFile_Exists(const std::string& path);
