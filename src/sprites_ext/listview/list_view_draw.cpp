// The list view's drawing: the items meeting the viewport moved by the
// offset, a lifted item over them, the bar and the foreground; the
// software fast path that redraws only the list over its cached background
// while a finger is down; and the GL pass that uploads the textures of the
// items around the viewport before they scroll in.
#include <vector>

#include "engine/core/engine.h"
#include "graphics/bitmap/bitmap.h"
#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"
#include "sprites/base/sprite_rect.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/list_item/sprite_list_item.h"
#include "sprites_ext/listview/sprite_list_view.h"

namespace {

// The sum is taken in SpriteWide and passed through Sprite_Saturate, so scroll offsets added to
// device offsets do not wrap in int64_t.
int64_t Add(int64_t a, int64_t b) {
    return Sprite_Saturate(SpriteWide(a) + b);
}

// The device state a redraw outside the normal paint changes: Save reads it from the device and
// Restore puts it back, so the next paint finds the device as it was.
struct CanvasState {
    int64_t ox = 0, oy = 0, cx = 0, cy = 0, cw = 0, ch = 0;
};

CanvasState Save(GfxDevice* device) {
    CanvasState s;
    Device_GetOffset(device, &s.ox, &s.oy);
    Device_GetClipRect(device, &s.cx, &s.cy, &s.cw, &s.ch);
    return s;
}

// The offset goes back through the device, but the clip goes through the canvas's SetClip.
void Restore(CCanvas* canvas, const CanvasState& s) {
    Device_SetOffset(canvas->GetDevice(), s.ox, s.oy);
    canvas->SetClip(s.cx, s.cy, s.cw, s.ch);
}

}  // namespace

// Only when the base setup succeeds does this record the list's device origin. RedrawNow and
// PreloadTextures draw from m_drawOriginX/Y later, outside a paint, so they only work after at
// least one normal draw.
int CSpriteListView::BeginDraw(CCanvas* canvas, SpriteDrawSave* save) {
    const int result = CScrollBar::BeginDraw(canvas, save);
    if (result) Device_GetOffset(canvas->GetDevice(), &m_drawOriginX, &m_drawOriginY);
    return result;
}

int CSpriteListView::OnDraw(CCanvas* canvas) {
    if (!canvas) return 1;
    GfxDevice* device = canvas->GetDevice();
    int64_t ox = 0, oy = 0;
    Device_GetOffset(device, &ox, &oy);
    const bool horizontal = IsHorizontal();
    const int64_t offset = AxisOffset();
    // Only the axis coordinate moves by the scroll offset, so children placed in content
    // coordinates land where they scrolled to, while the other axis keeps the element's origin.
    Device_SetOffset(device, horizontal ? Add(ox, offset) : ox, horizontal ? oy : Add(oy, offset));

    std::vector<ListChild> children;
    VisibleChildren(0, AxisExtent(), false, true, &children);
    for (const ListChild& c : children) {
        // A handler run while drawing may take children away.
        if (IsOwnChild(c.child)) DrawThroughProtocol(c.child, canvas);
    }
    // Drawn after the other children so it sits above them. It is skipped if it is the foreground,
    // which is drawn last in element coordinates, or if it no longer carries the near flag.
    CBaseSprite* nearChild = m_index.nearChild;
    if (nearChild && nearChild != m_foreground && IsOwnChild(nearChild) &&
        (nearChild->m_flags & kSpriteFlagNear))
        DrawThroughProtocol(nearChild, canvas);
    // The offset goes back before the lifted item, the bar and the foreground, which all use
    // element coordinates.
    Device_SetOffset(device, ox, oy);

    // The lifted item's rect is overwritten with the drag position along the axis, so it is drawn,
    // and stays, where the finger holds it. Alpha drops to 128 for that one item and is then
    // restored for the bar and the foreground.
    if (IsItemDragRunning()) {
        CSpriteListItem* item = GetDraggedItem();
        if (horizontal)
            item->m_rect.x = m_draggedX;
        else
            item->m_rect.y = m_draggedY;
        const int64_t alpha = canvas->m_alpha;
        canvas->m_alpha = 128;
        DrawThroughProtocol(item, canvas);
        canvas->m_alpha = alpha;
    }
    DrawBar(canvas);
    if (CBaseSprite* foreground = Foreground()) DrawThroughProtocol(foreground, canvas);
    return 1;
}

// Redraws only the bar and the foreground at the list's screen position, setting the device offset
// there and back. With no foreground it draws nothing, not even the bar.
int CSpriteListView::DrawOverlay(CCanvas* canvas, CBaseSprite*) {
    CBaseSprite* foreground = Foreground();
    if (!canvas || !foreground) return 1;
    GfxDevice* device = canvas->GetDevice();
    int64_t ox = 0, oy = 0;
    Device_GetOffset(device, &ox, &oy);
    int64_t sx = 0, sy = 0;
    GetScreenPos(&sx, &sy);
    Device_SetOffset(device, sx, sy);
    DrawBar(canvas);
    DrawThroughProtocol(foreground, canvas);
    Device_SetOffset(device, ox, oy);
    return 1;
}

void CSpriteListView::FreeCache() {
    // OnMouseUp calls this at every release, so each scroll gesture captures a fresh background.
    m_backgroundCache = Bitmap_Free(m_backgroundCache);
}

// ---- The software fast path ----

void CSpriteListView::RedrawNow() {
    // In GL mode, or without a canvas, the fast path is not taken and an ordinary repaint is asked
    // for instead.
    CCanvas* canvas = m_engine ? m_engine->m_canvas : nullptr;
    if (!canvas || m_engine->m_glMode) {
        InvalidateSelf();
        return;
    }
    CanvasRect visible = m_rect;
    ClipRectToAncestors(&visible);
    if (SpriteRect_IsEmpty(visible)) return;
    // Without the page under the list nothing can be drawn over: the next
    // paint does it.
    if (!m_backgroundCache) {
        InvalidateSelf();
        return;
    }
    GfxDevice* device = canvas->GetDevice();
    const CanvasState saved = Save(device);
    // The order matters: clip to the visible part, overwrite it with the cached background
    // unblended at the draw origin, draw the list over it, then the border and the ancestors'
    // overlays. The device state is restored, and only that rectangle is flushed.
    canvas->SetClip(visible.x, visible.y, visible.w, visible.h);
    canvas->DrawBitmapNoBlend(m_backgroundCache, static_cast<int32_t>(m_drawOriginX),
                              static_cast<int32_t>(m_drawOriginY), 0, 0,
                              static_cast<int32_t>(m_backgroundCache->width),
                              static_cast<int32_t>(m_backgroundCache->height));
    Device_SetOffset(device, m_drawOriginX, m_drawOriginY);
    OnDraw(canvas);
    // Two 1-pixel rects the same size: a lighter one shifted by (1,1) and a darker one at (0,0). A
    // 100x40 list draws both at 99x39. The pen color is put back afterwards.
    if (m_flags & kSpriteFlagBorder) {
        const uint32_t pen = Device_GetPenColor(device);
        const int32_t w = static_cast<int32_t>(m_rect.w - 1);
        const int32_t h = static_cast<int32_t>(m_rect.h - 1);
        Device_SetPenColor(device, canvas->FilterColor(0xC0C0C0));
        Device_DrawRect(device, 1, 1, w, h);
        Device_SetPenColor(device, canvas->FilterColor(0x808080));
        Device_DrawRect(device, 0, 0, w, h);
        Device_SetPenColor(device, pen);
    }
    // Drawn after the list, so whatever the ancestors put over it is not hidden by the redraw.
    DrawAncestorOverlays(this, canvas);
    Restore(canvas, saved);
    canvas->FlushRect(visible.x, visible.y, visible.w, visible.h);
}

void CSpriteListView::CacheBackground() {
    CCanvas* canvas = m_engine ? m_engine->m_canvas : nullptr;
    if (!canvas || m_engine->m_glMode) return;
    // The bitmap is made once at the list's size and reused until FreeCache. If it cannot be made,
    // RedrawNow keeps falling back to InvalidateSelf.
    if (!m_backgroundCache) m_backgroundCache = canvas->CreateCompatibleBitmap(m_rect.w, m_rect.h);
    if (!m_backgroundCache) return;
    // The page up to the list, rendered without the list, lands in the cache.
    if (CEngine* engine = dynamic_cast<CEngine*>(m_engine))
        engine->DrawSpriteNow(this, m_backgroundCache);
}

// ---- Texture pre-loading ----

void CSpriteListView::PreloadTextures() {
    // Only vertical lists in GL mode get this, and not while painting is paused or the surface is
    // lost.
    if (IsHorizontal() || !m_engine || !m_engine->m_glMode || !m_engine->m_canvas) return;
    if (m_engine->m_paintFlags & (kPaintPaused | kPaintSurfaceLost)) return;
    CanvasRect visible = m_rect;
    ClipRectToAncestors(&visible);
    if (SpriteRect_IsEmpty(visible)) return;

    // From one viewport above what shows to one below it.
    const int64_t top = Sprite_Saturate(SpriteWide(visible.y) - m_drawOriginY);
    const int64_t from = Sprite_Saturate(SpriteWide(top) - visible.h);
    const int64_t to = Sprite_Saturate(SpriteWide(top) + 2 * SpriteWide(visible.h));
    std::vector<ListChild> children;
    VisibleChildren(from, to, true, false, &children);

    // The children draw into a collecting canvas rather than the screen. The device is offset by
    // the scroll along y and clipped to the same three viewport heights. RestoreInitParam at the
    // end resets the collector.
    CCanvasRXCollect collect(m_engine, m_engine->m_canvas);
    GfxDevice* device = collect.GetDevice();
    Device_SetOffset(device, m_drawOriginX, Add(m_drawOriginY, AxisOffset()));
    Device_SetClipRectRaw(device, visible.x, Sprite_Saturate(SpriteWide(visible.y) - visible.h),
                          visible.w, Sprite_Saturate(3 * SpriteWide(visible.h)));
    for (const ListChild& c : children) {
        CBaseSprite* child = c.child;
        if (!IsOwnChild(child)) continue;
        SpriteDrawSave save{};
        if (child->BeginDraw(&collect, &save)) {
            child->DrawContent(&collect);
            child->EndDraw(&collect, &save);
        }
    }
    collect.RestoreInitParam();
}
