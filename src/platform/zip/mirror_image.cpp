// The mount table, the sorted index of each mount and the recent-open cache.
#include "platform/zip/mirror_image.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/base/mem.h"
#include "platform/files/protected_path.h"
#include "platform/files/std_file.h"
#include "platform/files/vfs.h"
#include "platform/text/crc32.h"
#include "platform/text/md5.h"
#include "platform/text/str.h"
#include "platform/zip/mirror_image_internal.h"
#include "platform/zip/zip.h"
#include "platform/zip/zip_extract.h"
#include "platform/zip/zip_format.h"

namespace {

MirrorImage g_slots[kMirrorImageSlots];
int64_t g_sequence = 0;
uint64_t g_generation = 0;

struct CacheRecord {
    MirrorIndexEntry* entry;
    MirrorImage* mount;
};
constexpr int kCacheRecords = 10;
CacheRecord g_cache[kCacheRecords];

uint32_t Word(const unsigned char* p) { return zipfmt::U32(p); }

MirrorImageChargeHooks g_chargeHooks{};

// The meter the inner package is read with: the work goes to the caller's
// meter, the buffer's bytes to the charge hooks as it grows.
struct HeldCharge {
    WorkMeter meter;
    const WorkMeter* outer;
    int32_t owner;
    uint64_t bytes;
    bool refused;
};

bool ChargeStep(void* user, uint64_t units, int64_t bytes) {
    auto* held = static_cast<HeldCharge*>(user);
    if (bytes < 0) {
        const auto less = static_cast<uint64_t>(-bytes);
        const uint64_t back = less < held->bytes ? less : held->bytes;
        if (back && g_chargeHooks.give) g_chargeHooks.give(held->owner, back);
        held->bytes -= back;
    } else if (bytes > 0 && g_chargeHooks.take) {
        int32_t owner = -1;
        if (!g_chargeHooks.take(static_cast<uint64_t>(bytes), &owner)) {
            held->refused = true;
            return false;
        }
        // One owner for the whole package: the first charge's.
        if (held->bytes == 0) held->owner = owner;
        held->bytes += static_cast<uint64_t>(bytes);
    }
    return WorkMeter_Step(held->outer, units, 0);
}

void GiveBack(int32_t owner, uint64_t bytes) {
    if (bytes && g_chargeHooks.give) g_chargeHooks.give(owner, bytes);
}

void ReleaseSlot(MirrorImage* m) {
    mirror::CacheClear();
    GiveBack(m->chargeOwner, m->charged);
    unz_close(m->reader);
    Mem_Free(m->index);
    Mem_Free(m->archiveName);
    Mem_Free(m->mountFolder);
    *m = MirrorImage{};
    m->generation = ++g_generation;
}

// The archive name of a package inside a package: the outer package's
// resolved path, "/" and the inner name, separators made "/" and collapsed.
WChar* CombinedName(const WChar* outer, const WChar* inner) {
    int64_t n = WStr_Len(outer) + 1 + WStr_Len(inner);
    if (n >= kVfsPathUnits) return nullptr;
    auto* name = static_cast<WChar*>(Mem_Calloc(n + 1, sizeof(WChar)));
    if (!name) return nullptr;
    int64_t length = 0;
    auto put = [&](const WChar* text) {
        for (; *text; ++text) {
            WChar c = *text == '\\' ? '/' : *text;
            if (c == '/' && length > 0 && name[length - 1] == '/') continue;
            name[length++] = c;
        }
    };
    put(outer);
    put(u"/");
    put(inner);
    return name;
}

// The UTF-16 text of a lower-cased UTF-8 entry name after a mount folder.
bool EntryKeyText(const MirrorImage* m, const char* name, int64_t nameLength, WChar* text) {
    std::string lower(name, static_cast<size_t>(nameLength));
    for (char& c : lower) c = static_cast<char>(Char_Lwr(static_cast<unsigned char>(c)));
    int64_t units = Str_Utf8ToWBuf(lower.data(), nameLength, nullptr, 0);
    if (m->mountFolderLength + units > mirror::kKeyUnits) return false;
    WStr_Cpy(text, m->mountFolder);
    Str_Utf8ToWBuf(lower.data(), nameLength, text + m->mountFolderLength, units);
    text[m->mountFolderLength + units] = 0;
    return true;
}

}  // namespace

int MirrorIndex_Compare(const void* a, const void* b, void*) {
    auto* x = static_cast<const unsigned char*>(a);
    auto* y = static_cast<const unsigned char*>(b);
    for (int i = 0; i < 16; i += 4) {
        uint32_t u = Word(x + i), v = Word(y + i);
        if (u != v) return u < v ? -1 : 1;
    }
    return 0;
}

namespace mirror {

bool KeyOf(const WChar* text, unsigned char key[16]) {
    int64_t n = WStr_Len(text);
    if (n > kKeyUnits) return false;
    unsigned char bytes[kKeyUnits * 2];
    for (int64_t i = 0; i < n; ++i) {
        WChar c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<WChar>(c + 32);
        bytes[2 * i] = static_cast<unsigned char>(c);
        bytes[2 * i + 1] = static_cast<unsigned char>(c >> 8);
    }
    if (n == 0) return false;
    return Md5_Buffer(bytes, n * 2, key) == 1;
}

int Candidates(const WChar* path, MirrorImage* out[kMirrorImageSlots], bool forListing) {
    int n = 0;
    for (MirrorImage& m : g_slots)
        if (m.reader && WStr_NCmp(path, m.mountFolder, m.mountFolderLength) == 0) out[n++] = &m;
    std::stable_sort(out, out + n, [forListing](const MirrorImage* a, const MirrorImage* b) {
        if (a->priority != b->priority) return a->priority < b->priority;
        return forListing ? a > b : a->sequence > b->sequence;
    });
    return n;
}

MirrorIndexEntry* Lookup(MirrorImage* m, const unsigned char key[16]) {
    if (!m->reader || !m->index) return nullptr;
    return static_cast<MirrorIndexEntry*>(Search_Binary(
        key, m->index, m->indexCount, sizeof(MirrorIndexEntry), MirrorIndex_Compare, nullptr));
}

MountId IdentityOf(const MirrorImage* m) {
    MountId id;
    if (m && m->reader) {
        id.archive = m->archiveName;
        id.folder = m->mountFolder;
    }
    return id;
}

MirrorImage* FindMount(const MountId& id) {
    if (id.archive.empty()) return nullptr;
    for (MirrorImage& m : g_slots)
        if (m.reader && id.archive == m.archiveName && id.folder == m.mountFolder) return &m;
    return nullptr;
}

bool CacheFind(const unsigned char key[16], MirrorIndexEntry** entry, MirrorImage** mount) {
    for (CacheRecord& c : g_cache) {
        if (c.entry && Mem_Compare(c.entry->key, key, 16) == 0) {
            *entry = c.entry;
            *mount = c.mount;
            return true;
        }
    }
    return false;
}

void CachePut(MirrorIndexEntry* entry, MirrorImage* mount) {
    for (int i = kCacheRecords - 1; i > 0; --i) g_cache[i] = g_cache[i - 1];
    g_cache[0] = {entry, mount};
}

void CacheForget(MirrorIndexEntry* entry) {
    for (CacheRecord& c : g_cache)
        if (c.entry == entry) c = {};
}

void CacheClear() {
    for (CacheRecord& c : g_cache) c = {};
}

bool ChargeKept(uint64_t bytes, int32_t* owner) {
    *owner = -1;
    return !g_chargeHooks.keep || g_chargeHooks.keep(bytes, owner);
}

void GiveKept(int32_t owner, uint64_t bytes) { GiveBack(owner, bytes); }

bool EntryIsSound(MirrorImage* m, MirrorIndexEntry* e) {
    if (e->checked == 0) {
        constexpr int64_t kBlock = 65536;
        MemPtr<unsigned char> buffer(static_cast<unsigned char*>(Mem_Alloc(kBlock)));
        if (!buffer) return false;  // not known: not served, and asked again next time
        uint32_t crc = 0;
        bool whole = true;
        for (int64_t at = 0; whole && at < e->size;) {
            int64_t step = e->size - at < kBlock ? e->size - at : kBlock;
            whole = unz_read_at(m->reader, e->dataPosition + at, buffer.get(), step) == step;
            if (whole) crc = Crc32_Update(crc, buffer.get(), step);
            at += step;
        }
        e->checked = whole && crc == e->crc ? 1 : -1;
    }
    return e->checked == 1;
}

// The local header's name of the current entry equals its central name: a
// listing reads local names and a lookup finds central ones, so an archive
// where they differ would show one file and serve another. (An entry whose
// local header is damaged is left out of the index anyway.)
bool LocalNameMatches(unz_file* r) {
    int64_t localInfo = 0, localNameLength = 0;
    if (!unz_get_local_info(r, &localInfo, &localNameLength)) return true;
    if (localNameLength != r->nameLength) return false;
    if (localNameLength == 0) return true;
    std::string local(static_cast<size_t>(localNameLength), '\0');
    return unz_read_at(r, localInfo, &local[0], localNameLength) == localNameLength &&
           Mem_Compare(local.data(), r->name, static_cast<uint64_t>(localNameLength)) == 0;
}

}  // namespace mirror

MirrorEntryVerdict MirrorImage_JudgeEntry(unz_file* r) {
    if (!mirror::LocalNameMatches(r)) return kMirrorNamesDisagree;
    if (r->nameLength == 0 || r->name[r->nameLength - 1] == '/') return kMirrorFolder;
    // Only stored files read in place; compressed entries never do.
    if (r->method != zipfmt::kMethodStored || (r->bitFlags & zipfmt::kFlagEncrypted))
        return kMirrorCompressed;
    if (Str_Len(r->name) != r->nameLength) return kMirrorUnreadable;
    uint32_t size = 0, compressed = 0;
    int64_t localInfo = 0, nameLength = 0;
    if (!unz_get_current_info(r, &size, &compressed, nullptr, nullptr, nullptr) ||
        size != compressed || !unz_get_local_info(r, &localInfo, &nameLength))
        return kMirrorUnreadable;
    return kMirrorServed;
}

namespace mirror {

bool RebuildIndex(MirrorImage* m) {
    CacheClear();
    Mem_Free(m->index);
    m->index = nullptr;
    m->indexCount = 0;
    m->generation = ++g_generation;
    unz_file* r = m->reader;
    std::vector<MirrorIndexEntry> records;
    records.reserve(static_cast<size_t>(unz_get_count(r)));
    WChar text[kKeyUnits + 1];
    r->positioned = false;
    while (unz_goto_next(r)) {
        // Only the entry whose names disagree is left out; the rest of the
        // package is served.
        MirrorEntryVerdict verdict = MirrorImage_JudgeEntry(r);
        if (verdict == kMirrorNamesDisagree)
            Sys_Log(kLogWarning, "package entry left out: its local name differs from its "
                                 "central name");
        if (verdict != kMirrorServed) continue;
        uint32_t size = 0;
        MirrorIndexEntry e{};
        if (!unz_get_current_info(r, &size, nullptr, nullptr, &e.dataPosition, nullptr) ||
            !unz_get_local_info(r, &e.localInfo, &e.nameLength))
            continue;
        // An entry whose key text does not fit is left out rather than cut.
        if (!EntryKeyText(m, r->name, r->nameLength, text) || !KeyOf(text, e.key)) continue;
        e.size = size;
        e.crc = r->crc;
        records.push_back(e);
    }
    r->positioned = false;
    // Sorted by key; entries with equal keys end in the reverse of their
    // archive order, as the engine's insertion sort leaves them.
    std::stable_sort(records.begin(), records.end(),
                     [](const MirrorIndexEntry& a, const MirrorIndexEntry& b) {
                         return MirrorIndex_Compare(a.key, b.key, nullptr) < 0;
                     });
    for (size_t i = 0; i < records.size();) {
        size_t j = i + 1;
        while (j < records.size() && MirrorIndex_Compare(records[i].key, records[j].key, nullptr) == 0)
            ++j;
        std::reverse(records.begin() + static_cast<std::ptrdiff_t>(i),
                     records.begin() + static_cast<std::ptrdiff_t>(j));
        i = j;
    }
    size_t count = records.empty() ? 1 : records.size();
    m->index = static_cast<MirrorIndexEntry*>(Mem_Calloc(count, sizeof(MirrorIndexEntry)));
    if (!m->index) return false;
    if (!records.empty())
        Mem_Copy(m->index, records.data(), records.size() * sizeof(MirrorIndexEntry));
    m->indexCount = static_cast<int64_t>(records.size());
    return true;
}

bool Reload(MirrorImage* m) {
    if (!m->reader || !m->reader->path) return false;
    bool ok = Zip_ReopenReader(m->reader);
    // The index follows the archive even when it could not be read again.
    return RebuildIndex(m) && ok;
}

bool TakesWriteBack(const MirrorImage* m) {
    if (!m || !m->reader) return false;
    if (!m->reader->path) return true;
    // The real path resolves as itself: it lies below the root, as every
    // mounted package's does.
    return ProtectedPath_ResolveForPageWrite(m->reader->path, nullptr, 0) != 0;
}

void ReloadPackage(const WChar* realPath) {
    for (MirrorImage& m : g_slots)
        if (m.reader && m.reader->path && WStr_Cmp(m.reader->path, realPath) == 0) Reload(&m);
}

}  // namespace mirror

MirrorImage* MirrorImage_Slots() { return g_slots; }

void MirrorImage_SetChargeHooks(const MirrorImageChargeHooks& hooks) { g_chargeHooks = hooks; }

int MirrorImage_Install(const WChar* package, const WChar* inner, const WChar* mountFolder,
                        uint64_t priority, int flags) {
    return MirrorImage_InstallMetered(package, inner, mountFolder, priority, flags, nullptr,
                                      nullptr);
}

int MirrorImage_InstallMetered(const WChar* package, const WChar* inner, const WChar* mountFolder,
                               uint64_t priority, int flags, const WorkMeter* meter,
                               bool* refused) {
    if (refused) *refused = false;
    if (!package || !*package || !mountFolder || !*mountFolder) return 0;
    WChar packagePath[kVfsPathUnits], folder[kVfsPathUnits];
    if (!Vfs_ResolvePath(package, packagePath, kVfsPathUnits) ||
        !Vfs_ResolvePath(mountFolder, folder, kVfsPathUnits))
        return 0;
    int64_t folderLength = WStr_Len(folder);
    if (folder[folderLength - 1] != '/') {
        if (folderLength + 1 >= kVfsPathUnits) return 0;
        folder[folderLength++] = '/';
        folder[folderLength] = 0;
    }
    // A write-back under way into the package is waited for as long as a
    // close would wait for it, and what ended is settled first.
    mirror::AwaitPackage(packagePath);
    MirrorImage_SettleWriteBacks();
    MemPtr<WChar> archiveName(inner ? CombinedName(packagePath, inner) : WStr_Dup(packagePath));
    MemPtr<WChar> folderCopy(WStr_Dup(folder));
    if (!archiveName || !folderCopy) return 0;
    mirror::CacheClear();

    MirrorImage* slot = nullptr;
    for (MirrorImage& m : g_slots) {
        if (m.reader && WStr_Cmp(m.archiveName, archiveName.get()) == 0 &&
            WStr_Cmp(m.mountFolder, folder) == 0) {
            ReleaseSlot(&m);  // mounting the same package at the same folder replaces it
            slot = &m;
            break;
        }
    }
    for (MirrorImage& m : g_slots) {
        if (!slot && !m.reader) slot = &m;
    }
    if (!slot) return 0;

    unz_file* reader = nullptr;
    HeldCharge held{};
    held.meter = WorkMeter{ChargeStep, &held};
    held.outer = meter;
    if (inner) {
        unsigned char* bytes = nullptr;
        int64_t size = 0;
        {
            // Charged through the hooks as it grows, never by default too.
            MemNoCharge hooked;
            size = Zip_ExtractEntryToMemoryMetered(package, inner, &bytes, &held.meter);
        }
        if (size > 0) reader = unz_open_memory(archiveName.get(), bytes, size);
        if (refused) *refused = held.refused;
    } else {
        // A package that is itself an entry of a mounted package is copied
        // out to its real path first. Pages mount packages too: the copy is
        // a write at a path they name, never onto a protected one.
        FILE* real = StdFile_Open(packagePath, 0);
        bool isRealFile = real && StdFile_GetSize(real) >= 1;
        if (real) StdFile_Close(real);
        if (!isRealFile && Pkg_Exists(packagePath) &&
            ProtectedPath_ResolveForPageWrite(package, nullptr, 0))
            Pkg_ExtractToFile(packagePath, packagePath, 0);
        reader = unz_open(packagePath, flags & ~(4 | kMirrorImageByPage));
    }
    slot->priority = priority;
    slot->sequence = ++g_sequence;
    if (!reader) {
        GiveBack(held.owner, held.bytes);
        slot->priority = 0;
        slot->sequence = 0;
        return 0;
    }
    // The package's bytes stay charged while it is mounted.
    slot->chargeOwner = held.owner;
    slot->charged = held.bytes;
    slot->byPage = (flags & kMirrorImageByPage) != 0;
    slot->reader = reader;
    slot->archiveName = archiveName.release();
    slot->mountFolder = folderCopy.release();
    slot->mountFolderLength = folderLength;
    if (!mirror::RebuildIndex(slot)) {
        ReleaseSlot(slot);
        return 0;
    }
    return 1;
}

void MirrorImage_Release(const WChar* package) {
    WChar path[kVfsPathUnits];
    if (!Vfs_ResolvePath(package, path, kVfsPathUnits)) return;
    for (MirrorImage& m : g_slots)
        if (m.reader && WStr_Cmp(m.archiveName, path) == 0) ReleaseSlot(&m);
}

void MirrorImage_ReleasePageMounts(const WChar* package) {
    WChar path[kVfsPathUnits];
    if (!Vfs_ResolvePath(package, path, kVfsPathUnits)) return;
    for (MirrorImage& m : g_slots)
        if (m.reader && m.byPage && WStr_Cmp(m.archiveName, path) == 0) ReleaseSlot(&m);
}

void MirrorImage_ReleaseAll() {
    for (MirrorImage& m : g_slots)
        if (m.reader) ReleaseSlot(&m);
}
