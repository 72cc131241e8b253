// The image module: reloading images and the failure picture, the image
// editor's clip, turn, zoom and save, the free-hand canvas's reset and save,
// and two file-to-file picture operations (cut-scale-turn and merge).
#include "engine/script/lua_port.h"
#include "graphics/core/engine_state.h"
#include "graphics/pixmap/pixmap.h"
#include "graphics/pixmap/pixmap_save_path.h"
#include "script_api/binding/binding.h"
#include "script_api/binding/binding_elements.h"
#include "script_api/binding/binding_modules.h"
#include "sprites/canvas/sprite_efficient_canvas.h"
#include "sprites/image/sprite_image.h"
#include "sprites/image_editor/sprite_image_editor.h"

namespace {

// A picture made from a page's files may be no larger than this on a side.
constexpr double kMaxSide = 8192;

CSpriteImage* ArgImage(lua_State* L, int n) {
    return Binding_As<CSpriteImage>(Arg_Element(L, n), "CSpriteImage");
}

CSpriteImageEditor* ArgEditor(lua_State* L, int n) {
    return Binding_As<CSpriteImageEditor>(Arg_Element(L, n), "CSpriteImageEditor");
}

CSpriteEfficientCanvas* ArgCanvas(lua_State* L, int n) {
    return Binding_As<CSpriteEfficientCanvas>(Arg_Element(L, n), "CSpriteEfficientCanvas");
}

// Unchecked integer and number arguments: anything else counts as 0, a
// missing one as the fallback.
int64_t LooseInteger(lua_State* L, int n, int64_t fallback) {
    return Arg_Given(L, n) ? static_cast<int64_t>(lua_tointeger(L, n)) : fallback;
}
double LooseNumber(lua_State* L, int n, double fallback) {
    return Arg_Given(L, n) ? static_cast<double>(lua_tonumber(L, n)) : fallback;
}

// A source path as UTF-16; false when it does not fit.
bool SourcePath(const char* text, WChar* out) { return Binding_ToWide(text, out, kBindingPathUnits); }

// A target path: where a page may write a picture (Pixmap_MapSavePath).
bool TargetPath(const char* text, WChar* out) {
    WChar wide[kBindingPathUnits];
    return Binding_ToWide(text, wide, kBindingPathUnits) &&
           Pixmap_MapSavePath(wide, out, kBindingPathUnits);
}

bool SideFits(double side) { return side <= kMaxSide; }

// image
int SpriteImage_SightClean(lua_State* L) {
    if (CSpriteImage* image = ArgImage(L, 1)) image->SightClean(0);
    return 0;
}

// image [, delete cached file = true]
int SpriteImage_RefreshImage(lua_State* L) {
    CSpriteImage* image = ArgImage(L, 1);
    bool deleteFile = Arg_OptFlag(L, 2, true);
    if (image) image->RefreshImage(deleteFile ? 1 : 0);
    return 0;
}

// path: the engine-wide picture shown where an image cannot load. A path
// the page's memory has no room for is the memory error, the old picture
// kept.
int SpriteImage_SetFailure(lua_State* L) {
    const char* path = Arg_Text(L, 1);
    CEngineState* engine = CEngineState::PeekInstance();
    if (engine && !CSpriteImage::SetFailureImage(engine, path)) return LuaPort_MemoryError(L);
    return 0;
}

int SpriteImageEditor_StartClip(lua_State* L) {
    if (CSpriteImageEditor* editor = ArgEditor(L, 1)) editor->StartClip();
    return 0;
}

int SpriteImageEditor_EndClip(lua_State* L) {
    if (CSpriteImageEditor* editor = ArgEditor(L, 1)) editor->EndClip();
    return 0;
}

int SpriteImageEditor_CancelClip(lua_State* L) {
    if (CSpriteImageEditor* editor = ArgEditor(L, 1)) editor->CancelClip();
    return 0;
}

// editor, angle
int SpriteImageEditor_Rotate(lua_State* L) {
    CSpriteImageEditor* editor = ArgEditor(L, 1);
    int64_t angle = Arg_Integer(L, 2);
    if (editor) editor->Rotate(angle);
    return 0;
}

// editor, factor
int SpriteImageEditor_Zoom(lua_State* L) {
    CSpriteImageEditor* editor = ArgEditor(L, 1);
    double factor = Arg_Number(L, 2);
    if (editor) editor->Zoom(factor);
    return 0;
}

int EditorSave(lua_State* L, bool png) {
    CSpriteImageEditor* editor = ArgEditor(L, 1);
    WChar path[kBindingPathUnits];
    bool fits = Binding_ToWide(Arg_Text(L, 2), path, kBindingPathUnits);
    bool saved = editor && fits && (png ? editor->SaveAsPng(path) : editor->SaveAsJpeg(path)) == 1;
    lua_pushboolean(L, saved);
    return 1;
}

// editor, path -> boolean
int SpriteImageEditor_SaveAsPng(lua_State* L) { return EditorSave(L, true); }
int SpriteImageEditor_SaveAsJpeg(lua_State* L) { return EditorSave(L, false); }

int SpriteCanvas_ResetCanvas(lua_State* L) {
    if (CSpriteEfficientCanvas* canvas = ArgCanvas(L, 1)) canvas->ResetCanvas();
    return 0;
}

int CanvasSave(lua_State* L, bool png) {
    CSpriteEfficientCanvas* canvas = ArgCanvas(L, 1);
    WChar path[kBindingPathUnits];
    bool fits = Binding_ToWide(Arg_Text(L, 2), path, kBindingPathUnits);
    int flatten = Arg_OptFlag(L, 3, false) ? 1 : 0;
    bool saved = canvas && fits &&
                 (png ? canvas->SaveAsPng(path, flatten) : canvas->SaveAsJpeg(path, flatten)) == 1;
    lua_pushboolean(L, saved);
    return 1;
}

// canvas, path [, flatten = false] -> boolean
int SpriteCanvas_SaveAsPng(lua_State* L) { return CanvasSave(L, true); }
int SpriteCanvas_SaveAsJpeg(lua_State* L) { return CanvasSave(L, false); }

// source, target, format, x, y, w, h [, scale = 1.0 [, rotation = 0]] -> boolean
int ClipImageSaveAsStretchFile(lua_State* L) {
    const char* sourceText = Arg_Text(L, 1);
    const char* targetText = Arg_Text(L, 2);
    int64_t format = LooseInteger(L, 3, 0);
    int64_t x = LooseInteger(L, 4, 0), y = LooseInteger(L, 5, 0);
    int64_t w = LooseInteger(L, 6, 0), h = LooseInteger(L, 7, 0);
    double scale = LooseNumber(L, 8, 1.0);
    int64_t rotation = LooseInteger(L, 9, 0);
    double outScale = scale > 0 ? scale : 1.0;
    WChar source[kBindingPathUnits], target[kBindingPathUnits];
    bool saved = SideFits(static_cast<double>(w)) && SideFits(static_cast<double>(h)) &&
                 SideFits(w * outScale) && SideFits(h * outScale) &&
                 SourcePath(sourceText, source) && TargetPath(targetText, target) &&
                 CPixmap::ClipStretchSaveFile(source, target, format == 1 ? 1 : 0, x, y, w, h,
                                              rotation, scale, LuaPort_BudgetSpent) == 1;
    lua_pushboolean(L, saved);
    return 1;
}

// base, overlay, target, format [, alpha = 255 [, x, y, w, h = -1]] -> boolean
int MergeImageFile(lua_State* L) {
    const char* baseText = Arg_Text(L, 1);
    const char* overlayText = Arg_Text(L, 2);
    const char* targetText = Arg_Text(L, 3);
    int64_t format = LooseInteger(L, 4, 0);
    int alpha = static_cast<int>(LooseInteger(L, 5, 255) & 0xFF);
    int64_t x = LooseInteger(L, 6, -1), y = LooseInteger(L, 7, -1);
    int64_t w = LooseInteger(L, 8, -1), h = LooseInteger(L, 9, -1);
    WChar base[kBindingPathUnits], overlay[kBindingPathUnits], target[kBindingPathUnits];
    bool saved = baseText[0] && overlayText[0] && targetText[0] &&
                 SideFits(static_cast<double>(w)) && SideFits(static_cast<double>(h)) &&
                 SourcePath(baseText, base) && SourcePath(overlayText, overlay) &&
                 TargetPath(targetText, target) &&
                 CPixmap::MergeFiles(base, overlay, target, format == 1 ? 1 : 0, alpha, x, y, w,
                                     h, LuaPort_BudgetSpent) == 1;
    lua_pushboolean(L, saved);
    return 1;
}

const ScriptFunction kFunctions[] = {
    {"SpriteImage_SightClean", SpriteImage_SightClean},
    {"SpriteImage_RefreshImage", SpriteImage_RefreshImage},
    {"SpriteImage_SetFailure", SpriteImage_SetFailure},
    {"SpriteImageEditor_StartClip", SpriteImageEditor_StartClip},
    {"SpriteImageEditor_EndClip", SpriteImageEditor_EndClip},
    {"SpriteImageEditor_CancelClip", SpriteImageEditor_CancelClip},
    {"SpriteImageEditor_Rotate", SpriteImageEditor_Rotate},
    {"SpriteImageEditor_Zoom", SpriteImageEditor_Zoom},
    {"SpriteImageEditor_SaveAsPng", SpriteImageEditor_SaveAsPng},
    {"SpriteImageEditor_SaveAsJpeg", SpriteImageEditor_SaveAsJpeg},
    {"SpriteCanvas_ResetCanvas", SpriteCanvas_ResetCanvas},
    {"SpriteCanvas_SaveAsPng", SpriteCanvas_SaveAsPng},
    {"SpriteCanvas_SaveAsJpeg", SpriteCanvas_SaveAsJpeg},
    {"ClipImageSaveAsStretchFile", ClipImageSaveAsStretchFile},
    {"MergeImageFile", MergeImageFile},
    {nullptr, nullptr},
};

int Open(lua_State* L) { return Binding_OpenModule(L, nullptr, kFunctions); }

}  // namespace

const ScriptModule kImageModule = {"image", Open, nullptr, nullptr};
