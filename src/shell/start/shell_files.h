#pragma once
// Small file helpers for the shell's own files (user defaults, keychain,
// calendar store, exports). A replaced file is written beside its target and
// renamed over it, so a failed write keeps the old file.
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

#include "platform/base/work_meter.h"

// Writes bytes to a temporary file in the target's folder (mode applied at
// creation), flushes it to disk and renames it over path; false on any
// failure, with the old file left as it was.
bool ShellFile_WriteAtomic(const std::string& path, const std::string& bytes, mode_t mode);
// Reads a whole file of at most limit bytes; false when it is missing,
// unreadable or larger.
bool ShellFile_Read(const std::string& path, std::string* out, size_t limit);
// The same, read in a call a page waits on: the meter (may be null) hears of
// every block read and of the text's memory before it grows (given back when
// the read fails); once it answers false the read fails.
bool ShellFile_ReadMetered(const std::string& path, std::string* out, size_t limit,
                           const WorkMeter* meter);
// Reads a whole file of at most limit bytes a block at a time, handing each
// block to take, which stops the read by answering false: what is held
// does not grow with the file. False when it is missing, unreadable, not a
// regular file, larger, or take stopped it.
bool ShellFile_ReadBlocks(const std::string& path, size_t limit,
                          const std::function<bool(const char* bytes, size_t n)>& take);
// What a copy came to: made, or which side failed (the source could not be
// read whole within the limit, or the copy could not be written).
enum class ShellCopy { kCopied, kUnreadable, kNotWritten };
// Copies a file of at most limit bytes over path a block at a time, as
// ShellFile_WriteAtomic writes: to a temporary file beside it (mode applied
// at creation), flushed to disk and renamed over it; the old file stays on
// any failure.
ShellCopy ShellFile_CopyAtomic(const std::string& source, const std::string& path, mode_t mode,
                               size_t limit);
// Reads a kernel attribute (a file under /sys) of at most limit bytes. The
// kernel reports a page's size for every such file whatever it holds, and an
// attribute may come in short reads, so the size is never asked: it reads
// until the end; false when missing, unreadable (some attributes answer an
// error while their device is down) or longer than limit.
bool ShellFile_ReadAttribute(const std::string& path, std::string* out, size_t limit);
// Makes a folder and its parents (mode 0700 for new ones); false on failure.
bool ShellFile_MakeDirs(const std::string& path);
bool ShellFile_Exists(const std::string& path);
