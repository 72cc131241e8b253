#pragma once
// Folder listings over virtual paths: real folders first, then the folders of
// mounted packages. The last component of a listing path is a pattern ("*"
// or an asterisk with an extension).
#include <cstdint>

#include "platform/base/work_meter.h"
#include "platform/text/wstr.h"

constexpr int64_t kDirEntryNameUnits = 512;

// One entry of a listing. A real-folder listing fills name, directory,
// modified and changed (seconds since 1970) and leaves size as the caller set
// it; a package-folder listing zeroes the name and fills name and directory; a
// zip search fills name, directory, modified (DOS time << 16 | DOS date) and
// size.
struct DirEntry {
    WChar name[kDirEntryNameUnits];  // at most 511 units and a terminator
    int64_t directory;
    int64_t modified;
    int64_t changed;
    int64_t size;
};

constexpr int64_t kDirKindReal = 0;
constexpr int64_t kDirKindPackage = 1;

struct DirListing {
    void* implementation;
    int64_t kind;
};

// 1 when one folder was made (parents are not made).
int Dir_Create(const WChar* path);
// 1 when the folder and everything below it are gone. A page asks for it:
// the folders it holds open on the way down count among the pages'
// descriptors (descriptor_gate.h).
int Dir_Remove(const WChar* path);
// The listing with its first entry filled in, or null when nothing matches.
DirListing* Dir_Open(const WChar* pattern, DirEntry* entry);
// 1 with the next entry filled in, 0 at the end (null listing: 0).
int Dir_Read(DirListing* listing, DirEntry* entry);
void Dir_Close(DirListing* listing);

// What Dir_OpenBounded answers besides a listing.
constexpr int64_t kDirListed = 0;
constexpr int64_t kDirNothing = -1;  // nothing matches, or nothing can be listed
constexpr int64_t kDirTooMany = -2;  // a real folder with more names than the bound
constexpr int64_t kDirStopped = -3;  // the meter stopped the reading
// Dir_Open for a listing that a page asks for and may have made as long as
// it likes (the folder it holds open while it reads counts among the pages'
// descriptors, and past their share nothing is listed): a real folder is
// read whole at the open, keeping at most limit
// names that pass the pattern (past them: null and kDirTooMany, before any
// more is kept). The meter (may be null; it must live until the listing is
// closed) hears of every name read at the open and, for a package folder,
// of every entry of the package's index walked in each Dir_Read; once it
// answers false the open answers null (kDirStopped) and a read answers 0.
DirListing* Dir_OpenBounded(const WChar* pattern, DirEntry* entry, int64_t limit,
                            const WorkMeter* meter, int64_t* status);

// Storage queries with the fixed answers of this platform: free 0 and total
// 17300 when all three arguments are given (result 1), else 0.
int Sys_GetDiskFreeSpace(const WChar* path, int64_t* freeSpace, int64_t* totalSpace);
// There is no memory card: null.
const WChar* Sys_GetFlashCardName();
