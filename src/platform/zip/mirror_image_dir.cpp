// Listing the folders of mounted packages.
#include <set>
#include <string>

#include "platform/base/base_class.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "platform/zip/mirror_image.h"
#include "platform/zip/mirror_image_internal.h"
#include "platform/zip/zip.h"

namespace {
// Longest text after the mount folder, in UTF-8 bytes.
constexpr int64_t kListTextBytes = 256;
// What looking at one entry of a package's index costs in a meter's units
// (its name is read from the package), besides the name's bytes.
constexpr uint64_t kIndexEntryUnits = 64;
}  // namespace

struct PkgDir : BaseClass {
    MirrorImage* candidates[kMirrorImageSlots] = {};
    int candidateCount = 0;
    MirrorImage* mount = nullptr;  // the mount being listed
    mirror::MountId identity;      // the same mount, whatever slot it is in now
    uint64_t generation = 0;
    int64_t indexPosition = 0;
    // The key of the last index record visited: after the index is rebuilt
    // (a write-back into the package, through this mount or another one),
    // the listing goes on after it.
    unsigned char lastKey[16] = {};
    bool visited = false;
    std::string folder;  // lower case, ending with "/", or empty for the mount folder
    std::string filter;  // empty: none
    // A folder is reported once, at its first entry: a package may hold
    // many, so they are looked up in a set.
    std::set<std::string> reportedFolders;
    const WorkMeter* meter = nullptr;
    bool stopped = false;  // the meter ended the listing
};

namespace {

// Splits the text after a mount folder into folder and extension filter.
bool Prepare(PkgDir* d, const WChar* path, MirrorImage* m) {
    const WChar* rest = path + m->mountFolderLength;
    int64_t units = WStr_Len(rest);
    int64_t bytes = WStr_ToUtf8Buf(rest, units, nullptr, 0);
    if (bytes > kListTextBytes) return false;
    std::string text(static_cast<size_t>(bytes), '\0');
    WStr_ToUtf8Buf(rest, units, &text[0], bytes);
    for (char& c : text) c = static_cast<char>(Char_Lwr(static_cast<unsigned char>(c)));
    size_t slash = text.rfind('/');
    std::string pattern = slash == std::string::npos ? text : text.substr(slash + 1);
    d->folder = slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
    size_t dot = pattern.find('.');
    d->filter.clear();
    if (dot != std::string::npos && pattern.compare(dot, 2, ".*") != 0) d->filter = pattern.substr(dot);
    d->mount = m;
    d->identity = mirror::IdentityOf(m);
    d->generation = m->generation;
    d->indexPosition = 0;
    d->visited = false;
    d->reportedFolders.clear();
    return true;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Finds the listing's place again in a rebuilt index: the first record
// after the last one visited. False when the mount is gone (released, its
// slot perhaps holding another package).
bool Resume(PkgDir* d) {
    MirrorImage* m = mirror::FindMount(d->identity);
    if (!m) return false;
    int64_t low = 0, high = m->indexCount;
    while (d->visited && low < high) {
        int64_t middle = low + (high - low) / 2;
        if (MirrorIndex_Compare(m->index[middle].key, d->lastKey, nullptr) <= 0)
            low = middle + 1;
        else
            high = middle;
    }
    d->mount = m;
    d->generation = m->generation;
    d->indexPosition = low;
    return true;
}

// The next entry of the current mount, in key order.
bool Next(PkgDir* d, DirEntry* entry) {
    if (!d->mount) return false;
    if (d->mount->generation != d->generation && !Resume(d)) return false;
    MirrorImage* m = d->mount;
    if (!m->reader) return false;
    while (d->indexPosition < m->indexCount) {
        const MirrorIndexEntry& e = m->index[d->indexPosition++];
        if (!WorkMeter_Step(d->meter, kIndexEntryUnits + static_cast<uint64_t>(e.nameLength), 0)) {
            d->stopped = true;
            d->mount = nullptr;
            return false;
        }
        Mem_Copy(d->lastKey, e.key, sizeof d->lastKey);
        d->visited = true;
        std::string name(static_cast<size_t>(e.nameLength), '\0');
        if (e.nameLength <= 0 ||
            unz_read_at(m->reader, e.localInfo, &name[0], e.nameLength) != e.nameLength)
            continue;
        for (char& c : name) c = static_cast<char>(Char_Lwr(static_cast<unsigned char>(c)));
        if (name.compare(0, d->folder.size(), d->folder) != 0) continue;
        std::string rest = name.substr(d->folder.size());
        size_t slash = rest.find('/');
        bool isFolder = slash != std::string::npos;
        if (isFolder) {
            if (!d->filter.empty()) continue;
            rest.resize(slash);
            if (rest.empty() || !d->reportedFolders.insert(rest).second) continue;
        } else if (!d->filter.empty() && !EndsWith(rest, d->filter)) {
            continue;
        }
        int64_t units = Str_Utf8ToWBuf(rest.data(), static_cast<int64_t>(rest.size()), nullptr, 0);
        if (units >= kDirEntryNameUnits) continue;  // never cut
        Mem_Set(entry->name, 0, sizeof entry->name);
        Str_Utf8ToWBuf(rest.data(), static_cast<int64_t>(rest.size()), entry->name, units);
        entry->directory = isFolder ? 1 : 0;
        return true;
    }
    return false;
}

}  // namespace

PkgDir* Pkg_DirOpen(const WChar* path, DirEntry* entry) {
    bool stopped = false;
    return Pkg_DirOpenMetered(path, entry, nullptr, &stopped);
}

PkgDir* Pkg_DirOpenMetered(const WChar* path, DirEntry* entry, const WorkMeter* meter,
                           bool* stopped) {
    *stopped = false;
    if (!path || !entry) return nullptr;
    MirrorImage_SettleWriteBacks();
    PkgDir* d = new PkgDir;
    if (!d) return nullptr;
    d->meter = meter;
    d->candidateCount = mirror::Candidates(path, d->candidates, true);
    // The listing stays with the first mount that has something to report.
    for (int i = 0; i < d->candidateCount && !d->stopped; ++i) {
        if (Prepare(d, path, d->candidates[i]) && Next(d, entry)) return d;
    }
    *stopped = d->stopped;
    delete d;
    return nullptr;
}

int Pkg_DirRead(PkgDir* d, DirEntry* entry) { return d && entry && Next(d, entry) ? 1 : 0; }

void Pkg_DirFree(PkgDir* d) { delete d; }
