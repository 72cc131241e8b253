// The list view's pointer handling: a press arms an item's drag handle or
// grabs the slider, a move starts the scroll once it leaves the touch slop,
// the content follows the finger (or the slider, or a lifted item does), and
// the release judges a pull past an edge. Children get their turn first
// while no gesture runs.
#include <algorithm>
#include <vector>

#include "graphics/core/engine_state.h"
#include "platform/containers/touch_set.h"
#include "platform/time/clock.h"
#include "sprites/image/sprite_image_services.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/list_item/sprite_list_item.h"
#include "sprites_ext/listview/sprite_list_view.h"

namespace {

using PointerOp = int (CBaseSprite::*)(int64_t, int64_t);

// Subtracts in SpriteWide and saturates; used to turn element points into content and child-local
// points.
int64_t Sub(int64_t a, int64_t b) {
    return Sprite_Saturate(SpriteWide(a) - b);
}

// Negation happens in SpriteWide, so the most negative int64_t does not overflow.
int64_t Abs(int64_t v) {
    return v < 0 ? Sprite_Saturate(-SpriteWide(v)) : v;
}

// Half-open test: a point on the right or bottom edge is outside; the far edges are computed wide.
bool Inside(int64_t x, int64_t y, const CanvasRect& r) {
    return x >= r.x && SpriteWide(x) < SpriteWide(r.x) + r.w && y >= r.y &&
           SpriteWide(y) < SpriteWide(r.y) + r.h;
}

// Callers compare times only by unsigned difference (now - then), which stays right when the
// 32-bit millisecond counter wraps.
uint32_t Now() {
    return Sys_GetTickMs();
}

}  // namespace

// A child holding capture gets every event first, even when the point is outside it. held tells
// the caller the answer stands even when it is 0. With px 30, m_contentX -100 and the child at x
// 20, the child gets 110.
int CSpriteListView::OfferCaptured(PointerOp op, int64_t px, int64_t py, bool* held) {
    CBaseSprite* holder = m_capturedChild;
    *held = holder != nullptr;
    if (!holder) return 0;
    // The foreground sits in element coordinates, every other child in the
    // content's.
    const bool fixed = holder == Foreground();
    return (holder->*op)(Sub(fixed ? px : Sub(px, m_contentX), holder->m_rect.x),
                         Sub(fixed ? py : Sub(py, m_contentY), holder->m_rect.y));
}

// OnMouseDown passes hitTest false, so the enabled foreground sees every press. The answer is
// normalized to 1 or 0.
int CSpriteListView::OfferForeground(PointerOp op, int64_t px, int64_t py, bool hitTest) {
    CBaseSprite* foreground = Foreground();
    if (!foreground || !(foreground->m_flags & kSpriteFlagEnable)) return 0;
    if (hitTest && !Inside(px, py, foreground->m_rect)) return 0;
    return (foreground->*op)(Sub(px, foreground->m_rect.x), Sub(py, foreground->m_rect.y)) ? 1 : 0;
}

// Returns 1 when a child takes the event, or when a handler deleted the list, so that the caller
// stops touching it.
int CSpriteListView::OfferChildren(PointerOp op, int64_t px, int64_t py) {
    const int64_t qx = Sub(px, m_contentX);
    const int64_t qy = Sub(py, m_contentY);
    // The items under the point (found in the index) and every child that
    // takes pointer events without hit test, from the last child to the
    // first.
    const int64_t along = IsHorizontal() ? px : py;
    std::vector<ListChild> candidates;
    // The index query takes the point along the axis in element coordinates, one unit wide; the
    // rectangle test below uses content coordinates.
    VisibleChildren(along, Sprite_Saturate(SpriteWide(along) + 1), false, false, &candidates);
    for (size_t i : m_index.mushroomItems) {
        if (i < m_index.items.size())
            candidates.push_back({m_index.items[i].child, m_index.items[i].ordinal});
    }
    // Sorting by descending ordinal tries the topmost child first. An item found both in the index
    // and among the mushroom items lands next to itself, and previous skips the repeat.
    std::sort(candidates.begin(), candidates.end(),
              [](const ListChild& a, const ListChild& b) { return a.ordinal > b.ordinal; });
    CBaseSprite* previous = nullptr;
    for (const ListChild& entry : candidates) {
        CBaseSprite* c = entry.child;
        if (c == previous) continue;
        previous = c;
        // A handler may have taken children away since the list was made.
        if (!IsOwnChild(c) || c == m_foreground || !(c->m_flags & kSpriteFlagEnable)) continue;
        if (!(c->m_flags & kSpriteFlagMushroom) && !Inside(qx, qy, c->m_rect)) continue;
        if ((c->*op)(Sub(qx, c->m_rect.x), Sub(qy, c->m_rect.y))) return 1;
        if (!Alive()) return 1;
    }
    return 0;
}

// Acts only while a hold is armed (deadline nonzero); an item that has already lifted is left
// alone.
void CSpriteListView::CancelHold() {
    if (OwnsDraggedItem() && m_dragHoldDeadline != 0) {
        SetDraggedItem(nullptr);
        m_dragHoldDeadline = 0;
    }
}

int CSpriteListView::OnMouseDown(int64_t x, int64_t y) {
    const uint32_t now = Now();
    m_lastTouchX = x;
    m_lastTouchY = y;
    m_flingTime = 0;
    m_dragDistance = 0;
    m_touchMode = kListTouchNone;
    m_lastActivity = now;
    m_flags |= kListViewPointerDown;
    // The zone this gesture starts in, which OnMouseUp uses to judge a pull. With m_contentLength
    // 1000, an offset of -1200 is the end zone, and 0 or more is the start zone.
    const int64_t o = AxisOffset();
    m_edgeZone = o >= 0                                 ? kListEdgeStart
                 : SpriteWide(o) + m_contentLength <= 0 ? kListEdgeEnd
                                                        : kListEdgeBody;
    // Focus and capture stay with a child that already holds capture.
    if (!m_capturedChild) {
        SetFocus(this);
        SetCapture(this);
    }
    if (m_barAlpha < 255) {
        m_barAlpha = 255;
        InvalidateSelf();
    }

    // The slider follows the finger once it is grabbed.
    if (IsBarShown()) {
        const ScrollBarGeometry& g = m_barGeometry[kBarSlider];
        const int64_t across = SliderNaturalAcross();
        const bool horizontal = IsHorizontal();
        const int64_t a = horizontal ? x : y;
        const int64_t b = horizontal ? y : x;
        const int64_t edge = horizontal ? m_rect.h : m_rect.w;
        // Vertical example: width 300 and across 12 put the slider's hit band at x in [288,300),
        // along y within [position, position + length).
        const bool onSlider = b >= SpriteWide(edge) - across && b < edge && a >= g.position &&
                              SpriteWide(a) < SpriteWide(g.position) + g.length;
        if (onSlider) {
            m_touchMode = kListTouchSlider;
            if (m_scrollMode == kScrollModeAutoHidden) m_scrollMode = kScrollModeAutoShown;
            // A slider grab gets the software fast path ready at once, since every move then
            // redraws through RedrawNow.
            CacheBackground();
            RedrawNow();
            PreloadTextures();
            return 1;
        }
    }

    // A press on an item's drag handle arms the hold that lifts it (unless
    // some list's item is lifted already).
    const int64_t qx = Sub(x, m_contentX);
    const int64_t qy = Sub(y, m_contentY);
    std::vector<ListChild> under;
    const int64_t along = IsHorizontal() ? x : y;
    VisibleChildren(along, Sprite_Saturate(SpriteWide(along) + 1), false, false, &under);
    // Only the first list item under the point is considered; break ends the loop whether or not
    // its handle was hit.
    for (const ListChild& entry : under) {
        CBaseSprite* c = entry.child;
        if (!c->IsKindOf("CSpriteListItem") || !Inside(qx, qy, c->m_rect)) continue;
        CSpriteListItem* item = CSpriteListItem::AsListItem(c);
        if (item && !IsDraggedItemLifted() &&
            item->HitDragHandle(Sub(qx, c->m_rect.x), Sub(qy, c->m_rect.y))) {
            SetDraggedItem(item);
            const uint32_t deadline = now + kDragHoldMs;
            // A deadline of 0 means no hold is armed, so a sum that wraps to 0 becomes 1.
            m_dragHoldDeadline = deadline != 0 ? deadline : 1;
        }
        break;
    }

    bool held = false;
    const int answer = OfferCaptured(&CBaseSprite::OnMouseDown, x, y, &held);
    if (held) return answer;
    if (OfferForeground(&CBaseSprite::OnMouseDown, x, y, false)) return 1;
    if (!Alive()) return 1;
    // The press still reaches the list's own handler below; it only skips the children.
    if (m_flingVelocity != 0) {
        // A press that stops a fling belongs to the list alone.
        m_flingVelocity = 0;
    } else if (OfferChildren(&CBaseSprite::OnMouseDown, x, y)) {
        return 1;
    }
    if (!Alive()) return 1;
    CallHandlerPoint(kHandlerOnMouseDown, x, y, 0);
    if (!Alive()) return 1;
    PreloadTextures();
    return 1;
}

// While no gesture runs, children get the move first. If one takes it, the last touch point moves
// too, so that the list's next delta does not include this motion.
int CSpriteListView::OnMouseMove(int64_t x, int64_t y) {
    if (m_touchMode == kListTouchNone) {
        bool held = false;
        int answer = OfferCaptured(&CBaseSprite::OnMouseMove, x, y, &held);
        if (!held && !answer && Alive())
            answer = OfferForeground(&CBaseSprite::OnMouseMove, x, y, true);
        if (!held && !answer && Alive()) answer = OfferChildren(&CBaseSprite::OnMouseMove, x, y);
        if (!Alive()) return 1;
        if (answer) {
            m_lastTouchX = x;
            m_lastTouchY = y;
            CancelHold();
            m_lastActivity = Now();
            return 1;
        }
    }
    if (!IsPointerDown()) return 0;
    const uint32_t now = Now();
    // A second move in the same millisecond is ignored, and its delta stays for the next one.
    if (now - m_lastActivity < 1) return 0;
    const int64_t dx = Sub(x, m_lastTouchX);
    const int64_t dy = Sub(y, m_lastTouchY);
    m_lastTouchX = x;
    m_lastTouchY = y;
    m_lastActivity = now;
    const bool horizontal = IsHorizontal();
    const int64_t a = horizontal ? dx : dy;
    const int64_t across = horizontal ? dy : dx;

    if (m_touchMode == kListTouchNone) {
        m_dragDistance = Sprite_Saturate(SpriteWide(m_dragDistance) + a);
        const int64_t slop = horizontal ? GetTouchSlopX() : GetTouchSlopY();
        // Scrolling starts only when the step along the axis exceeds the step across it by at
        // least 1, and then either the total passes the slop or a single step reaches half of it.
        // With slop 10, one step of 5 starts at once; steps of 3 start on the fourth.
        if (SpriteWide(Abs(a)) - Abs(across) < 1) return 0;
        if (Abs(m_dragDistance) <= slop && Abs(a) < slop / 2) return 0;
        SetFocus(this);
        SetCapture(this);
        CacheBackground();
        m_touchMode = kListTouchScroll;
        m_stepRemainder = 0;
        m_lastStep = 0;
        CancelHold();
        PreloadTextures();
    }
    if (m_touchMode == kListTouchSlider) {
        const int64_t delta[2] = {dx, dy};
        // The raw delta goes to MoveList, which moves the slider and maps its position back to an
        // offset.
        MoveList(0, 0, kListMoveRedraw, 1, delta, 0);
        return 1;
    }
    if (m_touchMode != kListTouchScroll) return 0;
    // Moves across the axis only do not scroll.
    if (a == 0 && across != 0) return 1;
    if (m_scrollMode == kScrollModeAutoHidden) m_scrollMode = kScrollModeAutoShown;
    if (IsItemDragRunning()) {
        if (horizontal)
            m_draggedX = Sprite_Saturate(SpriteWide(m_draggedX) + a);
        else
            m_draggedY = Sprite_Saturate(SpriteWide(m_draggedY) + a);
        // The list moves against the finger by a quarter of the step, never 0 for a nonzero step:
        // a = 10 gives -3, a = 2 gives -1, and a = -3 gives 1.
        int64_t s = Sprite_Saturate(-SpriteWide(a) >> 2);
        if (s == 0) s = a > 0 ? -1 : a < 0 ? 1 : 0;
        MoveList(horizontal ? s : 0, horizontal ? 0 : s, kListMoveRedrawAlways, 1, nullptr, 0);
        return 1;
    }
    const SpriteImageServices& services = SpriteImage_Services();
    // The velocity is re-sampled on every move and clamped to ±m_flingLimit; without a touchSpeed
    // service it is 0, so no fling follows.
    int64_t v = services.touchSpeed ? services.touchSpeed(horizontal ? 1 : 0) : 0;
    if (v > m_flingLimit) v = m_flingLimit;
    if (v < -m_flingLimit) v = -m_flingLimit;
    m_flingVelocity = v;
    const int64_t step = SmoothStep(a);
    if (step == 0) return 0;
    // Clamped at the edges only when kListViewLimit is set. Returns 1 only when the list actually
    // moved.
    return MoveList(horizontal ? step : 0, horizontal ? 0 : step, kListMoveRedraw,
                    (m_flags & kListViewLimit) ? 1 : 0, nullptr, 0) != 0
               ? 1
               : 0;
}

int CSpriteListView::OnMouseUp(int64_t x, int64_t y) {
    bool held = false;
    OfferCaptured(&CBaseSprite::OnMouseUp, x, y, &held);
    if (!held && Alive() && !OfferForeground(&CBaseSprite::OnMouseUp, x, y, true) && Alive() &&
        !OfferChildren(&CBaseSprite::OnMouseUp, x, y) && Alive())
        CallHandlerPoint(kHandlerOnMouseUp, x, y, 0);
    if (!Alive()) return 1;
    // The cache is freed at every release, even one the list never scrolled on.
    FreeCache();
    if (!IsPointerDown()) return 0;
    m_flags &= ~kListViewPointerDown;
    if (IsTailCapture(this)) {
        ReleaseCapture(this);
        if (!Alive()) return 1;
    }
    const int64_t o = AxisOffset();
    // With m_antenna 60 and m_contentLength 1000, a release at offset -1080 in a gesture that
    // began in the end zone is 80 past the end and fires the trail handler. A pull that began in
    // the body fires neither.
    if (m_edgeZone == kListEdgeStart && o > m_antenna) {
        FireList(kListViewHandlerOnHead);
    } else if (m_edgeZone == kListEdgeEnd &&
               SpriteWide(o) + m_contentLength < -SpriteWide(m_antenna)) {
        FireList(kListViewHandlerOnTrail);
    }
    return 1;
}

int CSpriteListView::OnMouseLongPress(int64_t x, int64_t y) {
    // The element base's routing, with the point in content coordinates.
    bool held = false;
    const int answer = OfferCaptured(&CBaseSprite::OnMouseLongPress, x, y, &held);
    if (held) return answer;
    if (OfferForeground(&CBaseSprite::OnMouseLongPress, x, y, true)) return 1;
    if (!Alive()) return 1;
    if (OfferChildren(&CBaseSprite::OnMouseLongPress, x, y)) return 1;
    if (!Alive()) return 1;
    // Unlike the press and release handlers, the list's own long-press handler gets content
    // coordinates.
    return CallHandlerPoint(kHandlerOnMouseLongPress, Sub(x, m_contentX), Sub(y, m_contentY), 0)
               ? 1
               : 0;
}

// A lifted item is dropped where it is, while an armed hold is only disarmed; either way the list
// lets go of the item.
void CSpriteListView::OnCaptureLost(CBaseSprite*) {
    m_flags &= ~kListViewPointerDown;
    if (!OwnsDraggedItem()) return;
    if (m_dragHoldDeadline == 0) {
        DropItem();
    } else {
        m_dragHoldDeadline = 0;
    }
    SetDraggedItem(nullptr);
}

// x and y are screen coordinates, turned into element ones. Velocity is zeroed so that the
// handover does not fling, and the next move measures from the finger that stays.
int CSpriteListView::TakeOverDrag(int64_t x, int64_t y) {
    m_flags |= kListViewPointerDown;
    int64_t sx = 0, sy = 0;
    GetScreenPos(&sx, &sy);
    m_lastTouchX = Sub(x, sx);
    m_lastTouchY = Sub(y, sy);
    m_lastActivity = Now();
    m_flingVelocity = 0;
    return 1;
}

int CSpriteListView::OnTouchEvent(const TouchSet* touches) {
    const int taken = CScrollBar::OnTouchEvent(touches);
    if (taken || !touches || !Alive()) return taken;
    if (!IsPointerDown() || touches->kind != 6 || touches->count != 2) return 0;
    // One finger of two lifts: the one that stays goes on scrolling.
    const TouchPoint* p = touches->Points();
    // The point whose id differs from touches->reserved is taken as the one that stays.
    const TouchPoint& stays = p[0].id != touches->reserved ? p[0] : p[1];
    return TakeOverDrag(stays.x, stays.y);
}
