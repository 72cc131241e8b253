// Package entries opened as files, with working copies for writing.
#include <cstdio>

#include "platform/base/base_class.h"
#include "platform/base/mem.h"
#include "platform/files/std_file.h"
#include "platform/files/vfs.h"
#include "platform/text/crc32.h"
#include "platform/text/str.h"
#include "platform/zip/mirror_image.h"
#include "platform/zip/mirror_image_internal.h"
#include "platform/zip/zip.h"
#include "platform/zip/zip_format.h"

// The working copy of an entry open for writing. An entry has one however
// many handles hold it, as a real file opened twice is one file: each
// handle reads and writes it at its own position, what one writes the
// others see at once, and it goes back into the package once, when the last
// handle lets go of it (closed or collected). Handles dropped and not yet
// collected therefore never hold more than one copy of an entry on disk.
struct PkgWork : BaseClass {
    ~PkgWork() override {
        if (copy) StdFile_Close(copy);
        StdFile_DropTemporary(temporaryPath);
        Mem_Free(workingPath);
    }

    PkgWork* next = nullptr;  // the list of live working copies
    unsigned char key[16] = {};
    mirror::MountId identity;  // the mount it goes back into
    // The package is held only in memory (a package inside a package): what
    // is written is kept at the entry's path and never goes back into it.
    bool memoryOnly = false;
    int64_t holders = 0;
    // The working copy lives in a temporary file beside the entry's path
    // until it is back in the package; only then is it renamed to that path.
    // A crash meanwhile leaves the package and any file at the path as they
    // were, so a later read finds the old entry or the new one, whole.
    FILE* copy = nullptr;
    WChar* workingPath = nullptr;  // the entry's resolved path
    char temporaryPath[kStdReplacePathBytes] = {};
    bool changed = false;
};

struct PkgFile : BaseClass {
    ~PkgFile() override { DropHeld(); }
    // Lets go of the entry's kept bytes and gives back their charge.
    void DropHeld() {
        held = static_cast<unsigned char*>(Mem_Free(held));
        mirror::GiveKept(heldOwner, heldCharged);
        heldCharged = 0;
    }

    MirrorImage* mount = nullptr;
    mirror::MountId identity;  // the mount, whatever slot it is in now
    unsigned char key[16] = {};
    bool hasEntry = false;  // false for an entry being created
    uint64_t generation = 0;
    int64_t dataPosition = 0;
    int64_t size = 0;
    // In the entry, or in its working copy when the handle holds one.
    int64_t position = 0;
    // The entry's bytes as its check read them (size of them): its reads
    // are served from here, so that the entry is read from the package
    // once; they go once read to the end. The application that opened it
    // is charged for them (heldCharged bytes to heldOwner) while they are
    // kept, whatever scope it opened them in: a page can make the engine
    // keep them, one entry after another.
    unsigned char* held = nullptr;
    int32_t heldOwner = -1;
    uint64_t heldCharged = 0;
    // A larger entry not checked yet is checked by its reads as they go,
    // from its start (checkedTo bytes so far, their CRC in checkCrc): an
    // open of hundreds of megabytes then costs the page nothing up front,
    // and the read that takes its last byte settles it for every later
    // open. Damage found there fails that read and every read after it. A
    // read that skips past what was checked ends the check: that reader
    // never hears of damage, and the next open checks the entry again.
    bool checking = false;
    int64_t checkedTo = 0;
    uint32_t checkCrc = 0;
    uint32_t expectedCrc = 0;
    bool damaged = false;
    // The entry's working copy, shared with every other handle that opened
    // it for writing; null for a handle opened for reading.
    PkgWork* work = nullptr;
    // A new entry whose working copy could not be made: writes fail and so
    // does the close.
    bool failed = false;
};

namespace {

constexpr int64_t kCopyBlock = 65536;
// Entries up to this size opened for reading are checked on bytes the reads
// then take, read from the package once; larger ones are checked in blocks
// and read again.
constexpr int64_t kHeldCheckBytes = int64_t{16} << 20;

void Belong(PkgFile* f, MirrorImage* m) {
    f->mount = m;
    f->identity = mirror::IdentityOf(m);
    f->generation = m->generation;
}

void Take(PkgFile* f, const MirrorIndexEntry* e, MirrorImage* m) {
    Belong(f, m);
    f->hasEntry = true;
    f->dataPosition = e->dataPosition;
    f->size = e->size;
    // Bytes held from before are of where the entry was, and so was the
    // check of what was read.
    f->DropHeld();
    f->checking = false;
}

// The working copies held open, each of one entry.
PkgWork* gWorks = nullptr;

// The newest working copy of the entry with that key whose mount is in use,
// and that mount. One whose mount was released meanwhile belongs to no
// package the path reaches now.
PkgWork* FindWork(const unsigned char key[16], MirrorImage** mount) {
    for (PkgWork* w = gWorks; w; w = w->next) {
        if (Mem_Compare(w->key, key, sizeof w->key) != 0) continue;
        MirrorImage* m = mirror::FindMount(w->identity);
        if (!m) continue;
        *mount = m;
        return w;
    }
    return nullptr;
}

void Unlink(PkgWork* work) {
    for (PkgWork** at = &gWorks; *at; at = &(*at)->next) {
        if (*at == work) {
            *at = work->next;
            return;
        }
    }
}

void Hold(PkgFile* f, PkgWork* work) {
    f->work = work;
    f->position = 0;
    ++work->holders;
}

// Whether an entry's bytes match its CRC, for an entry opened for reading
// by f: one not checked yet (and small enough) is read whole once, checked,
// and its bytes are held for f's reads (f->held) instead of being read
// again, charged to the application that opens it. A larger one is checked
// by f's reads (see PkgFile::checking). Otherwise, and when that
// application has no room for them as it stands, it is checked as every
// entry is (mirror::EntryIsSound), in blocks, and nothing is kept.
bool CheckForReading(PkgFile* f, MirrorImage* m, MirrorIndexEntry* e) {
    if (e->checked == 0 && e->size > kHeldCheckBytes) {
        f->checking = true;
        f->checkedTo = 0;
        f->checkCrc = 0;
        f->expectedCrc = e->crc;
        return true;
    }
    if (e->checked != 0 || e->size <= 0) return mirror::EntryIsSound(m, e);
    const auto size = static_cast<uint64_t>(e->size);
    int32_t owner = -1;
    if (!mirror::ChargeKept(size, &owner)) return mirror::EntryIsSound(m, e);
    // Charged above, whatever scope the open runs in.
    auto* bytes = static_cast<unsigned char*>(Mem_AllocUncharged(size));
    if (!bytes) {
        mirror::GiveKept(owner, size);
        return mirror::EntryIsSound(m, e);
    }
    const bool whole = unz_read_at(m->reader, e->dataPosition, bytes, e->size) == e->size;
    e->checked = whole && Crc32_Update(0, bytes, e->size) == e->crc ? 1 : -1;
    if (e->checked != 1) {
        Mem_Free(bytes);
        mirror::GiveKept(owner, size);
        return false;
    }
    f->held = bytes;
    f->heldOwner = owner;
    f->heldCharged = size;
    return true;
}

// Carries f's check over the got bytes just read at its position; false
// when they end an entry that does not match its CRC. Called with f's
// mount current (see Refresh).
bool CarryCheck(PkgFile* f, const void* bytes, int64_t got) {
    if (f->position > f->checkedTo) {
        f->checking = false;
        return true;
    }
    const int64_t end = f->position + got;
    if (end > f->checkedTo) {
        const int64_t skip = f->checkedTo - f->position;
        f->checkCrc = Crc32_Update(f->checkCrc, static_cast<const unsigned char*>(bytes) + skip,
                                   end - f->checkedTo);
        f->checkedTo = end;
    }
    if (f->checkedTo < f->size) return true;
    f->checking = false;
    const bool sound = f->checkCrc == f->expectedCrc;
    if (MirrorIndexEntry* e = mirror::Lookup(f->mount, f->key)) {
        if (e->checked == 0) e->checked = sound ? 1 : -1;
        if (!sound) mirror::CacheForget(e);
    }
    f->damaged = !sound;
    return sound;
}

// After the package was rewritten, remounted or released, the entry is
// looked up again in its own mount: its bytes may have moved, or be gone.
// A slot that holds another package now never answers for it.
bool Refresh(PkgFile* f) {
    if (!f->hasEntry || !f->mount) return false;
    if (f->mount->generation == f->generation) return true;
    MirrorImage* m = mirror::FindMount(f->identity);
    MirrorIndexEntry* e = m ? mirror::Lookup(m, f->key) : nullptr;
    if (!e) return false;
    Take(f, e, m);
    return true;
}

// A new, empty working copy in a temporary file beside the entry's path.
bool OpenWorkingCopy(PkgWork* w, const WChar* path) {
    char real[kVfsRealPathBytes + 1];
    if (!StdFile_ToUtf8Path(path, real)) return false;
    Vfs_MakeDirs(path);
    w->copy = StdFile_CreateTemporary(real, w->temporaryPath);
    return w->copy != nullptr;
}

// Writes the entry's bytes (f's) into the new working copy, so the copy
// behaves like the file opened for reading and writing.
bool CopyEntry(PkgWork* w, PkgFile* f) {
    // A package read from its file is copied from there by the kernel: an
    // entry may be gigabytes, and its copy is made while the page waits for
    // its open.
    if (f->mount->reader->path && !(f->mount->reader->flags & 8))
        return StdFile_CopyRange(static_cast<FILE*>(f->mount->reader->stream), f->dataPosition,
                                 w->copy, f->size) == f->size;
    MemPtr<unsigned char> buffer(static_cast<unsigned char*>(Mem_Alloc(kCopyBlock)));
    bool ok = buffer != nullptr;
    for (int64_t at = 0; ok && at < f->size;) {
        int64_t step = f->size - at < kCopyBlock ? f->size - at : kCopyBlock;
        ok = unz_read_at(f->mount->reader, f->dataPosition + at, buffer.get(), step) == step &&
             StdFile_Write(w->copy, buffer.get(), step) == step;
        at += step;
    }
    // A copy that came out short would be written back as a damaged entry.
    return ok;
}

// The working copy of the entry at path for f (of its mount), empty or with
// the entry's bytes, held by f and found by every later open of the entry
// for writing. False, and nothing made, when it cannot be made whole.
bool MakeWork(PkgFile* f, const WChar* path, bool withBytes, bool changed) {
    auto* w = new PkgWork;
    if (!w) return false;
    Mem_Copy(w->key, f->key, sizeof w->key);
    w->identity = f->identity;
    w->memoryOnly = f->mount->reader && !f->mount->reader->path;
    w->changed = changed;
    w->workingPath = WStr_Dup(path);
    if (!w->workingPath || !OpenWorkingCopy(w, path) || (withBytes && !CopyEntry(w, f))) {
        delete w;
        return false;
    }
    w->next = gWorks;
    gWorks = w;
    Hold(f, w);
    return true;
}

// The entry's name in the package of its mount (UTF-8, into name), and
// the package's real path; false when the package cannot take it: its mount
// was released (its slot may hold another package now), it is held only in
// memory, or it is protected. Every rewrite of a package passes here,
// whoever mounted it and by whatever route the entry was opened: a
// protected package is never rewritten.
bool Destination(const PkgWork* w, char name[kZipMaxAddedName + 1], const WChar** package) {
    MirrorImage* m = mirror::FindMount(w->identity);
    if (!m || !m->reader || !m->reader->path) return false;
    if (!mirror::TakesWriteBack(m)) return false;
    if (WStr_NCmp(w->workingPath, m->mountFolder, m->mountFolderLength) != 0) return false;
    const WChar* rest = w->workingPath + m->mountFolderLength;
    int64_t bytes = WStr_ToUtf8Buf(rest, WStr_Len(rest), nullptr, 0);
    if (bytes == 0 || bytes > kZipMaxAddedName) return false;  // refused, never cut
    WStr_ToUtf8Buf(rest, WStr_Len(rest), name, bytes);
    name[bytes] = 0;
    *package = m->reader->path;
    return true;
}

// Puts the copy at the entry's path as a real file, which answers before
// the package from now on. It does so also when the package cannot take
// it (a released mount, a failed rewrite): what was written is never
// dropped.
bool Place(PkgWork* w) {
    char real[kVfsRealPathBytes + 1];
    if (!StdFile_ToUtf8Path(w->workingPath, real) ||
        !StdFile_PlaceTemporary(w->temporaryPath, real))
        return false;
    w->temporaryPath[0] = 0;
    return true;
}

// What the last holder's close does with the working copy: a changed one
// takes the entry's path and goes into the package. 0 when the package did
// not take it. The package's rewrite grows with the package, so it runs
// away from the engine's thread, from the copy's own descriptor (kept
// across the rename): the close answers its result when it ended within
// what the caller may wait, else 1, and the rewrite settles later.
int Finish(PkgWork* w) {
    // An entry opened for writing but left unchanged needs no rewrite.
    if (!w->changed) {
        StdFile_Close(w->copy);
        w->copy = nullptr;
        return 1;
    }
    // A copy whose own writes failed is not put in place.
    const bool written = fflush(w->copy) == 0 && !ferror(w->copy);
    char name[kZipMaxAddedName + 1];
    const WChar* package = nullptr;
    const bool goes = written && !w->memoryOnly && Destination(w, name, &package);
    const bool placed = written && Place(w);
    // A package held only in memory is never written: the entry's path is
    // where its changed files are kept, so the save succeeded once the bytes
    // are there.
    if (w->memoryOnly || !goes) {
        StdFile_Close(w->copy);
        w->copy = nullptr;
        return w->memoryOnly && placed ? 1 : 0;
    }
    // A package moved away or deleted meanwhile cannot take it: said at once.
    if (!StdFile_Exists(package)) {
        StdFile_Close(w->copy);
        w->copy = nullptr;
        return 0;
    }
    mirror::WriteBack* job = mirror::QueueWriteBack(package, name, w->copy);
    if (!job) {
        StdFile_Close(w->copy);
        w->copy = nullptr;
        return 0;
    }
    w->copy = nullptr;  // the write-back's now
    const int result = mirror::AwaitWriteBack(job);
    return result < 0 ? 1 : result;
}

}  // namespace

PkgFile* Pkg_FileOpen(const WChar* path, int flags) {
    if (!path) return nullptr;
    MirrorImage_SettleWriteBacks();
    PkgFile* f = new PkgFile;
    if (!f || !mirror::KeyOf(path, f->key)) {
        delete f;
        return nullptr;
    }
    // An entry already open for writing is opened again on its working
    // copy: what the other handles wrote is there, and not yet in the
    // package.
    MirrorImage* heldMount = nullptr;
    if (PkgWork* held = (flags & 5) ? FindWork(f->key, &heldMount) : nullptr) {
        Belong(f, heldMount);
        Hold(f, held);
        return f;
    }
    MirrorIndexEntry* entry = nullptr;
    MirrorImage* mount = nullptr;
    MirrorImage* candidates[kMirrorImageSlots];
    int count = mirror::Candidates(path, candidates, false);
    // The cache answers only for a mount whose folder begins the path as
    // written: the key ignores case, the mount folder does not.
    bool cached = mirror::CacheFind(f->key, &entry, &mount) &&
                  WStr_NCmp(path, mount->mountFolder, mount->mountFolderLength) == 0;
    if (!cached) {
        entry = nullptr;
        mount = nullptr;
        for (int i = 0; i < count && !entry; ++i) {
            entry = mirror::Lookup(candidates[i], f->key);
            mount = candidates[i];
        }
        if (entry) mirror::CachePut(entry, mount);
    }
    if (!entry) {
        if (!(flags & 4) || count == 0) {
            delete f;
            return nullptr;
        }
        // A new entry of the first candidate, written back when closed; a
        // read-only package takes none.
        if (!mirror::TakesWriteBack(candidates[0])) {
            delete f;
            return nullptr;
        }
        Belong(f, candidates[0]);
        f->failed = !MakeWork(f, path, false, true);
        return f;
    }
    // An entry of a read-only package opens for reading only: an open to
    // write (1) or to append (4) is refused here, not left to fail at its
    // first write.
    if ((flags & 5) && !mirror::TakesWriteBack(mount)) {
        delete f;
        return nullptr;
    }
    Take(f, entry, mount);
    // Bytes that do not match their CRC are damage, not content: they are
    // never read, but the entry can be opened for writing, starting from an
    // empty working copy, so a page can replace it.
    const bool sound = (flags & 1) ? mirror::EntryIsSound(mount, entry)
                                   : CheckForReading(f, mount, entry);
    if (!sound) {
        mirror::CacheForget(entry);
        if (!(flags & 1) || !MakeWork(f, path, false, false)) {
            delete f;
            return nullptr;
        }
        return f;
    }
    if (!(flags & 1)) return f;
    mirror::CacheForget(entry);
    if (!MakeWork(f, path, true, false)) {
        delete f;
        return nullptr;
    }
    return f;
}

int Pkg_FileClose(PkgFile* f) {
    if (!f) return 0;
    int result = f->failed ? 0 : 1;
    PkgWork* w = f->work;
    f->work = nullptr;
    // The other holders keep reading and writing the copy; the last one
    // puts it back.
    if (w && --w->holders == 0) {
        Unlink(w);
        result = Finish(w);
        delete w;  // a working copy not put in place goes with it
    }
    delete f;
    return result;
}

int64_t Pkg_Read(PkgFile* f, void* buffer, int64_t n) {
    if (!f || !buffer || n < 0) return -1;
    if (f->work) {
        if (!StdFile_Seek(f->work->copy, f->position, 0)) return -1;
        int64_t got = StdFile_Read(f->work->copy, buffer, n);
        if (got > 0) f->position += got;
        return got;
    }
    if (f->damaged || !Refresh(f) || f->position >= f->size) return -1;
    if (n == 0) return 0;
    int64_t count = f->size - f->position < n ? f->size - f->position : n;
    if (f->held) {
        Mem_Copy(buffer, f->held + f->position, static_cast<uint64_t>(count));
        f->position += count;
        if (f->position >= f->size) f->DropHeld();
        return count;
    }
    int64_t got = unz_read_at(f->mount->reader, f->dataPosition + f->position, buffer, count);
    if (got <= 0) return -1;
    // The position stays where it was: the read failed.
    if (f->checking && !CarryCheck(f, buffer, got)) return -1;
    f->position += got;
    return got;
}

int64_t Pkg_Write(PkgFile* f, const void* data, int64_t n) {
    if (f && f->failed) return -1;
    if (!f || !f->work) return 0;
    if (!StdFile_Seek(f->work->copy, f->position, 0)) return -1;
    int64_t put = StdFile_Write(f->work->copy, data, n);
    if (put > 0) {
        f->position += put;
        f->work->changed = true;
    }
    return put;
}

int Pkg_Getc(PkgFile* f) {
    unsigned char c;
    return Pkg_Read(f, &c, 1) == 1 ? c : -1;
}

int64_t Pkg_GetSize(PkgFile* f) {
    if (!f) return -1;
    if (f->work) return StdFile_GetSize(f->work->copy);
    return Refresh(f) ? f->size : -1;
}

int Pkg_Seek(PkgFile* f, int64_t offset, int whence) {
    if (!f) return 0;
    int64_t size;
    if (f->work)
        size = StdFile_GetSize(f->work->copy);
    else if (Refresh(f))
        size = f->size;
    else
        return 0;
    int64_t target;
    switch (whence) {
        case 0: target = offset; break;
        case 1: target = size + offset; break;
        case 2: target = f->position + offset; break;
        default: return 0;
    }
    // A working copy is a file: its position may go past its end (a write
    // there fills the gap), never before its start.
    if (target < 0 || (!f->work && target > f->size)) return 0;
    f->position = target;
    return 1;
}

int64_t Pkg_Tell(PkgFile* f) { return f ? f->position : -1; }

int Pkg_Truncate(PkgFile* f) {
    if (!f || !f->work || !StdFile_Seek(f->work->copy, f->position, 0) ||
        !StdFile_Truncate(f->work->copy))
        return 0;
    f->work->changed = true;
    return 1;
}

int Pkg_Exists(const WChar* path) {
    MirrorImage_SettleWriteBacks();
    unsigned char key[16];
    if (!path || !mirror::KeyOf(path, key)) return 0;
    MirrorImage* candidates[kMirrorImageSlots];
    int count = mirror::Candidates(path, candidates, false);
    for (int i = 0; i < count; ++i)
        if (mirror::Lookup(candidates[i], key)) return 1;
    // A new entry is there from its first open for writing on, as a file
    // created is: a second open finds its working copy.
    MirrorImage* m = nullptr;
    return FindWork(key, &m) ? 1 : 0;
}

int Pkg_ExtractToFile(const WChar* entryPath, const WChar* targetPath, int keep) {
    PkgFile* f = Pkg_FileOpen(entryPath, 0);
    if (!f) return 0;
    if (keep && StdFile_Exists(targetPath)) {
        Pkg_FileClose(f);
        return 0;
    }
    Vfs_MakeDirs(targetPath);
    StdReplace replace;
    FILE* out = StdFile_BeginReplace(&replace, targetPath, false);
    MemPtr<unsigned char> buffer(static_cast<unsigned char*>(Mem_Alloc(kCopyBlock)));
    bool ok = out && buffer;
    int64_t copied = 0;
    while (ok) {
        int64_t got = Pkg_Read(f, buffer.get(), kCopyBlock);
        if (got <= 0) break;
        ok = StdFile_Write(out, buffer.get(), got) == got;
        copied += got;
    }
    ok = ok && copied == f->size;
    Pkg_FileClose(f);
    if (!ok) {
        if (out) StdFile_AbortReplace(&replace);
        return 0;
    }
    return StdFile_CommitReplace(&replace);
}
