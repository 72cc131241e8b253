// System functions that save a picture scaled to a file, as PNG or JPEG.
#include "engine/page/module_path.h"
#include "engine/script/lua_port.h"
#include "graphics/bitmap/bitmap.h"
#include "graphics/pixmap/pixmap.h"
#include "graphics/pixmap/pixmap_save_path.h"
#include "platform/text/str.h"
#include "script_api/system/system_file_functions.h"

namespace systemfile {

namespace {

constexpr int64_t kScalePathUnits = 513;
// A scaled picture may be no larger than this on a side.
constexpr int64_t kMaxSide = 8192;

// Whether the text's extension (from its last ".") is one of the names,
// ASCII case ignored.
bool HasExtension(const char* path, const char* const* names) {
    const char* dot = Str_RChr(path, '.');
    if (!dot) return false;
    for (const char* const* name = names; *name; ++name)
        if (Str_ICmp(dot, *name) == 0) return true;
    return false;
}

// A "file://" path into the current application's folder, any other path
// as it is.
bool MapPath(const char* text, WChar* out) {
    if (MapModulePathUtf8(text, out, kScalePathUnits)) return true;
    return Binding_ToWide(text, out, kScalePathUnits) && out[0];
}

// source, target, width, height, then the format's own two arguments.
int Scale(lua_State* L, bool png) {
    static const char* const kPng[] = {".png", nullptr};
    static const char* const kJpeg[] = {".jpg", ".jpeg", nullptr};
    const char* sourceText = Arg_Text(L, 1);
    const char* targetText = Arg_Text(L, 2);
    int64_t width = Arg_Integer(L, 3);
    int64_t height = Arg_Integer(L, 4);
    int64_t first = Arg_OptInteger(L, 5, 0);
    int64_t second = png ? 0 : Arg_OptInteger(L, 6, 80);
    WChar source[kScalePathUnits], mapped[kScalePathUnits], target[kScalePathUnits];
    bool ready = HasExtension(targetText, png ? kPng : kJpeg) && width <= kMaxSide &&
                 height <= kMaxSide && MapPath(sourceText, source) &&
                 MapPath(targetText, mapped) && Pixmap_MapSavePath(mapped, target, kScalePathUnits);
    int saved = 0;
    if (ready) {
        // The picture is needed now: one drawn aside (an SVG document) is
        // waited for as page code runs, within what is left of the budget.
        CPixmap picture(nullptr);
        picture.LoadNow(source, width, height, 0, LuaPort_BudgetSpent);
        const Bitmap* bitmap = picture.GetBitmap();
        if (bitmap && bitmap->width > 0) {
            saved = png ? picture.SaveScaledPng(target, width, height, static_cast<int>(first))
                        : picture.SaveAsJpegOpt(target, width, height, first, second);
        }
    }
    lua_pushinteger(L, saved == 1 ? 1 : 0);
    return 1;
}

}  // namespace

// source, target, width, height [, flags [, ignored]] -> 1 or 0
int ScaleImageAsPng(lua_State* L) { return Scale(L, true); }

// source, target, width, height [, mode = 0 [, quality = 80]] -> 1 or 0
int ScaleImageAsJpg(lua_State* L) { return Scale(L, false); }

}  // namespace systemfile
