// The edit box: touches, scrolling, the fling and the caret kept in view.
#include "engine/core/engine.h"
#include "graphics/font/font_handle.h"
#include "platform/time/clock.h"
#include "sprites/image/sprite_image_services.h"
#include "sprites_ext/editbox/sprite_edit_box.h"

namespace {

int64_t Abs(int64_t v) {
    return v < 0 ? -v : v;
}
int64_t Max(int64_t a, int64_t b) {
    return a > b ? a : b;
}

// Only the width and height of r are used, so x and y are box-local coordinates with the origin at
// the box's top-left.
bool Inside(const CanvasRect& r, int64_t x, int64_t y) {
    return x >= 0 && y >= 0 && x < r.w && y < r.h;
}

}  // namespace

// Scrolls along a single axis, chosen by m_direction (1 means horizontal), and ignores the other
// delta. The offset is kept between 0 and a limit that leaves at least half the box filled with
// text.
void CSpriteEditBox::ScrollBy(int64_t dx, int64_t dy, int invalidate) {
    if (m_direction == 1) {
        // A move that would push the offset to 1 or more is shortened so that it lands exactly on
        // 0.
        if (m_contentX + dx >= 1) dx = -m_contentX;
        m_contentX += dx;
        const int64_t textWidth =
            IsMultiLine() && !IsPassword() ? m_format.m_textWidth : m_format.m_layoutWidth;
        // For example, with a width of 200 and text 500 wide, the offset is never allowed below
        // -400.
        if (textWidth + m_contentX < (m_rect.w >> 1)) m_contentX = (m_rect.w >> 1) - textWidth;
        // Text narrower than the box never scrolls.
        if (m_contentX > 0 || textWidth < m_rect.w) m_contentX = 0;
    } else {
        if (m_contentY + dy >= 1) dy = -m_contentY;
        m_contentY += dy;
        const int64_t textHeight = m_format.m_contentHeight;
        if (textHeight + m_contentY < (m_rect.h >> 1)) m_contentY = (m_rect.h >> 1) - textHeight;
        if (m_contentY > 0 || textHeight < m_rect.h) m_contentY = 0;
    }
    if (invalidate) Invalidate(nullptr);
}

// The bound is computed once and cached; a zero value means it has not been worked out yet. For
// example, a 720×1280 screen gives 6400.
int64_t CSpriteEditBox::FlingBound() {
    if (m_flingBound == 0 && m_engine) {
        int64_t height = m_engine->m_screenRect.h;
        if (m_engine->m_cleanBarFlag) height += m_engine->m_cleanBarHeight;
        m_flingBound = 5 * Max(m_engine->m_screenRect.w, height);
    }
    return m_flingBound;
}

void CSpriteEditBox::PassTapOn(int64_t x, int64_t y) {
    int64_t sx = 0, sy = 0;
    GetScreenPos(&sx, &sy);
    // The clean bar's height is subtracted so the re-sent tap lands at the same on-screen point.
    if (m_engine && m_engine->m_cleanBarFlag) sy -= m_engine->m_cleanBarHeight;
    auto* engine = dynamic_cast<CEngine*>(m_engine);
    if (!engine) return;
    const int px = static_cast<int>(sx + x), py = static_cast<int>(sy + y);
    // The tap may delete this box: nothing of it is touched after.
    engine->OnTouch(kPointerDown, px, py);
    engine->OnTouch(kPointerUp, px, py);
}

int CSpriteEditBox::OnMouseDown(int64_t x, int64_t y) {
    CBaseSprite::SetCapture(this);
    CBaseSprite::OnMouseDown(x, y);
    m_lastTouchX = x;
    m_lastTouchY = y;
    m_dragging = 0;
    m_accumulatedMove = 0;
    m_flingVelocity = 0;
    m_flingElapsed = 0;
    m_touchedInside = Inside(m_rect, x, y) ? 1 : 0;
    // Selection handles are probed only for touches that start inside the box while a selection is
    // shown.
    if (m_touchedInside && m_selecting) ProbeHandles(x, y);
    if (m_scrollMode == kScrollModeAutoHidden || m_scrollMode == kScrollModeAutoShown) {
        m_scrollMode = kScrollModeAutoShown;
        m_barAlpha = 255;
    }
    m_lastActivity = Sys_GetTickMs();
    return 1;
}

int CSpriteEditBox::OnMouseMove(int64_t x, int64_t y) {
    CBaseSprite::OnMouseMove(x, y);
    // Moves are handled only while this box holds the pointer and the touch started inside it.
    if (!CBaseSprite::IsTailCapture(this) || !m_touchedInside) return 0;
    if (m_selecting && m_handleDrag != 0) {
        DragHandle(x, y);
        return 1;
    }
    const bool horizontal = m_direction == 1;
    const int64_t d = horizontal ? x - m_lastTouchX : y - m_lastTouchY;
    m_lastTouchX = x;
    m_lastTouchY = y;
    if (!m_dragging) {
        m_accumulatedMove += d;
        const int64_t slop = horizontal ? GetTouchSlopX() : GetTouchSlopY();
        // Dragging starts once the total movement exceeds the slop, or a single step reaches half
        // the slop. For example, with a slop of 10, steps of 3, 3 and 3 do not start a drag, but
        // one step of 5 does.
        if (Abs(m_accumulatedMove) <= slop && Abs(d) < slop / 2) return 0;
        m_dragging = 1;
    }
    const int64_t before = horizontal ? m_contentX : m_contentY;
    ScrollBy(horizontal ? d : 0, horizontal ? 0 : d, 1);
    const uint32_t now = Sys_GetTickMs();
    // The manual-scroll time is set only when the offset really moved, so a drag pinned at a limit
    // does not hold off KeepCaretVisible.
    if ((horizontal ? m_contentX : m_contentY) != before) m_lastManualScroll = now;
    UpdateSlider();
    if (m_scrollMode == kScrollModeAutoHidden || m_scrollMode == kScrollModeAutoShown) {
        m_scrollMode = kScrollModeAutoShown;
        m_barAlpha = 255;
    }
    m_lastActivity = now;
    return 1;
}

int CSpriteEditBox::OnMouseUp(int64_t x, int64_t y) {
    CBaseSprite::OnMouseUp(x, y);
    if (!CBaseSprite::IsTailCapture(this)) return 0;
    // Only an open inline input keeps the pointer once the finger is up.
    const bool keepCapture = m_kind == kEditKindInline && m_request;
    if (m_dragging) {
        const SpriteImageServices& services = SpriteImage_Services();
        const int64_t bound = FlingBound();
        // The touch speed on the box's axis becomes the fling velocity, clamped to plus or minus
        // FlingBound.
        int64_t v = services.touchSpeed ? services.touchSpeed(m_direction == 1 ? 1 : 0) : 0;
        if (v > bound) v = bound;
        if (v < -bound) v = -bound;
        m_flingVelocity = v;
        m_dragging = 0;
        m_handleDrag = 0;
        if (!keepCapture) CBaseSprite::ReleaseCapture(this);
        return 1;
    }
    bool onHandle = false;
    if (m_selecting) {
        // A release that ends a long press does not count as a tap on a handle.
        if (m_longPressed)
            m_longPressed = 0;
        else
            onHandle = m_touchedInside && m_handleDrag != 0;
    }
    m_handleDrag = 0;
    // A tap outside an inline box hides its input and re-sends the tap to the engine. PassTapOn
    // comes last because it may delete this box.
    if (m_kind == kEditKindInline && !m_touchedInside && !onHandle) {
        HideInline();
        CBaseSprite::ReleaseCapture(this);
        PassTapOn(x, y);
        return 1;
    }
    // A box whose input was hidden or taken over by another box's opens a
    // new one.
    if (m_touchedInside && InlineInputLost()) DropLostInput();
    if (m_touchedInside && !m_request && m_kind == kEditKindInline) StartEditInput();
    if (!onHandle) {
        int64_t native = 0;
        // HitTestChar returns the display index and writes the source index into native.
        m_caret = HitTestChar(x, y, &native);
        m_nativeCaret = native;
        // The layout's source index may stand past the text where escapes
        // (a tab shows as four units) widen it.
        ClampCarets();
        if (m_request) EditBox_SetSelection(m_nativeCaret);
    }
    if (!(m_kind == kEditKindInline && m_request)) CBaseSprite::ReleaseCapture(this);
    RequestFullRepaint();
    return 1;
}

int CSpriteEditBox::OnMouseLongPress(int64_t x, int64_t y) {
    // The base class's handling takes precedence, and a press on a node does not start a
    // selection.
    if (int r = CBaseSprite::OnMouseLongPress(x, y)) return r;
    if (HitTestNode(x, y, 8)) return 0;
    if (!m_copyPaste) return 0;
    StartSelection(x, y);
    return 1;
}

void CSpriteEditBox::KeepCaretVisible() {
    const uint32_t now = Sys_GetTickMs();
    // The caret is not chased within kManualScrollHoldMs of a manual scroll.
    if (m_lastManualScroll != 0 && now - m_lastManualScroll <= kManualScrollHoldMs) return;
    const int64_t before = m_direction == 1 ? m_contentX : m_contentY;
    if (m_direction == 1) {
        const int64_t cx = m_format.m_caretRect[0];
        // A caret within 11 pixels of the left edge jumps the view by half the width. One past w-3
        // shifts the view so the caret sits at w-3; for example, w 200 and cx 250 add -53.
        if (cx <= 11)
            m_contentX += m_rect.w / 2;
        else if (cx > m_rect.w - 3)
            m_contentX += m_rect.w - cx - 3;
        if (m_contentX > 0) m_contentX = 0;
    } else {
        const int64_t cy = m_format.m_caretRect[1];
        if (cy < 0) m_contentY -= cy;
        CFontHandle* font = GetFont();
        const int64_t h = font ? font->GetHeight() : 30;
        if (cy > m_rect.h - h) m_contentY += Max(m_rect.h - h, 0) - cy;
        // A centred box may keep a positive offset.
        if (m_contentY > 0 && !(m_editState & kTextAreaCentred)) m_contentY = 0;
    }
    if ((m_direction == 1 ? m_contentX : m_contentY) != before) Invalidate(nullptr);
}

void CSpriteEditBox::StepFling(uint32_t now) {
    const int64_t bound = FlingBound();
    // Each step assumes at least 20 ms have passed.
    const int64_t dt = Max(20, static_cast<int64_t>(now - m_lastActivity));
    // The fling ends once its speed falls below a twelfth of the bound. For example, with a bound
    // of 6400, any speed under 533 stops it.
    if (bound <= 0 || Abs(m_flingVelocity) < bound / 12) {
        m_flingVelocity = 0;
        return;
    }
    // For example, a velocity of 3200 with a bound of 6400 gives a duration of 800 ms.
    const int64_t duration = Abs(m_flingVelocity) * 1200 / bound + 200;
    const int64_t step =
        CBaseSprite::ComputeFlingDistance(m_flingVelocity, dt, m_flingElapsed, duration);
    if (step == 0) {
        m_flingVelocity = 0;
        return;
    }
    m_flingElapsed += dt;
    m_lastActivity = now;
    if (m_direction == 1)
        ScrollBy(step, 0, 1);
    else
        ScrollBy(0, step, 1);
    UpdateSlider();
}

// After kBarFadeDelayMs without activity, the bar's alpha drops to 215, then falls by kBarFadeStep
// on each tick until it reaches 89 or below, when the bar is hidden.
void CSpriteEditBox::FadeBar(uint32_t now) {
    if (m_scrollMode != kScrollModeAutoShown) return;
    if (m_barAlpha >= 255) {
        if (now - m_lastActivity < kBarFadeDelayMs) return;
        m_barAlpha = 215;
    } else {
        m_barAlpha -= kBarFadeStep;
        if (m_barAlpha <= 89) m_scrollMode = kScrollModeAutoHidden;
    }
    Invalidate(nullptr);
}

void CSpriteEditBox::OnTick(uint32_t now) {
    Roll(now, IsOverflow());
    if (m_format.BlinkCaret(now)) Invalidate(nullptr);
    // The bar fades only while no fling is moving the content.
    if (m_flingVelocity != 0)
        StepFling(now);
    else
        FadeBar(now);
    CBaseSprite::OnTick(now);
}
