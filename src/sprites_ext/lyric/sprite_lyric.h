#pragma once
// CSpriteLyric (tag "lyric"): timed lines of text ("[m:s]text", one a line,
// as song lyrics are written). The page feeds it the playing time; the line
// whose time has come glides in eight steps to a fixed height ("offset")
// and is drawn in a larger focus font and colour, its first part painted in
// a third colour as the page reports the progress within the line
// (karaoke). The lines can be dragged; after a drag the page learns the
// time of the line under the fixed height (OnCurLineChanged).
//
// It derives from the scroll base only for the element base and the bar's
// fields: the lines' vertical position is its own. Main thread only.
#include <cstdint>
#include <vector>

#include "sprites_ext/scroll_base/scroll_bar.h"

class CFontHandle;

enum : int {
    kLyricHandlerOnCurLineChanged = kSpriteBaseHandlerCount,  // 33
    kLyricHandlerCount = 34,
};

// Alignment codes ("h-align"); any but left centres the lines.
enum : uint32_t { kLyricAlignLeft = 0, kLyricAlignRight = 1, kLyricAlignCenter = 4 };

// One timed line.
struct LyricLine {
    const WChar* text;    // inside the working copy
    int64_t normalWidth;  // in the element's font
    int64_t focusWidth;   // in the focus font
    int64_t time;         // seconds
    int64_t top;          // below the first line's top, wrapped rows included
};

class CSpriteLyric : public CScrollBar {
    SPRITE_CLASS(CSpriteLyric)
public:
    // No line: the current and the dragged line.
    static constexpr int64_t kNoLine = 0x8000;
    static constexpr int kGlideSteps = 8;
    // Added to the font height for the default line height.
    static constexpr int64_t kLineGap = 12;
    // Added to the focus font's height for a wrapped row.
    static constexpr int64_t kRowGap = 5;

    // Visible, active, enabled and clipping; no text.
    explicit CSpriteLyric(CEngineState* engine);
    // The colours, line height, offset, position, karaoke flag and
    // alignment, then the text set again and parsed; no current or dragged
    // line, percent 0, font step 0.
    CSpriteLyric(const CSpriteLyric& source);
    CSpriteLyric& operator=(const CSpriteLyric&) = delete;
    ~CSpriteLyric() override;

    // ---- Operations ----
    // Cuts the text into timed lines and measures them.
    void Parse();
    // Focuses the line of the playing time (seconds; -1 none). 0 while the
    // user drags the lines, else 1.
    int SetCurTime(int64_t seconds);
    // Makes line b current, gliding there over eight ticks.
    void GlideTo(int64_t line);
    // The element's font grown by the font step.
    CFontHandle* GetFocusFont();
    // Tells the page the time of the line a drag left at the fixed height.
    int FireCurLineChanged();

    // ---- Overrides of the element base ----
    int OnDraw(CCanvas* canvas) override;
    int OnMouseDown(int64_t x, int64_t y) override;
    int OnMouseUp(int64_t x, int64_t y) override;
    int OnMouseMove(int64_t x, int64_t y) override;
    // One step of a running glide, then the base tick.
    void OnTick(uint32_t now) override;
    int PropertySettingFinished() override;
    int GetHandlerCount() override;

    // ---- Attributes ----
    int SetProperty_Text(const WChar* text, int apply, int64_t length);
    int SetProperty_NormalColor(int64_t value, int apply);
    int SetProperty_FocusColor(int64_t value, int apply);
    int SetProperty_StepColor(int64_t value, int apply);
    int SetProperty_FontStep(int64_t value, int apply);
    int SetProperty_LineHeight(int64_t value, int apply);
    int SetProperty_Offset(int64_t value, int apply);
    int SetProperty_Percent(int64_t value, int apply);
    int SetProperty_Select(int64_t value, int apply);
    int SetProperty_CurTime(int64_t value, int apply);
    int SetProperty_Step(int64_t value, int apply);
    int SetProperty_HAlign(const char* text, int apply);
    int SetProperty_OnCurLineChanged(const char* text, int apply);
    int64_t GetProperty_CurTime(int flag);

    int64_t LineCount() const { return static_cast<int64_t>(m_lines.size()); }
    const LyricLine* Line(int64_t i) const {
        return i >= 0 && i < LineCount() ? &m_lines[static_cast<size_t>(i)] : nullptr;
    }
    bool IsGliding() const { return m_glideRemaining > 0; }

    // ---- Fields, in record order ----
    WChar* m_text = nullptr;  // owned, as set
    uint32_t m_normalColor = 0;
    uint32_t m_focusColor = 0;
    uint32_t m_stepColor = 0;
    std::vector<LyricLine> m_lines;
    WChar* m_work = nullptr;  // owned copy of the text, cut into lines
    int64_t m_curLine = kNoLine;
    int64_t m_draggedLine = kNoLine;
    int64_t m_percent = 0;     // 0..100 of the current line
    int64_t m_lineHeight = 0;  // between line tops; 0 until known
    int64_t m_offset = 0;      // where the current line stands
    int64_t m_position = 0;    // the first line's top
    int64_t m_fontStep = 0;
    int64_t m_glideDistance = 0;
    int64_t m_glideSteps[kGlideSteps] = {};
    int64_t m_glideRemaining = 0;  // 8..0
    bool m_step = false;           // karaoke painting
    uint32_t m_lastTouchTime = 0;
    int64_t m_lastTouchX = 0;
    int64_t m_lastTouchY = 0;
    uint32_t m_alignment = kLyricAlignLeft;
    bool m_dragMoved = false;  // the lines moved since the press

private:
    // Forgets every line and stops a glide.
    void ClearLines();
    // The default line height from the font, when none is set.
    void FillLineHeight();
    void SetGlideSteps(int64_t distance);
    // The rows a text of count units needs at the width (at least one).
    static int64_t RowsFor(CFontHandle* font, const WChar* text, int64_t count, int64_t width);
    // The lines from the first that can show, the current one in the
    // focus font (none: every line in the element's font).
    void DrawLines(CCanvas* canvas, CFontHandle* font, CFontHandle* focus);
    // Draws a line's text in rows of what fits; the number of rows drawn.
    int64_t DrawRows(CCanvas* canvas, CFontHandle* font, const WChar* text, int64_t x, int64_t y,
                     int64_t rowAdvance, bool wraps);
};
