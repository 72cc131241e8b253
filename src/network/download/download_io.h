#pragma once
// What both download managers share about files and answers: where a task's
// bytes go while it runs (the "~" file, or the target itself for ".3gp" and
// ".cmtv" targets), which target paths are taken, the block writer and the
// "Content-Range" reader.
#include <cstdint>

#include "platform/text/wstr.h"

// A target path, with its "~" or ".ves" companion, must resolve inside the
// application root in a buffer of this many units.
constexpr int64_t kDownloadPathUnits = 260;
// A "Content-Range" value of this length or more is not read.
constexpr int64_t kContentRangeMax = 256;

// The three numbers of "bytes START-END/TOTAL".
struct ContentRange {
    int64_t start;
    int64_t end;
    int64_t total;
};

// What a transfer leaves free on the file system it writes to: a server that
// sends without end (or a file larger than the disk) stops with an error
// before the system, the engine's own files and other applications run out
// of room.
constexpr int64_t kDownloadFreeSpaceReserve = int64_t{64} << 20;
// The bytes an unprivileged writer may still use on the file system of a
// real folder (UTF-8), or -1 when that cannot be told.
using DownloadFreeSpaceProbe = int64_t (*)(const char* realFolder);
// Replaces the probe (null: the file system's own count); for tests.
void Download_SetFreeSpaceProbe(DownloadFreeSpaceProbe probe);
// Whether n more bytes may go to a virtual path and keep the reserve free.
// A path that does not resolve, or a file system that gives no count, is
// not held back here (its write fails or succeeds on its own).
bool Download_RoomFor(const WChar* path, int64_t n);

// Reads a "Content-Range" value: "bytes" (found ignoring case), then start,
// end and total separated by blanks, "-", "/" and line breaks. 1 read; 0 when
// a number is missing, not decimal or past 63 bits, or end < start; -1 when
// the value is null or kContentRangeMax characters or longer.
int Download_ParseContentRange(const char* value, ContentRange* out);
// The total of an unsatisfiable-range answer, "bytes */TOTAL"; -1 when the
// value has another form.
int64_t Download_ParseUnsatisfiedTotal(const char* value);

// Whether a target is written directly, without a "~" file: its path
// contains ".3gp" or ".cmtv" (case-sensitive, anywhere).
bool Download_WritesDirect(const WChar* local);
// The file that receives a task's bytes into out (kDownloadPathUnits); false
// when it does not fit.
bool Download_WorkPath(const WChar* local, WChar* out);
// The target path followed by a suffix into out (kDownloadPathUnits); false
// when it does not fit.
bool Download_SuffixPath(const WChar* local, const WChar* suffix, WChar* out);
// Whether a target path is taken: not empty, and the path itself and the
// path followed by "~" and by ".ves" all are paths a page may write
// (ProtectedPath_ResolveForPageWrite: inside the application root, no "..",
// no host path, nothing cut for length, no protected file).
bool Download_TargetAccepted(const WChar* local);

// Writes a block: an empty path, null bytes or n <= 0 give 0. A block that
// would leave less than the reserve free is refused before anything is
// written (0, the file kept as it is). Without create the file is opened for
// appending; with create, or when it cannot be opened, an existing file is
// deleted (failure: 0) and a new one made (failure: 0), except when no
// descriptor was to be had for it (past the pages' share, or the process's
// limit): 0, the file kept as it is. A failed write deletes the file; 0.
// Otherwise 1.
int Download_WriteFile(const WChar* path, const void* bytes, int64_t n, int create);
// Makes the file empty (deleted, then created empty); 1 done.
int Download_CreateEmpty(const WChar* path);
// The size of a file, 0 when it is missing; kDownloadFileRefused when no
// descriptor was to be had for it (past the pages' share, or the process's
// limit): that says nothing of the file, so no size is taken from it.
constexpr int64_t kDownloadFileRefused = -2;
int64_t Download_FileSize(const WChar* path);
// Moves the finished work file onto the target (the target deleted first);
// nothing for a direct target. 1 done.
int Download_Finish(const WChar* local);
