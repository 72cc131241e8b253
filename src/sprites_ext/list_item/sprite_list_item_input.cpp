// The list item's pointer routing: children drawn at pinned places are hit
// where they are drawn, then the item's own handler.
#include "sprites/base/sprite_rect.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/list_item/sprite_list_item.h"

namespace {

using PointerOp = int (CBaseSprite::*)(int64_t, int64_t);

// Saturating difference, used to move a point into a child's coordinates or back by the pinned
// offsets.
int64_t Sub(int64_t a, int64_t b) {
    return Sprite_Saturate(SpriteWide(a) - b);
}

// Right and bottom edges are excluded: x 10 with w 5 holds 10 to 14.
bool Inside(int64_t x, int64_t y, const CanvasRect& r) {
    return x >= r.x && SpriteWide(x) < SpriteWide(r.x) + r.w && y >= r.y &&
           SpriteWide(y) < SpriteWide(r.y) + r.h;
}

// One child's turn: enabled, and either without hit test or under the point.
bool Offer(CBaseSprite* child, PointerOp op, int64_t x, int64_t y) {
    if (!(child->m_flags & kSpriteFlagEnable)) return false;
    if (!(child->m_flags & kSpriteFlagMushroom) && !Inside(x, y, child->m_rect)) return false;
    // The point is passed in the child's own coordinates; a nonzero answer ends the routing.
    return (child->*op)(Sub(x, child->m_rect.x), Sub(y, child->m_rect.y)) != 0;
}

}  // namespace

int CSpriteListItem::RoutePointer(PointerOp op, int handler, int64_t x, int64_t y) {
    // A captured child gets every event wherever the point lies; the point is moved back by the
    // pinned offsets when that child is drawn moved, which means every child with poker alone,
    // only head children with float and poker.
    if (CBaseSprite* holder = m_capturedChild) {
        int64_t qx = x, qy = y;
        if (IsPokerOnly() || (IsFloatPoker() && IsHeadChild(holder))) {
            qx = Sub(qx, m_pinnedX);
            qy = Sub(qy, m_pinnedY);
        }
        return (holder->*op)(Sub(qx, holder->m_rect.x), Sub(qy, holder->m_rect.y));
    }
    // Children are asked from the last to the first, so the child drawn on top is asked first;
    // with poker alone the whole content is moved, so the point is moved back once.
    if (!IsFloatPoker()) {
        int64_t qx = x, qy = y;
        if (IsPokerOnly()) {
            qx = Sub(qx, m_pinnedX);
            qy = Sub(qy, m_pinnedY);
        }
        CBaseSprite* last = m_firstChild;
        while (last && last->m_nextSibling) last = last->m_nextSibling;
        for (CBaseSprite* c = last; c; c = c->m_prevSibling) {
            if (Offer(c, op, qx, qy)) return 1;
        }
    } else {
        // The pinned head lies over the sub-items: it is asked first, at the
        // place it is drawn.
        const int64_t hx = Sub(x, m_pinnedX), hy = Sub(y, m_pinnedY);
        for (int64_t i = m_headChildren.GetSize() - 1; i >= 0; --i) {
            auto* c = static_cast<CBaseSprite*>(m_headChildren.GetAt(i));
            if (IsOwnChild(c) && Offer(c, op, hx, hy)) return 1;
        }
        // Sub-items are drawn unmoved, so they get the point as it came.
        for (int64_t i = m_subItems.GetSize() - 1; i >= 0; --i) {
            auto* c = static_cast<CBaseSprite*>(m_subItems.GetAt(i));
            if (IsOwnChild(c) && Offer(c, op, x, y)) return 1;
        }
    }
    // No child took the event: the item's own handler gets the unmoved point, and the answer is 1
    // only when it reports handling it.
    return CallHandlerPoint(handler, x, y, 0) ? 1 : 0;
}

// The four pointer overrides differ only in the child method and the handler slot they pass to
// RoutePointer.
int CSpriteListItem::OnMouseDown(int64_t x, int64_t y) {
    return RoutePointer(&CBaseSprite::OnMouseDown, kHandlerOnMouseDown, x, y);
}

int CSpriteListItem::OnMouseUp(int64_t x, int64_t y) {
    return RoutePointer(&CBaseSprite::OnMouseUp, kHandlerOnMouseUp, x, y);
}

int CSpriteListItem::OnMouseMove(int64_t x, int64_t y) {
    return RoutePointer(&CBaseSprite::OnMouseMove, kHandlerOnMouseMove, x, y);
}

int CSpriteListItem::OnMouseLongPress(int64_t x, int64_t y) {
    return RoutePointer(&CBaseSprite::OnMouseLongPress, kHandlerOnMouseLongPress, x, y);
}
