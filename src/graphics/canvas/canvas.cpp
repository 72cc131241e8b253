/*
 * Implements the canvas by forwarding each operation to the GfxDevice it holds, clamping 64-bit
 * rectangles to the device's 32-bit arguments. Image draws and fills first pass their alpha
 * through EffectiveAlpha with m_alpha, then skip the draw, take the device's opaque call, or its
 * blended one. RenderOffscreen, DrawSpriteList and Snapshot reach the page root through the
 * element operations table, and Present either flushes the surface or hands over to
 * PlayTransition. SetFont keeps the current handle held and passes each replaced one through a
 * four-slot ring before letting it go.
 */
#include "graphics/canvas/canvas.h"

#include <cstdlib>
#include <utility>

#include "graphics/bitmap/bitmap.h"
#include "graphics/canvas/canvas_elements.h"
#include "graphics/canvas/canvas_frames.h"
#include "graphics/core/engine_state.h"
#include "graphics/device/gfx_device.h"
#include "graphics/font/font_handle.h"
#include "platform/base/mem.h"
#include "platform/containers/array.h"
#include "platform/port/sys_info.h"

namespace {

// Element coordinates are 64-bit; the device takes 32-bit ones. Values past
// the 32-bit range are held at its ends rather than wrapped.
int32_t Clamp32(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace

CCanvas::CCanvas(CEngineState* engine)
    : CBaseObject(engine),
      m_alpha(255),
      m_device(nullptr),
      m_font(nullptr),
      m_recentFonts{},
      m_recentFontNext(0),
      m_oldFrame(nullptr),
      m_newFrame(nullptr),
      m_width(0),
      m_height(0) {}

// ReleaseDevice also frees both frames; then the current handle and every recent slot are let go
// and nulled.
CCanvas::~CCanvas() {
    ReleaseDevice();
    CFontHandle::Drop(m_font);
    m_font = nullptr;
    for (CFontHandle*& recent : m_recentFonts) {
        CFontHandle::Drop(recent);
        recent = nullptr;
    }
}

// On failure the device stays null while the previous width and height remain stored.
int CCanvas::Create(int64_t width, int64_t height, int mode) {
    if (m_device) ReleaseDevice();
    m_device = Device_Create(width, height, mode);
    if (!m_device) return 0;
    m_width = width;
    m_height = height;
    return 1;
}

// Frames are freed before the device they were made against with Bitmap_Create.
int CCanvas::ReleaseDevice() {
    FreeOffscreen();
    Device_Free(m_device);
    m_device = nullptr;
    return 1;
}

void CCanvas::FreeOffscreen() {
    m_oldFrame = Bitmap_Free(m_oldFrame);
    m_newFrame = Bitmap_Free(m_newFrame);
}

int32_t CCanvas::EffectiveAlpha(int64_t canvasAlpha, int64_t alpha) {
    // A / 128 adds 1 for A from 128 to 255, so A = 255 multiplies by 256 / 256. A = 128, a = 255:
    // 255 * 129 / 256 = 128; A = 64: 63; A = 300: 255 * 302 / 256 = 300, held at 255.
    int64_t e = alpha * (canvasAlpha + canvasAlpha / 128) / 256;
    // A canvas alpha outside 0..255 must not hand the device an alpha
    // outside it either.
    if (e < 0) return 0;
    return e > 255 ? 255 : static_cast<int32_t>(e);
}

int32_t CCanvas::EffectiveAlpha(int64_t alpha) const {
    return EffectiveAlpha(m_alpha, alpha);
}

uint32_t CCanvas::FilterColor(uint32_t argb) const {
    // At canvas alpha 128, 0x00112233 counts as alpha 255 and comes back as 0x80112233.
    uint32_t a = argb >> 24;
    if (a == 0) a = 255;
    return (argb & 0x00FFFFFFu) | (static_cast<uint32_t>(EffectiveAlpha(a)) << 24);
}

CanvasRect CCanvas::RectOrCanvas(const CanvasRect* rect) const {
    return rect ? *rect : CanvasRect{0, 0, m_width, m_height};
}

// ---- Clip, frames, presenting ----

void CCanvas::SetClip(int64_t x, int64_t y, int64_t w, int64_t h) {
    Device_SetClipRect(m_device, x, y, w, h);
}

void CCanvas::ResetClip() {
    Device_ResetClipRect(m_device);
}

void CCanvas::RenderOffscreen(int includeFloating) {
    if (!m_device) return;
    // The old frame is made once at the canvas size and reused, each call rendering over it; if it
    // cannot be made nothing is rendered.
    if (!m_oldFrame) m_oldFrame = Bitmap_Create(m_device, m_width, m_height);
    if (!m_oldFrame) return;
    // The list stays empty when includeFloating is set or the engine, page root or CollectByFlags
    // hook is missing; Canvas_RenderFrame gets it either way.
    CPtrArray floating(128);
    if (!includeFloating && m_engine && m_engine->m_pageRoot &&
        Canvas_ElementOps().CollectByFlags) {
        Canvas_ElementOps().CollectByFlags(m_engine->m_pageRoot, kSpriteFlagTopFloat, &floating);
    }
    Canvas_RenderFrame(this, m_oldFrame, &floating);
}

void CCanvas::DrawSpriteList(int full, CPtrArray* list, int force) {
    if (!m_engine || !m_engine->m_pageRoot) return;
    const CanvasElementOps& ops = Canvas_ElementOps();
    CBaseSprite* root = m_engine->m_pageRoot;
    const int64_t count = list ? list->GetSize() : 0;
    if (!full) {
        // The page is drawn already; only the listed elements go on top.
        const int64_t lift =
            m_engine->m_cleanBarFlag && Sys_QueryLayoutFlag() == 0 ? m_engine->m_cleanBarHeight : 0;
        for (int64_t i = count - 1; i >= 0; --i) {
            auto* sprite = static_cast<CBaseSprite*>(list->GetAt(i));
            if (!sprite || !ops.IsVisibleInTree || !ops.IsVisibleInTree(sprite)) continue;
            if (lift && ops.MoveY) ops.MoveY(sprite, -lift);
            if (ops.DrawThroughProtocol) ops.DrawThroughProtocol(sprite, this);
            if (lift && ops.MoveY) ops.MoveY(sprite, lift);
        }
        return;
    }
    if (count == 0 && !force) return;
    // Offset and clip are saved, the page drawn from origin 0 over the whole surface, and both put
    // back before any element is shown again; the clip returns through the virtual SetClip, so a
    // subclass's version runs.
    int64_t ox = 0, oy = 0, cx = 0, cy = 0, cw = 0, ch = 0;
    Device_GetOffset(m_device, &ox, &oy);
    Device_GetClipRect(m_device, &cx, &cy, &cw, &ch);
    Device_SetOffset(m_device, 0, 0);
    ResetClip();
    ClearRect(0, 0, Clamp32(m_width), Clamp32(m_height));
    // Hidden for this drawing only; an element that was hidden already stays
    // hidden afterwards (only the ones hidden here are shown again).
    // Without memory for the marks every listed element is shown again.
    MemPtr<uint8_t> marks(count > 0 ? static_cast<uint8_t*>(Mem_Alloc(count)) : nullptr);
    uint8_t* hidden = marks.get();
    for (int64_t i = count - 1; i >= 0; --i) {
        auto* sprite = static_cast<CBaseSprite*>(list->GetAt(i));
        bool wasVisible = sprite && ops.IsVisible && ops.IsVisible(sprite);
        if (hidden) hidden[i] = wasVisible ? 1 : 0;
        if (wasVisible && ops.SetVisibleFlag) ops.SetVisibleFlag(sprite, 0);
    }
    // Either call is skipped when its hook is missing.
    if (ops.OnDraw) ops.OnDraw(root, this);
    if (ops.DrawPopupOf) ops.DrawPopupOf(root, this);
    Device_SetOffset(m_device, ox, oy);
    SetClip(cx, cy, cw, ch);
    for (int64_t i = count - 1; i >= 0; --i) {
        auto* sprite = static_cast<CBaseSprite*>(list->GetAt(i));
        if (sprite && (!hidden || hidden[i]) && ops.SetVisibleFlag) ops.SetVisibleFlag(sprite, 1);
    }
}

int CCanvas::Snapshot(const WChar* path) {
    if (!m_device) return 0;
    Bitmap* shot = Bitmap_Create(m_device, m_width, m_height);
    if (!shot) return 0;
    // Canvas_BeginFrameRender's answer must be handed to Canvas_EndFrameRender. An empty list with
    // force 1 redraws the whole page with nothing hidden; the surface is then read back with flip
    // 1.
    const uint32_t redirect = Canvas_BeginFrameRender(this, shot);
    CPtrArray none(128);
    DrawSpriteList(1, &none, 1);
    Device_CopyToBitmap(m_device, shot, 0, 0, 0, 0, Clamp32(m_width), Clamp32(m_height), 1);
    Canvas_EndFrameRender(this, shot, redirect);
    // The repaint request and freeing the shot happen whether or not the PNG is written.
    if (m_engine) m_engine->RequestFullRepaint();
    int saved = Bitmap_SavePng(shot, path);
    Bitmap_Free(shot);
    return saved;
}

void CCanvas::Present() {
    if (!m_oldFrame || !m_engine || !m_engine->m_pageChanged) {
        Device_FlushRect(m_device, 0, 0, m_width, m_height);
        return;
    }
    PlayTransition();
}

void CCanvas::FlushRect(int64_t x, int64_t y, int64_t w, int64_t h) {
    Device_FlushRect(m_device, x, y, w, h);
}

// ---- Fonts and text ----

CFontHandle* CCanvas::SetFont(CFontHandle* font) {
    CFontHandle* previous = m_font;
    // The current handle is let go outright, bypassing the recent slots, and null is answered
    // rather than that handle.
    if (!font) {
        CFontHandle::Drop(m_font);
        m_font = nullptr;
        return nullptr;
    }
    Device_SetFont(m_device, font->GetHandle());
    // The device font is set again; no hold changes.
    if (font == previous) return font;
    // The old handle is answered to the caller, who may put it back after a
    // font lookup that made the pool let go of it: the canvas's hold on it
    // moves to the recent slots, and the oldest recent handle is let go.
    CFontHandle::Hold(font);
    CFontHandle::Drop(m_recentFonts[m_recentFontNext]);
    m_recentFonts[m_recentFontNext] = previous;
    m_recentFontNext = (m_recentFontNext + 1) % kRecentFonts;
    m_font = font;
    return previous;
}

CFontHandle* CCanvas::GetFont() {
    return m_font;
}

void CCanvas::DrawText(int32_t x, int32_t y, const WChar* text, int64_t length,
                       int32_t extraWidth) {
    Device_DrawText(m_device, x, y, text, length, extraWidth);
}

// ---- Pictures ----

void CCanvas::DrawImage(Bitmap* image, int32_t dx, int32_t dy, int32_t sx, int32_t sy, int32_t w,
                        int32_t h, int32_t alpha) {
    // At canvas alpha 128 an alpha of 1 gives 1 * 129 / 256 = 0 and nothing is drawn.
    int32_t e = EffectiveAlpha(alpha);
    if (e < 1) return;
    if (e == 255) {
        Device_DrawBitmap(m_device, dx, dy, image, sx, sy, w, h);
    } else {
        Device_DrawBitmapAlpha(m_device, dx, dy, image, sx, sy, w, h, e);
    }
}

void CCanvas::TileImage(Bitmap* image, int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx,
                        int32_t sy, int32_t tileW, int32_t tileH, int32_t alpha) {
    int32_t e = EffectiveAlpha(alpha);
    if (e < 1) return;
    if (e == 255) {
        Device_TileBitmap(m_device, dx, dy, dw, dh, image, sx, sy, tileW, tileH);
    } else {
        Device_TileBitmapAlpha(m_device, dx, dy, dw, dh, image, sx, sy, tileW, tileH, e);
    }
}

Bitmap* CCanvas::CreateCompatibleBitmap(int64_t w, int64_t h) {
    return Bitmap_Create(m_device, w, h);
}

void CCanvas::CopyToBitmap(Bitmap* bitmap, int32_t dx, int32_t dy, int32_t sx, int32_t sy,
                           int32_t w, int32_t h) {
    Device_CopyToBitmap(m_device, bitmap, dx, dy, sx, sy, w, h, 0);
}

void CCanvas::CopyToBitmapEx(Bitmap* bitmap, int32_t dx, int32_t dy, int32_t sx, int32_t sy,
                             int32_t w, int32_t h, int flip) {
    Device_CopyToBitmap(m_device, bitmap, dx, dy, sx, sy, w, h, flip);
}

void CCanvas::DrawBitmapNoBlend(const Bitmap* bitmap, int32_t dx, int32_t dy, int32_t sx,
                                int32_t sy, int32_t w, int32_t h) {
    Device_DrawBitmapNoBlend(m_device, bitmap, dx, dy, sx, sy, w, h);
}

void CCanvas::DrawBitmapNoBlendEx(const Bitmap* bitmap, int32_t dx, int32_t dy, int32_t dw,
                                  int32_t dh, int32_t sx, int32_t sy, int32_t sw, int32_t sh) {
    Device_StretchBitmapNoBlend(m_device, bitmap, dx, dy, dw, dh, sx, sy, sw, sh);
}

void CCanvas::DrawBitmapNoBlendEx2(const Bitmap* bitmap, int32_t dx, int32_t dy, int32_t dw,
                                   int32_t dh, int32_t sx, int32_t sw, int32_t pivotX,
                                   int32_t pivotY, int32_t angle, int32_t alpha) {
    Device_DrawBitmapPerspectiveNoBlend(m_device, bitmap, dx, dy, dw, dh, sx, sw, pivotX, pivotY,
                                        angle, alpha);
}

void CCanvas::StretchImage(Bitmap* image, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                           int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t alpha) {
    // DrawImage applies the rule itself, so equal sizes leave before it is applied here and the
    // canvas alpha counts once.
    if (dw == sw && dh == sh) {
        DrawImage(image, dx, dy, sx, sy, dw, dh, alpha);
        return;
    }
    int32_t e = EffectiveAlpha(alpha);
    if (e < 1) return;
    if (e == 255) {
        Device_StretchBitmap(m_device, dx, dy, dw, dh, image, sx, sy, sw, sh);
    } else {
        Device_DrawBitmapScaled(m_device, dx, dy, dw, dh, image, sx, sy, sw, sh, e);
    }
}

void CCanvas::DrawImageRotated(Bitmap* image, int32_t x, int32_t y, int32_t w, int32_t h,
                               int32_t angle, uint32_t fit, int32_t alpha) {
    int32_t e = EffectiveAlpha(alpha);
    if (e < 1) return;
    if (e == 255) {
        Device_DrawBitmapRotated(m_device, x, y, w, h, image, angle, fit);
    } else {
        Device_DrawBitmapRotatedAlpha(m_device, x, y, w, h, image, angle, fit, e);
    }
}

void CCanvas::DrawImageRounded(Bitmap* image, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                               int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t rx,
                               int32_t ry, int32_t alpha) {
    Device_DrawBitmapRounded(m_device, dx, dy, dw, dh, image, sx, sy, sw, sh, rx, ry,
                             EffectiveAlpha(alpha));
}

void CCanvas::DrawImageVariant(Bitmap* image, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                               int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t alpha,
                               int32_t fade) {
    Device_DrawBitmapReflection(m_device, dx, dy, dw, dh, image, sx, sy, sw, sh,
                                EffectiveAlpha(alpha), fade);
}

void CCanvas::DrawImageSector(Bitmap* image, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                              int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t start,
                              int32_t sweep, int32_t alpha) {
    if (sweep == 0) return;
    // Magnitudes of 360 or more draw the whole rectangle; StretchImage gets the caller's alpha,
    // not e, so the rule applies once.
    if (sweep > -360 && sweep < 360) {
        Device_DrawBitmapSector(m_device, dx, dy, dw, dh, image, sx, sy, sw, sh, start, sweep,
                                EffectiveAlpha(alpha));
    } else {
        StretchImage(image, dx, dy, dw, dh, sx, sy, sw, sh, alpha);
    }
}

void CCanvas::DrawImagePerspective(Bitmap* image, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                                   int32_t sx, int32_t sw, int32_t pivotX, int32_t pivotY,
                                   int32_t angle, int32_t flags, int32_t alpha,
                                   const Bitmap* background) {
    int32_t e = EffectiveAlpha(alpha);
    if (e < 1) return;
    Device_DrawBitmapPerspective(m_device, dx, dy, dw, dh, image, sx, sw, pivotX, pivotY, angle,
                                 flags, e, background);
}

// ---- Rectangles ----

void CCanvas::DarkenRect(int32_t alpha, const CanvasRect* rect) {
    int32_t e = EffectiveAlpha(alpha);
    if (e < 1) return;
    CanvasRect r = RectOrCanvas(rect);
    Device_DimRect(m_device, e, Clamp32(r.x), Clamp32(r.y), Clamp32(r.w), Clamp32(r.h));
}

void CCanvas::FillRectAlpha(uint32_t rgb, int32_t alpha, const CanvasRect* rect) {
    int32_t e = EffectiveAlpha(alpha);
    if (e < 1) return;
    CanvasRect r = RectOrCanvas(rect);
    // The colour's alpha byte is forced full; the blend amount goes separately as e.
    Device_DrawShapeEx(m_device, rgb | 0xFF000000u, e, Clamp32(r.x), Clamp32(r.y), Clamp32(r.w),
                       Clamp32(r.h));
}

void CCanvas::RectEffect(const CanvasRect* rect, int32_t radius, int32_t strength) {
    CanvasRect r = RectOrCanvas(rect);
    // Neither the canvas alpha nor a cut-off applies.
    Device_BlurRect(m_device, Clamp32(r.x), Clamp32(r.y), Clamp32(r.w), Clamp32(r.h), radius,
                    strength);
}

// ---- Lines ----

void CCanvas::DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    Device_DrawLine(m_device, x1, y1, x2, y2);
}

void CCanvas::DrawThickLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width) {
    Device_DrawThickLine(m_device, x1, y1, x2, y2, width);
}

void CCanvas::DrawSoftLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width,
                           int32_t feather, uint32_t argb) {
    Device_DrawSoftLine(m_device, x1, y1, x2, y2, width, feather, argb);
}

void CCanvas::DrawLineEx(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t argb) {
    Device_DrawXorLine(m_device, x1, y1, x2, y2, argb);
}

void CCanvas::DrawDotLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const int64_t dx = std::llabs(static_cast<int64_t>(x2) - x1);
    const int64_t dy = std::llabs(static_cast<int64_t>(y2) - y1);
    const bool alongY = dx < dy;
    const int64_t extent = alongY ? dy : dx;
    if (extent == 0) return;
    // Start at the end with the smaller coordinate on the longer axis; the
    // other coordinate follows in 16.16 fixed point.
    int64_t major0 = alongY ? y1 : x1, minor0 = alongY ? x1 : y1;
    int64_t major1 = alongY ? y2 : x2, minor1 = alongY ? x2 : y2;
    if (major1 < major0) {
        std::swap(major0, major1);
        std::swap(minor0, minor1);
    }
    // The displacement is accumulated as a magnitude and truncated, then
    // applied towards the far end.
    const int64_t direction = minor1 < minor0 ? -1 : 1;
    // The per-pixel slope in 16.16, truncated, times 5. (0, 0) to (12, 3): stride 3 * 65536 / 12 *
    // 5 = 81920, dots at (0, 0), (5, 1) and (10, 2); 12 is not a multiple of 5, so the far end
    // stays undrawn.
    const int64_t stride = std::llabs(minor1 - minor0) * 65536 / extent * 5;
    const uint32_t pen = Device_GetPenColor(m_device);
    int64_t moved = 0;
    for (int64_t offset = 0; offset <= extent; offset += 5, moved += stride) {
        const int64_t major = major0 + offset;
        const int64_t minor = minor0 + direction * (moved >> 16);
        Device_SetPixel(m_device, Clamp32(alongY ? minor : major), Clamp32(alongY ? major : minor),
                        pen);
    }
}

void CCanvas::DrawRect(const CanvasRect* rect) {
    if (!rect) return;
    Device_DrawRect(m_device, Clamp32(rect->x), Clamp32(rect->y), Clamp32(rect->w),
                    Clamp32(rect->h));
}

// ---- Fills ----

namespace {
// The fill alpha of a colour on a canvas: its alpha byte (0 counts as 255)
// through the canvas alpha rule.
int32_t FillAlpha(const CCanvas& canvas, uint32_t argb) {
    // Below 0x1000000 the alpha byte is 0, which counts as 255.
    uint32_t a = argb < 0x1000000u ? 255 : argb >> 24;
    return canvas.EffectiveAlpha(a);
}
}  // namespace

void CCanvas::FillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t argb) {
    int32_t f = FillAlpha(*this, argb);
    if (f == 0) return;
    // The opaque path hands Device_FillShape the colour unchanged, alpha byte 0 included; f from 1
    // to 254 blends through Device_DrawShapeEx.
    if (f == 255) {
        Device_FillShape(m_device, x, y, w, h, argb);
    } else {
        Device_DrawShapeEx(m_device, argb, f, x, y, w, h);
    }
}

void CCanvas::FillPie(int32_t x, int32_t y, int32_t w, int32_t h, int32_t start, int32_t sweep,
                      uint32_t argb) {
    // No cut-off here: an f of 0 still reaches Device_FillPie, as alpha byte 0.
    uint32_t color = (argb & 0x00FFFFFFu) | (static_cast<uint32_t>(FillAlpha(*this, argb)) << 24);
    Device_FillPie(m_device, x, y, w, h, start, sweep, color);
}

int CCanvas::FillPolygon(const FillQuadShape* shape, int32_t feather, uint32_t argb) {
    uint32_t color = (argb & 0x00FFFFFFu) | (static_cast<uint32_t>(FillAlpha(*this, argb)) << 24);
    return Device_FillQuad(m_device, shape, feather, color);
}

void CCanvas::ClearRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    Device_ClearRect(m_device, x, y, w, h);
}
