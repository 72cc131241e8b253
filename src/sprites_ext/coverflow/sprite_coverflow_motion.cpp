// The cover flow in motion: offset and index, the finger, the fling, the
// snap to a whole item, and the keys.
//
// Rest: no velocity, no offset, no capture. Pressed: the capture is held
// and the tick only watches for a resting finger. Dragging: every move past
// the slop shifts the row at once. Released: a fling (one step per tick
// until its distance runs out), then a snap of a fixed number of pixels per
// tick to the nearest whole item. A tap or key step starts the snap at half
// a step.
#include "graphics/core/engine_state.h"
#include "platform/time/clock.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/carousel/carousel_drag.h"
#include "sprites_ext/carousel/carousel_motion.h"
#include "sprites_ext/coverflow/sprite_coverflow.h"
#include "sprites_ext/coverflow/sprite_coverflow_item.h"

namespace {

bool Inside(int64_t x, int64_t y, int64_t rx, int64_t ry, int64_t rw, int64_t rh) {
    return x >= rx && SpriteWide(x) < SpriteWide(rx) + rw && y >= ry &&
           SpriteWide(y) < SpriteWide(ry) + rh;
}

int64_t Magnitude(int64_t v) {
    return v < 0 ? -v : v;
}

}  // namespace

int CSpriteCoverflow::ApplyOffset(int64_t delta, int drawNow) {
    const int64_t n = m_items.Count();
    // Without items there is nothing to move (and no index to wrap into).
    if (n == 0) {
        m_offset = 0;
        return 0;
    }
    m_offset = Sprite_Saturate(SpriteWide(m_offset) + delta);
    const int64_t q = m_offset / m_step;
    m_curIndex -= q;
    m_offset -= q * m_step;

    int result = 1;
    if (m_wrap) {
        m_curIndex = Carousel_WrapAll(m_curIndex, n);
    } else {
        if (m_curIndex <= 0) {
            m_curIndex = 0;
            if (m_offset > 0) {
                m_offset = 0;
                result = 0;
            }
        }
        if (m_curIndex >= n - 1) {
            m_curIndex = n - 1;
            if (m_offset < 0) {
                m_offset = 0;
                result = 0;
            }
        }
    }

    if (m_singleStep && m_curIndex != m_pressIndex) {
        const int64_t previous = m_pressIndex == 0 ? n - 1 : m_pressIndex - 1;
        const int64_t next = m_pressIndex + 1 >= n ? 0 : m_pressIndex + 1;
        if (q > 0) {
            m_curIndex = previous;
            if (m_offset > 0) m_offset = 0;
        } else if (q < 0) {
            m_curIndex = next;
            if (m_offset < 0) m_offset = 0;
        } else {
            if (m_curIndex == previous && m_offset > 0) m_offset = 0;
            if (m_curIndex == next && m_offset < 0) m_offset = 0;
        }
    }

    if (q != 0) AssignSlots();
    if (drawNow)
        DrawNow();
    else
        Invalidate(nullptr);
    return result;
}

void CSpriteCoverflow::CaptureBackground() {
    CarouselDrag_CaptureBackground(this, &m_background);
}

void CSpriteCoverflow::DrawNow() {
    CarouselDrag_DrawNow(this, m_background, m_savedOriginX, m_savedOriginY);
}

// ---- The finger ----

int CSpriteCoverflow::OnMouseDown(int64_t x, int64_t y) {
    if (!Inside(x, y, 0, 0, m_rect.w, m_rect.h)) return 0;
    m_flingTime = m_velocity = m_dragDistance = m_tapStep = 0;
    m_dragging = 0;
    m_lastX = x;
    m_pressIndex = m_curIndex;
    m_lastTime = Sys_GetTickMs();
    m_pressedItem = nullptr;
    const int64_t m = m_midSlot;
    if (!m_slots.empty()) {
        // The nearest slot to the middle under the finger, left first.
        for (int64_t i = 0; i <= m; ++i) {
            const Slot& left = m_slots[m - i];
            const Slot& right = m_slots[m + i];
            if (left.item && Inside(x, y, left.x, left.y, left.w, left.h)) {
                m_tapStep = -i;
                break;
            }
            if (right.item && Inside(x, y, right.x, right.y, right.w, right.h)) {
                m_tapStep = i;
                break;
            }
        }
        const Slot& middle = m_slots[m];
        if (middle.item && Inside(x, y, middle.x, middle.y, middle.w, middle.h)) {
            m_tapStep = 0;
            m_pressedItem = middle.item;
        }
    }
    SetCapture(this);
    return 1;
}

int CSpriteCoverflow::OnMouseMove(int64_t x, int64_t y) {
    (void)y;
    // Moves count only between a press and its release.
    if (!IsTailCapture(this)) return 0;
    const int64_t dx = Sprite_Saturate(SpriteWide(x) - m_lastX);
    const uint32_t now = Sys_GetTickMs();
    if (dx == 0 || now - m_lastTime < 1) return 0;
    m_lastX = x;
    m_lastTime = now;
    m_dragDistance = Sprite_Saturate(SpriteWide(m_dragDistance) + dx);
    if (!m_dragging) {
        const int64_t slop = GetTouchSlopX();
        if (Magnitude(m_dragDistance) <= slop && Magnitude(dx) < slop / 2) return 0;
        m_tapStep = 0;
        m_pressedItem = nullptr;
        m_dragging = 1;
        CaptureBackground();
    }
    m_velocity = Carousel_TouchSpeed(1);
    if (m_singleStep) m_velocity = (m_velocity >> 1) + 1;
    return ApplyOffset(dx, 1);
}

int CSpriteCoverflow::OnMouseUp(int64_t x, int64_t y) {
    if (Inside(x, y, 0, 0, m_rect.w, m_rect.h) && !m_slots.empty()) {
        const Slot& middle = m_slots[m_midSlot];
        CEngineState* engine = m_engine;
        if (middle.item && middle.item == m_pressedItem &&
            Inside(x, y, middle.x, middle.y, middle.w, middle.h)) {
            m_pressedItem = nullptr;
            middle.item->FireSelect();
            // The handler may have ended the page.
            if (engine && !engine->IsLiveSprite(this)) return 1;
        }
        const int64_t n = m_items.Count();
        if (m_tapStep != 0 && n > 0) {
            m_curIndex = Carousel_WrapOnce(m_curIndex + m_tapStep, n);
            if (m_curIndex < 0 || m_curIndex >= n) m_curIndex = Carousel_WrapAll(m_curIndex, n);
            m_pressIndex = m_curIndex;
            m_offset = m_tapStep > 0 ? m_step / 2 : -(m_step / 2);
            m_tapStep = 0;
            AssignSlots();
            Invalidate(nullptr);
        }
    }
    if (!IsTailCapture(this)) return 0;
    m_dragDistance = 0;
    m_dragging = 0;
    m_lastTime = Sys_GetTickMs();
    ReleaseCapture(this);
    CarouselDrag_FreeBackground(&m_background);
    return 1;
}

// ---- Fling and snap ----

void CSpriteCoverflow::OnTick(uint32_t now) {
    if (IsTailCapture(this)) {
        // A finger resting this long kills the fling it would have started.
        if (now - m_lastTime >= kRestMs) {
            m_velocity = 0;
            m_lastTime = now;
        }
    } else if (m_velocity != 0) {
        int64_t dt = static_cast<int64_t>(now - m_lastTime);
        if (dt < 30) dt = 30;
        const int64_t d = ComputeFlingDistance(m_velocity, dt, m_flingTime, kFlingMs);
        if (d == 0) m_velocity = 0;
        m_flingTime += dt;
        m_lastTime = now;
        ApplyOffset(d, 0);
    } else if (m_offset != 0) {
        // A fixed number of pixels per tick: on to the next whole item past
        // half a step, else back.
        const int64_t o = m_offset;
        const int64_t f = m_step / 6 > 2 ? m_step / 6 : 2;
        int64_t delta;
        if (Magnitude(o) > m_step / 2) {
            if (o > 0)
                delta = o + f > m_step ? m_step - o : f;
            else
                delta = o - f < -m_step ? -m_step - o : -f;
        } else if (o > 0) {
            delta = o - f < 1 ? -o : -f;
        } else {
            delta = o + f > -1 ? -o : f;
        }
        ApplyOffset(delta, 0);
    }
    CBaseSprite::OnTick(now);
}

// ---- Keys ----

int CSpriteCoverflow::OnKeyUp(int64_t key) {
    const int64_t n = m_items.Count();
    if (n == 0) return 0;
    switch (key) {
        case 3:
            if (!m_slots.empty() && m_slots[m_midSlot].item) m_slots[m_midSlot].item->FireSelect();
            return 1;
        case 8:
            ++m_curIndex;
            m_offset = m_step / 2;
            if (m_curIndex >= n) {
                if (m_wrap) {
                    m_curIndex = 0;
                } else {
                    m_curIndex = n - 1;
                    m_offset = 0;
                }
            }
            break;
        case 7:
            --m_curIndex;
            m_offset = -(m_step / 2);
            if (m_curIndex < 0) {
                if (m_wrap) {
                    m_curIndex = n - 1;
                } else {
                    m_curIndex = 0;
                    m_offset = 0;
                }
            }
            break;
        default:
            return 0;
    }
    AssignSlots();
    Invalidate(nullptr);
    return 1;
}
