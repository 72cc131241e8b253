#pragma once
// Folder listings over virtual paths: real folders first, then the folders of
// mounted packages. The last component of a listing path is a pattern ("*"
// or an asterisk with an extension).
#include <cstdint>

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
// 1 when the folder and everything below it are gone.
int Dir_Remove(const WChar* path);
// The listing with its first entry filled in, or null when nothing matches.
DirListing* Dir_Open(const WChar* pattern, DirEntry* entry);
// 1 with the next entry filled in, 0 at the end (null listing: 0).
int Dir_Read(DirListing* listing, DirEntry* entry);
void Dir_Close(DirListing* listing);

// Storage queries with the fixed answers of this platform: free 0 and total
// 17300 when all three arguments are given (result 1), else 0.
int Sys_GetDiskFreeSpace(const WChar* path, int64_t* freeSpace, int64_t* totalSpace);
// There is no memory card: null.
const WChar* Sys_GetFlashCardName();
