// The panorama's input and motion: the drag with its limits and hand-over,
// the release's snap target, the snap, the fling, keys, the two-finger
// lift, and going on from a drag another element hands over.
#include "graphics/core/engine_state.h"
#include "platform/containers/touch_set.h"
#include "platform/time/clock.h"
#include "sprites/image/sprite_image_services.h"
#include "sprites/services/sprite_scale.h"
#include "sprites/services/sprite_script.h"
#include "sprites_ext/panorama/sprite_panorama.h"

namespace {

// What the snap leaves after each tick, in 40ths of the viewport.
constexpr int64_t kSnapTable[CSpritePanorama::kSnapSteps] = {36, 31, 28, 24, 20, 16,
                                                             13, 10, 6,  3,  1,  0};
// A fling step counts at least this many milliseconds.
constexpr int64_t kFlingMinStepMs = 50;
// s = v x dt below this (in 1/1024 pixels) ends the fling.
constexpr int64_t kFlingStop = 300;

int64_t Abs64(int64_t v) {
    return v < 0 ? -v : v;
}

// Returns 0 when no touch-speed service is installed.
int64_t TouchSpeed(int axis) {
    const SpriteImageServices& services = SpriteImage_Services();
    return services.touchSpeed ? services.touchSpeed(axis) : 0;
}

bool Inside(int64_t x, int64_t y, const CanvasRect& r) {
    // A half-open test: a point on the right or bottom edge is outside.
    return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

}  // namespace

// ---- Keys ----

int CSpritePanorama::OnKeyDown(int64_t key) {
    CBaseSprite* page = CurrentPage();
    // An enabled current page gets the key first; only if it does not take the key does the script
    // handler run.
    if (page && (page->m_flags & kSpriteFlagEnable) && page->OnKeyDown(key)) return 1;
    return CallHandlerInt(kHandlerOnKeyDown, key, 0);
}

int CSpritePanorama::OnKeyUp(int64_t key) {
    CBaseSprite* page = CurrentPage();
    if (page && (page->m_flags & kSpriteFlagEnable) && page->OnKeyUp(key)) return 1;
    return CallHandlerInt(kHandlerOnKeyUp, key, 0);
}

int CSpritePanorama::OnKeyLongPress(int64_t key) {
    CBaseSprite* page = CurrentPage();
    if (page && (page->m_flags & kSpriteFlagEnable) && page->OnKeyLongPress(key)) return 1;
    return CallHandlerInt(kHandlerOnKeyLongPress, key, 0);
}

// ---- Pointer ----

int CSpritePanorama::OnMouseDown(int64_t x, int64_t y) {
    PrunePages();
    // Nothing to drag or tap in an empty panorama.
    if (m_pages.Count() == 0) return CBaseSprite::OnMouseDown(x, y);
    // Resets the gesture: no fling, no accumulated movement, and drag state 0, meaning no drag
    // yet.
    m_lastPoint[0] = x;
    m_lastPoint[1] = y;
    m_flingVelocity = 0;
    m_accumulated = 0;
    m_dragState = 0;
    m_touched = 1;
    m_lastMoveTime = Sys_GetTickMs();
    int64_t laps = 0, index = -1;
    // The current lap and page follow the page in view, but only when GetCurItem finds one (index
    // >= 0).
    GetCurItem(&laps, &index);
    if (index >= 0) {
        m_laps = laps;
        m_curPage = index;
    }
    // Capture routes later moves and the release here, unless a child already holds capture.
    if (!m_capturedChild) SetCapture(this);
    // The foreground gets the press first, in its own coordinates.
    if (m_foreground && Inside(x, y, m_foreground->m_rect) &&
        m_foreground->OnMouseDown(x - m_foreground->m_rect.x, y - m_foreground->m_rect.y))
        return 1;
    CBaseSprite* page = CurrentPage();
    // A page gets the press only while no snap is pending.
    if (page && m_snapRemainder[Axis()] == 0 && page->OnMouseDown(x, y)) return 1;
    // The handler's result is ignored; the panorama claims the press either way.
    CallHandlerPoint(kHandlerOnMouseDown, x, y, 0);
    return 1;
}

int CSpritePanorama::OnMouseMove(int64_t x, int64_t y) {
    PrunePages();
    if (m_pages.Count() == 0 || m_totalExtent < 1) return CBaseSprite::OnMouseMove(x, y);
    const int a = Axis();
    CBaseSprite* page = CurrentPage();
    // Before a drag starts, and with no snap pending, the current page may consume moves. The last
    // point and time still advance, so that a later drag measures from here.
    if (m_dragState == 0 && m_snapRemainder[a] == 0 && page && page->OnMouseMove(x, y)) {
        m_lastPoint[0] = x;
        m_lastPoint[1] = y;
        m_lastMoveTime = Sys_GetTickMs();
        return 1;
    }
    if (!m_touched || !m_dragEnabled) return 0;
    const uint32_t now = Sys_GetTickMs();
    // Zero-length moves and a second move in the same millisecond are dropped. The last point
    // stays as it was, so their movement is counted in the next accepted delta.
    if ((x == m_lastPoint[0] && y == m_lastPoint[1]) || now == m_lastMoveTime) return 0;
    const int64_t dx = x - m_lastPoint[0], dy = y - m_lastPoint[1];
    m_lastPoint[0] = x;
    m_lastPoint[1] = y;
    m_lastMoveTime = now;
    const int64_t along = Horizontal() ? dx : dy;
    const int64_t across = Horizontal() ? dy : dx;

    if (m_dragState == 0) {
        m_accumulated += along;
        const int64_t slop = GetTouchSlop();
        // Movement that is mostly across the axis does not start a drag.
        if (along == 0 || Abs64(along) <= Abs64(across)) return 0;
        // Waits while the total is within the slop and this step is under half the slop. For
        // example, with slop 16 and an accumulated 10, a step of 5 waits but a step of 9 goes on.
        if (Abs64(m_accumulated) <= slop && Abs64(along) < slop / 2) return 0;
        SetFocus(this);
        if (!IsTailCapture(this)) SetCapture(this);
        const int64_t axisSlop = Horizontal() ? GetTouchSlopX() : GetTouchSlopY();
        // Past the general slop but within the slop for this axis: focus and capture are taken and
        // the move is consumed, but dragging has not begun.
        if (Abs64(m_accumulated) <= axisSlop) return 1;
        // The snapshot is taken once, as dragging begins, before RepaintNow first needs it.
        TakeDragSnapshot();
        m_dragState = 1;
    }
    return MoveDrag(x, y, along);
}

int CSpritePanorama::MoveDrag(int64_t x, int64_t y, int64_t along) {
    const int a = Axis();
    const int64_t total = m_totalExtent, V = Viewport();
    const int64_t position = m_position[a];
    // The last page rests at the viewport's start when it is shorter than V.
    int64_t lower = V - total;
    const int64_t last = ExtentOf(PageAt(m_pages.Count() - 1));
    if (last < V) lower += last - V;
    // The limits of the lap the position is in.
    const int64_t upper = position / total * total;
    const int64_t lapLower = position - (position - lower) % total;
    int64_t next = Sprite_Saturate(SpriteWide(position) + along);
    // Circle style has no limits.
    if (m_style != kPanoramaCircle) {
        // Bounded and forward styles stop at upper. Pushing further while already there fires
        // OnHead and moves nothing.
        if ((m_style == kPanoramaBounded || m_style == kPanoramaForward) && next > upper) {
            next = upper;
            if (position == upper) {
                CallHandlerSprite(kHandlerOnHead, 0);
                return 0;
            }
        }
        // Bounded and backward styles stop at lapLower in the same way, firing OnTrail.
        if ((m_style == kPanoramaBounded || m_style == kPanoramaBackward) && next < lapLower) {
            next = lapLower;
            if (position == lapLower) {
                CallHandlerSprite(kHandlerOnTrail, 0);
                return 0;
            }
        }
    }
    if (next == position) return 1;
    const int64_t target = PositionOf(m_laps, m_curPage);
    // Passing the current page's resting position during a drag offers the drag to another element
    // through HandOver.
    const bool crosses =
        (position > target && next <= target) || (position < target && next >= target);
    if (crosses && HandOver(x, y, along, target)) return 1;
    // Dragging cancels any pending snap.
    m_snapRemainder[a] = 0;
    const int64_t speed = TouchSpeed(m_axis);
    // Touch speed over a sixteenth of the viewport plus one. For example, with V 480 the divisor
    // is 31, so speed 100 gives 3. ChooseReleaseTarget reads only its sign and whether it is at
    // least 1.
    m_directionSpeed = speed / ((V >> 4) + 1);
    m_position[a] = next;
    // The raw speed also seeds the fling that OnTick runs after the release.
    m_flingVelocity = speed;
    FireMove();
    RepaintNow();
    return 1;
}

bool CSpritePanorama::HandOver(int64_t x, int64_t y, int64_t along, int64_t target) {
    // A hand-over happens only when a script has named an OnJoinItem handler.
    if (!GetHandlerName(kHandlerOnJoinItem)) return false;
    CScript* host = GetScriptContext();
    auto call = SpriteScript_Ops().callSpriteForSprite;
    CBaseSprite* page = CurrentPage();
    if (!host || !call || !page) return false;
    // The script handler is given the panorama and the current page, and returns the element that
    // is to take the drag.
    CBaseSprite* element = call(host, GetHandlerName(kHandlerOnJoinItem), this, page);
    // Only an element that is still alive takes the drag.
    if (!element || !m_engine || !m_engine->IsLiveSprite(element)) return false;
    // If the handler destroyed the panorama, the drag counts as taken and nothing more of this
    // sprite is touched.
    if (!m_engine->IsLiveSprite(this)) return true;
    // The point as it would be with the position standing at the target,
    // in the element's coordinates.
    int64_t point[2] = {x, y};
    const int a = Axis();
    // Moves the point along the axis as if the position stood at target, then converts it through
    // both screen positions into the element's coordinates.
    point[a] = Sprite_Saturate(SpriteWide(point[a]) + target - along - m_position[a]);
    int64_t sx = 0, sy = 0, ex = 0, ey = 0;
    GetScreenPos(&sx, &sy);
    element->GetScreenPos(&ex, &ey);
    point[0] = Sprite_Saturate(SpriteWide(point[0]) + sx - ex);
    point[1] = Sprite_Saturate(SpriteWide(point[1]) + sy - ey);
    // The element may refuse, and then the panorama keeps dragging.
    if (!element->TakeOverDrag(point[0], point[1])) return false;
    // On acceptance the position rests exactly at target, the panorama's drag ends, and capture
    // moves to the element.
    m_position[a] = target;
    m_dragState = 0;
    SetCapture(element);
    return true;
}

int CSpritePanorama::OnMouseUp(int64_t x, int64_t y) {
    PrunePages();
    if (m_pages.Count() == 0) {
        // An empty panorama still lets go of capture and its touch before passing the release to
        // the base class.
        if (IsTailCapture(this)) ReleaseCapture(this);
        m_touched = 0;
        return CBaseSprite::OnMouseUp(x, y);
    }
    const int a = Axis();
    bool taken = false;
    if (m_foreground && Inside(x, y, m_foreground->m_rect))
        taken =
            m_foreground->OnMouseUp(x - m_foreground->m_rect.x, y - m_foreground->m_rect.y) != 0;
    CBaseSprite* page = CurrentPage();
    // A page gets the release only when the foreground did not take it and there is no fling or
    // snap under way, that is, for a tap.
    if (!taken && m_flingVelocity == 0 && m_snapRemainder[a] == 0 && page) page->OnMouseUp(x, y);
    // No gesture of the panorama's own is open, so there is nothing to finish.
    if (!m_touched) return 0;
    if (IsTailCapture(this)) ReleaseCapture(this);
    m_touched = 0;
    m_lastMoveTime = Sys_GetTickMs();
    // A snap target is chosen only after a real drag.
    if (m_dragState == 1 && m_totalExtent > 0) ChooseReleaseTarget();
    m_dragState = 0;
    // The direction is cleared so the next release does not reuse it.
    m_directionSpeed = 0;
    CallHandlerPoint(kHandlerOnMouseUp, x, y, 0);
    Invalidate(nullptr);
    return 1;
}

int CSpritePanorama::OnMouseLongPress(int64_t x, int64_t y) {
    CBaseSprite* page = CurrentPage();
    // A long press reaches the page only while no snap is pending.
    if (!page || m_snapRemainder[Axis()] != 0) return 0;
    return page->OnMouseLongPress(x, y);
}

// ---- The release ----

void CSpritePanorama::StepBack(int64_t* lap, int64_t* index) const {
    // Moves one page back. At page 0, forward style stays put; other styles wrap to the last page
    // of the previous lap.
    if (*index > 0) {
        --*index;
    } else if (m_style == kPanoramaForward) {
        *index = 0;
    } else {
        *index = m_pages.Count() - 1;
        --*lap;
    }
}

void CSpritePanorama::StepOn(int64_t* lap, int64_t* index) const {
    const int64_t n = m_pages.Count();
    // Moves one page on. At the last page, backward style stays put; other styles wrap to page 0
    // of the next lap.
    if (*index < n - 1) {
        ++*index;
    } else if (m_style == kPanoramaBackward) {
        *index = n - 1;
    } else {
        *index = 0;
        ++*lap;
    }
}

void CSpritePanorama::ChooseReleaseTarget() {
    const int a = Axis();
    const int64_t P = m_position[a], V = Viewport(), n = m_pages.Count();
    // D is the current page's resting position; positions decrease as pages go on.
    const int64_t D = PositionOf(m_laps, m_curPage);
    const int64_t E = ExtentOf(CurrentPage());
    // N is the position at which the current page has scrolled fully out.
    const int64_t N = D - E;
    int64_t laps = 0, index = -1;
    GetCurItem(&laps, &index);
    const bool bounded = m_style == kPanoramaBounded;
    const int64_t speed = m_directionSpeed;
    bool hasTarget = false;
    int64_t target = 0;
    // A page's start, or where its end meets the viewport's end when it is
    // longer than the viewport.
    const auto restingEnd = [this, V](int64_t lap, int64_t i) {
        int64_t next = 0;
        PositionOf(lap, i, &next);
        return next + V;
    };
    if (D <= P && P < D + E) {
        // The previous page peeks in.
        m_flingVelocity = 0;
        // A speed of at least 1 is a flick back. The previous page becomes current, unless bounded
        // style is already at page 0. A previous page longer than V rests with its end at the
        // viewport's end (D + V).
        if (speed >= 1) {
            if (!(bounded && m_curPage == 0)) {
                StepBack(&m_laps, &m_curPage);
                target = ExtentOf(CurrentPage()) > V ? D + V : PositionOf(m_laps, m_curPage);
                hasTarget = true;
            }
        } else if (index == m_curPage) {
            target = D;
            hasTarget = true;
        } else if (index >= 0) {
            target =
                ExtentOf(PageAt(index)) > V ? restingEnd(laps, index) : PositionOf(laps, index);
            hasTarget = true;
        }
    } else if (N < P && P < D) {
        // The next page peeks in.
        m_flingVelocity = 0;
        // A negative speed is a flick on: the next page's start, unless bounded style is already
        // at the last page.
        if (speed < 0) {
            if (!(bounded && m_curPage == n - 1)) {
                StepOn(&m_laps, &m_curPage);
                target = PositionOf(m_laps, m_curPage);
                hasTarget = true;
            }
        } else if (index == m_curPage) {
            // Snaps back to the current page; a page longer than V rests with its end at the
            // viewport's end (N + V).
            target = E > V ? N + V : D;
            hasTarget = true;
        } else if (index >= 0) {
            target = PositionOf(laps, index);
            hasTarget = true;
        }
    } else if (index >= 0 && index != m_curPage) {
        // A whole page or more passed: the page now in view, one further in
        // the direction of the flick.
        m_flingVelocity = 0;
        if (speed >= 1) {
            if (!(bounded && index == 0)) StepBack(&laps, &index);
        } else if (speed < 0) {
            // ahead counts pages beyond the current one across laps. For example, with n 5, moving
            // from lap 0 page 4 to lap 1 page 0 gives ahead = 5 - 4 = 1, so a flick on steps once
            // more, to page 1.
            const int64_t ahead = (laps * n + index) - (m_laps * n + m_curPage);
            if (!(bounded && index == n - 1) && ahead <= 1) StepOn(&laps, &index);
        }
        m_laps = laps;
        m_curPage = index;
        target = PositionOf(laps, index);
        hasTarget = true;
    }
    // Otherwise the page in view is the current one: the fling goes on.
    if (hasTarget) m_snapRemainder[a] = Sprite_Saturate(SpriteWide(target) - P);
}

// ---- Hand-over and multi-touch ----

int CSpritePanorama::TakeOverDrag(int64_t x, int64_t y) {
    // Restarts a gesture at the given point with the fling cleared. m_dragState is not set, so
    // OnMouseMove's slop checks run again.
    m_touched = 1;
    m_lastPoint[0] = x;
    m_lastPoint[1] = y;
    m_lastMoveTime = Sys_GetTickMs();
    m_flingVelocity = 0;
    m_directionSpeed = 0;
    return 1;
}

int CSpritePanorama::OnTouchEvent(const TouchSet* touches) {
    const int taken = CBaseSprite::OnTouchEvent(touches);
    if (taken || !touches || !m_touched || !m_dragEnabled) return taken;
    // One finger of two lifts: the other goes on dragging.
    if (touches->kind != 6 || touches->count != 2) return taken;
    const TouchPoint* points = touches->Points();
    // points[0] is used unless its id matches touches->reserved, in which case points[1] is.
    const TouchPoint& remaining = points[0].id == touches->reserved ? points[1] : points[0];
    int64_t sx = 0, sy = 0;
    GetScreenPos(&sx, &sy);
    // Anchoring the drag at the remaining finger, in local coordinates, keeps the jump between
    // fingers from moving the pages.
    TakeOverDrag(Sprite_Saturate(SpriteWide(remaining.x) - sx),
                 Sprite_Saturate(SpriteWide(remaining.y) - sy));
    return taken;
}

void CSpritePanorama::OnCaptureLost(CBaseSprite*) {
    // Losing capture ends the touch. The snapshot is freed because no immediate repaint follows.
    m_touched = 0;
    FreeDragSnapshot();
}

// ---- Tick ----

void CSpritePanorama::OnTick(uint32_t now) {
    PrunePages();
    const int a = Axis();
    const int64_t V = Viewport();
    bool moved = false;
    if (m_touched) {
        // A finger held still ends the flick.
        if (static_cast<int64_t>(now - m_lastMoveTime) >= kHoldMs) {
            m_flingVelocity = 0;
            m_directionSpeed = 0;
            m_lastMoveTime = now;
        }
    } else if (m_snapRemainder[a] != 0) {
        int64_t& R = m_snapRemainder[a];
        // Each tick, the first table entry whose distance d = V x step / 40 lies below |R| sets R
        // to ±d, and the difference moves the position. For example, with V 400 and R 300, 360 and
        // 310 do not lie below 300, 280 does, so the position moves 20. The final 0 ends the snap
        // within twelve ticks.
        for (int64_t step : kSnapTable) {
            const int64_t d = Sprite_Saturate(SpriteWide(V) * step / 40);
            if (R > d) {
                m_position[a] = Sprite_Saturate(SpriteWide(m_position[a]) + R - d);
                R = d;
                break;
            }
            if (R < -d) {
                m_position[a] = Sprite_Saturate(SpriteWide(m_position[a]) + R + d);
                R = -d;
                break;
            }
        }
        moved = true;
        Invalidate(nullptr);
    } else if (m_flingVelocity != 0 && m_pages.Count() > 0) {
        // dt is the time since the last step, with a floor. For example, a 16 ms frame counts as
        // 50.
        int64_t dt = static_cast<int32_t>(now - m_lastMoveTime);
        if (dt < kFlingMinStepMs) dt = kFlingMinStepMs;
        m_lastMoveTime = now;
        const int64_t v = m_flingVelocity;
        const int64_t s = Sprite_Saturate(SpriteWide(v) * dt);
        if (s > -kFlingStop && s < kFlingStop) {
            m_flingVelocity = 0;
        } else {
            // Slows by s / 300 and stops on reaching zero or changing sign. For example, v 100
            // with dt 50 gives s 5000, a step of 4 pixels, and v 84 next.
            const int64_t slower = v - s / kFlingStop;
            m_flingVelocity = (slower == 0 || (slower < 0) != (v < 0)) ? 0 : slower;
        }
        const int64_t step = s >> 10;
        // A step of a pixel or less ends the fling.
        if (step >= -1 && step <= 1) m_flingVelocity = 0;
        SpriteWide position = SpriteWide(m_position[a]) + step;
        // The fling stays inside the current page.
        int64_t next = 0;
        // The position is held between the current page's start and the point where the next
        // page's position plus V puts the page's end at the viewport's end.
        const int64_t start = PositionOf(m_laps, m_curPage, &next);
        if (position > start) position = start;
        if (position < SpriteWide(next) + V) position = SpriteWide(next) + V;
        m_position[a] = Sprite_Saturate(position);
        moved = true;
        Invalidate(nullptr);
    }
    // Only pages in view and the foreground tick.
    const int64_t P = m_position[a];
    for (int64_t i = 0; i < m_pages.Count(); ++i) {
        CBaseSprite* page = PageAt(i);
        if (!(page->m_flags & kSpriteFlagActive)) continue;
        // The page's start comes from the rect coordinate that DrawPages wrote, plus P.
        const SpriteWide start = SpriteWide(Horizontal() ? page->m_rect.x : page->m_rect.y) + P;
        if (start < V && start + ExtentOf(page) >= 1) page->OnTick(now);
    }
    if (m_foreground && (m_foreground->m_flags & kSpriteFlagActive)) m_foreground->OnTick(now);
    // FireMove runs once per tick, only if the position was moved.
    if (moved) FireMove();
}
