#include "sprites/label/line_cut.h"

#include "graphics/font/font.h"
#include "graphics/font/font_handle.h"

namespace {

// Units between the places a line may be cut at: a quarter of what a
// device measures at once while it looks for where a line stops showing,
// so that what a paint lays out before what shows is little beside it.
constexpr int64_t kCutUnits = 64;

// Whether a draw may start at the unit: it begins a character the layout
// draws, so the layout from there places the glyphs after it as the whole
// line does (a control character is passed over, and the glyph after it
// kerns with the one before it; a pair's second half is no character).
bool Cuttable(const WChar* text, int64_t length, int64_t unit) {
    if (unit == 0) return true;
    if (unit >= length || WStr_SplitsPair(text, length, unit)) return false;
    return text[unit] >= 0x20 && text[unit] != 0x7F;
}

// The first place after the unit: the first cuttable unit at or after the
// next multiple of kCutUnits; length when there is none.
int64_t NextPlace(const WChar* text, int64_t length, int64_t unit) {
    int64_t next = (unit / kCutUnits + 1) * kCutUnits;
    while (next < length && !Cuttable(text, length, next)) ++next;
    return next < length ? next : length;
}

// The place before the unit (a place other than the line's start).
int64_t PreviousPlace(const WChar* text, int64_t length, int64_t unit) {
    for (int64_t m = (unit - 1) / kCutUnits; m > 0; --m) {
        const int64_t place = NextPlace(text, length, m * kCutUnits - 1);
        if (place < unit) return place;
    }
    return 0;
}

// The units of the character that starts at the unit.
int64_t CharacterUnits(const WChar* text, int64_t length, int64_t unit) {
    return WStr_SplitsPair(text, length, unit + 1) ? 2 : 1;
}

}  // namespace

void CLineCut::Reset() {
    m_unit = 0;
    m_pen = 0;
    m_next = -1;
    m_font = nullptr;
    m_fontId = 0;
}

int64_t CLineCut::Step(CFontHandle* font, const WChar* text, int64_t length, int64_t from,
                       int64_t to) {
    // The layout of the line from `from` on places the glyphs as the whole
    // line does; in it the character at `to` ends where its pen and its own
    // width take it, the kerning with the character before it included.
    const int64_t units = CharacterUnits(text, length, to);
    return font->MeasureText(text + from, to - from + units) - font->MeasureText(text + to, units);
}

int64_t CLineCut::Find(CFontHandle* font, const WChar* text, int64_t length, int64_t x,
                       int64_t left, int64_t* pen) {
    *pen = 0;
    PlatformFont* measured = font ? font->GetHandle() : nullptr;
    if (!measured || !text || length <= kCutUnits) return 0;
    if (measured != m_font || measured->id != m_fontId || m_unit >= length) {
        Reset();
        m_font = measured;
        m_fontId = measured->id;
    }
    // A glyph's ink reaches this far right of its pen at most, as the
    // devices reckon when they look for where a line stops showing.
    const int64_t limit = left - 2 * Font_LineHeight(measured);
    for (;;) {
        if (m_next < 0) {
            const int64_t next = NextPlace(text, length, m_unit);
            if (next >= length) break;
            m_next = next;
            m_nextPen = m_pen + Step(font, text, length, m_unit, next);
        }
        if (x + m_nextPen > limit) break;
        m_unit = m_next;
        m_pen = m_nextPen;
        m_next = -1;
    }
    while (m_unit > 0 && x + m_pen > limit) {
        const int64_t previous = PreviousPlace(text, length, m_unit);
        m_next = m_unit;
        m_nextPen = m_pen;
        m_pen -= Step(font, text, length, previous, m_unit);
        m_unit = previous;
    }
    *pen = m_pen;
    return m_unit;
}
