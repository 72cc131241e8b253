// The scrolling bar chart's touch: grabbing the indicator or a clamp,
// scrolling, the release click, the fling and the chart's own tick.
#include "platform/time/clock.h"
#include "sprites/image/sprite_image_services.h"
#include "sprites/services/sprite_scale.h"
#include "sprites/services/sprite_screen.h"
#include "sprites_ext/attribute_values.h"
#include "sprites_ext/scrolling_bar_chart/sprite_chart1b.h"

namespace {

// A target that cannot be grabbed gets this distance, so any target that can be grabbed is nearer.
constexpr int64_t kNoGrab = 0xFFFF;

int64_t Abs64(int64_t v) {
    return v < 0 ? -v : v;
}

}  // namespace

int CSpriteChart1b::OnMouseDown(int64_t x, int64_t y) {
    // The touch state is reset first, so a press the base sprite takes, or one outside the rect,
    // leaves no stale grab.
    m_touchState = kChartTouchIdle;
    if (CBaseSprite::OnMouseDown(x, y)) return 1;
    if (x < 0 || y < 0 || x >= m_rect.w || y >= m_rect.h) return 0;
    if (!IsTailCapture(this)) SetCapture(this);
    m_lastPoint[0] = x;
    m_lastPoint[1] = y;
    // A new press stops any fling that is still running.
    StopFling();

    // By default the press is plain. It may turn into a scroll in OnMouseMove, or into a click on
    // release.
    int grabbed = kChartTouchPressed;
    if (IsClip() && m_values.GetSize() > 0) {
        const int64_t clampWidth = m_scaledClampSize[0];
        const bool clamps = clampWidth > 0 && m_scaledClampSize[1] > 0;
        int64_t centre = 0;
        // The indicator can be grabbed only when a top or bottom image with a positive width is
        // set, the grab flag is on and there is a current bar.
        const bool indicatorImage = (ChartImage_HasPath(m_images[kChartImageIndicatorTop]) &&
                                     m_scaledIndicatorWidths[0] > 0) ||
                                    (ChartImage_HasPath(m_images[kChartImageIndicatorBottom]) &&
                                     m_scaledIndicatorWidths[1] > 0);
        const bool indicator =
            indicatorImage && (m_modeFlags & kChartFlagIndicatorGrab) && CurrentBarCentre(&centre);
        const bool left = clamps && ChartImage_HasPath(m_images[kChartImageClampLeft]);
        const bool right = clamps && ChartImage_HasPath(m_images[kChartImageClampRight]);
        // All distances are measured along x only.
        const int64_t toIndicator = indicator ? Abs64(x - centre) : kNoGrab;
        const int64_t toLeft = left ? Abs64(x - (m_leftClamp + m_scroll)) : kNoGrab;
        const int64_t toRight = right ? Abs64(x - (m_rightClamp + m_scroll)) : kNoGrab;
        // The nearest wins; a later one wins a tie.
        int nearest = kChartTouchPosition;
        int64_t distance = toIndicator;
        if (toLeft <= distance) {
            nearest = kChartTouchLeftClamp;
            distance = toLeft;
        }
        if (toRight <= distance) {
            nearest = kChartTouchRightClamp;
            distance = toRight;
        }
        // Clamps far apart leave a tie to the indicator they do not crowd.
        const int64_t spread =
            Sprite_Saturate(SpriteWide(4) * (SpriteWide(m_scaledTouchArea) + clampWidth));
        if (nearest != kChartTouchPosition && indicator && toIndicator == distance &&
            m_rightClamp - m_leftClamp > spread)
            nearest = kChartTouchPosition;
        // When no target can be grabbed, all three distances are kNoGrab and the tie rule picks
        // the right clamp. This check stops that from grabbing a missing clamp.
        const bool available = nearest == kChartTouchPosition    ? indicator
                               : nearest == kChartTouchLeftClamp ? left
                                                                 : right;
        if (available && distance <= m_scaledTouchArea) grabbed = nearest;
    }
    m_touchState = grabbed;
    Invalidate(nullptr);
    return 1;
}

int CSpriteChart1b::OnMouseMove(int64_t x, int64_t y) {
    if (CBaseSprite::OnMouseMove(x, y)) return 1;
    // A move does nothing without capture, without values, or after the touch has ended.
    if (!IsTailCapture(this) || m_values.GetSize() == 0 || m_touchState == kChartTouchIdle)
        return 0;
    if (x == m_lastPoint[0] && y == m_lastPoint[1]) return 0;
    // While the touch is still only pressed, m_lastPoint is not moved, so the slop is measured
    // from the press point.
    const int64_t dx = x - m_lastPoint[0], dy = y - m_lastPoint[1];
    const bool vertical = Abs64(dx) < Abs64(dy);

    if (m_touchState == kChartTouchPressed) {
        // A press becomes a scroll once it travelled the slop sideways.
        if (Abs64(dx) < GetTouchSlop()) return 0;
        m_touchState = kChartTouchScrolling;
    }
    m_lastPoint[0] = x;
    m_lastPoint[1] = y;
    switch (m_touchState) {
        case kChartTouchScrolling:
            if (ScrollTo(Sprite_Saturate(SpriteWide(m_scroll) + dx))) Invalidate(nullptr);
            // It returns 1 only for a mostly horizontal move while the content can scroll.
            return !vertical && m_scrollMin < 0 ? 1 : 0;
        case kChartTouchPosition: {
            // The value under the finger becomes current. The touch handler fires only when that
            // value changes.
            const int64_t index = ValueIndexAt(x);
            if (index != m_curPos) {
                m_curPos = index;
                Invalidate(nullptr);
                FireTouch(index, m_touchState);
            }
            return vertical ? 0 : 1;
        }
        case kChartTouchLeftClamp: {
            int64_t left = Sprite_Saturate(SpriteWide(m_leftClamp) + dx);
            if (left < 0) left = 0;
            // The clamps keep two clamp widths between them.
            if (m_rightClamp - left < 2 * m_scaledClampSize[0]) return 0;
            m_leftClamp = left;
            Invalidate(nullptr);
            FireTouch(ValueIndexAt(m_leftClamp + m_scroll), m_touchState);
            return vertical ? 0 : 1;
        }
        case kChartTouchRightClamp: {
            int64_t right = Sprite_Saturate(SpriteWide(m_rightClamp) + dx);
            // Not past the bars: the squeezed ones in zip mode.
            const int64_t content = ContentWidth();
            if (right > content) right = content;
            if (right - m_leftClamp < 2 * m_scaledClampSize[0]) return 0;
            m_rightClamp = right;
            Invalidate(nullptr);
            // The last pixel inside the clamp is used, so the index is the last bar left of it.
            // Example: a right clamp at 120 with cell 40 and scroll 0 gives x 119, which is index
            // 2.
            FireTouch(ValueIndexAt(m_rightClamp - 1 + m_scroll), m_touchState);
            return vertical ? 0 : 1;
        }
        default:
            return 0;
    }
}

int CSpriteChart1b::OnMouseUp(int64_t x, int64_t y) {
    // The redraw happens first, even when the base sprite takes the release.
    Invalidate(nullptr);
    if (CBaseSprite::OnMouseUp(x, y)) return 1;
    if (!IsTailCapture(this)) return 0;
    ReleaseCapture(this);
    const int32_t state = m_touchState;
    m_touchState = kChartTouchIdle;
    if (state == kChartTouchScrolling) {
        if (m_scrollMin < 0) {
            const SpriteImageServices& services = SpriteImage_Services();
            // Without a touchSpeed service the speed is 0, and no fling starts.
            const int64_t speed = services.touchSpeed ? services.touchSpeed(1) : 0;
            // Only toward a side that still has room.
            if ((speed > 0 && m_scroll < 0) || (speed < 0 && m_scroll > m_scrollMin)) {
                // The fling speed is capped at two reference screen widths in either direction.
                const int64_t limit = 2 * SpriteScreen_Reference(m_engine).width;
                m_flingVelocity = SpriteExt_Clamp(speed, -limit, limit);
                m_flingStart = Sys_GetTickMs();
                m_flingElapsed = 0;
            }
        }
    } else if (state != kChartTouchIdle) {
        const int64_t index = ValueIndexAt(x);
        if (state == kChartTouchPosition) m_curPos = index;
        FireClick(index);
    }
    return 1;
}

void CSpriteChart1b::OnTick(uint32_t now) {
    if (!m_flingVelocity) return;
    // A clock that went back counts as the shortest step.
    const int32_t passed = static_cast<int32_t>(now - m_flingStart);
    // There is always at least kFlingMinStepMs per step, so each tick moves the chart.
    const int64_t dt = passed > kFlingMinStepMs ? passed : kFlingMinStepMs;
    const int64_t step =
        ComputeFlingDistance(m_flingVelocity, dt, m_flingElapsed, kFlingDurationMs);
    // A fling stops when the computed step is zero or when ScrollTo hits a limit.
    if (step == 0) {
        StopFling();
    } else if (ScrollTo(Sprite_Saturate(SpriteWide(m_scroll) + step))) {
        Invalidate(nullptr);
    } else {
        StopFling();
    }
    m_flingElapsed += dt;
    // The next tick measures its time from this tick.
    m_flingStart = now;
}
