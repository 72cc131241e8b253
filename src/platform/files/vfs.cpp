/*
 * Turns virtual paths with a drive prefix into real paths below the application root that the
 * bridge reports. FilledCache builds the root and each kind's folder text once into a shared,
 * lock-guarded cache. Vfs_ResolvePath matches the first prefix in kDrives, writes the kind's
 * folder and the rest through PathWriter, then refuses any result that is not below the root.
 * Vfs_ComparedPath, Vfs_GetDriveDir and Vfs_IsInsideRoot read the same cache, and
 * Vfs_ResetDriveCache makes the next use rebuild it.
 */
#include "platform/files/vfs.h"

#include <mutex>

#include "platform/base/mem.h"
#include "platform/files/std_dir.h"
#include "platform/port/objc_bridge.h"
#include "platform/text/str.h"

namespace {

struct Drive {
    const WChar* prefix;
    int kind;
};

// Tested in this order: "ORBITA:\module\" must win over "ORBITA:\".
const Drive kDrives[] = {
    {u"ORBITA:\\module\\", KTFIDL_MODULE}, {u"ORBITA:\\", KTFIDL_APP},
    {u"MODULE:\\", KTFIDL_MODULE},         {u"USERDATA:\\", KTFIDL_USRDATA},
    {u"CACHE:\\", KTFIDL_CACHE},           {u"SMS:\\", KTFIDL_MMS},
    {u"DOWNLOAD:\\", KTFIDL_DOWNLOAD},
};

// APP and MMS share the root itself, so their folder text is empty. Kinds outside 1..7 give null,
// and MakeFolder leaves their folder empty.
const char* FolderOfKind(int kind) {
    switch (kind) {
        case KTFIDL_APP:
        case KTFIDL_MMS: return "";
        case KTFIDL_MODULE: return "module\\";
        case KTFIDL_CACHE: return "cache2\\";
        case KTFIDL_DOWNLOAD:
        case KTFIDL_MYVIDIO: return "download\\";
        case KTFIDL_USRDATA: return "userdata\\";
        default: return nullptr;
    }
}

bool IsSeparator(WChar c) { return c == '/' || c == '\\'; }

// Folder texts of the kinds and the normalised root, made once from the
// bridge's root. The engine resolves every drive while it starts, before any
// other thread runs; the lock only keeps a late first use consistent.
struct DriveCache {
    std::mutex lock;
    bool filled = false;
    // Indexed directly by kind 1..7, so slot 0 is never written.
    WChar folders[8][kVfsPathUnits];
    WChar root[kVfsPathUnits];  // separators collapsed, no trailing "/"
    int64_t rootLength = 0;
};

DriveCache& Cache() {
    static DriveCache cache;
    return cache;
}

// Appends units to out with every separator made "/" and runs collapsed.
// False when the text would not leave room for the terminator.
struct PathWriter {
    WChar* out;
    int64_t capacity;
    int64_t length = 0;
    bool Put(const WChar* text) {
        for (; *text; ++text) {
            WChar c = *text;
            if (IsSeparator(c)) {
                // A separator right after "/" is dropped, so "a\/b" becomes "a/b". A leading
                // separator is kept because length is still 0.
                if (length > 0 && out[length - 1] == '/') continue;
                c = '/';
            }
            // This keeps one unit free for the terminator. Put never writes that terminator, so
            // every caller hands it a zeroed buffer.
            if (length + 1 >= capacity) return false;
            out[length++] = c;
        }
        return true;
    }
};

// Builds the folder text of a kind from the root; empty when there is none.
void MakeFolder(const char* root, int kind, WChar* out) {
    Mem_Set(out, 0, sizeof(WChar) * kVfsPathUnits);
    const char* folder = FolderOfKind(kind);
    if (!folder || !*root) return;
    char utf8[kVfsPathUnits * 3 + 16];
    int64_t rootBytes = Str_Len(root);
    // The root, "/", the folder and a terminator must fit. Otherwise the kind stays without a
    // folder.
    if (rootBytes + 1 + Str_Len(folder) >= static_cast<int64_t>(sizeof utf8)) return;
    Str_Cpy(utf8, root);
    Str_Cat(utf8, "/");
    Str_Cat(utf8, folder);
    // This call only counts units. A result of kVfsPathUnits units or more leaves out zeroed
    // instead of cut.
    int64_t units = Str_Utf8ToWBuf(utf8, Str_Len(utf8), nullptr, 0);
    if (units >= kVfsPathUnits) return;  // a folder that does not fit is no folder
    Str_Utf8ToWBuf(utf8, Str_Len(utf8), out, kVfsPathUnits - 1);
}

DriveCache& FilledCache() {
    DriveCache& cache = Cache();
    std::lock_guard<std::mutex> hold(cache.lock);
    if (cache.filled) return cache;
    const char* root = ObjC().GetDocumentPath();
    if (!root) root = "";
    // A null root is taken as empty, which leaves every folder empty and rootLength 0, so no path
    // resolves.
    for (int kind = 1; kind <= 7; ++kind) MakeFolder(root, kind, cache.folders[kind]);
    Mem_Set(cache.root, 0, sizeof cache.root);
    cache.rootLength = 0;
    WChar wide[kVfsPathUnits] = {};
    int64_t rootBytes = Str_Len(root);
    if (Str_Utf8ToWBuf(root, rootBytes, nullptr, 0) < kVfsPathUnits) {
        Str_Utf8ToWBuf(root, rootBytes, wide, kVfsPathUnits - 1);
        PathWriter writer{cache.root, kVfsPathUnits};
        if (writer.Put(wide)) {
            cache.rootLength = writer.length;
            // "/" alone, or nothing, is no application root.
            while (cache.rootLength > 0 && cache.root[cache.rootLength - 1] == '/')
                cache.root[--cache.rootLength] = 0;
        }
    }
    cache.filled = true;
    return cache;
}

// A ".." component anywhere in the text.
bool HasParentStep(const WChar* text) {
    const WChar* start = text;
    for (const WChar* p = text;; ++p) {
        if (*p == 0 || *p == '/') {
            // Only a component of exactly two dots counts; "..." and "a.." do not. This works on
            // "/" separators only, so it runs on text PathWriter has written.
            if (p - start == 2 && start[0] == '.' && start[1] == '.') return true;
            if (*p == 0) return false;
            start = p + 1;
        }
    }
}

// The root must be followed by "/", so with root "/var/app" both "/var/apple/x" and "/var/app"
// itself are refused. ".." is looked for only after the root.
bool BelowRoot(const DriveCache& cache, const WChar* path) {
    if (cache.rootLength == 0) return false;
    if (WStr_NCmp(path, cache.root, cache.rootLength) != 0) return false;
    if (path[cache.rootLength] != '/') return false;
    return !HasParentStep(path + cache.rootLength);
}

}  // namespace

WChar Vfs_ResolvePath(const WChar* path, WChar* out, int64_t capacity) {
    if (!out || capacity <= 0) return 0;
    Mem_Set(out, 0, sizeof(WChar) * capacity);
    if (!path) return 0;
    DriveCache& cache = FilledCache();
    const WChar* rest = path;
    const WChar* folder = nullptr;
    // The first match wins. Without a prefix, the path is written as a host path and must already
    // lie below the root.
    for (const Drive& drive : kDrives) {
        int64_t n = WStr_Len(drive.prefix);
        if (WStr_NCmp(path, drive.prefix, n) == 0) {
            folder = cache.folders[drive.kind];
            rest = path + n;
            break;
        }
    }
    PathWriter writer{out, capacity};
    bool fits = (!folder || writer.Put(folder)) && writer.Put(rest);
    // Drive folders start with the root, so a drive path fails here only through "..". For
    // example, "CACHE:\a\b" with root "/var/app" becomes "/var/app/cache2/a/b".
    if (!fits || !BelowRoot(cache, out)) {
        Mem_Set(out, 0, sizeof(WChar) * capacity);
        return 0;
    }
    return '/';
}

int Vfs_GetDriveDir(WChar* out, int64_t capacity, int kind) {
    if (!out || capacity <= 0) return 0;
    // Out is left untouched, and the answer only says whether it already held text.
    if (kind < 1 || kind > 7) return out[0] != 0;
    const WChar* folder = FilledCache().folders[kind];
    // The folder is refused when it fills capacity, so the copy always keeps room for its
    // terminator.
    if (!folder[0] || WStr_Len(folder) >= capacity) return 0;
    WStr_Cpy(out, folder);
    return 1;
}

WChar Vfs_PathSeparator() { return '/'; }

void Vfs_MakeDirs(const WChar* realPath) {
    if (!realPath) return;
    int64_t n = WStr_Len(realPath);
    if (n >= kVfsPathUnits) return;
    WChar folder[kVfsPathUnits];
    // Starting at 1 skips a leading "/". For "/r/a/b" this creates "/r" and then "/r/a", never the
    // last component.
    for (int64_t i = 1; i < n; ++i) {
        if (realPath[i] != '/') continue;
        WStr_NCpy(folder, realPath, i);
        StdDir_Create(folder);
    }
}

bool Vfs_IsInsideRoot(const WChar* realPath) {
    return realPath && BelowRoot(FilledCache(), realPath);
}

void Vfs_ResetDriveCache() {
    DriveCache& cache = Cache();
    std::lock_guard<std::mutex> hold(cache.lock);
    cache.filled = false;
}

bool Vfs_ComparedPath(const WChar* path, WChar* out, bool foldCase) {
    WChar real[kVfsPathUnits];
    if (!Vfs_ResolvePath(path, real, kVfsPathUnits)) return false;
    int64_t n = 0;
    for (const WChar* p = real; *p;) {
        while (*p == '/') ++p;
        const WChar* start = p;
        while (*p && *p != '/') ++p;
        // Empty and "." components are skipped, so "/var/app/./x" becomes "/var/app/x". Resolution
        // has already refused "..".
        if (p == start || (p - start == 1 && *start == '.')) continue;
        // Never longer than the resolved path it comes from.
        out[n++] = '/';
        for (const WChar* c = start; c < p; ++c)
            out[n++] = foldCase && *c >= 'A' && *c <= 'Z' ? static_cast<WChar>(*c + ('a' - 'A')) : *c;
    }
    out[n] = 0;
    return true;
}
