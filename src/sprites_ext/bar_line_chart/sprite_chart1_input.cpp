// The bar and line chart's touch: the indicator drag, scrolling, the fling
// and the chart's own tick.
#include "platform/time/clock.h"
#include "sprites/image/sprite_image_services.h"
#include "sprites/services/sprite_scale.h"
#include "sprites/services/sprite_screen.h"
#include "sprites_ext/attribute_values.h"
#include "sprites_ext/bar_line_chart/sprite_chart1.h"

namespace {

int64_t Abs64(int64_t v) {
    return v < 0 ? -v : v;
}

// Rounds toward negative infinity, where C++ division truncates: FloorDiv(-7, 50) is -1, not 0.
// This keeps positions left of the scrolled origin in the right cell. b must not be 0.
int64_t FloorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

}  // namespace

int CSpriteChart1::OnMouseDown(int64_t x, int64_t y) {
    // The drag flag is cleared before anything else, so a press that the base class takes or that
    // misses the rectangle leaves no drag behind.
    m_indicatorDragging = 0;
    if (CBaseSprite::OnMouseDown(x, y)) return 1;
    if (x < 0 || y < 0 || x >= m_rect.w || y >= m_rect.h) return 0;
    if (!IsTailCapture(this)) SetCapture(this);
    m_lastPoint[0] = x;
    m_lastPoint[1] = y;
    StopFling();
    if (m_style == kChartStyleLine && ChartImage_HasPath(m_indicatorImage)) {
        int64_t reach = GetTouchSlop();
        // The grab reach is the larger of the touch slop and half a cell, measured only
        // horizontally.
        if (m_cellWidth / 2 > reach) reach = m_cellWidth / 2;
        if (Abs64(x - m_indicatorPos[0]) <= reach) m_indicatorDragging = 1;
    }
    Invalidate(nullptr);
    return 1;
}

int CSpriteChart1::OnMouseMove(int64_t x, int64_t y) {
    if (CBaseSprite::OnMouseMove(x, y)) return 1;
    if (!IsTailCapture(this)) return 0;
    Invalidate(nullptr);
    if (m_indicatorDragging) {
        const int64_t low = m_leftMargin + m_strokeWidth, high = m_rect.w;
        m_indicatorPos[0] = x < low ? low : x > high ? high : x;
        m_indicatorPos[1] = y;
        // The first value whose cell-wide span around its point holds the
        // indicator; only a few cells around it can.
        const int64_t c = m_cellWidth, n = m_values.GetSize();
        // With indicator x 230, margin 30, scroll -100 and c 50, around is 6, so cells 5 to 7 are
        // checked.
        const int64_t around = FloorDiv(m_indicatorPos[0] - m_leftMargin - m_scroll, c);
        for (int64_t i = around - 1 < 0 ? 0 : around - 1; i <= around + 1 && i < n; ++i) {
            if (Abs64(PointX(i) + m_leftMargin - m_indicatorPos[0]) > c / 2) continue;
            // FireTouch fires only when the selection changes, not on every move.
            if (i != m_selectedIndex) {
                m_selectedIndex = i;
                FireTouch(i, ChartList_At(m_values, i));
            }
            break;
        }
        return 1;
    }
    if (x == m_lastPoint[0] && y == m_lastPoint[1]) return 0;
    const int64_t dx = x - m_lastPoint[0], dy = y - m_lastPoint[1];
    // A scroll step repaints only when ScrollTo reports a change.
    if (ScrollTo(Sprite_Saturate(SpriteWide(m_scroll) + dx))) Invalidate(nullptr);
    m_lastPoint[0] = x;
    m_lastPoint[1] = y;
    // The move is reported as handled only when the chart can scroll and the motion is at least as
    // horizontal as vertical.
    return m_scrollMin < 0 && Abs64(dx) >= Abs64(dy) ? 1 : 0;
}

int CSpriteChart1::OnMouseUp(int64_t x, int64_t y) {
    if (CBaseSprite::OnMouseUp(x, y)) return 1;
    Invalidate(nullptr);
    if (!IsTailCapture(this)) return 0;
    ReleaseCapture(this);
    if (m_indicatorDragging) {
        // The indicator settles on the selected value when it is close.
        m_indicatorDragging = 0;
        if (m_selectedIndex >= 0 && m_selectedIndex < m_values.GetSize()) {
            // Snaps only when the point lies inside the plot and the indicator is within half a
            // cell, rounded up: 25 for c 50, 26 for c 51.
            const int64_t snap = PointX(m_selectedIndex) + m_leftMargin;
            if (snap >= m_leftMargin && snap < m_rect.w &&
                Abs64(m_indicatorPos[0] - snap) <= (m_cellWidth + 1) / 2)
                m_indicatorPos[0] = snap;
        }
        return 1;
    }
    if (m_scrollMin < 0) {
        const SpriteImageServices& services = SpriteImage_Services();
        const int64_t speed = services.touchSpeed ? services.touchSpeed(1) : 0;
        // Only toward a side that still has room.
        if ((speed > 0 && m_scroll < 0) || (speed < 0 && m_scroll > m_scrollMin)) {
            const int64_t limit = 2 * SpriteScreen_Reference(m_engine).width;
            // The speed is held to at most two reference screen widths either way.
            m_flingVelocity = SpriteExt_Clamp(speed, -limit, limit);
            m_flingStart = Sys_GetTickMs();
            m_flingElapsed = 0;
        }
    }
    return 1;
}

void CSpriteChart1::OnTick(uint32_t now) {
    bool moved = false;
    if (m_flingVelocity) {
        // A clock that went back counts as the shortest step.
        const int32_t passed = static_cast<int32_t>(now - m_flingStart);
        const int64_t dt = passed > kFlingMinStepMs ? passed : kFlingMinStepMs;
        const int64_t step =
            ComputeFlingDistance(m_flingVelocity, dt, m_flingElapsed, kFlingDurationMs);
        if (step == 0) {
            StopFling();
        } else {
            moved = ScrollTo(Sprite_Saturate(SpriteWide(m_scroll) + step));
            // The fling stops when its step comes out as 0 or when ScrollTo can no longer move, as
            // at an end.
            if (!moved) StopFling();
        }
        m_flingElapsed += dt;
        m_flingStart = now;
    }
    // Repaints continue while the fling moves or while m_animStart is set.
    if (moved || m_animStart) Invalidate(nullptr);
}
