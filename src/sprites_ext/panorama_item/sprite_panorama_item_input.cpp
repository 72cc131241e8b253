// The panorama page's input: the routing to the content (shifted and
// unshrunk), the panels and the page script, the sideways slide with its
// release targets, and the two-finger lift.
#include "platform/containers/touch_set.h"
#include "platform/time/clock.h"
#include "sprites/image/sprite_image_services.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/panorama_item/sprite_panorama_item.h"

namespace {

// Selects both the child method (OpOf) and the page script handler (HandlerOf) for one pointer
// event; any value other than kDown or kUp is treated as a move.
enum PointerKind { kDown, kUp, kMove };

using PointerOp = int (CBaseSprite::*)(int64_t, int64_t);

int64_t Abs64(int64_t v) {
    return v < 0 ? -v : v;
}

bool Inside(int64_t x, int64_t y, const CanvasRect& r) {
    return x >= r.x && SpriteWide(x) < SpriteWide(r.x) + r.w && y >= r.y &&
           SpriteWide(y) < SpriteWide(r.y) + r.h;
}

// Turns a point into the coordinates of a rectangle whose origin is given, saturating instead of
// overflowing.
int64_t Into(int64_t point, int64_t origin) {
    return Sprite_Saturate(SpriteWide(point) - origin);
}

PointerOp OpOf(int which) {
    switch (which) {
        case kDown:
            return &CBaseSprite::OnMouseDown;
        case kUp:
            return &CBaseSprite::OnMouseUp;
        default:
            return &CBaseSprite::OnMouseMove;
    }
}

int HandlerOf(int which) {
    switch (which) {
        case kDown:
            return kHandlerOnMouseDown;
        case kUp:
            return kHandlerOnMouseUp;
        default:
            return kHandlerOnMouseMove;
    }
}

}  // namespace

// Fraction of the height the shrink effect removes: percent times offset over the room the side
// opens. Example: width 400, preview 80, room 320, reduce 50, offset 320 gives 0.5. No room gives
// 1.
double CSpritePanoramaItem::ShrinkFraction() const {
    const int64_t room = m_rect.w - PreviewFor(m_offset);
    if (room <= 0) return 1;
    const double shifted = static_cast<double>(Abs64(m_offset));
    return m_previewReduce * shifted / 100.0 / static_cast<double>(room);
}

void CSpritePanoramaItem::MapToContent(int64_t* x, int64_t* y) const {
    *x = Sprite_Saturate(SpriteWide(*x) - m_offset);
    // Heights are only remapped in the shrink mode, where no fold is set, reduce is nonzero and
    // the page is not closed.
    if (m_foldMode != kFoldNone || m_previewReduce == 0 || m_offset == 0) return;
    // The shrunk content stands in the middle of the page's height.
    const double g = ShrinkFraction();
    if (g >= 1) return;
    *y = Sprite_Truncate((static_cast<double>(*y) - g * static_cast<double>(m_rect.h) / 2) /
                         (1 - g));
}

int CSpritePanoramaItem::Route(int which, int64_t x, int64_t y) {
    const PointerOp op = OpOf(which);
    int64_t cx = x, cy = y;
    MapToContent(&cx, &cy);
    // A captured child keeps the event. Panels lie still, so they get the raw page point, while
    // content gets the shifted and unshrunk point.
    if (CBaseSprite* holder = m_capturedChild) {
        const bool panel = IsPanel(holder);
        const int64_t px = panel ? x : cx, py = panel ? y : cy;
        if ((holder->*op)(Into(px, holder->m_rect.x), Into(py, holder->m_rect.y))) return 1;
    } else {
        CBaseSprite* last = m_firstChild;
        while (last && last->m_nextSibling) last = last->m_nextSibling;
        // Walks from the last child back, so the one drawn on top is tried first.
        for (CBaseSprite* c = last; c; c = c->m_prevSibling) {
            if (IsPanel(c) || !(c->m_flags & kSpriteFlagEnable)) continue;
            // Children with the mushroom flag skip the hit test.
            if (!(c->m_flags & kSpriteFlagMushroom) && !Inside(cx, cy, c->m_rect)) continue;
            if ((c->*op)(Into(cx, c->m_rect.x), Into(cy, c->m_rect.y))) return 1;
        }
    }
    // If no child took the event, the page script gets the unmapped point, then the revealed panel
    // does when the point is inside its strip.
    if (CallHandlerPoint(HandlerOf(which), x, y, 0)) return 1;
    CanvasRect strip{};
    CBaseSprite* panel = RevealedPanel(&strip);
    if (panel && panel != m_capturedChild && Inside(x, y, strip) &&
        (panel->*op)(Into(x, panel->m_rect.x), Into(y, panel->m_rect.y)))
        return 1;
    return 0;
}

int CSpritePanoramaItem::OnMouseDown(int64_t x, int64_t y) {
    CheckPanels();
    m_lastPoint[0] = x;
    m_lastPoint[1] = y;
    m_touched = 1;
    m_accumulated = 0;
    m_dragState = 0;
    m_lastMoveTime = Sys_GetTickMs();
    if (Route(kDown, x, y)) return 1;
    // A closed page that the finger may not slide leaves the drag to the
    // panorama.
    if (m_offset == 0 && !m_navigationAuto) return 0;
    if (!IsTailCapture(this)) SetCapture(this);
    return 1;
}

int CSpritePanoramaItem::OnMouseMove(int64_t x, int64_t y) {
    CheckPanels();
    // Children see moves only until a slide starts. After that, every move shifts the page.
    if (m_dragState != 1 && Route(kMove, x, y)) {
        m_lastPoint[0] = x;
        m_lastPoint[1] = y;
        m_lastMoveTime = Sys_GetTickMs();
        return 1;
    }
    if (!m_touched || (m_offset == 0 && !m_navigationAuto)) return 0;
    const uint32_t now = Sys_GetTickMs();
    // A repeated position or a second event in the same millisecond is ignored.
    if ((x == m_lastPoint[0] && y == m_lastPoint[1]) || now == m_lastMoveTime) return 0;
    const int64_t dx = x - m_lastPoint[0], dy = y - m_lastPoint[1];
    m_lastPoint[0] = x;
    m_lastPoint[1] = y;
    m_lastMoveTime = now;
    if (m_dragState == 0) {
        m_accumulated += dx;
        const int64_t slop = GetTouchSlop();
        // Moves that are mostly vertical never start a slide, but their sideways part still
        // accumulates.
        if (dx == 0 || Abs64(dy) >= Abs64(dx)) return 0;
        if (Abs64(m_accumulated) <= slop && Abs64(dx) < slop / 2) return 0;
        SetFocus(this);
        if (!IsTailCapture(this)) SetCapture(this);
        // Past the slop, the page takes focus and capture but only starts sliding once the total
        // passes the horizontal slop.
        if (Abs64(m_accumulated) <= GetTouchSlopX()) return 1;
        m_touched = 1;
        m_dragState = 1;
    }
    const int moved = MoveBy(dx);
    const SpriteImageServices& services = SpriteImage_Services();
    const int64_t speed = services.touchSpeed ? services.touchSpeed(1) : 0;
    // Speed is scaled by page width. Example: width 320 divides by 21.
    m_velocity = speed / ((m_rect.w >> 4) + 1);
    return moved;
}

int CSpritePanoramaItem::OnMouseUp(int64_t x, int64_t y) {
    CheckPanels();
    m_touched = 0;
    const int taken = Route(kUp, x, y);
    if (IsTailCapture(this)) ReleaseCapture(this);
    // A slide always settles, whoever took the release.
    if (m_dragState != 1) return taken;
    const int64_t v = m_velocity, o = m_offset, w = m_rect.w;
    // A fling opens further or closes depending on its direction and the side shown; at offset 0
    // nothing is set. Without speed, past half the width opens fully, else closes. Example: width
    // 400, preview 80, offset 250 gives a target of 70.
    if (v >= 1) {
        if (o >= 1)
            m_target = LeftOpen() - o;
        else if (o < 0)
            m_target = -o;
    } else if (v < 0) {
        if (o >= 1)
            m_target = -o;
        else if (o < 0)
            m_target = RightOpen() - o;
    } else if (o > w / 2) {
        m_target = LeftOpen() - o;
    } else if (o < -(w / 2)) {
        m_target = RightOpen() - o;
    } else {
        m_target = -o;
    }
    m_dragState = 0;
    m_velocity = 0;
    return 1;
}

// The next move's delta is measured from this point; the slide state is kept.
int CSpritePanoramaItem::TakeOverDrag(int64_t x, int64_t y) {
    m_touched = 1;
    m_lastPoint[0] = x;
    m_lastPoint[1] = y;
    m_lastMoveTime = Sys_GetTickMs();
    m_velocity = 0;
    return 1;
}

int CSpritePanoramaItem::OnTouchEvent(const TouchSet* touches) {
    const int taken = CBaseSprite::OnTouchEvent(touches);
    if (taken || !touches || !m_touched) return taken;
    if (m_offset == 0 && !m_navigationAuto) return taken;
    // Kind 6 with two points is a one-finger lift: the finger not matching the reserved id carries
    // on the slide, converted from screen to page coordinates.
    if (touches->kind != 6 || touches->count != 2) return taken;
    const TouchPoint* points = touches->Points();
    const TouchPoint& remaining = points[0].id == touches->reserved ? points[1] : points[0];
    int64_t sx = 0, sy = 0;
    GetScreenPos(&sx, &sy);
    TakeOverDrag(Sprite_Saturate(SpriteWide(remaining.x) - sx),
                 Sprite_Saturate(SpriteWide(remaining.y) - sy));
    return taken;
}

void CSpritePanoramaItem::OnCaptureLost(CBaseSprite*) {
    // With m_touched cleared, later moves reaching the page no longer slide it.
    m_touched = 0;
}
