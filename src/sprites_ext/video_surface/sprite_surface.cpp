// The video surface: a black area that shows the shared frame when there
// is one.
#include "sprites_ext/video_surface/sprite_surface.h"

#include <algorithm>
#include <vector>

#include "graphics/canvas/canvas.h"
#include "graphics/core/engine_state.h"
#include "platform/port/sys_info.h"
#include "platform/text/str.h"
#include "sprites_ext/attribute_values.h"
#include "sprites_ext/video_surface/surface_frame.h"

namespace {

// Every live surface, for redrawing them all when a new frame arrives.
std::vector<CSpriteSurface*>& LiveSurfaces() {
    static std::vector<CSpriteSurface*> surfaces;
    return surfaces;
}

// The screen that sizes the shared tables: with the status bar's height
// when one is shown over a layout that does not leave room for it.
CanvasRect ScreenOf(CEngineState* engine) {
    if (!engine) return CanvasRect{};
    CanvasRect r = engine->m_screenRect;
    if (engine->m_cleanBarFlag && Sys_QueryLayoutFlag() == 0) r.h += engine->m_cleanBarHeight;
    return r;
}

void FillBar(void* user, int64_t x, int64_t y, int64_t w, int64_t h) {
    static_cast<CCanvas*>(user)->FillRect(SpriteExt_ClampToInt32(x), SpriteExt_ClampToInt32(y),
                                          SpriteExt_ClampToInt32(w), SpriteExt_ClampToInt32(h), 0);
}

}  // namespace

CSpriteSurface::CSpriteSurface(CEngineState* engine)
    : CBaseSprite(engine), m_screen(ScreenOf(engine)) {
    SpriteSurface_Acquire(m_screen.w, m_screen.h);
    LiveSurfaces().push_back(this);
}

CSpriteSurface::CSpriteSurface(const CSpriteSurface& source)
    : CBaseSprite(source), m_style(source.m_style), m_screen(source.m_screen) {
    SpriteSurface_Acquire(m_screen.w, m_screen.h);
    LiveSurfaces().push_back(this);
}

CSpriteSurface::~CSpriteSurface() {
    auto& surfaces = LiveSurfaces();
    surfaces.erase(std::remove(surfaces.begin(), surfaces.end(), this), surfaces.end());
    SpriteSurface_Release(this);
}

void SpriteSurface_InvalidateAll() {
    // A copy: a redraw request never frees a surface, but stays safe if it did.
    const std::vector<CSpriteSurface*> surfaces = LiveSurfaces();
    for (CSpriteSurface* surface : surfaces) surface->Invalidate(nullptr);
}

int CSpriteSurface::OnDraw(CCanvas* canvas) {
    if (!canvas) return CBaseSprite::OnDraw(canvas);
    const int64_t w = m_rect.w > 0 ? m_rect.w : 0;
    const int64_t h = m_rect.h > 0 ? m_rect.h : 0;
    // Colour 0 has alpha 0, which counts as opaque: black.
    if (!SpriteSurface_MarkDrawn(this)) {
        FillBar(canvas, 0, 0, w, h);
    } else if (m_active) {
        if (!SpriteSurface_DrawFrame(canvas->GetDevice(), w, h, &FillBar, canvas))
            FillBar(canvas, 0, 0, w, h);
        m_frameShown = 1;
    }
    return CBaseSprite::OnDraw(canvas);
}

// ---- Attributes ----

SPRITE_CLASS_DEFINE(CSpriteSurface, CBaseSprite, "surface")

const SpritePropertyEntry CSpriteSurface::kPropertyTable[] = {
    {"style", kSpriteKindText, SpriteAccessor(&CSpriteSurface::SetProperty_Style), 0},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

int CSpriteSurface::SetProperty_Style(const char* text, int) {
    if (!text) return 0;
    static const char* const kNames[] = {"normal", "center", "tile"};
    for (int i = 0; i < 3; ++i) {
        if (Str_ICmp(text, kNames[i]) == 0) {
            m_style = i;
            return 1;
        }
    }
    return 0;
}
