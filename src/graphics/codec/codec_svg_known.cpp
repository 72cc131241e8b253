#include "graphics/codec/codec_svg_known.h"

#include <mutex>

#include "platform/files/file.h"
#include "platform/files/vfs.h"
#include "platform/zip/mirror_image.h"

namespace {

// Sixteen places for each path's digest, so that a page's many pictures
// (a thousand, and more) fit together: a set is filled, then its least
// recently used place is taken.
constexpr int kWays = 16;
constexpr int kSets = kSvgKnownEntries / kWays;
// The names of memory files (mem_file.h) begin so.
constexpr WChar kMemoryFiles[] = u"KTMEM://";
constexpr int64_t kMemoryFilesUnits = 8;

struct Entry {
    SvgKnownFile file;
    int64_t width = 0, height = 0;
    uint64_t used = 0;  // when it was last kept or found; 0 for a free place
};

struct Kept {
    std::mutex lock;
    Entry entries[kSvgKnownEntries];
    uint64_t clock = 0;
};

Kept& K() {
    static Kept* kept = new Kept;
    return *kept;
}

bool Same(const SvgKnownFile& a, const SvgKnownFile& b) {
    return a.path == b.path && a.size == b.size && a.modifiedNs == b.modifiedNs &&
           a.mounts == b.mounts;
}

// The mounts whose folder begins the resolved path, as they are: each
// mount's generation changes when it is released, and when its package is
// read again (rewritten by an entry's write-back, or replaced). An entry's
// bytes are the same only while these are.
uint64_t MountsOf(const WChar* real) {
    uint64_t h = 14695981039346656037ull;
    const MirrorImage* slots = MirrorImage_Slots();
    for (int i = 0; i < kMirrorImageSlots; ++i) {
        const MirrorImage& m = slots[i];
        if (!m.reader || WStr_NCmp(real, m.mountFolder, m.mountFolderLength) != 0) continue;
        h = (h ^ m.generation) * 1099511628211ull;
        h = (h ^ static_cast<uint64_t>(i)) * 1099511628211ull;
    }
    return h;
}

Entry* SetOf(Kept& k, uint64_t path) {
    return &k.entries[(path % kSets) * kWays];
}

}  // namespace

SvgKnownFile SvgKnown_File(const WChar* path) {
    SvgKnownFile file;
    WChar real[kVfsPathUnits];
    if (!path || !Vfs_ResolvePath(path, real, kVfsPathUnits)) return file;
    uint64_t h = 14695981039346656037ull;
    for (const WChar* p = real; *p; ++p) h = (h ^ static_cast<uint16_t>(*p)) * 1099511628211ull;
    file.path = h;
    FileStamp stamp;
    if (File_Stamp(path, &stamp)) {
        file.size = stamp.size;
        file.modifiedNs = stamp.modifiedNs;
        file.known = true;
        return file;
    }
    // Not a file of its own: a package's entry is as its package holds it
    // while that stays mounted as it is; a memory file's name may come back
    // with other bytes, and is not kept at all.
    if (WStr_NCmp(path, kMemoryFiles, kMemoryFilesUnits) == 0) return file;
    FileHandle* handle = File_Open(path, 0);
    if (!handle) return file;
    file.size = File_GetSize(handle);
    File_Close(handle);
    file.mounts = MountsOf(real);
    file.known = file.size > 0;
    return file;
}

void SvgKnown_Keep(const SvgKnownFile& file, int64_t width, int64_t height) {
    if (!file.known || width <= 0 || height <= 0) return;
    Kept& k = K();
    std::lock_guard<std::mutex> hold(k.lock);
    Entry* set = SetOf(k, file.path);
    Entry* place = &set[0];
    for (int i = 0; i < kWays; ++i) {
        if (set[i].used && set[i].file.path == file.path) {
            place = &set[i];
            break;
        }
        if (set[i].used < place->used) place = &set[i];
    }
    place->file = file;
    place->width = width;
    place->height = height;
    place->used = ++k.clock;
}

bool SvgKnown_Find(const SvgKnownFile& file, int64_t* width, int64_t* height) {
    if (!file.known) return false;
    Kept& k = K();
    std::lock_guard<std::mutex> hold(k.lock);
    Entry* set = SetOf(k, file.path);
    for (int i = 0; i < kWays; ++i) {
        if (!set[i].used || !Same(set[i].file, file)) continue;
        set[i].used = ++k.clock;
        *width = set[i].width;
        *height = set[i].height;
        return true;
    }
    return false;
}
