// The panorama page's drawing: the snapshot the fold and shrink effects
// draw from, the revealed panel flat or folded in two, and the content
// flat, folded like an accordion or shrunk.
#include <cmath>

#include "graphics/bitmap/bitmap.h"
#include "graphics/canvas/canvas.h"
#include "graphics/core/engine_state.h"
#include "graphics/device/gfx_device.h"
#include "platform/time/clock.h"
#include "sprites/base/sprite_rect.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/attribute_values.h"
#include "sprites_ext/panorama/sprite_panorama.h"
#include "sprites_ext/panorama_item/sprite_panorama_item.h"

namespace {

int32_t C32(int64_t value) {
    return SpriteExt_ClampToInt32(value);
}

// The fold's tilt for a part r of the whole p: acos(r / p) in degrees, an
// eighth of it.
int32_t Tilt(int64_t r, int64_t p) {
    double ratio = static_cast<double>(r) / static_cast<double>(p);
    if (ratio > 1) ratio = 1;
    if (ratio < -1) ratio = -1;
    return static_cast<int32_t>(std::acos(ratio) * 180.0 / M_PI / 8.0);
}

// Copies the screen region of (x, y, w, h) that lies inside the area into
// the bitmap, at its place relative to (x, y).
void CopyRegion(CCanvas* canvas, Bitmap* bitmap, const CanvasRect& region, const CanvasRect& area) {
    const CanvasRect r = SpriteRect_Intersect(region, area);
    if (SpriteRect_IsEmpty(r)) return;
    canvas->CopyToBitmap(bitmap, C32(r.x - region.x), C32(r.y - region.y), C32(r.x), C32(r.y),
                         C32(r.w), C32(r.h));
}

}  // namespace

// ---- The snapshot ----

void CSpritePanoramaItem::TakeSnapshot(uint8_t side) {
    CCanvas* canvas = m_engine ? m_engine->m_canvas : nullptr;
    CBaseSprite* panel = side == kPanelSideLeft ? m_leftPanel : m_rightPanel;
    if (!canvas || !panel || m_rect.w < 1 || m_rect.h < 1) return;
    const uint32_t start = Sys_GetTickMs();
    GfxDevice* device = canvas->GetDevice();
    int64_t ox = 0, oy = 0, sx = 0, sy = 0;
    CanvasRect clip{};
    Device_GetOffset(device, &ox, &oy);
    Device_GetClipRect(device, &clip.x, &clip.y, &clip.w, &clip.h);
    GetScreenPos(&sx, &sy);
    const CanvasRect page{sx, sy, m_rect.w, m_rect.h};
    const int64_t bar = m_engine->m_cleanBarFlag ? m_engine->m_cleanBarHeight : 0;
    const CanvasRect screen{0, 0, m_engine->m_screenRect.w, m_engine->m_screenRect.h + bar};
    const CanvasRect area = SpriteRect_Intersect(page, screen);
    if (SpriteRect_IsEmpty(area)) return;
    canvas->ClearRect(C32(area.x), C32(area.y), C32(area.w), C32(area.h));
    canvas->SetClip(area.x, area.y, area.w, area.h);

    if (m_foldMode == kFoldSide) {
        // The panel alone, as wide as it opens.
        const int64_t preview = side == kPanelSideLeft ? m_preview[0] : m_preview[1];
        const int64_t width = m_rect.w - preview;
        Device_SetOffset(device, sx + panel->m_rect.x, sy + panel->m_rect.y);
        panel->OnDraw(canvas);
        FreeSnapshot();
        if (width >= 1) m_snapshot = canvas->CreateCompatibleBitmap(width, m_rect.h);
        const int64_t from = side == kPanelSideLeft ? sx : sx + m_preview[1];
        if (m_snapshot) CopyRegion(canvas, m_snapshot, CanvasRect{from, sy, width, m_rect.h}, area);
    } else {
        // The content without its panels, at the page's size.
        Device_SetOffset(device, sx, sy);
        for (CBaseSprite* c = m_firstChild; c; c = c->m_nextSibling) {
            if (!IsPanel(c)) CBaseSprite::DrawThroughProtocol(c, canvas);
        }
        // A page that changed size needs a snapshot of its new size.
        if (m_snapshot &&
            (Bitmap_GetWidth(m_snapshot) != m_rect.w || Bitmap_GetHeight(m_snapshot) != m_rect.h)) {
            Bitmap_Destroy(m_snapshot);
            m_snapshot = nullptr;
        }
        if (!m_snapshot) m_snapshot = canvas->CreateCompatibleBitmap(m_rect.w, m_rect.h);
        if (m_snapshot) CopyRegion(canvas, m_snapshot, page, area);
    }
    Device_SetOffset(device, ox, oy);
    canvas->SetClip(clip.x, clip.y, clip.w, clip.h);
    // A device too slow for the effect draws the page flat from now on.
    if (static_cast<uint32_t>(Sys_GetTickMs() - start) > kSnapshotGuardMs) m_foldMode = kFoldNone;
    m_engine->InvalidateRect(area);
}

// ---- Drawing ----

void CSpritePanoramaItem::DrawChildrenAt(CCanvas* canvas, int64_t originX, int64_t originY) {
    GfxDevice* device = canvas->GetDevice();
    Device_SetOffset(device, originX, originY);
    for (CBaseSprite* c = m_firstChild; c; c = c->m_nextSibling) {
        if (!IsPanel(c)) CBaseSprite::DrawThroughProtocol(c, canvas);
    }
}

void CSpritePanoramaItem::DrawSideFold(CCanvas* canvas, int64_t ox, int64_t oy, bool left) {
    const int64_t P = Bitmap_GetWidth(m_snapshot);
    const int64_t s = m_offset < 0 ? -m_offset : m_offset;
    if (P < 1 || s < 1) return;
    const int64_t h = m_rect.h;
    const int32_t K = Tilt(s, P);
    const int32_t shade = -static_cast<int32_t>(55 + 200 * s / P);
    const int64_t stripX = ox + (left ? 0 : m_rect.w + m_offset);
    // The half that faces away from the light is shaded.
    const int32_t leftAlpha = left ? 255 : shade;
    const int32_t rightAlpha = left ? shade : 255;
    canvas->DrawBitmapNoBlendEx2(m_snapshot, C32(stripX), C32(oy), C32(s / 2), C32(h), 0,
                                 C32(P / 2), 0, C32(h / 2), K, leftAlpha);
    canvas->DrawBitmapNoBlendEx2(m_snapshot, C32(stripX + s / 2), C32(oy), C32(s - s / 2), C32(h),
                                 C32(P / 2), C32(P - P / 2), C32(P), C32(h / 2), -K, rightAlpha);
}

void CSpritePanoramaItem::DrawCentreFold(CCanvas* canvas, int64_t ox, int64_t oy) {
    const int64_t w = m_rect.w, h = m_rect.h;
    const int64_t L = PreviewFor(m_offset);
    const int64_t P = w - L;
    const int64_t s = m_offset < 0 ? -m_offset : m_offset;
    const int64_t V = P - s;
    if (P < 1) return;
    const int32_t K = Tilt(V, P);
    const int32_t shade = -static_cast<int32_t>(55 + 200 * V / P);
    const int32_t leftAlpha = m_offset > 0 ? shade : 255;
    const int32_t rightAlpha = m_offset > 0 ? 255 : shade;
    if (m_offset >= 1) {
        // The preview stays flat at the left; the rest folds into the
        // space left at the right.
        canvas->DrawBitmapNoBlend(m_snapshot, C32(ox + m_offset), C32(oy), 0, 0, C32(L), C32(h));
        if (V < 1) return;
        const int64_t x = ox + w - V;
        canvas->DrawBitmapNoBlendEx2(m_snapshot, C32(x), C32(oy), C32(V / 2), C32(h), C32(L),
                                     C32(P / 2), C32(L), C32(h / 2), K, leftAlpha);
        canvas->DrawBitmapNoBlendEx2(m_snapshot, C32(x + V / 2), C32(oy), C32(V - V / 2), C32(h),
                                     C32(L + P / 2), C32(P - P / 2), C32(w), C32(h / 2), -K,
                                     rightAlpha);
    } else {
        canvas->DrawBitmapNoBlend(m_snapshot, C32(ox + V), C32(oy), C32(P), 0, C32(L), C32(h));
        if (V < 1) return;
        canvas->DrawBitmapNoBlendEx2(m_snapshot, C32(ox), C32(oy), C32(V / 2), C32(h), 0,
                                     C32(P / 2), 0, C32(h / 2), K, leftAlpha);
        canvas->DrawBitmapNoBlendEx2(m_snapshot, C32(ox + V / 2), C32(oy), C32(V - V / 2), C32(h),
                                     C32(P / 2), C32(P - P / 2), C32(P), C32(h / 2), -K,
                                     rightAlpha);
    }
}

void CSpritePanoramaItem::DrawShrunk(CCanvas* canvas, int64_t ox, int64_t oy) {
    const double g = ShrinkFraction();
    const int64_t h = m_rect.h;
    const int64_t shrunk = g >= 1 ? 0 : static_cast<int64_t>((1 - g) * static_cast<double>(h));
    canvas->DrawBitmapNoBlendEx(m_snapshot, C32(ox + m_offset), C32(oy + (h - shrunk) / 2),
                                C32(m_rect.w), C32(shrunk), 0, 0, C32(Bitmap_GetWidth(m_snapshot)),
                                C32(Bitmap_GetHeight(m_snapshot)));
}

int CSpritePanoramaItem::OnDraw(CCanvas* canvas) {
    if (!canvas) return 1;
    CheckPanels();
    GfxDevice* device = canvas->GetDevice();
    int64_t ox = 0, oy = 0;
    Device_GetOffset(device, &ox, &oy);
    CBaseSprite* panel = RevealedPanel(nullptr);
    if (panel) {
        if (m_snapshot && m_foldMode == kFoldSide)
            DrawSideFold(canvas, ox, oy, m_offset > 0);
        else
            CBaseSprite::DrawThroughProtocol(panel, canvas);
    }
    if (panel && m_snapshot && m_foldMode == kFoldCentre) {
        DrawCentreFold(canvas, ox, oy);
    } else if (panel && m_snapshot && m_foldMode == kFoldNone && m_previewReduce != 0) {
        DrawShrunk(canvas, ox, oy);
    } else {
        DrawChildrenAt(canvas, ox + m_offset, oy);
    }
    Device_SetOffset(device, ox, oy);
    return 1;
}

// ---- Geometry ----

void CSpritePanoramaItem::ChildToParent(int64_t* x, int64_t* y, CBaseSprite* child) {
    CBaseSprite::ChildToParent(x, y, child);
    // The content moves with the offset; the panels lie still under it.
    if (!IsPanel(child) && x) *x = Sprite_Saturate(SpriteWide(*x) + m_offset);
}

CanvasRect CSpritePanoramaItem::GetBoundRect() {
    CanvasRect bound = m_rect;
    for (CBaseSprite* child = m_firstChild; child; child = child->m_nextSibling) {
        CanvasRect r = child->GetBoundRect();
        if (SpriteRect_IsEmpty(r)) continue;
        r.x += m_rect.x;
        r.y += m_rect.y;
        bound = SpriteRect_Union(bound, r);
    }
    return bound;
}

int CSpritePanoramaItem::FilterInvalidate(CanvasRect*, CBaseSprite* child) {
    // Whatever changed the page (its rectangle above all) may have moved it
    // from where the panorama's last layout put it.
    if (child == this && m_parent && (!m_engine || m_engine->IsLiveSprite(m_parent)) &&
        m_parent->IsKindOf("CSpritePanorama"))
        static_cast<CSpritePanorama*>(m_parent)->NotePageChanged();
    return 1;
}

CSpritePanoramaItem* CSpritePanoramaItem::AsPanoramaItem(CBaseSprite* element) {
    if (!element) return nullptr;
    for (const SpriteClassNode* node = element->GetClassInfo(); node; node = node->parent) {
        if (node == &kClassNode) return static_cast<CSpritePanoramaItem*>(element);
    }
    return nullptr;
}
