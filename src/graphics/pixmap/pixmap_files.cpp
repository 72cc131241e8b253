// Whole-file image operations behind the script functions that cut, scale
// and merge pictures on disk.
#include <memory>

#include "graphics/bitmap/bitmap.h"
#include "graphics/pixmap/pixmap.h"

namespace {

// Room for a mapped path, terminator included.
constexpr int64_t kMappedPathUnits = 1024;

PixmapPathMapper g_mapper = nullptr;

// Maps a "file://" path into the application's folder, or copies any other
// path; false when the result would not fit (refused, never cut).
bool MapPath(const WChar* path, WChar* out) {
    out[0] = 0;
    if (!path) return false;
    if (g_mapper && g_mapper(path, out, kMappedPathUnits)) return true;
    if (WStr_Len(path) >= kMappedPathUnits) return false;
    WStr_Cpy(out, path);
    return true;
}

int Save(const CPixmap& pixmap, const WChar* target, int format) {
    return format == 1 ? pixmap.SaveAsJpeg(target) : pixmap.SaveToFile(target);
}

bool TurnsAtAll(int64_t rotation) { return rotation % 360 != 0; }

}  // namespace

void Pixmap_SetPathMapper(PixmapPathMapper mapper) { g_mapper = mapper; }
PixmapPathMapper Pixmap_GetPathMapper() { return g_mapper; }

int CPixmap::ClipStretchSaveFile(const WChar* source, const WChar* target, int format,
                                 int64_t x, int64_t y, int64_t w, int64_t h, int64_t rotation,
                                 double scale, WaitStop stop) {
    WChar sourcePath[kMappedPathUnits], targetPath[kMappedPathUnits];
    if (!MapPath(source, sourcePath) || !MapPath(target, targetPath)) return 0;
    CPixmap whole(nullptr);
    whole.LoadNow(sourcePath, 0, 0, 0, stop);
    if (!whole.GetBitmap()) return 0;
    CPixmap region(nullptr);
    if (!region.CopyRect(&whole, x, y, w, h, 1, nullptr)) return 0;
    if (scale > 0 && scale != 1) {
        std::unique_ptr<CPixmap> scaled(region.CreateScaled(
            nullptr, static_cast<int64_t>(w * scale), static_cast<int64_t>(h * scale),
            kScaleAllowGrow));
        if (!scaled) return 0;
        if (TurnsAtAll(rotation)) scaled->Rotate(rotation);
        return Save(*scaled, targetPath, format);
    }
    if (TurnsAtAll(rotation)) region.Rotate(rotation);
    return Save(region, targetPath, format);
}

int CPixmap::MergeFiles(const WChar* base, const WChar* overlay, const WChar* target, int format,
                        int alpha, int64_t x, int64_t y, int64_t w, int64_t h, WaitStop stop) {
    WChar path[kMappedPathUnits];
    CPixmap under(nullptr), over(nullptr);
    if (!MapPath(base, path)) return 0;
    under.LoadNow(path, 0, 0, 0, stop);
    if (!MapPath(overlay, path)) return 0;
    over.LoadNow(path, 0, 0, 0, stop);
    const Bitmap* b = under.GetBitmap();
    const Bitmap* o = over.GetBitmap();
    if (!b || !o || o->width <= 0 || o->height <= 0) return 0;
    if (x < 0 && y < 0 && w < 0 && h < 0) {
        // Fitted into a third of the base, centred at five sixths of its
        // width and height.
        int64_t tw = b->width / 3, th = b->height / 3;
        double sx = static_cast<double>(tw) / o->width, sy = static_cast<double>(th) / o->height;
        if (sx < sy) {
            w = tw;
            h = static_cast<int64_t>(o->height * sx + 0.5);
        } else {
            h = th;
            w = static_cast<int64_t>(o->width * sy + 0.5);
        }
        x = (b->width / 6) * 5 - w / 2;
        y = (b->height / 6) * 5 - h / 2;
    }
    if (!Bitmap_StretchBlit(under.GetBitmap(), x, y, w, h, o, alpha)) return 0;
    if (!MapPath(target, path)) return 0;
    return Save(under, path, format);
}
