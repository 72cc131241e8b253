#pragma once
// CFormatText: the text layout of the text area and the edit box, which
// embed one each. It keeps a source text in a small angle-bracket markup
// ("<C:FF0000>red<N> <B>bold</B> <U>under</U><BR>", inline pictures
// "<image:src=...;rect=...;style=...>" and touchable nodes
// "<node:text_normal=...>text</node>"), turns it into a display text and a
// list of runs (colour, bold, underline, an optional inline element),
// breaks the runs into positioned segments for a width and line height,
// and draws them through the canvas with selection, caret, shadow,
// password masking and an ellipsis on the last permitted line. It also
// maps points to text positions for touch editing, lets touched nodes
// change colour, and removes a whole tag under the caret.
//
// Positions: display indexes count UTF-16 units of the display text;
// source indexes count units of the source text (tags included). Segment
// starts count from the scroll offset. Nothing here shapes or reorders
// text: a unit is a character.
//
// The owner reads and writes the settings (the public fields) directly.
// Main thread only.
#include <cstdint>

#include "graphics/core/app_ledger.h"
#include "platform/base/base_class.h"
#include "platform/containers/array.h"
#include "platform/containers/buffer.h"
#include "platform/text/wstr.h"

class CBaseSprite;
class CCanvas;
class CEngineState;
class CFontHandle;
struct FormatSegment;

// Run style bits.
enum : uint32_t {
    kFormatBold = 1,
    kFormatUnderline = 2,
};

// Alignment codes (SetAlign).
enum : int32_t {
    kFormatAlignLeft = 0,
    kFormatAlignRight = 1,
    kFormatAlignCenter = 4,
};

// Touch types TouchNode reacts to.
enum : int {
    kFormatTouchDown = 5,
    kFormatTouchUp = 6,
};

class CFormatText {
public:
    // One run: from its start in the display text up to the next run's.
    class CFormat : public BaseClass {
    public:
        CFormat();
        // Copies the inline element too: an image element as an image
        // element, any other as a plain element, parent kept.
        CFormat(const CFormat& other);
        CFormat& operator=(const CFormat& other);
        // Deletes the inline element.
        ~CFormat() override;

        int64_t start = 0;               // display index where the run begins
        uint32_t color = 0;              // current colour (ARGB; alpha 0 draws opaque)
        uint32_t pressedColor = 0;       // node colour while touched, 0 none
        uint32_t selectedColor = 0;      // node colour after the touch, 0 none
        uint32_t style = 0;              // kFormatBold, kFormatUnderline
        CBaseSprite* element = nullptr;  // owned inline element, or null
        int64_t tagLength = 0;    // units of the source tag that opened the run, brackets included
        int64_t tagPosition = 0;  // source index of that tag's "<"
        // The engine the element belongs to, asked whether the element is
        // still alive before the run deletes it (a stopping engine deletes
        // every element it knows on its own).
        CEngineState* engine = nullptr;
    };

    // The longest tag text read between the brackets, and the most units
    // drawn before an ellipsis.
    static constexpr int64_t kMaxTagUnits = 1024;
    static constexpr int64_t kMaxEllipsisUnits = 95;
    // Units of work told to the page's meter at once (about a unit of text
    // read, copied or measured), and what making an inline element and
    // giving it its attributes counts for.
    static constexpr int64_t kMeterUnits = 8192;
    static constexpr int64_t kElementUnits = 1024;
    static constexpr uint32_t kSelectionColor = 0xFFC5D6E6;
    // The caret blinks at most this often; a typed unit shows in clear in
    // password mode for this long.
    static constexpr uint64_t kBlinkMs = 301;
    static constexpr uint64_t kRevealMs = 1999;

    // Defaults: multi-line, markup on, left aligned, no font, no caret.
    CFormatText(CBaseSprite* owner, uint32_t color);
    // Copies the settings, the display and source texts and every run (with
    // copies of their elements); not the segments, the caret rectangle, the
    // hit point or the selected text.
    CFormatText(const CFormatText& other);
    CFormatText& operator=(const CFormatText&) = delete;
    ~CFormatText();

    // ---- Settings ----
    // Makes the element the owner and the parent of the inline elements (a
    // copied layout starts with its source's owner).
    void SetOwner(CBaseSprite* owner);
    void SetTextColor(uint32_t color);
    // Stores (and holds) the font; the segments are dropped.
    void SetFont(CFontHandle* font);
    // "center" 4, "left" 0, "right" 1 (ASCII case ignored); anything else
    // leaves the alignment.
    void SetAlign(const char* keyword);
    // Null does nothing; otherwise the runs and segments are replaced by
    // those of the new text. What the layout holds (its source and display
    // texts, runs and segments) can be many times the text (a run for every
    // short tag, a segment for every line feed), so it is charged to the
    // acting application as it grows: false when the new text's copy does
    // not fit (the layout is as it was) or its runs do not (the layout is
    // then empty). A page may hand a text of megabytes while its code runs:
    // the copy and the parse look at the page's deadline as they go
    // (SpriteServices::workSpent), and one it stops answers false as well,
    // the layout as it was after a stopped copy, empty after a stopped
    // parse (Stopped() then answers true).
    bool SetText(const WChar* source);
    // Whether the page's deadline stopped the last SetText or Layout.
    bool Stopped() const { return m_stopped; }
    // Trades what the two layouts hold (the source and display texts, the
    // runs and segments, their charge and the last layout's measures) and
    // keeps each one's settings, so that an owner can put a new text in
    // place and give the old one back when the new one is not taken. Both
    // must have the same owner, the parent of the runs' elements.
    void ExchangeContent(CFormatText* other);
    // Set: now is the last input time (restarts the password reveal);
    // clear: no input.
    void SetCaretBlink(int flag);
    // 1 when the caret toggled and a redraw is due; 0 while the last toggle
    // is younger than kBlinkMs or there is no caret.
    int BlinkCaret(uint64_t now);

    // ---- Selection ----
    void EnableSelection(int64_t flag);
    // 0 .. the display text's length.
    void SelectAll(int64_t* start, int64_t* end);
    void SetSelection(int64_t start, int64_t end);
    // A copy (Mem_Free) of the units the last draw found selected, or null.
    WChar* GetSelectedText() const;

    // ---- Layout, drawing and hit tests ----
    // Breaks the runs into segments for the width and line height; the
    // number of lines (1 in single-line mode, 0 without a font or text, or
    // when the segments do not fit in the application's memory or the
    // page's deadline stops the measuring (Stopped()): then none are kept
    // and nothing is drawn).
    int64_t Layout(int64_t width, int64_t lineHeight);
    // Draws at (x, y) of the canvas origin; caretIndex is a display index
    // (-1: none), caretSourceIndex the caret's source index.
    void Draw(CCanvas* canvas, int64_t x, int64_t y, int64_t width, int64_t lineHeight,
              int64_t caretIndex, int64_t caretSourceIndex);
    // The display index under the point (origin (ox, oy)); *sourceIndex the
    // source index there. 0 and 0 without a layout or font.
    int64_t HitTest(int64_t ox, int64_t oy, int64_t px, int64_t py, int64_t* sourceIndex);
    // Where the unit at the display index starts (relative to the layout's
    // origin) and the font's height; 0 when nothing is laid out.
    int GetCharPos(int64_t index, int64_t* x, int64_t* y, int64_t* lineHeight) const;
    // The inline element under the point, or null; a down (5) gives its run
    // the pressed colour, an up (6) the selected colour. Multi-line only.
    CBaseSprite* TouchNode(int64_t ox, int64_t oy, int64_t px, int64_t py, int touchType);
    // A new source text (Mem_Free) without the tag whose units strictly
    // contain the source index, *status 0; null and -1 when no tag does.
    WChar* RemoveRunAt(int64_t sourceIndex, int64_t* status) const;

    // Draws one piece of a run at (x, y): an element-only piece draws the
    // run's element at (x + 2, y); text is drawn in the shadow colour first
    // (with the shadow flag), then in the run's colour (twice, one pixel
    // apart, when bold), underlined when the run is; a hyphen adds "-". The
    // leftover width widens the text only while no caret is shown.
    void DrawRun(CCanvas* canvas, int64_t x, int64_t y, const WChar* units, int64_t count,
                 const CFormat* run, int64_t line, int64_t leftover, int32_t hyphen,
                 int32_t elementOnly);

    // ---- What the layout holds ----
    const WChar* GetDisplayText() const;
    int64_t GetDisplayLength() const;
    int64_t GetRunCount() const { return m_runs.GetSize(); }
    CFormat* GetRun(int64_t i) const { return static_cast<CFormat*>(m_runs.GetAt(i)); }
    int64_t GetSegmentCount() const { return m_segments.GetSize(); }
    const FormatSegment* GetSegment(int64_t i) const;

    // ---- Markup (format_text_parse.cpp) ----
    // Rebuilds the display text and runs from the source text.
    void Parse();
    // Appends plain text, turning its escapes into units: "\n" "\r" (any
    // case) a line feed, "\[" "\]" "\\" the bracket or backslash, "\t" and
    // a tab before the last unit four spaces, CR LF one line feed,
    // "&ldquo;" and "&rdquo;" a straight double quote.
    void AppendText(const WChar* text, int64_t count);
    // Appends a run made from the template; the template's element moves
    // into the run.
    void AddRun(CFormat* templ);
    // Applies the "name=value;name=value" pairs of an inline tag to its
    // element: only "src", "rect" and "style" reach the element, and
    // "text_normal", "text_selecteing", "text_selected" set the run colours
    // (hexadecimal). Handlers and build hooks are never taken from text.
    static void ParseElementAttributes(CBaseSprite* element, const char* value, CFormat* templ);

    // ---- Fields (the owner's settings) ----
    uint64_t m_lastBlinkTime = 1;
    uint64_t m_lastInputTime = 1;
    CBaseSprite* m_owner;  // parent of the inline elements
    int32_t m_align = kFormatAlignLeft;
    CFontHandle* m_font = nullptr;          // held while stored
    uint32_t m_color;                       // colour outside colour tags
    int64_t m_caretRect[4] = {0, 0, 0, 0};  // x1, y1, x2, y2 of the last caret
    int64_t m_hitX = 0, m_hitY = 0;         // last point hit-tested or caret point
    int64_t m_contentHeight = 0;            // height of the lines up to the line limit
    int64_t m_lineHeight = 0;               // of the last layout
    int64_t m_layoutWidth = 0;              // of the last layout; single-line: the text's width
    int64_t m_rightAnchored = 0;            // lines end at the right edge of the drawing width
    int64_t m_textWidth = 0;                // the whole display text from the scroll offset
    int64_t m_shadow = 0;
    int64_t m_shadowX = 0, m_shadowY = 0;
    uint32_t m_shadowColor = 0;
    int64_t m_caretIndex = -1;  // display index of the caret, set by every draw
    int64_t m_drawWidth = 0;
    int32_t m_caretOn = 0;
    int32_t m_showLast = 0;      // password mode: the last unit shows in clear
    int32_t m_multiLine = 1;     // 0: single-line mode
    int32_t m_password = 0;      // every unit shows as "*"
    int32_t m_markup = 1;        // 0: the source is plain text
    WChar* m_source = nullptr;   // owned copy of the text given to SetText
    int64_t m_scrollOffset = 0;  // first display unit laid out and drawn
    uint64_t m_lineLimit = 0xFFFFFFFFu;
    int64_t m_selectionEnabled = 0;
    int64_t m_selStart = 0, m_selEnd = 0;
    WChar* m_selectedText = nullptr;  // owned; collected by the last draw
    float m_paragraphSpacing = 1.0f;
    int64_t m_lineCount = 0;

private:
    // Deletes the runs (and their elements) and the segments.
    void ClearRuns();
    void ClearSegments();
    // The display text from the scroll offset and its length.
    const WChar* Visible(int64_t* length) const;
    // Display-relative range [*begin, *end) of run i from the scroll offset.
    void RunRange(int64_t i, int64_t visibleLength, int64_t* begin, int64_t* end) const;
    int64_t Measure(const WChar* text, int64_t count) const;
    // Measure over a whole text, a piece at a time (never between the
    // halves of a pair), each piece metered; 0 once the deadline stopped it.
    int64_t MeasureMetered(const WChar* text, int64_t count);
    // Tells the page's meter of units of work done (about a unit read,
    // copied or measured); they are passed on some thousands at a time.
    // False, and the build stopped and refused from then on, once the page
    // must stop.
    bool Metered(int64_t units);
    int64_t FontHeight() const;
    // How far a right-anchored line is moved right when drawn, so that it
    // ends at the drawing width (less the shadow's offset); 0 otherwise.
    int64_t AnchorShift(int64_t segmentIndex) const;
    void AddSegment(const FormatSegment& segment);
    // The units of a segment that are drawn (a closing line feed is not)
    // and their width; an element-only segment is as wide as its element.
    int64_t DrawnUnits(const FormatSegment* segment) const;
    int64_t SegmentWidth(const FormatSegment* segment) const;
    // The text following an element-only segment on its line, in its run.
    int64_t RunTextWidthOnLine(int64_t segmentIndex) const;
    // The single-line text as shown: "*" for every unit in password mode,
    // the last in clear while it is revealed.
    const WChar* ShownLine(int64_t* length, WChar** owned) const;
    // Multi-line and single-line bodies of Draw; each answers whether it
    // drew anything but the caret.
    bool DrawLines(CCanvas* canvas, int64_t x, int64_t y, int64_t width, int64_t caretSourceIndex,
                   WChar** selected);
    bool DrawSingleLine(CCanvas* canvas, int64_t x, int64_t y, WChar** selected);
    // Records the caret at (cx, top) and draws its line while it is on.
    void PlaceCaret(CCanvas* canvas, int64_t cx, int64_t top, int64_t height);
    // The position a hit on a segment's end stands for: before a closing
    // line feed, so a point right of a line stays on that line.
    int64_t SegmentEnd(const FormatSegment* segment) const;
    // The source index of a display position (relative to the scroll
    // offset) inside a segment's run.
    int64_t SourceIndex(const FormatSegment* segment, int64_t position) const;

    // What the layout holds, at its buffers' capacity: the charge it keeps.
    uint64_t HeldBytes() const;
    // Makes room for needed bytes in one of the layout's buffers (and for
    // extra bytes besides), charging the growth first; false, and the build
    // refused from then on, when it does not fit.
    bool GrowCharged(CBuffer* buffer, int64_t needed, uint64_t extra = 0);
    // After a refused parse: no text, no runs, the charge what is left.
    void DropRefused();

    CBuffer m_text;     // display text, UTF-16, NUL-terminated
    CPtrArray m_runs;   // CFormat*, owned, in text order
    CArray m_segments;  // FormatSegment records, in layout order
    uint64_t m_sourceBytes = 0;  // of m_source, terminator included
    AppCharge m_charge;          // HeldBytes, to the application acting as it grew
    bool m_refused = false;      // a growth of the build under way did not fit
    bool m_stopped = false;      // the page's deadline stopped the build under way
    int64_t m_unmetered = 0;     // units of work not yet told to the page's meter
};

// One piece of one run on one line.
struct FormatSegment {
    int64_t start;   // display index from the scroll offset
    int64_t length;  // units, a closing line feed included; 0 for an element or an empty line
    int64_t x;       // left edge from the drawing origin
    int64_t y;       // top of the line
    CFormatText::CFormat* run;
    int64_t line;      // from 1
    int64_t leftover;  // free width at the end of a wrapped line, when smaller than a sample unit
    int32_t hyphen;    // the line breaks inside a word: "-" follows
    int32_t elementOnly;  // the segment stands for the run's inline element
};
