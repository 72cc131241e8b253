// The cover flow's slot table and the placing of items into it.
//
// Slot m (the middle) holds the current item at the focus size; m - 1 and
// m + 1 its neighbours, which reach into the middle by the focus indent;
// the far slots step outwards by the normal width less the normal indent,
// each showing only its visible strip. All divisions truncate toward zero.
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/attribute_values.h"
#include "sprites_ext/coverflow/sprite_coverflow.h"
#include "sprites_ext/coverflow/sprite_coverflow_item.h"

namespace {

// A length times the scaling, truncated, within the bounds the fixed-point
// arithmetic allows.
int64_t Scaled(int64_t value, float scaling) {
    const int64_t v = Sprite_Truncate(static_cast<double>(value) * static_cast<double>(scaling));
    return SpriteExt_Clamp(v, -CSpriteCoverflow::kMaxLength, CSpriteCoverflow::kMaxLength);
}

int64_t Bounded(int64_t value) {
    return SpriteExt_Clamp(value, -CSpriteCoverflow::kMaxLength, CSpriteCoverflow::kMaxLength);
}

}  // namespace

void CSpriteCoverflow::ComputeSlots() {
    const int64_t nw = Scaled(m_normalSize[0], m_scaling);
    const int64_t nh = Scaled(m_normalSize[1], m_scaling);
    const int64_t fw = Scaled(m_focusSize[0], m_scaling);
    const int64_t fh = Scaled(m_focusSize[1], m_scaling);
    const int64_t ni = Scaled(m_normalIndent, m_scaling);
    const int64_t fi = Scaled(m_focusIndent, m_scaling);
    const int64_t w = Bounded(m_rect.w);
    const int64_t h = Bounded(m_rect.h);

    m_step = nw - ni < 1 ? 1 : nw - ni;
    int64_t visible = ni > 0 ? nw - ni : nw;
    if (visible < 0) visible = 0;
    m_rotatePerPixel = m_rotate * 65536 / m_step;
    m_heightPerPixel = (fh - nh) * 32768 / m_step;
    m_indentPerPixel = (ni - fi) * 65536 / m_step;

    const int64_t room = (w + 2 * (fi - nw)) / 2;
    int64_t side = (room > 0 ? room : 0) / m_step;
    if (side > kMaxSideSlots) side = kMaxSideSlots;
    m_slotCount = 2 * side + 5;
    m_midSlot = m_slotCount / 2;
    m_slots.assign(static_cast<size_t>(m_slotCount), Slot{});

    const int64_t m = m_midSlot;
    const int64_t x0 = w / 2 - fw / 2;
    const int64_t sideY = h / 2 - nh / 2;
    m_slots[m] = Slot{x0, h / 2 - fh / 2, fw, fh, nullptr};
    m_slots[m - 1] = Slot{x0 + fi - nw, sideY, fw, nh, nullptr};
    m_slots[m + 1] = Slot{x0 + nw - fi, sideY, fw, nh, nullptr};
    const Slot& left = m_slots[m - 1];
    const Slot& right = m_slots[m + 1];
    for (int64_t i = 0; i < m - 1; ++i)
        m_slots[i] = Slot{left.x - m_step * (m - 1 - i), sideY, visible, nh, nullptr};
    const int64_t rightEdge = right.x + right.w;
    for (int64_t i = m + 2; i < m_slotCount; ++i)
        m_slots[i] = Slot{rightEdge + m_step * (i - m - 1) - visible, sideY, visible, nh, nullptr};
}

void CSpriteCoverflow::AssignSlots() {
    for (Slot& slot : m_slots) slot.item = nullptr;
    const int64_t n = m_items.Count();
    if (n == 0 || m_slots.empty()) return;
    if (m_curIndex >= n) m_curIndex = n - 1;
    if (m_curIndex < 0) m_curIndex = 0;

    const int64_t m = m_midSlot;
    // Each item shows once at most: a pair of slots k away fills only when
    // there are 2k items (the item opposite the current one excepted).
    for (int64_t k = m; k >= 1; --k) {
        if (n < 2 * k) continue;
        int64_t left = m_curIndex - k;
        int64_t right = m_curIndex + k;
        if (m_wrap) {
            left = Carousel_WrapOnce(left, n);
            right = Carousel_WrapOnce(right, n);
        }
        m_slots[m - k].item = GetItem(left);
        m_slots[m + k].item = GetItem(right);
    }
    CSpriteCoverflowItem* current = GetItem(m_curIndex);
    Slot& middle = m_slots[m];
    middle.item = current;
    current->SetRect(middle.x, middle.y, middle.w, middle.h);

    const int64_t index = m_curIndex;
    if (index != m_lastFocused) {
        if (CSpriteCoverflowItem* previous = GetItem(m_lastFocused)) previous->ClearFocused();
    }
    m_lastFocused = index;
    current->SetFocused();
}
