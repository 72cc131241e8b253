// The list item's drawing: a head pinned to the list's leading edge while
// the rest of the item scrolls away (float and poker), content kept in view
// while the item slides out (poker), or every child in order.
#include "graphics/canvas/canvas.h"
#include "graphics/core/engine_state.h"
#include "graphics/device/gfx_device.h"
#include "sprites/base/sprite_rect.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/list_item/sprite_list_item.h"

namespace {

// A device clip rectangle read before a drawing path narrows the clip, so that path can put back
// exactly what it found.
struct ClipSave {
    int64_t x = 0, y = 0, w = 0, h = 0;
};

ClipSave SaveClip(GfxDevice* device) {
    ClipSave s;
    Device_GetClipRect(device, &s.x, &s.y, &s.w, &s.h);
    return s;
}

// The sum is formed in the wide type and then saturated, so offsets near the int64 limits clamp
// instead of wrapping.
int64_t Add(int64_t a, int64_t b) {
    return Sprite_Saturate(SpriteWide(a) + b);
}

}  // namespace

void CSpriteListItem::DrawArray(const CPtrArray& children, CCanvas* canvas) {
    for (int64_t i = 0; i < children.GetSize(); ++i) {
        auto* child = static_cast<CBaseSprite*>(children.GetAt(i));
        // The arrays are as old as the last relayout: a child deleted since
        // is skipped, never touched.
        if (!IsOwnChild(child)) continue;
        DrawThroughProtocol(child, canvas);
    }
}

// DrawOverlay and RoutePointer read these offsets, so they are cleared before the base decides
// whether the item draws at all; stale values would misplace the head and its hits.
int CSpriteListItem::BeginDraw(CCanvas* canvas, SpriteDrawSave* save) {
    m_pinnedX = 0;
    m_pinnedY = 0;
    return CBaseSprite::BeginDraw(canvas, save);
}

int CSpriteListItem::OnDraw(CCanvas* canvas) {
    if (!canvas) return 1;
    // Where the item sits in its parent's viewport.
    int64_t a = m_rect.x;
    int64_t c = m_rect.y;
    // The item's corner goes through the parent's ChildToParent and is made relative to the
    // parent's origin, so a and c turn negative once the leading edge has left the viewport; item
    // y 100 in a list scrolled by 130 gives c = -30.
    if (m_parent) {
        int64_t px = m_rect.x, py = m_rect.y;
        m_parent->ChildToParent(&px, &py, this);
        a = Sprite_Saturate(SpriteWide(px) - m_parent->m_rect.x);
        c = Sprite_Saturate(SpriteWide(py) - m_parent->m_rect.y);
    }
    const int64_t w = m_rect.w;
    const int64_t h = m_rect.h;
    GfxDevice* device = canvas->GetDevice();
    int64_t ox = 0, oy = 0;
    Device_GetOffset(device, &ox, &oy);

    // Float and poker pins only an item that straddles the leading edge; with c = -30 and h = 80
    // the sub-items draw clipped to the item's box, then the head draws 30 lower so its top sits
    // on the edge. An item that does not straddle falls through to the plain drawing with nothing
    // pinned.
    if (IsFloatPoker()) {
        m_pinnedX = 0;
        m_pinnedY = 0;
        const bool horizontal = IsHorizontal();
        const bool straddles =
            horizontal ? (a < 0 && SpriteWide(a) + w > 0) : (c < 0 && SpriteWide(c) + h > 0);
        if (straddles) {
            const ClipSave clip = SaveClip(device);
            const CanvasRect area = SpriteRect_Intersect(
                CanvasRect{ox, oy, w, h}, CanvasRect{clip.x, clip.y, clip.w, clip.h});
            if (!SpriteRect_IsEmpty(area)) {
                canvas->SetClip(area.x, area.y, area.w, area.h);
                DrawArray(m_subItems, canvas);
            }
            // The outer clip comes back before the head is drawn, so the moved head is cut only by
            // that clip, not by the item's box.
            canvas->SetClip(clip.x, clip.y, clip.w, clip.h);
            if (horizontal)
                m_pinnedX = Sprite_Saturate(-SpriteWide(a));
            else
                m_pinnedY = Sprite_Saturate(-SpriteWide(c));
            Device_SetOffset(device, Add(ox, m_pinnedX), Add(oy, m_pinnedY));
            DrawArray(m_headChildren, canvas);
            Device_SetOffset(device, ox, oy);
            return 1;
        }
    } else if (IsPokerOnly()) {
        m_pinnedX = 0;
        m_pinnedY = 0;
        const bool parentHorizontal = m_parent && (m_parent->m_flags & kListItemHorizontal);
        if (parentHorizontal) {
            if (a < 0 && SpriteWide(a) + w > 0) m_pinnedX = Sprite_Saturate(-SpriteWide(a));
        } else if (c < 0 && SpriteWide(c) + h > 0) {
            m_pinnedY = Sprite_Saturate(-SpriteWide(c));
        }
        const ClipSave clip = SaveClip(device);
        // Without the frame flag, the children are clipped here to the item's box intersected with
        // the current clip.
        if (!(m_flags & kSpriteFlagFrame)) {
            const CanvasRect area = SpriteRect_Intersect(
                CanvasRect{ox, oy, w, h}, CanvasRect{clip.x, clip.y, clip.w, clip.h});
            canvas->SetClip(area.x, area.y, area.w, area.h);
        }
        Device_SetOffset(device, Add(ox, m_pinnedX), Add(oy, m_pinnedY));
        for (CBaseSprite* child = m_firstChild; child;) {
            // The next sibling is taken before the draw, so the walk never reads a child's link
            // after drawing it.
            CBaseSprite* next = child->m_nextSibling;
            DrawThroughProtocol(child, canvas);
            child = next;
        }
        Device_SetOffset(device, ox, oy);
        canvas->SetClip(clip.x, clip.y, clip.w, clip.h);
        return 1;
    }
    for (CBaseSprite* child = m_firstChild; child;) {
        CBaseSprite* next = child->m_nextSibling;
        DrawThroughProtocol(child, canvas);
        child = next;
    }
    return 1;
}

int CSpriteListItem::DrawOverlay(CCanvas* canvas, CBaseSprite*) {
    // Nothing was pinned in the last draw, so the head already lies where the descendant's redraw
    // expects it.
    if (!canvas || (m_pinnedX == 0 && m_pinnedY == 0)) return 1;
    // A descendant drawn again under a pinned head would cover it: the head
    // goes on top again, where OnDraw puts it and cut to the item.
    GfxDevice* device = canvas->GetDevice();
    int64_t ox = 0, oy = 0;
    Device_GetOffset(device, &ox, &oy);
    const ClipSave clip = SaveClip(device);
    int64_t sx = 0, sy = 0;
    // The head is placed from the item's screen position plus the pinned offsets and clipped to
    // the item's screen box within the current clip; offset and clip are restored either way.
    GetScreenPos(&sx, &sy);
    const CanvasRect area = SpriteRect_Intersect(CanvasRect{clip.x, clip.y, clip.w, clip.h},
                                                 CanvasRect{sx, sy, m_rect.w, m_rect.h});
    if (!SpriteRect_IsEmpty(area)) {
        canvas->SetClip(area.x, area.y, area.w, area.h);
        Device_SetOffset(device, Add(sx, m_pinnedX), Add(sy, m_pinnedY));
        DrawArray(m_headChildren, canvas);
    }
    Device_SetOffset(device, ox, oy);
    canvas->SetClip(clip.x, clip.y, clip.w, clip.h);
    return 1;
}
