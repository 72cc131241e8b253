// The lyric view: its lines read from the text and measured, the current
// line by the playing time, the glide, and the attribute table.
#include "sprites_ext/lyric/sprite_lyric.h"

#include "graphics/core/engine_state.h"
#include "graphics/font/font.h"
#include "graphics/font/font_handle.h"
#include "graphics/font/font_pool.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "sprites/label/sprite_text.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/attribute_values.h"
#include "sprites_ext/held_font.h"

namespace {

bool IsSpace(WChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

// A decimal number as "%d" reads one: blanks skipped, an optional sign,
// the digits (kept within 32 bits). False when no digit follows.
bool ReadNumber(const WChar** cursor, int64_t* value) {
    const WChar* p = *cursor;
    while (IsSpace(*p)) ++p;
    bool negative = false;
    if (*p == u'-' || *p == u'+') negative = *p++ == u'-';
    // A sign with no digit after it fails here, and *cursor is left untouched because only the
    // local p has moved.
    if (*p < u'0' || *p > u'9') return false;
    int64_t n = 0;
    while (*p >= u'0' && *p <= u'9') {
        if (n < INT32_MAX) n = n * 10 + (*p - u'0');
        ++p;
    }
    if (n > INT32_MAX) n = INT32_MAX;
    *value = negative ? -n : n;
    *cursor = p;
    return true;
}

// The seconds of a time tag "m:s" (anything after the seconds is ignored;
// what does not match counts as 0).
int64_t TagSeconds(const WChar* tag) {
    int64_t minutes = 0, seconds = 0;
    const WChar* p = tag;
    // A number without a colon still counts as minutes. "2" gives 120 because ReadNumber has
    // already stored it. "1:05" gives 65.
    if (ReadNumber(&p, &minutes) && *p == u':') {
        ++p;
        ReadNumber(&p, &seconds);
    }
    return minutes * 60 + seconds;
}

}  // namespace

// ---- Construction ----

CSpriteLyric::CSpriteLyric(CEngineState* engine) : CScrollBar(engine) {
    m_flags = kSpriteFlagVisible | kSpriteFlagActive | kSpriteFlagEnable | kSpriteFlagFrame;
}

CSpriteLyric::CSpriteLyric(const CSpriteLyric& source)
    : CScrollBar(source),
      m_normalColor(source.m_normalColor),
      m_focusColor(source.m_focusColor),
      m_stepColor(source.m_stepColor),
      m_lineHeight(source.m_lineHeight),
      m_offset(source.m_offset),
      m_position(source.m_position),
      m_step(source.m_step),
      m_alignment(source.m_alignment) {
    if (source.m_text) {
        {
            // The duplicate is left uncounted inside this scope so that SpriteText_ChargeCopy
            // charges it once, to this element.
            MemNoCharge counted;  // in m_textCharge below
            m_text = WStr_Dup(source.m_text);
        }
        SpriteText_ChargeCopy(this, m_text);
        // Each line's text points into its own element's m_work, so the lines are rebuilt from
        // this copy rather than copied from the source.
        Parse();
    }
}

CSpriteLyric::~CSpriteLyric() {
    Mem_Free(m_text);
    Mem_Free(m_work);
}

int CSpriteLyric::GetHandlerCount() {
    return kLyricHandlerCount;
}

int CSpriteLyric::PropertySettingFinished() {
    // The line height is filled from the font before parsing, because Parse lays the tops out with
    // it. Text set with apply 0 is cleared but not parsed, so it is parsed here.
    FillLineHeight();
    if (m_text && m_lines.empty()) Parse();
    return CScrollBar::PropertySettingFinished();
}

// ---- Lines ----

void CSpriteLyric::ClearLines() {
    m_lines.clear();
    m_percent = 0;
    m_curLine = kNoLine;
    m_glideRemaining = 0;
}

void CSpriteLyric::FillLineHeight() {
    // 0 means not yet known. A height set through "line-height" is kept, and setting it to 0 lets
    // the font supply it again.
    if (m_lineHeight != 0) return;
    if (CFontHandle* font = GetFont()) m_lineHeight = font->GetHeight() + kLineGap;
}

void CSpriteLyric::SetGlideSteps(int64_t distance) {
    m_glideDistance = distance;
    // The integer quotient goes to the first seven steps and the rest to the last. For distance
    // 30: seven steps of 3, then 9.
    const int64_t step = distance / kGlideSteps;
    for (int i = 0; i < kGlideSteps - 1; ++i) m_glideSteps[i] = step;
    m_glideSteps[kGlideSteps - 1] = distance - step * (kGlideSteps - 1);
}

int64_t CSpriteLyric::RowsFor(CFontHandle* font, const WChar* text, int64_t count, int64_t width) {
    if (!font || !text || count <= 0) return 1;
    int64_t rows = 0;
    // Each pass adds one row. Text of 10 units where 4 fit per row takes 4, 4, 2, giving 3 rows.
    for (int64_t i = 0; i < count; ++rows) {
        // A row takes at least one unit, however narrow the element.
        int64_t fit = font->FitChars(width, text + i, count - i);
        if (fit < 1) fit = 1;
        i += fit;
    }
    return rows;
}

CFontHandle* CSpriteLyric::GetFocusFont() {
    CFontPool* pool = m_engine ? m_engine->m_fontPool : nullptr;
    if (!pool) return nullptr;
    // Without an element font, the engine's default family and size are used, grown by the font
    // step. The size is kept between 1 and INT16_MAX in both branches.
    if (!m_font) {
        const int64_t size = SpriteExt_Clamp(Font_GetDefaultSize() + m_fontStep, 1, INT16_MAX);
        return pool->GetFont(Font_GetBaseName(), static_cast<int>(size), Font_GetDefaultUnit(),
                             kSpriteFontPlain, 1);
    }
    int64_t unit = 0;
    const int64_t size = SpriteExt_Clamp(SpriteWide(GetFontSize(&unit)) + m_fontStep, 1, INT16_MAX);
    return pool->GetFont(GetFontFamily(), static_cast<int>(size), static_cast<int>(unit),
                         static_cast<int>(GetFontStyle()), static_cast<uint32_t>(GetFontAuto()));
}

void CSpriteLyric::Parse() {
    if (!m_text) return;
    FillLineHeight();
    m_lines.clear();
    Mem_Free(m_work);
    m_work = WStr_Dup(m_text);
    if (!m_work) return;
    // Parsing starts over with the first line's top at the fixed height and glide steps of one
    // line height.
    m_position = m_offset;
    SetGlideSteps(m_lineHeight);

    // Each line that starts with a "[...]" tag is a timed line: the tag
    // ends at its "]", the text runs to the line's end. Line ends become
    // string ends; only the first tag of a line counts.
    bool lineStart = true;
    for (WChar* p = m_work; *p; ++p) {
        // Only a "[" that opens a line starts a tag. A tag not closed before the line ends is left
        // as text, and untagged lines produce no LyricLine.
        if (lineStart && *p == u'[') {
            WChar* close = p + 1;
            while (*close && *close != u']' && *close != u'\n' && *close != u'\r') ++close;
            if (*close == u']') {
                *close = 0;
                m_lines.push_back(LyricLine{close + 1, 0, 0, TagSeconds(p + 1), 0});
                // The loop's ++p then moves to the first character of the line's text, which runs
                // until the next line end is zeroed.
                p = close;
                lineStart = false;
                continue;
            }
        }
        lineStart = false;
        if (*p == u'\n' || *p == u'\r') {
            // Only "\n" opens a new line. With "\r\n", the "\r" clears lineStart and the "\n" sets
            // it. After a lone "\r", a "[" is not read as a tag.
            lineStart = *p == u'\n';
            *p = 0;
        }
    }

    // Held: the second lookup may make the pool let go of the first font.
    HeldFont heldFont(GetFont());
    HeldFont heldFocus(GetFocusFont());
    CFontHandle* font = heldFont.get();
    CFontHandle* focus = heldFocus.get();
    // Rows after a line's first are spaced by the focus font's height plus kRowGap.
    const int64_t rowAdvance = (focus ? focus->GetHeight() : 0) + kRowGap;
    int64_t top = 0;
    for (LyricLine& line : m_lines) {
        const int64_t count = WStr_Len(line.text);
        line.focusWidth = focus ? focus->MeasureText(line.text, count) : 0;
        line.normalWidth = font ? font->MeasureText(line.text, count) : 0;
        line.top = top;
        const int64_t rows =
            line.normalWidth > m_rect.w ? RowsFor(font, line.text, count, m_rect.w) : 1;
        // For example, with a line height of 40 and a focus height of 30, a line of 3 rows moves
        // the next top down by 35 × 2 + 40 = 110.
        top += rowAdvance * (rows - 1) + m_lineHeight;
    }
}

// ---- The current line ----

void CSpriteLyric::GlideTo(int64_t line) {
    // An index outside the lines is ignored.
    if (!Line(line)) return;
    const LyricLine* from = Line(m_curLine);
    // With no current line, the glide is measured from the first line.
    if (!from) from = &m_lines[0];
    const int64_t distance = m_lines[static_cast<size_t>(line)].top - from->top;
    // Steps are recomputed only when the distance differs from the previous glide's distance.
    if (distance != m_glideDistance) SetGlideSteps(distance);
    m_glideRemaining = kGlideSteps;
    m_curLine = line;
}

int CSpriteLyric::SetCurTime(int64_t seconds) {
    // Returns 0 without any change when IsTailCapture reports this element.
    if (IsTailCapture(this)) return 0;
    if (seconds == -1) {
        m_curLine = kNoLine;
        return 1;
    }
    // A drag's offset is dropped: the view snaps back to the current line.
    if (const LyricLine* current = Line(m_curLine)) m_position = m_offset - current->top;
    const int64_t count = LineCount();
    if (count == 0) return 1;
    const int64_t last = count - 1;
    if (seconds >= m_lines[static_cast<size_t>(last)].time) {
        if (m_curLine != last) GlideTo(last);
        return 1;
    }
    for (int64_t i = 0; i < last; ++i) {
        const int64_t time = m_lines[static_cast<size_t>(i)].time;
        if (time > seconds) break;
        if (seconds < m_lines[static_cast<size_t>(i + 1)].time && i != m_curLine) {
            GlideTo(i);
            break;
        }
    }
    return 1;
}

void CSpriteLyric::OnTick(uint32_t now) {
    // The glide advances only while the element shows in the tree, so it pauses while the element
    // is hidden.
    if (m_glideRemaining > 0 && IsVisibleInTree()) {
        // The remainder first, then the even steps.
        m_position -= m_glideSteps[m_glideRemaining - 1];
        --m_glideRemaining;
        Invalidate(nullptr);
    }
    CScrollBar::OnTick(now);
}

// ---- Attributes ----

SPRITE_CLASS_DEFINE(CSpriteLyric, CScrollBar, "lyric")

const SpritePropertyEntry CSpriteLyric::kPropertyTable[] = {
    {"text", kSpriteKindWText, SpriteAccessor(&CSpriteLyric::SetProperty_Text), 0},
    {"normal-color", kSpriteKindColor, SpriteAccessor(&CSpriteLyric::SetProperty_NormalColor), 0},
    {"focus-color", kSpriteKindColor, SpriteAccessor(&CSpriteLyric::SetProperty_FocusColor), 0},
    {"step-color", kSpriteKindColor, SpriteAccessor(&CSpriteLyric::SetProperty_StepColor), 0},
    {"font-step", kSpriteKindInt, SpriteAccessor(&CSpriteLyric::SetProperty_FontStep), 0},
    {"line-height", kSpriteKindInt, SpriteAccessor(&CSpriteLyric::SetProperty_LineHeight), 0},
    {"offset", kSpriteKindInt, SpriteAccessor(&CSpriteLyric::SetProperty_Offset), 0},
    {"percent", kSpriteKindInt, SpriteAccessor(&CSpriteLyric::SetProperty_Percent), 0},
    {"select", kSpriteKindInt, SpriteAccessor(&CSpriteLyric::SetProperty_Select), 0},
    {"curtime", kSpriteKindInt, SpriteAccessor(&CSpriteLyric::SetProperty_CurTime), 0},
    {"step", kSpriteKindBool, SpriteAccessor(&CSpriteLyric::SetProperty_Step), 0},
    {"h-align", kSpriteKindText, SpriteAccessor(&CSpriteLyric::SetProperty_HAlign), 0},
    {"OnCurLineChanged", kSpriteKindText,
     SpriteAccessor(&CSpriteLyric::SetProperty_OnCurLineChanged), 0},
    {"curtime", kSpriteKindInt, SpriteAccessor(&CSpriteLyric::GetProperty_CurTime), 1},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

int CSpriteLyric::SetProperty_Text(const WChar* text, int apply, int64_t length) {
    // The old lines are dropped before the text changes. With apply 0, parsing waits for
    // PropertySettingFinished.
    ClearLines();
    if (!SpriteText_Replace(this, &m_text, text, length)) return 0;
    if (apply) {
        Parse();
        Invalidate(nullptr);
    }
    return 1;
}

int CSpriteLyric::SetProperty_NormalColor(int64_t value, int apply) {
    m_normalColor = static_cast<uint32_t>(value);
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteLyric::SetProperty_FocusColor(int64_t value, int apply) {
    m_focusColor = static_cast<uint32_t>(value);
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteLyric::SetProperty_StepColor(int64_t value, int apply) {
    m_stepColor = static_cast<uint32_t>(value);
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteLyric::SetProperty_FontStep(int64_t value, int apply) {
    m_fontStep = SpriteExt_Clamp(value, INT16_MIN, INT16_MAX);
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteLyric::SetProperty_LineHeight(int64_t value, int apply) {
    // A negative value becomes 0, which FillLineHeight then treats as not yet known.
    m_lineHeight = value < 0 ? 0 : SpriteExt_Clamp(value, 0, INT32_MAX);
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteLyric::SetProperty_Offset(int64_t value, int apply) {
    // Keeps the current line inside the element. With h 300 and line height 40, the offset ranges
    // over 0..260. A line height of h or more forces 0.
    const int64_t room = Sprite_Saturate(SpriteWide(m_rect.h) - m_lineHeight);
    m_offset = SpriteExt_Clamp(value, 0, room > 0 ? room : 0);
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteLyric::SetProperty_Percent(int64_t value, int apply) {
    m_percent = SpriteExt_Clamp(value, 0, 100);
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteLyric::SetProperty_Select(int64_t value, int apply) {
    // An index outside the lines is refused even when apply is 0. A valid index with apply 0
    // changes nothing but still returns 1.
    if (value < 0 || value >= LineCount()) return 0;
    if (apply && value != m_curLine) {
        // By the lines' own tops, as wrapped lines are taller than one line.
        GlideTo(value);
        Invalidate(nullptr);
    }
    return 1;
}

int CSpriteLyric::SetProperty_CurTime(int64_t value, int) {
    return SetCurTime(value);
}

int CSpriteLyric::SetProperty_Step(int64_t value, int apply) {
    m_step = value != 0;
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteLyric::SetProperty_HAlign(const char* text, int apply) {
    uint32_t code = m_alignment;
    // Unknown text returns 0 and keeps the old code. When applied, the lines are parsed and
    // measured again.
    if (!SpriteText_ParseHAlign(text, &code)) return 0;
    m_alignment = code;
    if (apply) {
        Parse();
        Invalidate(nullptr);
    }
    return 1;
}

int CSpriteLyric::SetProperty_OnCurLineChanged(const char* text, int) {
    return SetHandlerName(kLyricHandlerOnCurLineChanged, text);
}

int64_t CSpriteLyric::GetProperty_CurTime(int) {
    const LyricLine* current = Line(m_curLine);
    // Returns 0 both when there is no current line and when the current line's time is 0 seconds.
    return current ? current->time : 0;
}
