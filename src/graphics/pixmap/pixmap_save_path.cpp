#include "graphics/pixmap/pixmap_save_path.h"

#include "graphics/pixmap/pixmap.h"

namespace {

constexpr WChar kFileScheme[] = u"file://";
constexpr int64_t kFileSchemeUnits = 7;
constexpr WChar kModuleDrive[] = u"MODULE:\\";
constexpr int64_t kModuleDriveUnits = 8;
// Drives every application shares and may write to.
const WChar* const kSharedDrives[] = {u"DOWNLOAD:\\", u"USERDATA:\\", u"CACHE:\\"};
// Room for the mapped application folder, terminator included.
constexpr int64_t kFolderUnits = 1024;

bool IsSeparator(WChar c) {
    return c == u'\\' || c == u'/';
}

bool HasParentStep(const WChar* path) {
    const WChar* start = path;
    for (const WChar* p = path;; ++p) {
        if (*p == 0 || IsSeparator(*p)) {
            if (p - start == 2 && start[0] == u'.' && start[1] == u'.') return true;
            if (*p == 0) return false;
            start = p + 1;
        }
    }
}

// Whether path names something below the folder (not the folder itself).
bool Below(const WChar* path, const WChar* folder) {
    const int64_t n = WStr_Len(folder);
    return WStr_NCmp(path, folder, n) == 0 && path[n] != 0;
}

// The current application's folder as the mapper names it ("MODULE:\" +
// name + "\"); false when there is no mapper or no current application.
bool AppFolder(WChar* folder) {
    PixmapPathMapper mapper = Pixmap_GetPathMapper();
    if (!mapper || !mapper(kFileScheme, folder, kFolderUnits)) return false;
    const int64_t n = WStr_Len(folder);
    // Without an application the mapping names the drive itself, which is
    // the engine's folder, not an application's.
    return n > kModuleDriveUnits + 1 && WStr_NCmp(folder, kModuleDrive, kModuleDriveUnits) == 0 &&
           folder[n - 1] == u'\\';
}

bool Allowed(const WChar* path) {
    if (HasParentStep(path)) return false;
    for (const WChar* drive : kSharedDrives)
        if (Below(path, drive)) return true;
    WChar folder[kFolderUnits];
    return AppFolder(folder) && Below(path, folder);
}

}  // namespace

int Pixmap_MapSavePath(const WChar* path, WChar* out, int64_t capacity) {
    if (!out || capacity <= 0) return 0;
    out[0] = 0;
    if (!path || !path[0]) return 0;
    if (WStr_NICmp(path, kFileScheme, kFileSchemeUnits) == 0) {
        PixmapPathMapper mapper = Pixmap_GetPathMapper();
        if (!mapper || !mapper(path, out, capacity)) {
            out[0] = 0;
            return 0;
        }
    } else {
        if (WStr_Len(path) >= capacity) return 0;  // refused, never cut
        WStr_Cpy(out, path);
    }
    if (Allowed(out)) return 1;
    out[0] = 0;
    return 0;
}
