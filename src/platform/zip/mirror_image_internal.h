#pragma once
// What the mount table shares with the entry and listing code. Internal to
// the platform layer.
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/zip/mirror_image.h"

namespace mirror {

// Longest key text (mount folder and entry name), in units.
constexpr int64_t kKeyUnits = 259;

// The key of a text: the MD5 of its UTF-16LE bytes after ASCII lower-casing.
// False when the text is longer than kKeyUnits.
bool KeyOf(const WChar* text, unsigned char key[16]);

// The mounts whose folder begins the path, in the order they answer: lower
// priority first; of equal priorities the newer mount (opens) or the later
// slot (listings). Returns how many.
int Candidates(const WChar* resolvedPath, MirrorImage* out[kMirrorImageSlots], bool forListing);

MirrorIndexEntry* Lookup(MirrorImage* mount, const unsigned char key[16]);

// What a handle or a listing knows its mount by. A slot is reused: once
// released, it may hold another package, or the same one at another folder;
// the package and folder, not the slot, say which mount a handle belongs to.
struct MountId {
    std::u16string archive;
    std::u16string folder;
};
MountId IdentityOf(const MirrorImage* mount);
// The mount in use with that package and folder (a remount of the same
// package at the same folder is the same mount), or null.
MirrorImage* FindMount(const MountId& id);

// The recent-open cache: the last ten entries opened, newest first.
bool CacheFind(const unsigned char key[16], MirrorIndexEntry** entry, MirrorImage** mount);
void CachePut(MirrorIndexEntry* entry, MirrorImage* mount);
void CacheForget(MirrorIndexEntry* entry);
void CacheClear();

// Re-reads a mount's index from its reader; false when that failed or the
// archive is refused (the index is then empty).
bool RebuildIndex(MirrorImage* mount);

// Reads the mount's package again from its file, as it is on disk now (it may
// have been replaced since the mount, by another mount's write-back or from
// outside), and rebuilds the index. False when it cannot be read again.
bool Reload(MirrorImage* mount);

// Reloads every mount of the package at that real path (see Reload).
void ReloadPackage(const WChar* realPath);

// A closed working copy on its way into its package (mirror_writeback.cpp):
// the package at that real path rewritten with the copy's bytes (source,
// read from its start, taken and closed) as the entry of that name. Null
// when it cannot be queued (no memory, no thread).
struct WriteBack;
WriteBack* QueueWriteBack(const WChar* package, const char* name, FILE* source);
// Waits for the write-back as long as the close may wait (the hook of
// MirrorImage_SetWriteBackWait): 1 when the package took it, 0 when it did
// not (the package as it was), -1 when it is still under way; it then
// settles later, in MirrorImage_SettleWriteBacks. The mounts of the
// package read it again once it took the entry.
int AwaitWriteBack(WriteBack* job);
// Waits, as long as a close may, for the write-backs queued for the package
// at that real path: a mount made now reads what they leave.
void AwaitPackage(const WChar* package);

// Whether what is written under the mount may go back into its package: the
// package file passes the one gate every file written for a page passes. A
// protected package (the framework package, the first-run archive) is
// read-only wherever it is mounted: its entries do not open for writing and
// nothing is rewritten into it. A package held only in memory is never
// rewritten, so it takes writes (they stay at the entries' paths).
bool TakesWriteBack(const MirrorImage* mount);

// Whether the entry's bytes match its CRC-32; the answer is kept in the
// index record, so the bytes are read once per index.
bool EntryIsSound(MirrorImage* mount, MirrorIndexEntry* entry);

// Charges bytes an entry's open keeps to the acting application (the charge
// hooks' keep): false, and nothing charged, when they do not fit as it
// stands. *owner receives what GiveKept needs. Without hooks nothing is
// charged and they fit.
bool ChargeKept(uint64_t bytes, int32_t* owner);
void GiveKept(int32_t owner, uint64_t bytes);

}  // namespace mirror
