// The list view's motion: moving the content with resistance past the
// edges and the edge reports that follow, the finger smoothing, and the
// frame tick (item drag scrolling, the hold and rest timers, the animated
// scroll, spring-back, fling and the automatic bar's fade).
#include <vector>

#include "graphics/core/engine_state.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/list_item/sprite_list_item.h"
#include "sprites_ext/listview/sprite_list_view.h"

namespace {

int64_t Add(int64_t a, int64_t b) {
    return Sprite_Saturate(SpriteWide(a) + b);
}

int64_t Abs(int64_t v) {
    return v < 0 ? Sprite_Saturate(-SpriteWide(v)) : v;
}

// Arithmetic shift of a wide value, toward negative infinity.
int64_t Half(SpriteWide v) {
    return Sprite_Saturate(v >> 1);
}

bool Negative(int64_t v) {
    return v < 0;
}

}  // namespace

// Works on d, the step along the axis. With a slider delta, the clamped slider position picks the
// target instead: with m_contentLength 2000, m_trackLength 400 and position 100, the target offset
// is -500 and d = target - c.
int64_t CSpriteListView::MoveList(int64_t dx, int64_t dy, int mode, int clamp,
                                  const int64_t* sliderDelta, int byTick) {
    const bool horizontal = IsHorizontal();
    const int64_t L = m_contentLength;
    const int64_t c = AxisOffset();
    int64_t d = horizontal ? dx : dy;
    ScrollBarGeometry& slider = m_barGeometry[kBarSlider];

    if (sliderDelta && slider.length >= 1) {
        int64_t pos = Add(slider.position, horizontal ? sliderDelta[0] : sliderDelta[1]);
        if (m_trackLength <= 0 || L == 0 || pos < 0)
            pos = 0;
        else if (pos > m_trackLength)
            pos = m_trackLength;
        slider.position = pos;
        const int64_t target =
            m_trackLength > 0 ? Sprite_Saturate(SpriteWide(L) * -SpriteWide(pos) / m_trackLength)
                              : 0;
        d = Sprite_Saturate(SpriteWide(target) - c);
    }

    int32_t zone = kListEdgeBody;
    // Reaching an edge stops a fling. With clamp, the move lands exactly on the edge. Otherwise
    // the move past it is halved: from c = -10, d = 30 gives Half(40) = 20 and an offset of 10,
    // not 20.
    if (SpriteWide(c) + d >= 0) {
        zone = kListEdgeStart;
        m_flingVelocity = 0;
        if (clamp)
            d = Sprite_Saturate(-SpriteWide(c));
        else if (d >= 1)
            d = c < 0 ? Half(SpriteWide(d) - c) : Half(d);
    } else if (SpriteWide(c) + d + L <= 0) {
        zone = kListEdgeEnd;
        m_flingVelocity = 0;
        if (clamp)
            d = Sprite_Saturate(-(SpriteWide(L) + c));
        else if (d < 0)
            d = SpriteWide(c) + L >= 1 ? Half(SpriteWide(d) - c - L) : Half(d);
    }
    const int64_t o = Add(c, d);
    SetAxisOffset(o);

    // Unless the slider drove the move, it follows the offset: with length 2000 and track 400, an
    // offset of -500 puts it at 100, and the end puts it at m_trackLength.
    if (!sliderDelta && slider.length >= 1) {
        if (SpriteWide(o) + L <= 0)
            slider.position = m_trackLength;
        else if (o < 0 && m_trackLength != 0 && L != 0)
            slider.position = Sprite_Saturate(SpriteWide(m_trackLength) * -SpriteWide(o) / L);
        else
            slider.position = 0;
    }

    // Leaving an edge zone reports 0 unless the list already sat exactly on the edge; returning to
    // the body then reports -1, and staying at or past an edge reports how far past it is. The
    // zone is stored, and FireMoveList runs, only if the list survived every report.
    if (d != 0) {
        const int32_t was = m_edgeZone;
        const int64_t atEnd = Sprite_Saturate(-SpriteWide(L));
        // Each report may run a handler that deletes the list.
        if (zone == kListEdgeBody) {
            if (was == kListEdgeEnd) {
                if (c != atEnd) FireEndEdge(0);
                if (Alive()) FireEndEdge(-1);
            } else if (was == kListEdgeStart) {
                if (c != 0) FireStartEdge(0);
                if (Alive()) FireStartEdge(-1);
            }
        } else if (zone == kListEdgeStart) {
            if (was == kListEdgeEnd) {
                if (c != atEnd) FireEndEdge(0);
            } else if (c < 0 && o != 0) {
                FireStartEdge(0);
            }
            if (Alive()) FireStartEdge(o);
        } else {
            if (was == kListEdgeStart) {
                if (c != 0) FireStartEdge(0);
            } else if (o != atEnd && c > atEnd) {
                FireEndEdge(0);
            }
            if (Alive()) FireEndEdge(Sprite_Saturate(-(SpriteWide(o) + L)));
        }
        if (!Alive()) return d;
        m_edgeZone = zone;
        FireMoveList(d, o, byTick);
        if (!Alive()) return d;
    }

    // kListMoveRedrawAlways redraws even when the list did not move, so the lifted item is drawn
    // where the finger left it.
    if (mode == kListMoveRedrawAlways || (mode == kListMoveRedraw && d != 0))
        RedrawNow();
    else if (mode == kListMoveInvalidate && d != 0)
        InvalidateSelf();
    return d;
}

// Each finger step is averaged with the previous averaged step, rounding away from zero, and what
// is held back waits in m_stepRemainder, so no distance is lost. Last step 4, d 10: average 7,
// step 7, 3 left over. Next d 10: average 9, r 13, step 9, 4 left over. A 0 step releases the
// leftover.
int64_t CSpriteListView::SmoothStep(int64_t d) {
    if (d == 0) {
        const int64_t rest = m_stepRemainder;
        m_stepRemainder = 0;
        return rest;
    }
    if (m_lastStep == 0) m_lastStep = d;
    const SpriteWide sum = SpriteWide(d) + m_lastStep;
    const int64_t avg = Half(sum + (sum >= 1 ? 1 : -1));
    const int64_t r = Add(d, m_stepRemainder);
    int64_t step;
    // When the signs disagree or the average would not be smaller than r, the whole of r is taken
    // and nothing is kept back.
    if (Negative(d) != Negative(avg) || Negative(avg) != Negative(r) || Abs(avg) >= Abs(r)) {
        m_stepRemainder = 0;
        step = r;
    } else {
        m_stepRemainder = Sprite_Saturate(SpriteWide(r) - avg);
        step = avg;
    }
    m_lastStep = avg;
    return step;
}

// ---- Frame tick ----

int64_t CSpriteListView::FlingDuration(int64_t v) const {
    // 200 + 1200·|v|/limit, capped at 200·m_speedLayer, and then floored at 500, so the floor wins
    // over the cap. With limit 4000 and v 2000 that gives 800; with m_speedLayer 3 the cap gives
    // 600.
    if (m_flingLimit <= 0) return 500;
    int64_t duration = Sprite_Saturate(200 + SpriteWide(Abs(v)) * 1200 / m_flingLimit);
    const int64_t longest = Sprite_Saturate(SpriteWide(m_speedLayer) * 200);
    if (duration > longest) duration = longest;
    if (duration < 500) duration = 500;
    return duration;
}

// Checked in order, first match wins: a pending scroll, then spring-back at the start, then at the
// end, then the fling, and otherwise the bar fade, which moves nothing and returns 0.
int64_t CSpriteListView::NextStep(uint32_t now) {
    const int64_t o = AxisOffset();
    const int64_t L = m_contentLength;

    // The animated scroll: half of what is left, the larger half first.
    if (m_pendingScroll != 0) {
        const int64_t p = m_pendingScroll;
        // p = 10 runs 5, 3, 2. A negative p splits toward zero: -7 returns -4 and leaves -3.
        if (Abs(p) <= 3) {
            m_pendingScroll = 0;
            return p;
        }
        m_pendingScroll = p / 2;
        return p - p / 2;
    }
    // Spring-back: each tick takes 22/32 of the overshoot away.
    if (o > 0) {
        // o = 100 gives (-2200) >> 5 = -69. The shift rounds toward negative infinity, so even o =
        // 1 gives -1, and the guard keeps the step from passing 0.
        int64_t s = Sprite_Saturate((SpriteWide(o) * -22) >> 5);
        if (SpriteWide(o) + s < 0) s = -o;
        return s;
    }
    const int64_t g = Add(o, L);
    if (g < 0) {
        // Here the shift gives 0 for g = -1, hence the floor of 1; the cap keeps the content end
        // from going past the viewport end.
        int64_t s = Sprite_Saturate((SpriteWide(g) * -22) >> 5);
        if (s < 1) s = 1;
        if (SpriteWide(g) + s > 0) s = Sprite_Saturate(-SpriteWide(g));
        return s;
    }
    if (m_flingVelocity != 0) {
        uint32_t dt = now - m_lastActivity;
        // At least 20 ms per step. A fling below a twelfth of the limit stops, as does one whose
        // computed step is 0. m_flingTime counts the time spent so far.
        if (dt < 20) dt = 20;
        const int64_t v = Abs(m_flingVelocity);
        int64_t s = 0;
        if (m_flingLimit <= 0 || v < m_flingLimit / 12) {
            m_flingVelocity = 0;
        } else {
            s = ComputeFlingDistance(m_flingVelocity, dt, m_flingTime, FlingDuration(v));
            if (s == 0) m_flingVelocity = 0;
        }
        m_flingTime = Add(m_flingTime, dt);
        m_lastActivity = now;
        return s;
    }
    if (m_scrollMode == kScrollModeAutoShown) {
        // Opaque for a while after the last activity, then fading out.
        if (m_barAlpha >= 255) {
            // The bar stays opaque for kBarFadeDelayMs, drops to 215, loses kBarFadeStep per tick,
            // and hides at 89 or below.
            if (now - m_lastActivity >= kBarFadeDelayMs) {
                m_barAlpha = 215;
                m_lastActivity = now;
                InvalidateSelf();
            }
        } else {
            m_barAlpha -= kBarFadeStep;
            m_lastActivity = now;
            if (m_barAlpha <= 89) m_scrollMode = kScrollModeAutoHidden;
            InvalidateSelf();
        }
    }
    return 0;
}

void CSpriteListView::TickChildren(uint32_t now) {
    std::vector<ListChild> children;
    VisibleChildren(0, AxisExtent(), true, false, &children);
    // The foreground always ticks, whatever the scroll, after the children meeting the viewport.
    if (CBaseSprite* foreground = Foreground()) children.push_back({foreground, 0});
    for (const ListChild& c : children) {
        CBaseSprite* child = c.child;
        // A child's tick may take others away (or the list itself).
        if (!IsOwnChild(child) || !(child->m_flags & kSpriteFlagActive)) continue;
        // Only children still the list's and flagged active tick; each child's tick runs before
        // the next is checked.
        child->OnTick(now);
        if (!Alive()) return;
    }
}

// Exactly one branch runs each tick: scrolling under a lifted item, pointer timers while a finger
// is down, or free motion. Children tick after it, then the list's own handler.
void CSpriteListView::OnTick(uint32_t now) {
    const bool horizontal = IsHorizontal();
    if (IsItemDragRunning()) {
        CSpriteListItem* item = GetDraggedItem();
        const int64_t pos = horizontal ? m_draggedX : m_draggedY;
        const int64_t size = horizontal ? item->m_rect.w : item->m_rect.h;
        int64_t k = size >> 2;
        // A quarter of the item's size, kept within [5,20]: a 60-unit item scrolls 15 per tick.
        // The list scrolls back while the item sits at or before the start and content lies before
        // the viewport, and forward while it touches the far end.
        k = k < 5 ? 5 : k > 20 ? 20 : k;
        const int64_t o = AxisOffset();
        int64_t step = 0;
        if (pos <= 0 && o < 0)
            step = k;
        else if (pos >= 1 && SpriteWide(pos) + size >= AxisExtent() &&
                 SpriteWide(o) + m_contentLength >= 1)
            step = -k;
        if (step != 0)
            MoveList(horizontal ? step : 0, horizontal ? 0 : step, kListMoveRedrawAlways, 1,
                     nullptr, 1);
    } else if (IsPointerDown()) {
        // A deadline more than 2^31 ms ahead counts as reached.
        if (OwnsDraggedItem() && m_dragHoldDeadline != 0 &&
            static_cast<int32_t>(now - m_dragHoldDeadline) >= 0)
            StartItemDrag(now);
        if (!Alive()) return;
        // A finger that rests before lifting does not fling.
        if (now - m_lastActivity > kRestMs) {
            m_flingVelocity = 0;
            m_lastActivity = now;
        }
    } else {
        const int64_t s = NextStep(now);
        if (s != 0)
            MoveList(horizontal ? s : 0, horizontal ? 0 : s, kListMoveInvalidate, 0, nullptr, 1);
    }
    if (!Alive()) return;
    TickChildren(now);
    if (!Alive()) return;
    CallHandlerSprite(kHandlerOnTick, 1);
}
