#pragma once
// Real-folder listings and folder operations over real UTF-16 paths.
#include "platform/base/work_meter.h"
#include "platform/files/dir.h"
#include "platform/text/wstr.h"

struct StdDir;

// 1 when the folder was made with permissions 0777.
int StdDir_Create(const WChar* path);
// Removes a folder and everything below it (symbolic links are removed, not
// followed); 1 when the folder itself is gone at the end.
int StdDir_RemoveTree(const WChar* path);
// Lists the folder before the path's last "/" with the extension filter of
// its last component; the whole folder is read at once. Null when no name
// passes; otherwise the first entry is filled in.
StdDir* StdDir_Open(const WChar* pattern, DirEntry* entry);
// The same, keeping at most limit names: past them the folder is refused
// (null, *status kDirTooMany). The meter (may be null) hears of every name
// read and the bytes it is kept in; when it stops the reading the folder is
// refused too (*status kDirStopped). *status is kDirNothing when nothing can
// be listed, kDirListed with a listing.
StdDir* StdDir_OpenBounded(const WChar* pattern, DirEntry* entry, int64_t limit,
                           const WorkMeter* meter, int64_t* status);
// 1 with the next entry, 0 when the queue is empty.
int StdDir_Read(StdDir* listing, DirEntry* entry);
void StdDir_Free(StdDir* listing);
