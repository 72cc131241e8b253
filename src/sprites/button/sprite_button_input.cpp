// The button's input: presses and releases by mode, the deferred single
// click and the double click, the long press, the zoom box that follows the
// finger, keys, focus and enabling.
#include "graphics/canvas/canvas.h"
#include "graphics/core/engine_state.h"
#include "graphics/device/gfx_device.h"
#include "platform/port/port_fixed.h"
#include "platform/time/clock.h"
#include "sprites/base/sprite_rect.h"
#include "sprites/button/sprite_button.h"

namespace {

// Time a single click waits for a second one when OnDbClick is set.
constexpr uint32_t kDoubleClickMs = 200;
// The select key.
constexpr int64_t kKeySelect = 3;

// Clock values are 32 bits: compare them by their difference, so the wait
// stays right across the wrap.
bool Reached(uint64_t due, uint32_t now) {
    return static_cast<int32_t>(now - static_cast<uint32_t>(due)) >= 0;
}

}  // namespace

// ---- Pointer ----

bool CSpriteButton::InsideSlop(int64_t x, int64_t y) {
    const int64_t sx = GetTouchSlopX();
    const int64_t sy = GetTouchSlopY();
    return x >= -sx && x < m_rect.w + sx && y >= -sy && y < m_rect.h + sy;
}

int CSpriteButton::OnMouseDown(int64_t x, int64_t y) {
    if (CSpriteImage::OnMouseDown(x, y)) return 1;
    if (x < 0 || y < 0 || x >= m_rect.w || y >= m_rect.h) return 0;
    m_pressX = x;
    m_pressY = y;
    SetFocus(this);
    switch (Mode()) {
        case kButtonModeDropDown:
            if (IsPressed()) {
                ReleaseCapture(this);
                SetState(kButtonNormal);
            } else {
                if (!IsTailCapture(this)) SetCapture(this);
                SetState(kButtonPressed);
            }
            break;
        case kButtonModeToggle:
            SetCapture(this);
            SetState(IsChecked() ? kButtonNormal : kButtonChecked);
            break;
        default: {
            SetCapture(this);
            SetState(kButtonPressed);
            const uint32_t now = Sys_GetTickMs();
            const bool waiting = m_clickTime != 0 && !Reached(m_clickTime, now);
            SetClickCount(waiting ? kClickSecond : kClickFirst);
            break;
        }
    }
    return 1;
}

int CSpriteButton::OnMouseUp(int64_t x, int64_t y) {
    if (CSpriteImage::OnMouseUp(x, y)) return 1;
    if (Mode() == kButtonModeDropDown || !IsTailCapture(this)) return 0;
    ReleaseCapture(this);
    if (Mode() == kButtonModeToggle) return 1;

    SetState(kButtonNormal);
    if (!InsideSlop(x, y)) return 0;
    switch (ClickCount()) {
        case kClickFirst:
            if (GetHandlerName(kHandlerOnDbClick)) {
                // Wait for a second click before this one counts.
                uint32_t due = Sys_GetTickMs() + kDoubleClickMs;
                if (due == 0) due = 1;
                m_clickTime = due;
                return 1;
            }
            if (!(m_word & kButtonSilent)) Sys_PlayKeyTone();
            FireSelect();
            break;
        case kClickSecond:
            CallOnDbClick();
            break;
        default:
            // A long press took this touch.
            return 1;
    }
    m_clickTime = 0;
    SetClickCount(kClickNone);
    return 1;
}

void CSpriteButton::OnTick(uint32_t now) {
    if (ClickCount() == kClickFirst && m_clickTime != 0 && Reached(m_clickTime, now)) {
        m_clickTime = 0;
        SetClickCount(kClickNone);
        FireSelect();
    }
    CSpriteImage::OnTick(now);
}

int CSpriteButton::OnMouseLongPress(int64_t x, int64_t y) {
    if (!GetHandlerName(kHandlerOnMouseLongPress) || !GetScriptContext()) return 0;
    // The release that follows clicks nothing.
    SetClickCount(kClickLongPress);
    return CallHandlerPoint(kHandlerOnMouseLongPress, x, y, 0) ? 1 : 0;
}

int CSpriteButton::OnMouseMove(int64_t x, int64_t y) {
    const int routed = CSpriteImage::OnMouseMove(x, y);
    if (routed) return routed;
    if (!IsTailCapture(this) || !HasZoomBox()) return 0;
    return PanZoomBox(x, y);
}

int CSpriteButton::PanZoomBox(int64_t x, int64_t y) {
    if (x == m_pressX && y == m_pressY) return 0;
    // A finger that pans is not clicking.
    m_clickTime = 0;
    SetClickCount(kClickNone);
    int64_t* box = m_zoomBox;
    box[0] += x - m_pressX;
    box[1] += y - m_pressY;
    m_pressX = x;
    m_pressY = y;
    // The enlarged picture keeps covering the element.
    if (box[0] > 0) box[0] = 0;
    if (box[1] > 0) box[1] = 0;
    if (box[0] + box[2] < m_rect.w) box[0] = m_rect.w - box[2];
    if (box[1] + box[3] < m_rect.h) box[1] = m_rect.h - box[3];

    // Drawn at once, outside the page paint.
    CCanvas* canvas = m_engine ? m_engine->m_canvas : nullptr;
    GfxDevice* device = canvas ? canvas->GetDevice() : nullptr;
    if (!device) return 1;
    CanvasRect screen = m_rect;
    ClipRectToAncestors(&screen);
    if (SpriteRect_IsEmpty(screen)) return 0;
    int64_t ox, oy, cx, cy, cw, ch, sx, sy;
    Device_GetOffset(device, &ox, &oy);
    Device_GetClipRect(device, &cx, &cy, &cw, &ch);
    GetScreenPos(&sx, &sy);
    canvas->SetClip(screen.x, screen.y, screen.w, screen.h);
    Device_SetOffset(device, sx, sy);
    OnDraw(canvas);
    DrawAncestorOverlays(this, canvas);
    Device_SetOffset(device, ox, oy);
    canvas->SetClip(cx, cy, cw, ch);
    canvas->FlushRect(screen.x, screen.y, screen.w, screen.h);
    return 1;
}

int CSpriteButton::FireSelect() {
    return CallHandlerSprite(kHandlerOnSelect, 0);
}

// ---- Keys ----

int CSpriteButton::OnKeyDown(int64_t) {
    m_word |= kButtonKeyHeld;
    if (Mode() == kButtonModeToggle)
        SetState(IsChecked() ? kButtonNormal : kButtonChecked);
    else
        SetState(kButtonPressed);
    return 1;
}

int CSpriteButton::OnKeyUp(int64_t key) {
    const bool held = (m_word & kButtonKeyHeld) != 0;
    m_word &= ~kButtonKeyHeld;
    CEngineState* engine = GetEngine();
    const bool keyNavigation = engine && engine->m_keyNavMode;
    if (key == kKeySelect && keyNavigation) {
        if (Mode() == kButtonModePush) SetState(kButtonNormal);
        FireSelect();
        return 1;
    }
    // A push button pressed by a key comes back up with that key, whatever
    // the key was.
    if (held && Mode() == kButtonModePush && IsPressed()) SetState(kButtonNormal);
    return 0;
}

// ---- Focus and enabling ----

int CSpriteButton::OnSetFocus(int64_t a, int64_t b) {
    if (CSpriteImage::OnSetFocus(a, b) == 0) return 0;
    SetState(State());
    return 1;
}

int CSpriteButton::OnLostFocus(int64_t a, int64_t b) {
    if (CSpriteImage::OnLostFocus(a, b) == 0) return 0;
    SetState(Mode() == kButtonModePush ? kButtonNormal : State());
    return 1;
}

int CSpriteButton::OnSetEnable(int64_t value) {
    if (CSpriteImage::OnSetEnable(value) == 0) return 0;
    if (value) {
        m_flags |= kSpriteFlagEnable;
        SetState(State());
    } else {
        // Shows the disabled entry; a checked button stays checked.
        m_flags &= ~kSpriteFlagEnable;
        SetState(kButtonDisabled);
    }
    return 1;
}
