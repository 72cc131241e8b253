#pragma once
// Mirror images: zip packages mounted at virtual folders, whose stored
// (uncompressed) entries read as files under the folder without unpacking.
// Up to ten packages; of the mounts whose folder begins a path, the lowest
// priority value answers, and of equal priorities the newer mount. An entry
// opened for writing is worked on in a real file at the entry's path and put
// back into the package, by rewriting the archive, when it is closed. A
// package that pages may not write (ProtectedPath_ResolveForPageWrite) is
// read-only wherever it is mounted: its entries do not open for writing and
// no write-back rewrites it.
//
// Paths given here are resolved real paths (see Vfs_ResolvePath).
#include <cstdint>

#include "platform/base/work_meter.h"
#include "platform/files/dir.h"
#include "platform/text/wstr.h"

struct unz_file;
struct PkgFile;
struct PkgDir;

constexpr int kMirrorImageSlots = 10;

// One stored entry of a mounted package.
struct MirrorIndexEntry {
    // MD5 of the UTF-16LE bytes of the lower-cased mount folder and entry name.
    unsigned char key[16];
    int64_t dataPosition;  // where the bytes start in the archive (base included)
    int64_t size;
    int64_t localInfo;  // local header position + 30
    int64_t nameLength;
    uint32_t crc;  // CRC-32 of the bytes, from the central directory
    // 0 not yet checked, 1 the bytes match the CRC, -1 they do not: a damaged
    // entry is never served. Checked at its first open; an entry of more
    // than 16 MB opened for reading is checked by its reads instead, and
    // settled by the read that takes its last byte.
    int32_t checked;
};

// Orders index keys as four little-endian unsigned 32-bit words.
int MirrorIndex_Compare(const void* a, const void* b, void* context);

struct MirrorImage {
    MirrorIndexEntry* index;  // sorted by key
    int64_t indexCount;
    unz_file* reader;  // null while the slot is free
    WChar* archiveName;
    WChar* mountFolder;  // resolved, ending with "/"
    int64_t mountFolderLength;
    uint64_t priority;  // lower answers first
    int64_t sequence;   // mount order
    uint64_t generation;  // changes whenever the index is rebuilt or released
    // A package held in memory: the charge of its bytes, given back when the
    // mount is released (see MirrorImageChargeHooks).
    int32_t chargeOwner;
    uint64_t charged;
    // A page made the mount (kMirrorImageByPage): pages release only such
    // mounts, never the engine's own.
    bool byPage;
};

// Whether the mount serves the reader's current entry in place, and if not
// why. The launcher's bundle check asks the same, so a package it installs
// is one the mount can serve.
enum MirrorEntryVerdict {
    kMirrorServed,
    kMirrorFolder,          // a folder entry (nothing to serve)
    kMirrorNamesDisagree,   // its local name differs from its central name
    kMirrorCompressed,      // compressed or encrypted: only stored bytes read in place
    kMirrorUnreadable,      // damaged sizes or headers, or a 0 byte inside its name
};
MirrorEntryVerdict MirrorImage_JudgeEntry(unz_file* reader);

// Mounts a package (or, with inner set, the package stored as that entry of
// the outer package, held in memory). Flag 8 holds the package in memory;
// flag kMirrorImageByPage says a page mounts it. 1 or 0.
constexpr int kMirrorImageByPage = 16;
int MirrorImage_Install(const WChar* package, const WChar* inner, const WChar* mountFolder,
                        uint64_t priority, int flags);
// The same, the inner package's inflation metered: the meter (may be null)
// hears of the work as the entry is searched and inflated (a package may
// inflate to a thousand times its stored size), and once it answers false
// nothing is mounted. The inner package's bytes are charged through the
// hooks below as its buffer grows, and held while it is mounted; when a
// charge does not fit nothing is mounted and *refused (may be null) is set.
int MirrorImage_InstallMetered(const WChar* package, const WChar* inner, const WChar* mountFolder,
                               uint64_t priority, int flags, const WorkMeter* meter,
                               bool* refused);

// What a package held in memory costs the application that mounts it, and
// what the bytes an entry's first open keeps cost the application that
// opens it. The engine fills the hooks with its ledger (a lower layer cannot
// name it): a package's bytes are charged as it is read, stay charged while
// it is mounted and go back when its mount is released; an entry's kept
// bytes are charged before they are read and go back when they go. Without
// hooks nothing is charged.
struct MirrorImageChargeHooks {
    // Charges bytes to the acting application; false when they do not fit.
    // *owner receives what give needs to find them again.
    bool (*take)(uint64_t bytes, int32_t* owner);
    void (*give)(int32_t owner, uint64_t bytes);
    // The same for bytes the mount can do without (an entry's bytes kept so
    // that its reads need not read it again): charged only when they fit
    // as the application stands, no room made for them, and a refusal is
    // no failure of anything (the entry is then read from the package).
    bool (*keep)(uint64_t bytes, int32_t* owner);
};
void MirrorImage_SetChargeHooks(const MirrorImageChargeHooks& hooks);
// Releases every mount whose archive name is the resolved path.
void MirrorImage_Release(const WChar* package);
// The same for a page: only the mounts pages made (kMirrorImageByPage) are
// released; the engine's own mounts of the package stay.
void MirrorImage_ReleasePageMounts(const WChar* package);
void MirrorImage_ReleaseAll();

// Entry access; flags as for File_Open: 1 opens a working copy for writing,
// 4 creates a new entry when no package holds the path. Null for writing or
// appending (flags 1 or 4) into a read-only package. An entry has one
// working copy however many handles open it for writing: each handle reads,
// writes, seeks and cuts it at a position of its own.
PkgFile* Pkg_FileOpen(const WChar* resolvedPath, int flags);
// Frees the handle. The last handle of a working copy puts it, when
// changed, into the package (rebuilt from the package as it is on disk
// now), and it then stays as a real file at the entry's path, also when the
// package could not take it. 0 when the package did not take it (the
// package is then unchanged, or its mount was released); the other
// handles' closes answer 1. A package held only in memory (inside another
// package) is never written: its changed entries are kept at their paths,
// and 1 says the bytes are there.
int Pkg_FileClose(PkgFile* file);
int64_t Pkg_Read(PkgFile* file, void* buffer, int64_t n);
// Bytes written to the working copy, -1 when nothing was written, 0 without
// a working copy.
int64_t Pkg_Write(PkgFile* file, const void* data, int64_t n);
int Pkg_Getc(PkgFile* file);
int64_t Pkg_GetSize(PkgFile* file);
int Pkg_Seek(PkgFile* file, int64_t offset, int whence);
int64_t Pkg_Tell(PkgFile* file);
// Cuts the working copy at its position; 0 without one.
int Pkg_Truncate(PkgFile* file);
// Whether a mount holds the path, or a new entry at it is being written.
int Pkg_Exists(const WChar* resolvedPath);
// Copies an entry to a real file (folders made); with keep an existing
// target gives 0.
int Pkg_ExtractToFile(const WChar* entryPath, const WChar* targetPath, int keep);

// A working copy's write-back rewrites its whole package, which grows with
// the package, so it runs away from the engine's thread. The close that
// queues it waits for it as long as this hook says, in milliseconds of the
// work clock (Sys_GetWorkTickMs), and answers its result when it ended in
// that time; otherwise the close answers 1 (the file is at its path) and the
// write-back settles later. Without a hook, or when it answers -1, a close
// waits until its write-back ends. The engine answers what page code may
// spend of its budget, and 0 outside page code.
void MirrorImage_SetWriteBackWait(int64_t (*allowanceMs)());
// Settles the write-backs that ended and that no close waited for: the
// mounts of a package that took its entry read it again, and a package that
// did not take one is told in the log (the file stays at its path). The
// engine calls it once a frame; opens and listings of entries call it too.
void MirrorImage_SettleWriteBacks();
// Waits for every write-back queued, then settles them (the engine's stop).
void MirrorImage_FinishWriteBacks();
// Write-backs queued and not yet ended.
int MirrorImage_PendingWriteBacks();
// While held, no write-back begins (tests hold them to see what a close
// does while one is under way).
void MirrorImage_HoldWriteBacks(bool hold);

// Package folder listing of the last component's pattern.
PkgDir* Pkg_DirOpen(const WChar* resolvedPattern, DirEntry* entry);
// The same, telling the meter (may be null; it must live as long as the
// listing) of every index entry the listing walks, here and in each
// Pkg_DirRead; once it answers false the listing ends (null here, with
// *stopped set; 0 from a read).
PkgDir* Pkg_DirOpenMetered(const WChar* resolvedPattern, DirEntry* entry, const WorkMeter* meter,
                           bool* stopped);
int Pkg_DirRead(PkgDir* listing, DirEntry* entry);
void Pkg_DirFree(PkgDir* listing);

// The mount table (for inspection by tests and the listing code).
MirrorImage* MirrorImage_Slots();
