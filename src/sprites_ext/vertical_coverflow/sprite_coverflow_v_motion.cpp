// The vertical cover flow in motion. Rest: the middle item is live and its
// children take the presses. Pressed: the pressed flag is set and the
// capture is held by the cover flow or by a child of the middle item.
// Dragging (past the slop, the capture taken from the child): the row
// follows the finger at one pixel per "ratio" pixels. Then the fling, then
// a snap back to the nearest item at a step per 400 ms.
#include "platform/time/clock.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/carousel/carousel_drag.h"
#include "sprites_ext/carousel/carousel_motion.h"
#include "sprites_ext/vertical_coverflow/sprite_coverflow_v.h"
#include "sprites_ext/vertical_coverflow/sprite_coverflow_v_item.h"

namespace {

int64_t Magnitude(int64_t v) {
    return v < 0 ? -v : v;
}

// Whole steps that bring value down to limit or below (value > limit).
int64_t StepsOver(int64_t value, int64_t limit, int64_t step) {
    return static_cast<int64_t>((SpriteWide(value) - limit + step - 1) / step);
}

}  // namespace

int CSpriteCoverflowV::ApplyOffset(int64_t delta, int drawNow) {
    const int64_t n = m_items.Count();
    // Without items there is no index to reduce modulo the count.
    if (n == 0) {
        m_offset = 0;
        return 0;
    }
    m_offset = Sprite_Saturate(SpriteWide(m_offset) + delta);
    const int64_t half = m_step / 2;
    int64_t moved = 0;
    if (m_offset > half) {
        const int64_t k = StepsOver(m_offset, half, m_step);
        m_offset -= k * m_step;
        moved = k;
    } else if (m_offset < -half) {
        const int64_t k = StepsOver(-m_offset, half, m_step);
        m_offset += k * m_step;
        moved = -k;
    }
    if (moved != 0) {
        m_curIndex = Carousel_WrapAll(Carousel_WrapAll(m_curIndex, n) + moved % n, n);
        AssignPositions();
    }
    if (drawNow)
        DrawNow();
    else
        Invalidate(nullptr);
    return 1;
}

void CSpriteCoverflowV::CaptureBackground() {
    CarouselDrag_CaptureBackground(this, &m_background);
}

void CSpriteCoverflowV::DrawNow() {
    CarouselDrag_DrawNow(this, m_background, m_savedOriginX, m_savedOriginY);
}

// ---- The finger ----

int CSpriteCoverflowV::OnMouseDown(int64_t x, int64_t y) {
    PruneItems();
    m_flingTime = m_velocity = m_dragDistance = 0;
    m_dragging = 0;
    m_lastY = y;
    m_lastTime = Sys_GetTickMs();
    m_flags |= kPressedFlag;
    const Position& middle = m_positions[0];
    const bool onMiddle =
        x >= middle.x && x < middle.x + middle.w && y >= middle.y && y < middle.y + middle.h;
    // At rest the middle item's children take the press.
    if (onMiddle && m_offset == 0 && CBaseSprite::OnMouseDown(x, y)) return 1;
    SetCapture(this);
    return 1;
}

int CSpriteCoverflowV::OnMouseMove(int64_t x, int64_t y) {
    const uint32_t now = Sys_GetTickMs();
    if (CBaseSprite::OnMouseMove(x, y)) {
        m_lastY = y;
        m_lastTime = now;
        return 1;
    }
    if (!IsPressed()) return 0;
    PruneItems();
    const int64_t dy = Sprite_Saturate(SpriteWide(y) - m_lastY);
    if (dy == 0 || now == m_lastTime) return 0;
    m_lastY = y;
    m_lastTime = now;
    if (!m_dragging) {
        m_dragDistance = Sprite_Saturate(SpriteWide(m_dragDistance) + dy);
        const int64_t slop = GetTouchSlopY();
        if (Magnitude(m_dragDistance) <= slop && Magnitude(dy) < slop / 2) return 0;
        // The drag takes the capture from a child of the middle item.
        SetCapture(this);
        m_dragging = 1;
        CaptureBackground();
        RefreshItemPixmaps();
        if (!m_dragging) return 0;
    }
    const int64_t ratio = (m_step > m_focusH / 2 ? m_step : m_focusH / 2) / m_step + 1;
    m_velocity = Carousel_TouchSpeed(0) / ratio;
    const int64_t q = dy / ratio;
    // The rest of the finger's travel counts toward the next move.
    m_lastY = y - (dy - q * ratio);
    return ApplyOffset(q, 1);
}

int CSpriteCoverflowV::OnMouseUp(int64_t x, int64_t y) {
    const int result = CBaseSprite::OnMouseUp(x, y);
    m_lastTime = Sys_GetTickMs();
    CarouselDrag_FreeBackground(&m_background);
    if (!IsPressed()) return result;
    m_dragging = 0;
    m_flags &= ~kPressedFlag;
    if (IsTailCapture(this)) ReleaseCapture(this);
    return 1;
}

// ---- Fling and snap ----

void CSpriteCoverflowV::OnTick(uint32_t now) {
    PruneItems();
    if (IsPressed()) {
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
        int64_t dt = static_cast<int64_t>(now - m_lastTime);
        dt = dt < 30 ? 30 : dt > 400 ? 400 : dt;
        m_lastTime = now;
        int64_t f = dt * m_step / 400;
        if (f < 2) f = 2;
        if (m_offset > 0)
            ApplyOffset(m_offset - f < 0 ? -m_offset : -f, 0);
        else
            ApplyOffset(m_offset + f > 0 ? -m_offset : f, 0);
    }
    // The live middle item runs only while the row rests.
    CSpriteCoverflowVItem* middle = m_positions[0].item;
    if (middle && m_velocity == 0 && !m_dragging) middle->OnTick(now);
}

// ---- Keys ----

int CSpriteCoverflowV::OnKeyUp(int64_t key) {
    PruneItems();
    const int64_t n = m_items.Count();
    if (n == 0) return 0;
    switch (key) {
        case 3:
            if (m_positions[0].item) m_positions[0].item->FireSelect();
            return 1;
        case 10:
            m_curIndex = m_curIndex + 1 >= n ? 0 : m_curIndex + 1;
            m_offset = -(m_step / 2);
            break;
        case 9:
            m_curIndex = m_curIndex - 1 < 0 ? n - 1 : m_curIndex - 1;
            m_offset = m_step / 2;
            break;
        default:
            return 0;
    }
    AssignPositions();
    Invalidate(nullptr);
    return 1;
}
