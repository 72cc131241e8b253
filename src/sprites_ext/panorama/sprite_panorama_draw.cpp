// The panorama's drawing: the tiled background at a quarter of the page
// speed, the pages in view in laps, the foreground on top, and the drag's
// immediate repaint from a snapshot of what lies under the panorama.
#include "engine/core/engine.h"
#include "graphics/bitmap/bitmap.h"
#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"
#include "graphics/pixmap/pixmap.h"
#include "sprites/base/sprite_rect.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/attribute_values.h"
#include "sprites_ext/panorama/sprite_panorama.h"
#include "sprites_ext/panorama_item/sprite_panorama_item.h"

namespace {

// Narrows a 64-bit coordinate to the 32-bit range that the canvas drawing calls take, using
// SpriteExt_ClampToInt32.
int32_t C32(int64_t value) {
    return SpriteExt_ClampToInt32(value);
}

// Rounds toward negative infinity, where C++ division truncates toward zero. For example,
// FloorDiv(-5, 4) first gives -5/4 = -1; the remainder -1 is nonzero and the signs differ, so q
// becomes -2. The tile and lap arithmetic relies on this so that a negative start lands on the
// tile or lap that covers it. b must be nonzero.
int64_t FloorDiv(SpriteWide a, int64_t b) {
    SpriteWide q = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0))) --q;
    return Sprite_Saturate(q);
}

}  // namespace

// ---- The background ----

Bitmap* CSpritePanorama::LoadBackground() {
    // Returns null when there is no engine, no pool or an empty path. A pixmap already held in
    // m_background is only touched in the pool; it is fetched by path only the first time.
    CPixmapPool* pool = m_engine ? m_engine->m_pixmapPool : nullptr;
    if (!pool || !m_backgroundPath[0]) return nullptr;
    if (m_background.pixmap)
        pool->TouchPixmap(&m_background);
    else
        pool->GetPixmap(m_backgroundPath, &m_background);
    CPixmap* pixmap = m_background.pixmap;
    if (!pixmap) return nullptr;
    // A pool entry can exist without its bitmap, so the bitmap is loaded on demand here.
    if (!pixmap->GetBitmap()) pixmap->Load(m_backgroundPath, 0, 0, 0);
    return pixmap->GetBitmap();
}

// Hands the pixmap back to the pool, undoing LoadBackground; FreeCache calls it.
void CSpritePanorama::ReleaseBackground() {
    CPixmapPool* pool = m_engine ? m_engine->m_pixmapPool : nullptr;
    if (pool) pool->ReleasePixmap(m_backgroundPath, &m_background);
}

void CSpritePanorama::DrawBackground(CCanvas* canvas) {
    Bitmap* image = LoadBackground();
    if (!image) return;
    // tile is the length of one repeat of the image along the scroll axis: its width when
    // horizontal, its height when vertical.
    const int64_t w = Bitmap_GetWidth(image), h = Bitmap_GetHeight(image);
    const int64_t tile = Horizontal() ? w : h;
    if (w < 1 || h < 1) return;
    GfxDevice* device = canvas->GetDevice();
    // A quarter of the page movement.
    const int64_t shift = Position() >> 2;
    // The tiles are drawn at the panorama origin plus m_pos, moved along the axis by a quarter of
    // Position(). For example, Position() -400 gives a shift of -100, so the background scrolls at
    // a quarter of the page speed.
    const int a = Axis();
    int64_t origin[2] = {m_origin[0] + m_pos[0], m_origin[1] + m_pos[1]};
    origin[a] += shift;
    Device_SetOffset(device, origin[0], origin[1]);
    // The panorama's start in the tiles' coordinates, and the tile that
    // covers it.
    const int64_t start = m_origin[a] - origin[a];
    // Snaps the start down to a tile boundary. For example, start -150 with tile 100 gives
    // FloorDiv -2, so first = -200, the tile that covers -150.
    const int64_t first = FloorDiv(start, tile) * tile;
    const int64_t end = start + Viewport();
    // Tiles are laid from first until they pass the viewport's end, so the image repeats without
    // gaps however far the panorama has scrolled.
    for (int64_t t = first; t < end; t += tile) {
        if (Horizontal())
            canvas->DrawImage(image, C32(t), 0, 0, 0, C32(w), C32(h), 255);
        else
            canvas->DrawImage(image, 0, C32(t), 0, 0, C32(w), C32(h), 255);
    }
    // Puts back the offset recorded in BeginDraw, so whatever is drawn next is not shifted by the
    // parallax.
    Device_SetOffset(device, m_origin[0], m_origin[1]);
}

// ---- Pages ----

void CSpritePanorama::DrawPages(CCanvas* canvas) {
    const int64_t total = m_totalExtent;
    const int64_t count = m_pages.Count();
    // With nothing to lay out there is nothing to draw; this also keeps total from reaching
    // FloorDiv as a zero divisor.
    if (total < 1 || count == 0) return;
    GfxDevice* device = canvas->GetDevice();
    const int64_t savedAlpha = canvas->m_alpha;
    // While a drag is under way (m_dragState 1), pages draw at m_dragAlpha; the saved alpha is
    // restored at the end.
    if (m_dragState == 1) canvas->m_alpha = m_dragAlpha;
    const int a = Axis();
    // P is the scroll position that all page coordinates are shifted by, V is the viewport length,
    // and shiftAlong is the panorama's own m_pos along the axis.
    const int64_t P = Position(), V = Viewport(), shiftAlong = m_pos[a];
    int64_t origin[2] = {m_origin[0] + m_pos[0], m_origin[1] + m_pos[1]};
    origin[a] += P;
    Device_SetOffset(device, origin[0], origin[1]);

    // From the lap holding the viewport's start.
    SpriteWide lapStart = SpriteWide(total) * FloorDiv(-(SpriteWide(P) + shiftAlong), total);
    // lapStart is the lap boundary at or below -(P + shiftAlong). For example, with total 1000, P
    // -2500 and shiftAlong 0, FloorDiv(2500, 1000) = 2, so lapStart = 2000 and the lap begins at
    // 2000 + P = -500, before the viewport. At most four laps are drawn, and each lap walks every
    // page in order.
    for (int lap = 0; lap < 4; ++lap) {
        SpriteWide b = lapStart;
        for (int64_t i = 0; i < count; ++i) {
            // Once a page starts at or past the viewport's end, the rest of this lap is out of
            // view.
            if (b + P >= V) break;
            CBaseSprite* page = PageAt(i);
            const int64_t e = ExtentOf(page);
            // Only pages overlapping [0, V) after the shift are repositioned and drawn; the others
            // keep their old rect.
            if (b + P + shiftAlong < V && b + P + shiftAlong + e > 0) {
                // The page's rect coordinate along the axis is rewritten to its place in this lap,
                // which lets one sprite be drawn in several laps.
                int64_t& along = Horizontal() ? page->m_rect.x : page->m_rect.y;
                // A page drawn in another lap stands there until the next
                // layout puts it back.
                if (along != Sprite_Saturate(b)) m_pagesMoved = true;
                along = Sprite_Saturate(b);
                CBaseSprite::DrawThroughProtocol(page, canvas);
                // The page over the viewport's centre hears it once.
                if (i != m_lastSelected && b + P < V / 2 && V / 2 < b + P + e) {
                    // Recording the index keeps OnPageSelect from firing again on every redraw
                    // while the same page stays centred.
                    m_lastSelected = i;
                    page->CallHandlerSprite(kHandlerOnPageSelect, 0);
                }
            }
            // Pages sit end to end, each starting where the previous one's extent ends.
            b += e;
        }
        // A bounded panorama draws only the first lap.
        if (m_style == kPanoramaBounded) break;
        lapStart += total;
        // Stops once the next lap would begin past the viewport's end.
        if (lapStart + P + shiftAlong >= V) break;
    }
    canvas->m_alpha = savedAlpha;
    Device_SetOffset(device, m_origin[0], m_origin[1]);
}

int CSpritePanorama::BeginDraw(CCanvas* canvas, SpriteDrawSave* save) {
    if (!CBaseSprite::BeginDraw(canvas, save)) return 0;
    // m_origin is the base offset that every panorama drawing step computes from and restores to.
    Device_GetOffset(canvas->GetDevice(), &m_origin[0], &m_origin[1]);
    return 1;
}

int CSpritePanorama::OnDraw(CCanvas* canvas) {
    if (!canvas) return 1;
    PrunePages();
    // The order is background, then pages, then the foreground on top.
    if (m_backgroundPath[0]) DrawBackground(canvas);
    DrawPages(canvas);
    // The offset is reset before the foreground, so the foreground draws at the panorama origin
    // without the page shift.
    Device_SetOffset(canvas->GetDevice(), m_origin[0], m_origin[1]);
    if (m_foreground) CBaseSprite::DrawThroughProtocol(m_foreground, canvas);
    return 1;
}

int CSpritePanorama::DrawOverlay(CCanvas* canvas, CBaseSprite*) {
    if (!canvas || !m_foreground) return 1;
    GfxDevice* device = canvas->GetDevice();
    int64_t sx = 0, sy = 0, ox = 0, oy = 0;
    GetScreenPos(&sx, &sy);
    Device_GetOffset(device, &ox, &oy);
    // Draws the foreground again at the panorama's screen position plus m_pos. The caller's offset
    // is saved and restored around it.
    Device_SetOffset(device, sx + m_pos[0], sy + m_pos[1]);
    CBaseSprite::DrawThroughProtocol(m_foreground, canvas);
    Device_SetOffset(device, ox, oy);
    return 1;
}

// ---- Geometry ----

void CSpritePanorama::ChildToParent(int64_t* x, int64_t* y, CBaseSprite* child) {
    CBaseSprite::ChildToParent(x, y, child);
    // The foreground stays fixed. Pages are shifted along the axis by Position(), to match where
    // DrawPages drew them.
    if (child == m_foreground) return;
    // Pages move with the position.
    int64_t* along = Horizontal() ? x : y;
    if (along) *along = Sprite_Saturate(SpriteWide(*along) + Position());
}

CanvasRect CSpritePanorama::GetBoundRect() {
    // The bounds are m_rect alone, so pages laid outside it in other laps do not widen them.
    return m_rect;
}

void CSpritePanorama::SetRect(int64_t x, int64_t y, int64_t w, int64_t h) {
    // A snapshot sized for the old rect would not match the new one.
    FreeDragSnapshot();
    CBaseSprite::SetRect(x, y, w, h);
}

void CSpritePanorama::FreeCache() {
    // Both resources are rebuilt on demand: the snapshot at the next drag, the background at the
    // next draw.
    FreeDragSnapshot();
    ReleaseBackground();
}

// ---- The drag's immediate repaint ----

void CSpritePanorama::FreeDragSnapshot() {
    if (m_dragSnapshot) m_dragSnapshot = Bitmap_Destroy(m_dragSnapshot);
    m_dragSnapshot = nullptr;
}

void CSpritePanorama::TakeDragSnapshot() {
    // Only software drawing repaints at once; GL redraws every frame.
    CEngine* engine = dynamic_cast<CEngine*>(m_engine);
    if (!engine || engine->m_glMode || !engine->m_canvas) return;
    // An empty rect cannot be snapshotted.
    if (m_rect.w < 1 || m_rect.h < 1) return;
    // The snapshot is reused across drags until SetRect or FreeCache frees it.
    if (!m_dragSnapshot)
        m_dragSnapshot = engine->m_canvas->CreateCompatibleBitmap(m_rect.w, m_rect.h);
    if (!m_dragSnapshot) return;
    engine->DrawSpriteNow(this, m_dragSnapshot);
}

void CSpritePanorama::RepaintNow() {
    CCanvas* canvas = m_engine ? m_engine->m_canvas : nullptr;
    // Without a snapshot, without a canvas, or in GL mode, the panorama only invalidates and waits
    // for the next frame.
    if (!m_dragSnapshot || !canvas || m_engine->m_glMode) {
        Invalidate(nullptr);
        return;
    }
    CanvasRect area = m_rect;
    // Only the part left visible by the ancestors' clips is painted; if none is left, nothing is.
    ClipRectToAncestors(&area);
    if (SpriteRect_IsEmpty(area)) return;
    GfxDevice* device = canvas->GetDevice();
    int64_t ox = 0, oy = 0, sx = 0, sy = 0;
    CanvasRect saved{};
    // The offset and clip are saved here so they can be restored once the immediate paint is done.
    Device_GetOffset(device, &ox, &oy);
    Device_GetClipRect(device, &saved.x, &saved.y, &saved.w, &saved.h);
    GetScreenPos(&sx, &sy);
    canvas->SetClip(area.x, area.y, area.w, area.h);
    // What lies under the panorama, then the panorama over it.
    canvas->DrawBitmapNoBlend(m_dragSnapshot, C32(sx), C32(sy), 0, 0, C32(m_rect.w), C32(m_rect.h));
    Device_SetOffset(device, sx, sy);
    // OnDraw takes m_origin as its base offset, so it must be the panorama's screen position for
    // this direct paint.
    m_origin[0] = sx;
    m_origin[1] = sy;
    OnDraw(canvas);
    if (m_flags & kSpriteFlagBorder) {
        // The offset is already the panorama's screen position, so the outline uses local
        // coordinates.
        const CanvasRect outline{0, 0, m_rect.w - 1, m_rect.h - 1};
        canvas->DrawRect(&outline);
    }
    // Ancestors' overlays are drawn over the fresh paint so that anything layered above the
    // panorama is not lost.
    DrawAncestorOverlays(this, canvas);
    Device_SetOffset(device, ox, oy);
    canvas->SetClip(saved.x, saved.y, saved.w, saved.h);
    // Only the clipped area is pushed to the screen.
    canvas->FlushRect(area.x, area.y, area.w, area.h);
}
