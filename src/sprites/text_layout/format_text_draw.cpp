// CFormatText: drawing the laid-out segments (or the single line) with
// selection, caret, shadow, password masking and the ellipsis.
#include <string>

#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"
#include "graphics/font/font_handle.h"
#include "platform/base/mem.h"
#include "sprites/base/base_sprite.h"
#include "sprites/text_layout/format_text.h"

namespace {

// How far above the clip rectangle lines are still drawn.
constexpr int64_t kDrawAboveClip = 100;
// Caret height without a font.
constexpr int64_t kCaretHeightWithoutFont = 20;

const WChar kEllipsis[] = u"...";
constexpr int64_t kEllipsisUnits = 3;

// Canvas calls take 32-bit coordinates, so a 64-bit value saturates at the nearest limit instead
// of wrapping: 3000000000 becomes INT32_MAX and a far-left negative becomes INT32_MIN.
int32_t Clamp32(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Expects lo <= hi; here it keeps offsets inside a segment, so a selection or caret outside it
// lands on the segment's nearer end.
int64_t Clamp(int64_t v, int64_t lo, int64_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

// Segment starts count from the scroll offset, so they index the visible text. An element or an
// empty line draws no units; a segment ending in a line feed draws one fewer, e.g. "ab\n" (length
// 3) draws 2.
int64_t CFormatText::DrawnUnits(const FormatSegment* segment) const {
    if (segment->elementOnly || segment->length <= 0) return 0;
    const WChar* text = Visible(nullptr);
    const int64_t last = segment->start + segment->length - 1;
    return text[last] == u'\n' ? segment->length - 1 : segment->length;
}

// An element-only segment takes its element's rectangle width (0 with no element); text is
// measured over the drawn units only, so a closing line feed adds no width.
int64_t CFormatText::SegmentWidth(const FormatSegment* segment) const {
    if (segment->elementOnly) return segment->run->element ? segment->run->element->m_rect.w : 0;
    return Measure(Visible(nullptr) + segment->start, DrawnUnits(segment));
}

// Finds the line's first and last segment by walking to neighbours with the same line number.
// Example: draw width 200, shadow x 2, first segment at x 0, last at x 100 and 50 wide gives a
// line width of 150 and a shift of 200 - 150 - 2 - 0 = 48.
int64_t CFormatText::AnchorShift(int64_t index) const {
    if (!m_rightAnchored) return 0;
    const int64_t count = GetSegmentCount();
    const int64_t line = GetSegment(index)->line;
    int64_t first = index;
    while (first > 0 && GetSegment(first - 1)->line == line) --first;
    int64_t last = index;
    while (last + 1 < count && GetSegment(last + 1)->line == line) ++last;
    const FormatSegment* a = GetSegment(first);
    const FormatSegment* b = GetSegment(last);
    const int64_t lineWidth = b->x + SegmentWidth(b) - a->x;
    return m_drawWidth - lineWidth - m_shadowX - a->x;
}

// Outside password mode the visible text itself is returned and *owned stays null. Otherwise a
// star copy is allocated that the caller must free through *owned. If that allocation fails, an
// empty line of length 0 comes back, so nothing is drawn.
const WChar* CFormatText::ShownLine(int64_t* length, WChar** owned) const {
    *owned = nullptr;
    const WChar* text = Visible(length);
    if (!m_password) return text;
    WChar* stars =
        static_cast<WChar*>(Mem_Alloc(static_cast<uint64_t>(*length + 1) * sizeof(WChar)));
    if (!stars) {
        *length = 0;
        return u"";
    }
    for (int64_t i = 0; i < *length; ++i) stars[i] = u'*';
    if (m_showLast && *length > 0) stars[*length - 1] = text[*length - 1];
    stars[*length] = 0;
    *owned = stars;
    return stars;
}

// The rectangle and hit point are recorded even while the caret is blinked off, so the owner
// always knows where it is. The hit point sits two pixels below the top so that it falls inside
// the line.
void CFormatText::PlaceCaret(CCanvas* canvas, int64_t cx, int64_t top, int64_t height) {
    m_caretRect[0] = cx;
    m_caretRect[1] = top;
    m_caretRect[2] = cx;
    m_caretRect[3] = top + height;
    m_hitX = cx;
    m_hitY = top + 2;
    if (m_caretOn) {
        // Callers pass x + 1, so the line lands one pixel left of the unit's left edge.
        canvas->DrawLine(Clamp32(cx - 2), Clamp32(top), Clamp32(cx - 2), Clamp32(top + height));
    }
}

void CFormatText::DrawRun(CCanvas* canvas, int64_t x, int64_t y, const WChar* units, int64_t count,
                          const CFormat* run, int64_t, int64_t leftover, int32_t hyphen,
                          int32_t elementOnly) {
    // The unused line parameter is ignored. Nothing is drawn unless the canvas already carries a
    // font; Draw sets it before any run is drawn.
    if (!canvas || !run || !canvas->GetFont()) return;
    if (elementOnly) {
        CBaseSprite* element = run->element;
        if (!element) return;
        element->m_rect.x = x + 2;
        element->m_rect.y = y;
        CBaseSprite::DrawThroughProtocol(element, canvas);
        return;
    }
    // A hyphenated piece is copied with "-" appended, so the shadow, bold and underline passes all
    // include the hyphen.
    std::u16string hyphenated;
    const WChar* text = units;
    int64_t length = count;
    if (hyphen) {
        if (units && count > 0) hyphenated.assign(units, static_cast<size_t>(count));
        hyphenated.push_back(u'-');
        text = hyphenated.c_str();
        length = static_cast<int64_t>(hyphenated.size());
    }
    if (!text || length <= 0) return;

    GfxDevice* device = canvas->GetDevice();
    // Carets are placed from plain measures, so text widened by the leftover would drift from the
    // caret; widening happens only while no caret is shown.
    const int32_t extra = m_caretIndex < 0 ? Clamp32(leftover) : 0;
    if (m_shadow) {
        Device_SetTextColor(device, canvas->FilterColor(m_shadowColor));
        canvas->DrawText(Clamp32(x + m_shadowX), Clamp32(y + m_shadowY), text, length, extra);
    }
    const uint32_t color = canvas->FilterColor(run->color);
    Device_SetTextColor(device, color);
    canvas->DrawText(Clamp32(x), Clamp32(y), text, length, extra);
    if (run->style & kFormatBold) canvas->DrawText(Clamp32(x + 1), Clamp32(y), text, length, extra);
    if (run->style & kFormatUnderline) {
        // The underline sits one pixel below the font height, drawn with the run's filtered
        // colour; the device's pen is put back afterwards.
        const int64_t under = y + FontHeight() + 1;
        const uint32_t pen = Device_GetPenColor(device);
        Device_SetPenColor(device, color);
        canvas->DrawLine(Clamp32(x), Clamp32(under), Clamp32(x + Measure(text, length)),
                         Clamp32(under));
        Device_SetPenColor(device, pen);
    }
}

bool CFormatText::DrawLines(CCanvas* canvas, int64_t x, int64_t y, int64_t width,
                            int64_t caretSourceIndex, WChar** selected) {
    const int64_t count = GetSegmentCount();
    if (count == 0) return false;
    int64_t visibleLength = 0;
    const WChar* text = Visible(&visibleLength);
    // A negative scroll offset counts as 0 when turning segment starts back into display indexes.
    const int64_t offset = m_scrollOffset < 0 ? 0 : m_scrollOffset;
    GfxDevice* device = canvas->GetDevice();
    int64_t clipX = 0, clipY = 0, clipW = 0, clipH = 0, originX = 0, originY = 0;
    Device_GetClipRect(device, &clipX, &clipY, &clipW, &clipH);
    Device_GetOffset(device, &originX, &originY);
    // The clip in the segments' coordinates.
    const int64_t clipTop = clipY - originY - y;
    const int64_t clipBottom = clipTop + clipH;
    const int64_t fontHeight = FontHeight();

    // The selected units of every line, seen or not, so a copy of a
    // scrolled selection is whole.
    const bool selecting = m_selectionEnabled && m_selStart < m_selEnd;
    // The selection is in display indexes while segments count from the offset, hence the added
    // offset. Example: offset 10, segment start 0 length 5, selection 12 to 20 gives from 12, to
    // 15, appending 3 units from text + 2. A closing line feed inside the range is copied too.
    std::u16string picked;
    if (selecting) {
        for (int64_t i = 0; i < count; ++i) {
            const FormatSegment* segment = GetSegment(i);
            const int64_t a = segment->start + offset;
            const int64_t from = a > m_selStart ? a : m_selStart;
            const int64_t to = a + segment->length < m_selEnd ? a + segment->length : m_selEnd;
            if (from < to) picked.append(text + (from - offset), static_cast<size_t>(to - from));
        }
    }

    // The ellipsis is used only when the layout produced more lines than the limit allows.
    const bool limited = static_cast<uint64_t>(m_lineCount) > m_lineLimit;
    const int64_t ellipsisWidth = Measure(kEllipsis, kEllipsisUnits);
    int64_t shiftLine = -1;
    int64_t shift = 0;
    for (int64_t i = 0; i < count; ++i) {
        const FormatSegment* segment = GetSegment(i);
        if (static_cast<uint64_t>(segment->line) > m_lineLimit) break;
        // The line's bottom is taken as the next line's top, or one line height for the last line.
        // Lines ending more than kDrawAboveClip above the clip are skipped, and the first segment
        // starting below the clip ends the loop.
        int64_t nextTop = segment->y + m_lineHeight;
        for (int64_t j = i + 1; j < count; ++j) {
            if (GetSegment(j)->line != segment->line) {
                nextTop = GetSegment(j)->y;
                break;
            }
        }
        if (nextTop < clipTop - kDrawAboveClip) continue;
        if (segment->y > clipBottom) break;
        // The anchor shift is computed once per line and reused for all of that line's segments.
        if (segment->line != shiftLine) {
            shift = AnchorShift(i);
            shiftLine = segment->line;
        }
        const int64_t sx = x + segment->x + shift;
        const int64_t sy = y + segment->y;
        const WChar* units = text + segment->start;
        const int64_t drawn = DrawnUnits(segment);
        const CFormat* run = segment->run;
        // A line near the clip but outside it would show nothing: its text
        // is not rendered at all (rendering costs far more than the skip).
        int64_t extentTop = segment->y;
        int64_t extentBottom = segment->y + fontHeight + 2;  // the underline included
        if (segment->elementOnly && run->element)
            extentBottom =
                segment->y +
                (run->element->m_rect.h > fontHeight + 2 ? run->element->m_rect.h : fontHeight + 2);
        if (m_shadow) {
            if (m_shadowY < 0) extentTop += m_shadowY;
            if (m_shadowY > 0) extentBottom += m_shadowY;
        }
        const bool shows = extentBottom > clipTop && extentTop < clipBottom;

        if (selecting) {
            const int64_t a = segment->start + offset;
            if (segment->elementOnly) {
                // An element counts as selected when its start lies in the selection. Its
                // highlight is at least the font's height and two pixels wider than the element.
                if (a >= m_selStart && a < m_selEnd && run->element) {
                    const int64_t h =
                        run->element->m_rect.h > fontHeight ? run->element->m_rect.h : fontHeight;
                    canvas->FillRect(Clamp32(sx - 1), Clamp32(sy),
                                     Clamp32(run->element->m_rect.w + 2), Clamp32(h),
                                     kSelectionColor);
                }
            } else {
                // The highlight starts one pixel before the first selected unit and spans the
                // selected units' width plus 2.
                const int64_t from = Clamp(m_selStart - a, 0, segment->length);
                const int64_t to = Clamp(m_selEnd - a, 0, segment->length);
                if (from < to) {
                    const int64_t left = sx + Measure(units, from) - 1;
                    canvas->FillRect(Clamp32(left), Clamp32(sy),
                                     Clamp32(Measure(units + from, to - from) + 2),
                                     Clamp32(fontHeight), kSelectionColor);
                }
            }
        }

        if (limited && static_cast<uint64_t>(segment->line) == m_lineLimit) {
            // The last permitted line of a longer text ends with "...".
            const int64_t room = width - 1 - ellipsisWidth - segment->x;
            const int64_t segmentWidth = SegmentWidth(segment);
            if (room < 1 || (segment->elementOnly && segmentWidth > room)) {
                if (shows)
                    DrawRun(canvas, sx, sy, kEllipsis, kEllipsisUnits, run, segment->line, 0, 0, 0);
                break;
            }
            if (segmentWidth > room) {
                // At most kMaxEllipsisUnits units are tried, so the stack buffer always holds the
                // fitted units, the ellipsis and the terminator. Whatever of the line follows is
                // not drawn.
                const int64_t most = drawn < kMaxEllipsisUnits ? drawn : kMaxEllipsisUnits;
                const int64_t fit = m_font->FitChars(room, units, most);
                WChar buffer[kMaxEllipsisUnits + kEllipsisUnits + 1];
                for (int64_t k = 0; k < fit; ++k) buffer[k] = units[k];
                for (int64_t k = 0; k < kEllipsisUnits; ++k) buffer[fit + k] = kEllipsis[k];
                buffer[fit + kEllipsisUnits] = 0;
                if (shows)
                    DrawRun(canvas, sx, sy, buffer, fit + kEllipsisUnits, run, segment->line, 0, 0,
                            0);
                break;
            }
        }
        if (shows) {
            DrawRun(canvas, sx, sy, units, drawn, run, segment->line, segment->leftover,
                    segment->hyphen, segment->elementOnly);
        }
    }

    if (m_caretIndex >= 0) {
        // Caret search: the loop stops at the first segment starting past the caret. A segment
        // holds the caret when its run's tag starts at the caret's source index, or the caret is
        // inside the segment, or it is at the end but not just after a line feed (that caret
        // belongs to the next line), or the segment is the last one.
        const int64_t c = m_caretIndex - offset;
        for (int64_t i = 0; i < count; ++i) {
            const FormatSegment* segment = GetSegment(i);
            const CFormat* run = segment->run;
            const int64_t end = segment->start + segment->length;
            if (c < segment->start) break;
            if (end + run->tagPosition + run->tagLength < caretSourceIndex) continue;
            const bool holds =
                run->tagPosition == caretSourceIndex || c < end ||
                (c == end && (c == 0 || c > visibleLength || text[c - 1] != u'\n')) ||
                i == count - 1;
            if (!holds) continue;
            const int64_t base = x + segment->x + AnchorShift(i) + 1;
            int64_t cx = base;
            // A caret at an element goes after it only when the tag ends exactly at the caret's
            // source index and does not also start there; otherwise it stays before the element.
            if (segment->elementOnly) {
                const int64_t tagEnd = run->tagPosition + run->tagLength;
                if (tagEnd < caretSourceIndex) continue;
                if (tagEnd == caretSourceIndex && run->tagPosition != caretSourceIndex &&
                    run->element)
                    cx += run->element->m_rect.w;
            } else {
                cx += Measure(text + segment->start, Clamp(c - segment->start, 0, segment->length));
            }
            PlaceCaret(canvas, cx, y + segment->y, fontHeight);
            break;
        }
    }
    // Draw hands this copy to m_selectedText, the text GetSelectedText returns.
    if (!picked.empty()) *selected = WStr_NDup(picked.c_str(), static_cast<int64_t>(picked.size()));
    return true;
}

// Single-line mode ignores runs and segments: the whole shown line is drawn in the layout's
// colour. The star copy, if any, is freed by hold on every return.
bool CFormatText::DrawSingleLine(CCanvas* canvas, int64_t x, int64_t y, WChar** selected) {
    int64_t length = 0;
    WChar* owned = nullptr;
    const WChar* shown = ShownLine(&length, &owned);
    MemPtr<WChar> hold(owned);
    if (length <= 0) return false;
    const int64_t offset = m_scrollOffset < 0 ? 0 : m_scrollOffset;
    const int64_t fontHeight = FontHeight();
    if (m_selectionEnabled && m_selStart < m_selEnd) {
        const int64_t from = Clamp(m_selStart - offset, 0, length);
        const int64_t to = Clamp(m_selEnd - offset, 0, length);
        if (from < to) {
            const int64_t left = x + Measure(shown, from) - 1;
            const int64_t right = x + Measure(shown, to) + 1;
            canvas->FillRect(Clamp32(left), Clamp32(y), Clamp32(right - left), Clamp32(fontHeight),
                             kSelectionColor);
            // A password is collected as it is shown, never in clear.
            *selected = WStr_NDup(shown + from, to - from);
        }
    }
    Device_SetTextColor(canvas->GetDevice(), canvas->FilterColor(m_color));
    canvas->DrawText(Clamp32(x), Clamp32(y), shown, length, 0);
    if (m_caretIndex >= 0) {
        // The caret index is clamped into the shown line, so a stale index still places the caret
        // at one of its ends.
        const int64_t before = Clamp(m_caretIndex - offset, 0, length);
        PlaceCaret(canvas, x + 1 + Measure(shown, before), y, fontHeight);
    }
    return true;
}

// The pen, text colour and font of the device and canvas are saved first and restored after
// drawing. The previous draw's selected text is freed, so GetSelectedText only ever reflects the
// latest draw.
void CFormatText::Draw(CCanvas* canvas, int64_t x, int64_t y, int64_t width, int64_t lineHeight,
                       int64_t caretIndex, int64_t caretSourceIndex) {
    if (!canvas) return;
    m_caretIndex = caretIndex;
    m_drawWidth = width;
    GfxDevice* device = canvas->GetDevice();
    const uint32_t savedPen = Device_GetPenColor(device);
    const uint32_t savedText = Device_GetTextColor(device);
    // The device goes back to its own font too: a canvas without a font
    // would leave ours on it.
    PlatformFont* savedFont = Device_GetFont(device);
    Device_SetPenColor(device, canvas->FilterColor(m_color));
    CFontHandle* previous = canvas->SetFont(m_font);
    m_selectedText = static_cast<WChar*>(Mem_Free(m_selectedText));

    WChar* selected = nullptr;
    bool drew = false;
    if (m_font) {
        if (m_multiLine) {
            // Lays out on demand; if Layout keeps no segments, DrawLines draws nothing and answers
            // false.
            if (GetSegmentCount() == 0) Layout(width, lineHeight);
            drew = DrawLines(canvas, x, y, width, caretSourceIndex, &selected);
        } else {
            drew = DrawSingleLine(canvas, x, y, &selected);
        }
    }
    // When nothing was drawn, the caret still shows at the origin, at the font's height or
    // kCaretHeightWithoutFont without a font.
    if (!drew && caretIndex >= 0)
        PlaceCaret(canvas, x + 1, y, m_font ? FontHeight() : kCaretHeightWithoutFont);
    m_selectedText = selected;

    canvas->SetFont(previous);
    Device_SetFont(device, savedFont);
    Device_SetPenColor(device, savedPen);
    Device_SetTextColor(device, savedText);
}
