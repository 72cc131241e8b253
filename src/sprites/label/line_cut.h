#pragma once
// Where a paint of a long line of text may start instead of at the line's
// start: a place on the line before which every glyph, ink included, lies
// left of what shows, and how far from the line's start it stands. A label
// scrolled far along a line of a million characters then hands the device
// what lies from there on, and each paint costs what shows of the line, not
// what lies before it.
//
// The places are the first units at or after every 64th that begin a
// drawn character (neither the second half of a surrogate pair nor a
// control character, which the line's layout passes over); the line's own
// start is one too. The cut moves between neighbouring places as the line
// moves, measuring the stretch between them once, so its cost follows how
// far the line moved. A place's pen is exact: the kerning of its character
// with the one before it is in it, so the glyphs from there on stand where
// the whole line's layout puts them.
#include <cstdint>

#include "platform/text/wstr.h"

class CFontHandle;
struct PlatformFont;

class CLineCut {
public:
    // Forgets the place: the next search starts at the line's start. For a
    // new text (a new font is noticed by itself).
    void Reset();
    // The unit to draw the text (length units, drawn with its start at
    // device x `x` in the font) from, when what shows of it begins at
    // device x `left`; its pen, in pixels from the line's start, in *pen.
    // 0 (pen 0) for a line too short to cut.
    int64_t Find(CFontHandle* font, const WChar* text, int64_t length, int64_t x, int64_t left,
                 int64_t* pen);

private:
    // How far the place `to` stands right of the place `from` (from < to).
    static int64_t Step(CFontHandle* font, const WChar* text, int64_t length, int64_t from,
                        int64_t to);

    int64_t m_unit = 0;  // the place, and its pen
    int64_t m_pen = 0;
    int64_t m_next = -1;  // the place after it once measured, and its pen
    int64_t m_nextPen = 0;
    PlatformFont* m_font = nullptr;  // what the pens were measured in
    uint16_t m_fontId = 0;
};
