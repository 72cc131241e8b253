// The scrolling bar chart's layout: scaled sizes, the squeezed list, the
// clamps, the scroll range and the mapping between slots and values.
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/scrolling_bar_chart/sprite_chart1b.h"

namespace {

int64_t Scaled(int64_t design) {
    // Design units are scaled and rounded to the nearest unit. Example: 15 at a scale of 1.5 gives
    // 22.5+0.5, which truncates to 23.
    return Sprite_Truncate(static_cast<double>(design) * Sprite_GetScale() + 0.5);
}

}  // namespace

void CSpriteChart1b::ScaleSizes() {
    int64_t cell = Scaled(m_cell[0]);
    // An unset cell width falls back to a twentieth of the width plus one, so 300 gives 16. The
    // next line guards against a negative width.
    if (cell < 1) cell = m_rect.w / 20 + 1;
    if (cell < 1) cell = 1;
    int64_t bar = Scaled(m_cell[1]);
    // A bar that is unset or wider than the cell fills the whole cell.
    if (bar < 1 || bar > cell) bar = cell;
    m_scaledCell[0] = cell;
    m_scaledCell[1] = bar;
    for (int i = 0; i < 2; ++i) {
        m_scaledIndicatorWidths[i] = Scaled(m_indicatorWidths[i]);
        m_scaledClampSize[i] = Scaled(m_clampSize[i]);
    }
    m_scaledBaseline = Scaled(m_baseline);
    m_scaledTouchArea = Scaled(m_touchArea);
}

void CSpriteChart1b::SetRect(int64_t x, int64_t y, int64_t w, int64_t h) {
    const int64_t oldWidth = m_rect.w;
    CBaseSprite::SetRect(x, y, w, h);
    // A new width moves the bar edges, so the clamps are reset. Sizes are rescaled because the
    // default cell depends on the width.
    if (m_rect.w != oldWidth) m_modeFlags |= kChartFlagResetClamps;
    ScaleSizes();
}

// The values are squeezed into one slot per cell of the view width. Example with n=100 and z=10:
// slot 3 has e=30 and averages values 21 to 30, while slot 0 takes value 0 itself. Example with
// n=4 and z=10: slot 3 has e=1 and remainder 2, giving v1+(v2-v1)*2/10.
void CSpriteChart1b::Zip() {
    m_modeFlags &= static_cast<uint8_t>(~kChartFlagRezip);
    m_zipped.Clear();
    const int64_t n = m_values.GetSize();
    if (n == 0) return;
    int64_t z = m_rect.w / m_scaledCell[0];
    if (z < 1) z = 1;
    m_zipped.Reserve(z * 8);
    int64_t previous = 0;  // the source index of the previous slot
    for (int64_t k = 0; k < z; ++k) {
        const SpriteWide position = SpriteWide(k) * n;
        const int64_t e = static_cast<int64_t>(position / z);
        const int64_t remainder = static_cast<int64_t>(position % z);
        int64_t value;
        if (n >= 2 * z && e > 0) {
            // Many values per slot: the average of those since the last slot.
            SpriteWide sum = 0;
            for (int64_t i = previous + 1; i <= e; ++i) sum += m_values.GetAt(i);
            value = Sprite_Saturate(sum / (e - previous));
        } else {
            value = m_values.GetAt(e);
            if (remainder != 0) {
                // Between two values: a blend by the remainder. Past the last
                // value the last one holds, so the end does not fade out.
                const int64_t next = m_values.GetAt(e + 1 < n ? e + 1 : n - 1);
                value =
                    Sprite_Saturate(SpriteWide(value) + (SpriteWide(next) - value) * remainder / z);
            }
        }
        previous = e;
        m_zipped.Add(value);
    }
}

void CSpriteChart1b::UpdateLayout() {
    ScaleSizes();
    const int64_t cell = m_scaledCell[0], bar = m_scaledCell[1];
    if (IsZip()) {
        int64_t z = m_rect.w / cell;
        if (z < 1) z = 1;
        // Rebuilt when the values changed, or the width holds another
        // number of slots.
        const int64_t expected = m_values.GetSize() > 0 ? z : 0;
        // The squeezed list must be ready before ContentWidth is called, because in zip mode the
        // width counts slots.
        if ((m_modeFlags & kChartFlagRezip) || m_zipped.GetSize() != expected) Zip();
    }
    const int64_t content = ContentWidth();
    if (IsClip()) {
        if (m_modeFlags & kChartFlagResetClamps) {
            // The clamps stand at the outer edges of the first and last bars.
            m_leftClamp = (cell - bar) / 2;
            m_rightClamp = content - (cell - bar) / 2;
            m_modeFlags &= static_cast<uint8_t>(~kChartFlagResetClamps);
        } else if (m_rightClamp > content) {
            m_rightClamp = content;
        }
    }
    // Example: content 400 and width 300 give scrollMin -100. ScrollTo then fits the old scroll
    // into the new range.
    m_scrollMin = content > m_rect.w ? m_rect.w - content : 0;
    ScrollTo(m_scroll);
}

bool CSpriteChart1b::ScrollTo(int64_t scroll) {
    // The scroll always stays in the range from m_scrollMin to 0. The return value tells whether
    // it moved.
    if (scroll > 0) scroll = 0;
    if (scroll < m_scrollMin) scroll = m_scrollMin;
    if (scroll == m_scroll) return false;
    m_scroll = scroll;
    return true;
}

int64_t CSpriteChart1b::ContentWidth() const {
    const int64_t count = IsZip() ? m_zipped.GetSize() : m_values.GetSize();
    return Sprite_Saturate(SpriteWide(count) * m_scaledCell[0]);
}

int64_t CSpriteChart1b::BaselineY() const {
    // Example: height 200 with a scaled baseline of 30 gives 168.
    return m_scaledBaseline > 0 ? m_rect.h - m_scaledBaseline - 2 : m_rect.h - kBaselineBand;
}

int64_t CSpriteChart1b::DrawnIndexAt(int64_t x) const {
    const int64_t count = DrawnValues().GetSize();
    const int64_t cell = m_scaledCell[0];
    if (count == 0 || cell <= 0) return 0;
    // This maps a view x to a drawn cell, clamped to the list. Example: scroll -100, cell 40 and x
    // 30 give 130/40=3.
    const int64_t index = Sprite_Saturate(SpriteWide(x) - m_scroll) / cell;
    return index < 0 ? 0 : index >= count ? count - 1 : index;
}

int64_t CSpriteChart1b::SlotToIndex(int64_t slot) const {
    const int64_t n = m_values.GetSize(), z = m_zipped.GetSize();
    if (n == 0 || z == 0) return 0;
    if (slot >= z - 1) return n - 1;
    if (slot < 0) slot = 0;
    // The n/2 term rounds to the nearest value. Example: n=100, z=10 and slot 3 give
    // (50+300)/10=35, and the last slot always maps to the last value.
    return static_cast<int64_t>((SpriteWide(n / 2) + SpriteWide(slot) * n) / z);
}

int64_t CSpriteChart1b::IndexToSlot(int64_t index) const {
    const int64_t n = m_values.GetSize(), z = m_zipped.GetSize();
    if (n == 0 || z == 0) return 0;
    if (index >= n - 1) return z - 1;
    if (index < 0) index = 0;
    // This is the inverse of SlotToIndex. Example: n=100, z=10 and index 35 give (5+350)/100=3.
    return static_cast<int64_t>((SpriteWide(z / 2) + SpriteWide(index) * z) / n);
}

int64_t CSpriteChart1b::ValueIndexAt(int64_t x) const {
    const int64_t index = DrawnIndexAt(x);
    return IsZip() ? SlotToIndex(index) : index;
}
