// The text metrics module: the default font size, text and screen measures,
// the screen snapshot and the paint tracing switch.
#include "engine/core/engine.h"
#include "graphics/canvas/canvas.h"
#include "graphics/core/engine_state.h"
#include "graphics/font/font.h"
#include "graphics/font/font_pool.h"
#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "platform/files/protected_path.h"
#include "platform/port/sys_info.h"
#include "platform/text/str.h"
#include "script_api/binding/binding.h"
#include "script_api/binding/binding_modules.h"
#include "sprites/base/base_sprite.h"

namespace {

// Font sizes are 16-bit in every font record.
constexpr int64_t kMaxFontSize = 0xFFFF;
// The size kind of a size text ending in "pt".
constexpr int kPointKind = 1;
// The longest text GetTextSize measures: measuring takes time in its length
// (48 MB took seconds), and no page lays out a megabyte in one line.
constexpr size_t kMeasuredTextBytes = size_t{1} << 20;

struct FontRequest {
    const WChar* family;
    int64_t size;
    int kind;
    int style;
};

// size: the default font size of elements that set none; the page is told
// and drawn again. A size outside the font record's range changes nothing.
int SetFontSize(lua_State* L) {
    int64_t size = Arg_Integer(L, 1);
    if (size <= 0 || size > kMaxFontSize) return 0;
    Font_SetDefaultSize(static_cast<uint16_t>(size));
    CEngineState* engine = CEngineState::PeekInstance();
    if (!engine) return 0;
    if (engine->m_pageRoot && engine->IsLiveSprite(engine->m_pageRoot))
        engine->m_pageRoot->OnFontChanged(nullptr);
    engine->RequestFullRepaint();
    return 0;
}

// size (a number, or a decimal text with an optional "pt"), family
void ReadSizeAndFamily(lua_State* L, FontRequest* font, WChar* family, int64_t familyUnits) {
    if (lua_type(L, 2) == LUA_TNUMBER) {
        font->size = Arg_Integer(L, 2);
    } else {
        size_t length = 0;
        const char* text = Arg_Text(L, 2, &length);
        font->size = Str_ToInt(text);
        if (length >= 2 && Str_Cmp(text + length - 2, "pt") == 0) font->kind = kPointKind;
    }
    const char* name = Arg_Text(L, 3);
    // The pool keeps the first 31 units of a family; a longer name is cut
    // there, as every element's family is.
    if (*name) {
        Str_Utf8ToWBuf(name, Str_Len(name), family, familyUnits - 1);
        font->family = family;
    }
}

// e -> its inherited size: a number for pixels, "<size>pt" for points, the
// decimal size as text for any other kind; 0 for none
int GetFontSize(lua_State* L) {
    CBaseSprite* e = Arg_Element(L, 1);
    if (!e) {
        lua_pushinteger(L, 0);
        return 1;
    }
    int64_t kind = 0;
    int64_t size = e->GetFontSize(&kind);
    if (kind == 0)
        lua_pushinteger(L, static_cast<lua_Integer>(size));
    else if (kind == kPointKind)
        lua_pushfstring(L, "%dpt", static_cast<int>(size));
    else
        lua_pushfstring(L, "%d", static_cast<int>(size));
    return 1;
}

// text [, element] or text, size, family -> width, height in pixels
int GetTextSize(lua_State* L) {
    size_t length = 0;
    const char* text = Arg_Text(L, 1, &length);
    if (length > kMeasuredTextBytes)
        luaL_error(L, "GetTextSize: the text is longer than %d MB",
                   static_cast<int>(kMeasuredTextBytes >> 20));
    FontRequest font{Font_GetBaseName(), Font_GetDefaultSize(), Font_GetDefaultUnit(), 0};
    WChar family[32] = {};
    if (Arg_Count(L) >= 3) {
        ReadSizeAndFamily(L, &font, family, 32);
    } else if (Arg_Count(L) == 2) {
        // The element's inherited font; the defaults for none.
        if (CBaseSprite* e = Arg_Element(L, 2)) {
            int64_t kind = 0;
            font.family = e->GetFontFamily();
            font.size = e->GetFontSize(&kind);
            font.kind = static_cast<int>(kind);
            font.style = static_cast<int>(e->GetFontStyle());
        }
    }
    int64_t width = 0, height = 0;
    CEngineState* engine = CEngineState::PeekInstance();
    CFontPool* pool = engine ? engine->m_fontPool : nullptr;
    if (pool && font.size > 0 && font.size <= kMaxFontSize) {
        CFontHandle* handle = pool->GetFont(font.family, static_cast<int>(font.size), font.kind,
                                            font.style, 1);
        WChar* wide = Str_Utf8ToWDup(text);
        if (handle && wide) {
            width = handle->MeasureText(wide, -1);
            height = handle->GetHeight();
        }
        Mem_Free(wide);
    }
    lua_pushinteger(L, static_cast<lua_Integer>(width));
    lua_pushinteger(L, static_cast<lua_Integer>(height));
    return 2;
}

int GetScreenSize(lua_State* L) {
    Rect screen;
    Sys_GetScreenRect(&screen);
    lua_pushinteger(L, screen.w);
    lua_pushinteger(L, screen.h);
    return 2;
}

// path -> 1 when the page was saved there as a PNG file, else 0. Nothing is
// drawn while painting is paused or the surface is lost; a page may not write
// a protected file.
int SnapshotAsPng(lua_State* L) {
    const char* path = Arg_Text(L, 1);
    WChar wide[kBindingPathUnits];
    int result = 0;
    if (*path && Binding_ToWide(path, wide, kBindingPathUnits) &&
        ProtectedPath_ResolveForPageWrite(wide, nullptr, 0)) {
        File_Delete(wide);
        CEngineState* engine = CEngineState::PeekInstance();
        if (engine && engine->m_canvas &&
            !(engine->m_paintFlags & (kPaintPaused | kPaintSurfaceLost)))
            result = engine->m_canvas->Snapshot(wide) ? 1 : 0;
    }
    lua_pushinteger(L, result);
    return 1;
}

// first, second: the second switches the outline of every repainted
// rectangle; the engine keeps nothing of the first.
int CanvasLog(lua_State* L) {
    int64_t first = Arg_Integer(L, 1);
    int64_t second = Arg_Integer(L, 2);
    if (CEngineState* engine = CEngineState::PeekInstance()) {
        CEngine::SetCanvasLog(engine, first, second);
    }
    return 0;
}

const ScriptFunction kFunctions[] = {
    {"SetFontSize", SetFontSize},
    {"GetFontSize", GetFontSize},
    {"GetTextSize", GetTextSize},
    {"GetScreenSize", GetScreenSize},
    {"SnapshotAsPng", SnapshotAsPng},
    {"CanvasLog", CanvasLog},
    {nullptr, nullptr},
};

int Open(lua_State* L) { return Binding_OpenModule(L, nullptr, kFunctions); }

}  // namespace

const ScriptModule kTextMetricsModule = {"text metrics", Open, nullptr, nullptr};
