// CFormatText: breaking the runs into segments for a width and line height.
#include "graphics/font/font_handle.h"
#include "platform/text/wstr.h"
#include "sprites/base/base_sprite.h"
#include "sprites/text_layout/format_text.h"

namespace {

// Units that stay at the end of a line even when they do not fit.
bool StaysAtLineEnd(WChar c) {
    switch (c) {
        case u' ':
        case u'!':
        case u',':
        case u'.':
        case u';':
        case u'\x3002':
        case u'\xFF01':
        case u'\xFF0C':
        case u'\xFF1B':
            return true;
        default:
            return false;
    }
}

// Only ASCII letters make words; every other unit may break anywhere.
bool IsLetter(WChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

int64_t Max(int64_t a, int64_t b) {
    return a > b ? a : b;
}

// The extra room after a paragraph: (spacing - 1) lines, truncated. The
// spacing comes from page attributes, so an absurd value is kept within
// what a position can hold.
int64_t ParagraphGap(int64_t lineHeight, float spacing) {
    constexpr double kLimit = 1e12;
    const double gap = static_cast<double>(lineHeight) * (static_cast<double>(spacing) - 1.0);
    if (gap != gap) return 0;
    if (!(gap > -kLimit)) return static_cast<int64_t>(-kLimit);
    if (!(gap < kLimit)) return static_cast<int64_t>(kLimit);
    return static_cast<int64_t>(gap);
}

// Where the line breaks inside the fitted units of a piece: a unit that
// stays at the line's end joins it; a cut word of three or more letters
// keeps its cut and gets a hyphen; a shorter word moves to the next line
// unless the piece is one word.
int64_t AdjustBreak(const WChar* piece, int64_t fit, int64_t rest, int32_t* hyphen) {
    *hyphen = 0;
    if (fit >= rest) return fit;
    const WChar k = piece[fit];
    if (StaysAtLineEnd(k)) return fit + 1;
    if (fit < 1 || !IsLetter(k) || !IsLetter(piece[fit - 1])) return fit;
    if (fit >= 3 && IsLetter(piece[fit - 2]) && IsLetter(piece[fit - 3])) {
        *hyphen = 1;
        return fit;
    }
    for (int64_t j = fit - 1; j >= 1; --j) {
        if (!IsLetter(piece[j])) return j + 1;
    }
    return fit;
}

}  // namespace

int64_t CFormatText::MeasureMetered(const WChar* text, int64_t count) {
    int64_t width = 0;
    for (int64_t at = 0; at < count;) {
        int64_t piece = count - at > kMeterUnits ? kMeterUnits : count - at;
        if (WStr_SplitsPair(text + at, count - at, piece)) --piece;
        width += Measure(text + at, piece);
        at += piece;
        if (!Metered(piece)) return 0;
    }
    return width;
}

int64_t CFormatText::Layout(int64_t width, int64_t lineHeight) {
    ClearSegments();
    m_refused = false;
    m_stopped = false;
    m_unmetered = 0;
    int64_t d = 0;
    const WChar* text = Visible(&d);
    if ((d <= 0 && m_runs.GetSize() == 0) || !m_font) {
        m_lineCount = 0;
        return 0;
    }
    m_lineHeight = lineHeight;
    const WChar sample = u'\x7D20';
    const int64_t sampleWidth = Measure(&sample, 1);

    // A page may hand a text of megabytes while its code runs: it is
    // measured, and its lines are, metered against the page's deadline, and
    // a layout the deadline stops keeps no lines, as one that does not fit.
    if (!m_multiLine) {
        const int64_t shown = MeasureMetered(text, d);
        if (m_stopped) {
            m_refused = false;
            m_contentHeight = 0;
            m_lineCount = 0;
            return 0;
        }
        m_layoutWidth = shown;
        m_contentHeight = lineHeight;
        m_lineCount = 1;
        return 1;
    }

    m_textWidth = MeasureMetered(text, d);
    const int64_t runCount = m_runs.GetSize();
    const bool singleRun = runCount == 1;
    const int64_t offset = m_scrollOffset < 0 ? 0 : m_scrollOffset;
    int64_t y = 0;
    int64_t x = 0;
    int64_t tallest = 0;
    int64_t line = 1;
    int64_t count = 0;
    // The run after which no run holds an element: an empty last line after
    // a trailing line feed belongs to it (an element would start that line).
    int64_t lastElementRun = -1;
    for (int64_t i = 0; i < runCount; ++i) {
        if (GetRun(i)->element) lastElementRun = i;
    }
    Metered(runCount);
    auto newLine = [&]() {
        y += Max(tallest, lineHeight);
        ++line;
        x = 0;
        tallest = 0;
    };

    for (int64_t i = 0; i < runCount && !m_refused; ++i) {
        CFormat* run = GetRun(i);
        int64_t begin = 0;
        int64_t end = 0;
        RunRange(i, d, &begin, &end);
        // A run scrolled away shows no element.
        CBaseSprite* element = run->start >= offset ? run->element : nullptr;
        Metered(element ? 2 : 1);
        if (begin == end && !element) continue;

        if (element) {
            const int64_t ew = element->m_rect.w;
            if (x == 0) {
                ++count;
            } else if (x + ew > width) {
                // An element wider than the whole width stays on an empty
                // line rather than leaving the line empty above it.
                newLine();
                ++count;
            }
            FormatSegment segment{begin, 0, x + 1, y, run, line, 0, 0, 1};
            AddSegment(segment);
            tallest = Max(tallest, element->m_rect.h);
            x += ew + 2;
        }

        const WChar* runText = text + begin;
        const int64_t length = end - begin;
        int64_t lineFeed = -1;  // next line feed at or after w, or -2 when none is left
        int64_t w = 0;
        while (w < length && !m_refused) {
            const WChar* piece = runText + w;
            const int64_t rest = length - w;
            if (lineFeed != -2 && lineFeed < w) {
                lineFeed = -2;
                for (int64_t k = w; k < length && lineFeed < 0 && !m_refused;) {
                    const int64_t from = k;
                    const int64_t stop = length - k > kMeterUnits ? k + kMeterUnits : length;
                    while (k < stop && runText[k] != u'\n') ++k;
                    if (k < stop) lineFeed = k;
                    Metered(k - from);
                }
            }
            const bool feedInRun = lineFeed >= 0;
            const int64_t n = feedInRun ? lineFeed - w : rest;
            int32_t hyphen = 0;
            int64_t fit = m_font->FitChars(width - x, piece, n);
            fit = AdjustBreak(piece, fit, rest, &hyphen);
            int64_t fitWidth = Measure(piece, fit);
            bool paragraphEnd = false;
            if (feedInRun && fit == n) {
                fit = n + 1;
                paragraphEnd = true;
            }
            if (fit == 0) {
                if (x > 0) {
                    newLine();
                    continue;
                }
                // Not even one character fits an empty line: it takes one
                // anyway, both halves of a surrogate pair.
                fit = WStr_SplitsPair(piece, n, 1) ? 2 : 1;
                fitWidth = Measure(piece, fit);
            }
            const bool lineEnds = paragraphEnd || w + fit < length;

            FormatSegment segment{begin + w, fit, x, y, run, line, 0, hyphen, 0};
            if (lineEnds) {
                const int64_t free = width - x - fitWidth;
                if (free > 0 && free < sampleWidth) segment.leftover = free;
            }
            if (x == 0) ++count;
            if (singleRun && (paragraphEnd || w + fit == length)) {
                if (m_align == kFormatAlignRight) {
                    segment.x = width - fitWidth;
                } else if (m_align == kFormatAlignCenter) {
                    segment.x = (width - fitWidth) / 2;
                }
            }
            AddSegment(segment);
            w += fit;
            // About two units a character: one to fit the line, one to
            // measure it.
            Metered(2 * fit);

            if (!lineEnds) {
                x += fitWidth;
                continue;
            }
            int64_t nextY = y + Max(tallest, lineHeight);
            if (static_cast<uint64_t>(count) <= m_lineLimit) m_contentHeight = nextY;
            ++line;
            x = 0;
            tallest = 0;
            if (paragraphEnd) {
                nextY += ParagraphGap(lineHeight, m_paragraphSpacing);
                // A trailing line feed opens an empty last line, whatever
                // run holds it.
                if (begin + w >= d && i >= lastElementRun) {
                    FormatSegment empty{d, 0, 0, nextY, run, line, 0, 0, 0};
                    AddSegment(empty);
                    ++count;
                }
            }
            y = nextY;
        }
    }

    if (m_refused) {
        // The segments do not fit in the application's memory, or the
        // page's deadline stopped the layout: none are kept, and the text is
        // not drawn.
        m_refused = false;
        ClearSegments();
        m_contentHeight = 0;
        m_lineCount = 0;
        return 0;
    }
    m_layoutWidth = width;
    if (static_cast<uint64_t>(count) <= m_lineLimit) m_contentHeight = y + Max(tallest, lineHeight);
    m_lineCount = count;
    return count;
}
