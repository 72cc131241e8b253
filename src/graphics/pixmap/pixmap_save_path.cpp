#include "graphics/pixmap/pixmap_save_path.h"

#include "graphics/pixmap/pixmap.h"
#include "platform/files/protected_path.h"

namespace {

constexpr WChar kFileScheme[] = u"file://";
constexpr int64_t kFileSchemeUnits = 7;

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
    // The same test io.open makes before it writes: the path resolves inside
    // the root and names nothing the engine keeps for itself.
    if (ProtectedPath_ResolveForPageWrite(out, nullptr, 0)) return 1;
    out[0] = 0;
    return 0;
}
