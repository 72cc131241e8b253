// One frame's drawing: a full or partial repaint of the page root through
// the screen canvas, and DrawSpriteNow, which redraws one element at once.
#include <algorithm>
#include <cstdint>

#include "engine/core/engine.h"
#include "engine/core/engine_element_ops.h"
#include "engine/core/engine_entry.h"
#include "graphics/canvas/canvas.h"
#include "graphics/canvas/canvas_elements.h"
#include "graphics/core/app_ledger.h"
#include "graphics/device/gfx_device.h"
#include "graphics/pixmap/pixmap_pool.h"
#include "platform/base/geometry.h"
#include "platform/component/component.h"
#include "platform/time/clock.h"

namespace {
// The outline drawn around every repainted rectangle while it is switched on.
constexpr uint32_t kOutlineColor = 0xFFFF00FF;

Rect ToRect(const CanvasRect& r) {
    return Rect{static_cast<int32_t>(r.x), static_cast<int32_t>(r.y), static_cast<int32_t>(r.w),
                static_cast<int32_t>(r.h)};
}

CanvasRect ToCanvasRect(const Rect& r) {
    return CanvasRect{r.x, r.y, r.w, r.h};
}

// Gives the end edge, start plus length, held at INT64_MAX (or INT64_MIN for a negative length)
// when the sum overflows. For example, start INT64_MAX - 10 with length 20 gives INT64_MAX.
int64_t SaturatedEdge(int64_t start, int64_t length) {
    int64_t end = 0;
    if (!__builtin_add_overflow(start, length, &end)) return end;
    return length > 0 ? INT64_MAX : INT64_MIN;
}

// The part of a rectangle on the screen. Cut on the 64-bit rectangles
// before narrowing: a dirty or element rectangle may reach far beyond the
// 32-bit range, and its low bits alone would name some other area.
Rect CutToScreen(const CanvasRect& r, const CanvasRect& screen) {
    // For example, r {-50, 10, 200, 30} on screen {0, 0, 100, 100} gives left 0, top 10, right
    // min(150, 100) = 100 and bottom 40, so the result is {0, 10, 100, 30}.
    int64_t left = std::max(r.x, screen.x);
    int64_t top = std::max(r.y, screen.y);
    int64_t right = std::min(SaturatedEdge(r.x, r.w), SaturatedEdge(screen.x, screen.w));
    int64_t bottom = std::min(SaturatedEdge(r.y, r.h), SaturatedEdge(screen.y, screen.h));
    // No overlap, or a zero or negative size, yields an all-zero rectangle, which callers treat as
    // nothing to draw.
    if (right <= left || bottom <= top) return Rect{};
    return ToRect(CanvasRect{left, top, right - left, bottom - top});
}
}  // namespace

void CEngine::SetCanvasLog(CEngineState* engine, int64_t /*first*/, int64_t second) {
    if (engine) engine->m_outline = second != 0 ? 1 : 0;
}

void CEngine::Paint() {
    if (m_slide) {
        PaintSlide();
        return;
    }
    // Nothing is drawn unless the frame is marked dirty, nor while paused or while the surface is
    // lost.
    if (!(m_paintFlags & kPaintDirty) || (m_paintFlags & (kPaintPaused | kPaintSurfaceLost))) return;
    const EngineElementOps& ops = EngineElements_Ops();
    // The canvas is made on the first frame that gets this far, sized to the screen. On failure
    // the dirty flag is still set, so the next frame tries again.
    if (!m_canvas) {
        // The screen is the engine's own, whichever application shows first.
        AppLedgerScope engineOwn(kAppReleased);
        auto* canvas = new CCanvas(this);
        if (!canvas) return;
        // The host's choice of device (GL unless it asked for the software one).
        if (!canvas->Create(m_screenRect.w, m_screenRect.h, Engine_GetScreenDevice())) {
            delete canvas;
            return;
        }
        m_canvas = canvas;
        m_glMode = Device_GetMode(canvas->GetDevice()) == kDeviceModeGL ? 1 : 0;
        if (m_pageRoot) {
            int transparent = ops.IsTransparent ? ops.IsTransparent(m_pageRoot) : 0;
            // The page's transparency sets the device option only once, when the canvas is made.
            Device_SetOption(canvas->GetDevice(), transparent ? 1 : 0);
        }
    }
    if (!m_pageRoot) return;
    m_paintFlags &= ~kPaintDirty;
    uint32_t now = Sys_GetTickMs();
    GfxDevice* device = m_canvas->GetDevice();
    const CanvasElementOps& draw = Canvas_ElementOps();
    // area is computed in both modes. A partial frame draws only there, and the outline uses it
    // either way.
    Rect area = CutToScreen(m_dirtyRect, m_screenRect);
    bool dirtyEmpty = m_dirtyRect.w == 0 || m_dirtyRect.h == 0;
    // GL mode always repaints in full. A dirty rectangle with zero width or height means no
    // partial area was recorded, so the whole screen is redrawn.
    bool full = m_glMode || (m_paintFlags & kPaintFullRepaint) || m_pageChanged || dirtyEmpty;

    if (full) {
        Rect screen = ToRect(m_screenRect);
        Device_BeginPaint(device, &screen);
        // The dirty rectangle is emptied before drawing, so any area marked during this frame's
        // draw is left for the next one.
        m_dirtyRect = CanvasRect{};
        m_paintFlags &= ~kPaintFullRepaint;
        if (m_pixmapPool) m_pixmapPool->BeginPaint(now);
        m_canvas->ResetClip();
        m_canvas->ClearRect(0, 0, screen.w, screen.h);
    } else {
        m_dirtyRect = CanvasRect{};
        // A dirty area wholly off the screen ends the frame here, with the dirty flag already
        // cleared.
        if (area.w == 0 || area.h == 0) return;
        Device_BeginPaint(device, &area);
        if (m_pixmapPool) m_pixmapPool->BeginPaint(now);
        m_canvas->SetClip(area.x, area.y, area.w, area.h);
        m_canvas->ClearRect(area.x, area.y, area.w, area.h);
    }
    if (draw.OnDraw) draw.OnDraw(m_pageRoot, m_canvas);
    // Components of the paint kind draw after the page and before popups; popups go last and so
    // lie on top.
    Component_BroadcastMessage(kMoldPaint, kComponentPaintMessage, nullptr, nullptr);
    if (draw.DrawPopupOf && m_pageRoot) draw.DrawPopupOf(m_pageRoot, m_canvas);
    if (!full) m_canvas->ResetClip();
    if (m_outline) {
        Device_SetPenColor(device, m_canvas->FilterColor(kOutlineColor));
        CanvasRect outline = ToCanvasRect(area);
        m_canvas->DrawRect(&outline);
    }
    if (m_pixmapPool) m_pixmapPool->EndPaint();
    // A full frame presents the whole canvas, while a partial one flushes only its area.
    if (full) {
        m_canvas->Present();
        Rect screen = ToRect(m_screenRect);
        Device_EndPaint(device, &screen);
    } else {
        m_canvas->FlushRect(area.x, area.y, area.w, area.h);
        Device_EndPaint(device, &area);
    }
}

// Redraws the page tree clipped to one element's on-screen part, at once and outside Paint: no
// dirty flag changes and nothing is presented or flushed. m_immediateSprite and m_immediateValue
// are set only while the tree draws. Returns 0 on any missing input or hook, a failed ScreenRect,
// or an element off screen.
int CEngine::DrawSpriteNow(CBaseSprite* element, void* value) {
    const EngineElementOps& ops = EngineElements_Ops();
    if (!element || !m_canvas || !value || !ops.ScreenRect) return 0;
    CanvasRect onScreen;
    if (!ops.ScreenRect(element, &onScreen)) return 0;
    Rect area = CutToScreen(onScreen, m_screenRect);
    if (area.w == 0 || area.h == 0) return 0;
    const CanvasElementOps& draw = Canvas_ElementOps();
    m_immediateSprite = element;
    m_immediateValue = value;
    m_canvas->ClearRect(area.x, area.y, area.w, area.h);
    m_canvas->SetClip(area.x, area.y, area.w, area.h);
    if (m_pageRoot) {
        if (draw.OnDraw) draw.OnDraw(m_pageRoot, m_canvas);
        if (draw.DrawPopupOf) draw.DrawPopupOf(m_pageRoot, m_canvas);
    }
    m_immediateSprite = nullptr;
    m_immediateValue = nullptr;
    m_canvas->ResetClip();
    return 1;
}
