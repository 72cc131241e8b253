// The text area: the copy selection, touches, and how display indexes map
// to the stored text.
#include <string>

#include "platform/base/mem.h"
#include "sprites_ext/textarea/sprite_text_area.h"

namespace {

int64_t Clamp(int64_t value, int64_t low, int64_t high) {
    return value < low ? low : value > high ? high : value;
}

// True when index lies within kHandleReach units either side of target: target 10 accepts 8
// through 12.
bool Near(int64_t index, int64_t target) {
    return index >= target - CSpriteTextArea::kHandleReach &&
           index <= target + CSpriteTextArea::kHandleReach;
}

// How many source units the plain text at s[i] takes and how many display
// units it makes, as the layout's text reader turns escapes into units.
void Step(const WChar* s, int64_t i, int64_t end, int64_t* units, int64_t* shown) {
    // Each unit starts as one source unit shown as one display unit; only the cases below change
    // that.
    const WChar c = s[i];
    const bool more = i + 1 < end;
    *units = 1;
    *shown = 1;
    // A backslash escape takes two source units and shows as one, or as four for \t; an unknown
    // letter after the backslash leaves the backslash a single unit.
    if (c == u'\\' && more) {
        switch (s[i + 1]) {
            case u'n':
            case u'N':
            case u'r':
            case u'R':
            case u'[':
            case u']':
            case u'\\':
                *units = 2;
                break;
            case u't':
                *units = 2;
                *shown = 4;
                break;
            default:
                break;
        }
    } else if (c == u'\t' && more) {
        *shown = 4;
    } else if (c == u'\r' && more && s[i + 1] == u'\n') {
        *units = 2;
    } else if (c == u'&' && end - i >= 7) {
        // &ldquo; and &rdquo; take seven source units and show as one; the end - i >= 7 test keeps
        // both seven-unit comparisons inside the range.
        static const char16_t kLeft[] = u"&ldquo;";
        static const char16_t kRight[] = u"&rdquo;";
        bool left = true, right = true;
        for (int k = 0; k < 7; ++k) {
            left = left && s[i + k] == kLeft[k];
            right = right && s[i + k] == kRight[k];
        }
        if (left || right) *units = 7;
    }
}

}  // namespace

// ---- Index mapping ----

int64_t CSpriteTextArea::DisplayToSource(int64_t display) const {
    // The layout's parsed source is read when it has one, else the stored text.
    const WChar* s = m_format.m_source ? m_format.m_source : m_text;
    const int64_t sourceLength = WStr_Len(s);
    const int64_t runs = m_format.GetRunCount();
    display = Clamp(display, 0, m_format.GetDisplayLength());
    // r ends as the last run starting at or before the display index, the runs read as ordered by
    // start.
    int64_t r = -1;
    for (int64_t i = 0; i < runs; ++i) {
        if (m_format.GetRun(i)->start > display) break;
        r = i;
    }
    // Before the first run, display and source units are taken one to one.
    if (r < 0) return Clamp(display, 0, sourceLength);
    const CFormatText::CFormat* run = m_format.GetRun(r);
    // The walk starts just behind the run's tag and stops at the next run's tag, so it never reads
    // into a tag.
    int64_t at = Clamp(run->tagPosition + run->tagLength, 0, sourceLength);
    const int64_t limit =
        r + 1 < runs ? Clamp(m_format.GetRun(r + 1)->tagPosition, at, sourceLength) : sourceLength;
    int64_t left = display - run->start;
    while (left > 0 && at < limit) {
        int64_t units = 0, shown = 0;
        Step(s, at, limit, &units, &shown);
        // A unit that would overshoot stops the walk, so an index inside the four units of \t maps
        // to the escape's start. Example: run start 10, tag ending at source 25, display 13 over
        // "ab\n": a to 26, b to 27, the escape to 29.
        if (shown > left) break;
        left -= shown;
        at += units;
    }
    return Clamp(at, 0, sourceLength);
}

int64_t CSpriteTextArea::DisplayEndToSource(int64_t display) const {
    const WChar* s = m_format.m_source ? m_format.m_source : m_text;
    const int64_t sourceLength = WStr_Len(s);
    display = Clamp(display, 0, m_format.GetDisplayLength());
    // Display 0 has no unit before it, so its range ends at the text start.
    if (display == 0) return 0;
    const int64_t at = DisplayToSource(display - 1);
    // Where the plain text before the next tag ends.
    int64_t limit = sourceLength;
    // limit becomes the first tag at or after the source position of the last unit.
    for (int64_t i = 0; i < m_format.GetRunCount(); ++i) {
        const int64_t position = m_format.GetRun(i)->tagPosition;
        if (m_format.GetRun(i)->tagLength > 0 && position >= at) {
            limit = position;
            break;
        }
    }
    // A unit that a tag made (a line break): the range ends behind the tag.
    if (at >= limit) return DisplayToSource(display);
    // Otherwise the end lies just past that unit's own source units, such as both characters of an
    // escape, before any tag behind it.
    int64_t units = 0, shown = 0;
    Step(s, at, limit, &units, &shown);
    return Clamp(at + units, 0, sourceLength);
}

int64_t CSpriteTextArea::SourceToDisplay(int64_t source) const {
    const WChar* s = m_format.m_source ? m_format.m_source : m_text;
    const int64_t sourceLength = WStr_Len(s);
    const int64_t displayLength = m_format.GetDisplayLength();
    const int64_t runs = m_format.GetRunCount();
    source = Clamp(source, 0, sourceLength);
    int64_t r = -1;
    for (int64_t i = 0; i < runs; ++i) {
        // r is the last run whose tag starts at or before source.
        if (m_format.GetRun(i)->tagPosition > source) break;
        r = i;
    }
    if (r < 0) return Clamp(source, 0, displayLength);
    const CFormatText::CFormat* run = m_format.GetRun(r);
    const int64_t tagEnd = run->tagPosition + run->tagLength;
    // An index inside a tag or at its end maps to the run's first display unit.
    if (source <= tagEnd) return Clamp(run->start, 0, displayLength);
    int64_t at = tagEnd;
    int64_t shownTotal = 0;
    const int64_t limit =
        r + 1 < runs ? Clamp(m_format.GetRun(r + 1)->tagPosition, at, sourceLength) : sourceLength;
    while (at < source && at < limit) {
        int64_t units = 0, shown = 0;
        Step(s, at, limit, &units, &shown);
        // An index in the middle of an escape or entity counts only the units before it.
        if (at + units > source) break;
        at += units;
        shownTotal += shown;
    }
    return Clamp(run->start + shownTotal, 0, displayLength);
}

WChar* CSpriteTextArea::RemoveTagAt(int64_t source) const {
    const WChar* s = m_format.m_source ? m_format.m_source : m_text;
    const int64_t length = WStr_Len(s);
    for (int64_t i = 0; i < m_format.GetRunCount(); ++i) {
        const CFormatText::CFormat* run = m_format.GetRun(i);
        const int64_t begin = run->tagPosition, end = run->tagPosition + run->tagLength;
        // Runs without a tag, or whose tag lies outside the text, are skipped.
        if (run->tagLength <= 0 || begin < 0 || end > length) continue;
        // The bounds are strict: an index at a tag's first unit or right behind it removes
        // nothing.
        if (begin < source && source < end) {
            // The text before the tag joined with everything after it; the caller frees the copy.
            std::u16string out(s, static_cast<size_t>(begin));
            out.append(s + end);
            return WStr_NDup(out.c_str(), static_cast<int64_t>(out.size()));
        }
    }
    return nullptr;
}

// ---- Selection ----

WChar* CSpriteTextArea::GetSelectedText() {
    return m_format.GetSelectedText();
}

void CSpriteTextArea::SelectAllText() {
    m_selecting = 1;
    m_format.EnableSelection(1);
    // The layout writes the full range into both selection ends.
    m_format.SelectAll(&m_selStart, &m_selEnd);
    Invalidate(nullptr);
}

void CSpriteTextArea::CleanSelectText() {
    m_selecting = 0;
    m_format.EnableSelection(0);
    m_selStart = m_selEnd = 0;
    m_format.SetSelection(0, 0);
    Invalidate(nullptr);
}

CBaseSprite* CSpriteTextArea::HitTestNode(int64_t x, int64_t y, int touchKind) {
    // The content offset goes along, so hits follow text that was moved or rolled.
    return m_format.TouchNode(m_contentX, m_contentY, x, y, touchKind);
}

int64_t CSpriteTextArea::HitTestChar(int64_t x, int64_t y, int64_t* nativeIndex) {
    int64_t source = 0;
    const int64_t index = m_format.HitTest(m_contentX, m_contentY, x, y, &source);
    if (nativeIndex) *nativeIndex = source;
    return index;
}

void CSpriteTextArea::StartSelection(int64_t x, int64_t y) {
    const int64_t i = HitTestChar(x, y, nullptr);
    // A long press selects the one unit before the hit index, or the first unit at index 0: a hit
    // at 5 selects 4 to 5.
    m_selStart = i == 0 ? 0 : i - 1;
    m_selEnd = i == 0 ? 1 : i;
    m_selecting = 1;
    m_longPressed = 1;
    m_format.EnableSelection(1);
    m_format.SetSelection(m_selStart, m_selEnd);
    Invalidate(nullptr);
}

void CSpriteTextArea::ProbeHandles(int64_t x, int64_t y) {
    // A direct hit near the start index grabs the start handle even when a drag is already
    // recorded.
    if (Near(HitTestChar(x, y, nullptr), m_selStart)) {
        m_handleDrag = 1;
        return;
    }
    // Otherwise a recorded drag is kept; the probes try the press point and 30 and 50 above and
    // below it, start before end at each offset.
    if (m_handleDrag != 0) return;
    static const int64_t kProbes[] = {0, -30, 30, -50, 50};
    for (int64_t dy : kProbes) {
        const int64_t i = HitTestChar(x, y + dy, nullptr);
        if (Near(i, m_selStart)) {
            m_handleDrag = 1;
            return;
        }
        if (Near(i, m_selEnd)) {
            m_handleDrag = 2;
            return;
        }
    }
}

void CSpriteTextArea::DragHandle(int64_t x, int64_t y) {
    const int64_t i = HitTestChar(x, y, nullptr);
    if (m_handleDrag == 1)
        m_selStart = i;
    else
        m_selEnd = i;
    // Crossed ends are swapped and the dragged handle changes role, so start stays at or before
    // end.
    if (m_selEnd < m_selStart) {
        const int64_t t = m_selStart;
        m_selStart = m_selEnd;
        m_selEnd = t;
        m_handleDrag = m_handleDrag == 1 ? 2 : 1;
    }
    m_format.SetSelection(m_selStart, m_selEnd);
    Invalidate(nullptr);
}

// ---- Touches ----

namespace {

// Offers a touch to the inline element under it; its answer.
int OfferToNode(CBaseSprite* node, int kind, int64_t x, int64_t y) {
    // Coordinates become relative to the node's rectangle; kind 5 goes as a press, 6 as a release,
    // any other as a move.
    if (!node) return 0;
    const int64_t nx = x - node->m_rect.x, ny = y - node->m_rect.y;
    switch (kind) {
        case 5:
            return node->OnMouseDown(nx, ny);
        case 6:
            return node->OnMouseUp(nx, ny);
        default:
            return node->OnMouseMove(nx, ny);
    }
}

bool Inside(const CanvasRect& r, int64_t x, int64_t y) {
    // The point is in the area's own coordinates, so only width and height bound it.
    return x >= 0 && y >= 0 && x < r.w && y < r.h;
}

}  // namespace

int CSpriteTextArea::OnMouseDown(int64_t x, int64_t y) {
    // The base sees each press first; a nonzero answer ends handling here.
    if (int r = CBaseSprite::OnMouseDown(x, y)) return r;
    if (int r = OfferToNode(HitTestNode(x, y, 5), 5, x, y)) return r;
    // Handles are probed only while selecting and for a point inside the box.
    if (m_selecting && Inside(m_rect, x, y)) ProbeHandles(x, y);
    return 0;
}

int CSpriteTextArea::OnMouseUp(int64_t x, int64_t y) {
    if (int r = CBaseSprite::OnMouseUp(x, y)) return r;
    if (int r = OfferToNode(HitTestNode(x, y, 6), 6, x, y)) return r;
    // Every release that reaches here ends a handle drag.
    m_handleDrag = 0;
    return 0;
}

int CSpriteTextArea::OnMouseMove(int64_t x, int64_t y) {
    if (int r = CBaseSprite::OnMouseMove(x, y)) return r;
    if (int r = OfferToNode(HitTestNode(x, y, 7), 7, x, y)) return r;
    if (m_selecting && m_handleDrag != 0) {
        DragHandle(x, y);
        // A drag's answer is the copy-paste setting, so the move is claimed only when copying is
        // on.
        return m_copyPaste;
    }
    return 0;
}

int CSpriteTextArea::OnMouseLongPress(int64_t x, int64_t y) {
    if (int r = CBaseSprite::OnMouseLongPress(x, y)) return r;
    // A long press on an inline element starts no selection.
    if (HitTestNode(x, y, 8)) return 0;
    if (!m_copyPaste) return 0;
    StartSelection(x, y);
    return 1;
}
