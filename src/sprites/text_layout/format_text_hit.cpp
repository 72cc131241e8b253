// CFormatText: points to text positions, character positions, touched
// inline nodes and the removal of a whole tag.
#include "graphics/font/font_handle.h"
#include "platform/base/mem.h"
#include "sprites/base/base_sprite.h"
#include "sprites/text_layout/format_text.h"

namespace {

// A point this far right of a line's end still means that line's end.
constexpr int64_t kHitSlack = 20;
// Within this distance past a segment that ends in a line feed, a hit lands before the line feed
// rather than after it.
constexpr int64_t kLineEndSlack = 32;

int64_t Clamp(int64_t v, int64_t lo, int64_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

// Uses DrawnUnits rather than length, so the end can fall short of start + length; an element-only
// segment ends where it starts.
int64_t CFormatText::SegmentEnd(const FormatSegment* segment) const {
    return segment->start + (segment->elementOnly ? 0 : DrawnUnits(segment));
}

// Maps a display position to an index in the markup source: a run's text begins just after its
// tag, so the result is the tag's end plus the distance from the run's start, shifted by the
// scroll offset and floored at 0; e.g. tagPosition 4, tagLength 3, run start 2, offset 0, position
// 5 gives 4 + 3 + 3 = 10.
int64_t CFormatText::SourceIndex(const FormatSegment* segment, int64_t position) const {
    const CFormat* run = segment->run;
    const int64_t offset = m_scrollOffset < 0 ? 0 : m_scrollOffset;
    const int64_t runStart = run->start - offset > 0 ? run->start - offset : 0;
    return run->tagPosition + run->tagLength + (position - runStart);
}

// Width of the segment right after `index` when it is text of the same run on the same line, else
// 0 (also for the last segment); TouchNode uses it to widen an element's touch area over its own
// run's text.
int64_t CFormatText::RunTextWidthOnLine(int64_t index) const {
    const FormatSegment* segment = GetSegment(index);
    if (index + 1 >= GetSegmentCount()) return 0;
    const FormatSegment* next = GetSegment(index + 1);
    if (next->run != segment->run || next->line != segment->line || next->elementOnly) return 0;
    return SegmentWidth(next);
}

// Returns the display index (scroll offset included) nearest the point taken relative to the
// origin (ox, oy), and optionally the matching markup source index; it records the point in
// m_hitX/m_hitY and returns 0 with no font or, in multi-line mode, no segments.
int64_t CFormatText::HitTest(int64_t ox, int64_t oy, int64_t px, int64_t py, int64_t* sourceIndex) {
    if (sourceIndex) *sourceIndex = 0;
    if (!m_font || (m_multiLine && GetSegmentCount() == 0)) return 0;
    // Without a layout height yet, font height plus 2 is used, the same line height TouchNode
    // works with.
    if (m_lineHeight == 0) m_lineHeight = FontHeight() + 2;
    m_hitX = px;
    m_hitY = py;
    const int64_t offset = m_scrollOffset < 0 ? 0 : m_scrollOffset;

    if (!m_multiLine) {
        // Counted from the scroll offset, where drawing starts.
        int64_t length = 0;
        WChar* owned = nullptr;
        const WChar* shown = ShownLine(&length, &owned);
        MemPtr<WChar> hold(owned);
        // In single-line mode the source index is the display index; no markup mapping is done.
        const int64_t index = offset + m_font->FitChars(px - ox, shown, length);
        if (sourceIndex) *sourceIndex = index;
        return index;
    }

    const WChar* text = Visible(nullptr);
    const int64_t count = GetSegmentCount();
    const FormatSegment* previous = nullptr;
    for (int64_t i = 0; i < count; ++i) {
        const FormatSegment* segment = GetSegment(i);
        const int64_t top = oy + segment->y;
        // The segment's line lies wholly above the point: remember it and look further down.
        if (top + m_lineHeight < py) {
            previous = segment;
            continue;
        }
        // The point is above this line, in a gap between lines or above the first line: it goes to
        // the end of the previous segment, or 0 when there is none.
        if (py < top) {
            if (!previous) return 0;
            const int64_t end = SegmentEnd(previous);
            if (sourceIndex) *sourceIndex = SourceIndex(previous, end);
            return offset + end;
        }
        const bool last = i == count - 1;
        // The point's x from the segment's drawn left edge, including the alignment shift.
        const int64_t m = px - segment->x - ox - AnchorShift(i);
        if (segment->elementOnly) {
            const int64_t ew = segment->run->element ? segment->run->element->m_rect.w : 0;
            if (m <= ew || last) {
                if (sourceIndex)
                    *sourceIndex =
                        segment->run->tagPosition + (m * 2 > ew ? segment->run->tagLength : 0);
                return offset + segment->start;
            }
            previous = segment;
            continue;
        }
        const WChar* units = text + segment->start;
        const int64_t width = Measure(units, segment->length);
        // A text segment takes any point up to kHitSlack past its text, and the last segment takes
        // every point.
        if (last || m <= width + kHitSlack) {
            int64_t fit = m_font->FitChars(m, units, segment->length);
            // E.g. "ab\n" of width 20 with m 30: FitChars gives 3 and 30 - 20 < 32, so fit drops
            // to 2 and the caret stays before the line feed.
            if (fit == segment->length && m - width < kLineEndSlack && !last &&
                segment->length > 0 && units[segment->length - 1] == u'\n')
                --fit;
            const int64_t position = segment->start + fit;
            if (sourceIndex) *sourceIndex = SourceIndex(segment, position);
            return offset + position;
        }
        previous = segment;
    }
    // Reached only when the last segment's line is wholly above the point, so previous is that
    // segment and the point maps to its end.
    const int64_t end = SegmentEnd(previous);
    if (sourceIndex) *sourceIndex = SourceIndex(previous, end);
    return offset + end;
}

// Gives the caret's x and y for a display index, relative to the layout origin; lineHeight gets
// the font height even when 0 is returned for no font or no segments.
int CFormatText::GetCharPos(int64_t index, int64_t* x, int64_t* y, int64_t* lineHeight) const {
    if (lineHeight) *lineHeight = FontHeight();
    if (!m_font) return 0;
    const int64_t offset = m_scrollOffset < 0 ? 0 : m_scrollOffset;
    if (!m_multiLine) {
        int64_t length = 0;
        WChar* owned = nullptr;
        const WChar* shown = ShownLine(&length, &owned);
        MemPtr<WChar> hold(owned);
        // Width of the shown units from the scroll offset up to the index, clamped, so an index
        // before the offset gives x 0.
        if (x) *x = Measure(shown, Clamp(index - offset, 0, length));
        if (y) *y = 0;
        return 1;
    }
    const int64_t count = GetSegmentCount();
    if (count == 0) return 0;
    const WChar* text = Visible(nullptr);
    const int64_t position = index - offset;
    // The first segment reaching the index; the position after a closing
    // line feed is the next line's start, not this line's end.
    int64_t i = 0;
    // Stops before the last segment, so any position past all segments falls to the last one.
    for (; i < count - 1; ++i) {
        const FormatSegment* segment = GetSegment(i);
        const int64_t end = segment->start + segment->length;
        if (end > position || (end == position && DrawnUnits(segment) == segment->length)) break;
    }
    const FormatSegment* segment = GetSegment(i);
    const int64_t units =
        segment->elementOnly ? 0 : Clamp(position - segment->start, 0, segment->length);
    if (x) *x = segment->x + AnchorShift(i) + Measure(text + segment->start, units);
    if (y) *y = segment->y;
    return 1;
}

// Returns the inline element whose area holds the point and recolours its run for a touch down or
// up, then invalidates the element; nullptr in single-line mode or when none is hit.
CBaseSprite* CFormatText::TouchNode(int64_t ox, int64_t oy, int64_t px, int64_t py, int touchType) {
    if (!m_multiLine) return nullptr;
    const int64_t textLine = FontHeight() + 2;
    const int64_t count = GetSegmentCount();
    for (int64_t i = 0; i < count; ++i) {
        const FormatSegment* segment = GetSegment(i);
        const int64_t top = oy + segment->y;
        // Segments come line by line: one below the point ends the search.
        if (top > py) break;
        CFormat* run = segment->run;
        CBaseSprite* element = run->element;
        if (!element) continue;
        // A line is at least one text line tall, taller when its element is.
        const int64_t lineHeight = element->m_rect.h > textLine ? element->m_rect.h : textLine;
        if (py >= top + lineHeight) continue;
        const int64_t left = ox + segment->x + AnchorShift(i);
        // An element segment's area reaches over its run's text on the same line; a text segment
        // of an element run covers only its own width.
        const int64_t width = segment->elementOnly ? element->m_rect.w + RunTextWidthOnLine(i)
                                                   : SegmentWidth(segment);
        // Both edges are excluded.
        if (px <= left || px >= left + width) continue;
        // A colour changes only when the run has that colour set to a non-zero value.
        if (touchType == kFormatTouchDown && run->pressedColor) run->color = run->pressedColor;
        if (touchType == kFormatTouchUp && run->selectedColor) run->color = run->selectedColor;
        element->Invalidate(nullptr);
        return element;
    }
    return nullptr;
}

// When sourceIndex lies strictly inside a run's tag, returns a newly allocated copy of the source
// without that tag and sets status 0; otherwise nullptr with status -1. The caller gets the
// buffer.
WChar* CFormatText::RemoveRunAt(int64_t sourceIndex, int64_t* status) const {
    if (status) *status = -1;
    if (!m_source) return nullptr;
    const int64_t sourceLength = WStr_Len(m_source);
    const int64_t count = GetSegmentCount();
    for (int64_t i = 0; i < count; ++i) {
        const FormatSegment* segment = GetSegment(i);
        const CFormat* run = segment->run;
        const int64_t tagStart = run->tagPosition;
        const int64_t tagEnd = run->tagPosition + run->tagLength;
        // Strictly inside: for a tag at 4 of length 3, only 5 and 6 match, not the '<' or the unit
        // after '>'.
        if (run->tagLength > 0 && tagStart < sourceIndex && sourceIndex < tagEnd) {
            if (tagStart < 0 || tagEnd > sourceLength) return nullptr;
            // E.g. a 20-unit source with a 3-unit tag gives 17 units plus the terminating zero.
            const int64_t length = sourceLength - run->tagLength;
            WChar* out =
                static_cast<WChar*>(Mem_Alloc(static_cast<uint64_t>(length + 1) * sizeof(WChar)));
            if (!out) return nullptr;
            Mem_Copy(out, m_source, static_cast<uint64_t>(tagStart) * sizeof(WChar));
            Mem_Copy(out + tagStart, m_source + tagEnd,
                     static_cast<uint64_t>(sourceLength - tagEnd) * sizeof(WChar));
            out[length] = 0;
            if (status) *status = 0;
            return out;
        }
        // Inside the text after the tag: no tag to remove.
        if (!segment->elementOnly) {
            const int64_t from = SourceIndex(segment, segment->start);
            if (from < sourceIndex && sourceIndex < from + segment->length) return nullptr;
        }
    }
    return nullptr;
}
