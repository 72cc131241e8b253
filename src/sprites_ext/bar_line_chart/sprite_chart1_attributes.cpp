// The bar and line chart's attributes.
#include "platform/base/mem.h"
#include "platform/containers/hash_table.h"
#include "platform/text/str.h"
#include "platform/time/clock.h"
#include "sprites_ext/attribute_values.h"
#include "sprites_ext/bar_line_chart/sprite_chart1.h"

// Registers the tag "chart1" over CBaseSprite. The table below pairs each attribute name with the
// kind of value its setter takes and ends at the null row. Both touch names reach the same setter.
SPRITE_CLASS_DEFINE(CSpriteChart1, CBaseSprite, "chart1")

const SpritePropertyEntry CSpriteChart1::kPropertyTable[] = {
    {"style", kSpriteKindText, SpriteAccessor(&CSpriteChart1::SetProperty_Style), 0},
    {"color", kSpriteKindColor, SpriteAccessor(&CSpriteChart1::SetProperty_Color), 0},
    {"src", kSpriteKindText, SpriteAccessor(&CSpriteChart1::SetProperty_Src), 0},
    {"indicator", kSpriteKindText, SpriteAccessor(&CSpriteChart1::SetProperty_Indicator), 0},
    {"x-axis", kSpriteKindText, SpriteAccessor(&CSpriteChart1::SetProperty_XAxis), 0},
    {"y-axis", kSpriteKindText, SpriteAccessor(&CSpriteChart1::SetProperty_YAxis), 0},
    {"averageline", kSpriteKindText, SpriteAccessor(&CSpriteChart1::SetProperty_AverageLine), 0},
    {"average-color", kSpriteKindColor, SpriteAccessor(&CSpriteChart1::SetProperty_AverageColor),
     0},
    {"y-style", kSpriteKindText, SpriteAccessor(&CSpriteChart1::SetProperty_YStyle), 0},
    {"x-unit", kSpriteKindWText, SpriteAccessor(&CSpriteChart1::SetProperty_XUnit), 0},
    {"y-unit", kSpriteKindWText, SpriteAccessor(&CSpriteChart1::SetProperty_YUnit), 0},
    {"chart-data", kSpriteKindText, SpriteAccessor(&CSpriteChart1::SetProperty_ChartData), 0},
    {"axis-font-family", kSpriteKindWText,
     SpriteAccessor(&CSpriteChart1::SetProperty_AxisFontFamily), 0},
    {"axis-font-size", kSpriteKindText, SpriteAccessor(&CSpriteChart1::SetProperty_AxisFontSize),
     0},
    {"axis-font-style", kSpriteKindText, SpriteAccessor(&CSpriteChart1::SetProperty_AxisFontStyle),
     0},
    {"text-color", kSpriteKindColor, SpriteAccessor(&CSpriteChart1::SetProperty_TextColor), 0},
    {"axis-text-color", kSpriteKindColor, SpriteAccessor(&CSpriteChart1::SetProperty_AxisTextColor),
     0},
    {"axis-line-color", kSpriteKindColor, SpriteAccessor(&CSpriteChart1::SetProperty_AxisLineColor),
     0},
    {"grid-line-color", kSpriteKindColor, SpriteAccessor(&CSpriteChart1::SetProperty_GridLineColor),
     0},
    {"grid-bg-color", kSpriteKindColor, SpriteAccessor(&CSpriteChart1::SetProperty_GridBgColor), 0},
    {"axis-org", kSpriteKindPointRaw, SpriteAccessor(&CSpriteChart1::SetProperty_AxisOrg), 0},
    {"cell-bar", kSpriteKindPointRaw, SpriteAccessor(&CSpriteChart1::SetProperty_CellBar), 0},
    {"animate-delay", kSpriteKindInt, SpriteAccessor(&CSpriteChart1::SetProperty_AnimateDelay), 0},
    {"line-width", kSpriteKindInt, SpriteAccessor(&CSpriteChart1::SetProperty_LineWidth), 0},
    {"fill-alpha", kSpriteKindInt, SpriteAccessor(&CSpriteChart1::SetProperty_FillAlpha), 0},
    {"OnChart1Touch", kSpriteKindText, SpriteAccessor(&CSpriteChart1::SetProperty_OnChart1Touch),
     0},
    // The name pages have long used for the same handler.
    {"OnChar1Touch", kSpriteKindText, SpriteAccessor(&CSpriteChart1::SetProperty_OnChart1Touch), 0},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

namespace {

// The cap heights of the series picture are 10-bit fields.
uint16_t CapBits(int64_t value) {
    // The value wraps instead of clamping: 1500 & 0x3FF is 476, and a negative value keeps only
    // its low ten bits.
    return static_cast<uint16_t>(value & 0x3FF);
}

}  // namespace

// The top byte is always forced to FF, so a page colour 0 is stored as 0xFF000000. A set colour
// therefore never equals 0, which the fields use for unset.
int CSpriteChart1::SetColor(uint32_t* field, int64_t value, int apply) {
    *field = static_cast<uint32_t>(value) | 0xFF000000u;
    if (apply) Invalidate(nullptr);
    return 1;
}

// A negative length copies up to the terminator, a positive one copies that many units, and null
// text or length 0 clears the unit. Units count in UpdateLayout as writing in the bands, so the
// change bumps the generation.
int CSpriteChart1::SetUnit(WChar** field, const WChar* text, int apply, int64_t length) {
    // The old unit goes only once the copy is made: a copy refused answers 0
    // with the old one kept.
    WChar* copy = nullptr;
    if (text && length != 0) {
        copy = length < 0 ? WStr_Dup(text) : WStr_NDup(text, length);
        if (!copy) return 0;
    }
    Mem_Free(*field);
    *field = copy;
    ListsChanged();
    if (apply) Invalidate(nullptr);
    return 1;
}

// The first axis-font attribute allocates a zeroed record, in which every field means inherited.
// On a failed allocation this returns null and the setters answer 0.
ChartAxisFont* CSpriteChart1::EnsureAxisFont() {
    if (!m_axisFont) {
        m_axisFont = static_cast<ChartAxisFont*>(Mem_Alloc(sizeof(ChartAxisFont)));
        if (m_axisFont) *m_axisFont = ChartAxisFont{};
    }
    return m_axisFont;
}

// Null or unknown text keeps the current style and answers 1 without repainting.
int CSpriteChart1::SetProperty_Style(const char* text, int apply) {
    if (!text) return 1;
    if (Str_Cmp(text, "bar") == 0)
        m_style = kChartStyleBar;
    else if (Str_Cmp(text, "line") == 0)
        m_style = kChartStyleLine;
    else
        return 1;
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteChart1::SetProperty_Color(int64_t value, int apply) {
    return SetColor(&m_seriesColor, value, apply);
}

int CSpriteChart1::SetProperty_Src(const char* text, int apply) {
    ChartImageReference reference;
    // A reference that does not parse leaves the path and both caps as they were.
    if (!ChartImage_ParseReference(text, &reference)) return 1;
    ChartImage_SetPath(this, &m_seriesImage, reference.path);
    // The parsed path is freed here, once ChartImage_SetPath has had it.
    Mem_Free(reference.path);
    // A number left out keeps its field.
    if (reference.count > 0) m_imageTop = CapBits(reference.numbers[0]);
    if (reference.count > 1) m_imageMiddle = CapBits(reference.numbers[1]);
    if (apply) Invalidate(nullptr);
    return 1;
}

// The whole text, null included, is handed on as the indicator path; no cap numbers are read.
int CSpriteChart1::SetProperty_Indicator(const char* text, int apply) {
    ChartImage_SetPath(this, &m_indicatorImage, text);
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteChart1::SetProperty_XAxis(const char* text, int apply) {
    // The parse result is not checked here, unlike SetChartData, which logs a negative one.
    ChartList_Parse(&m_xLabels, text);
    ListsChanged();
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteChart1::SetProperty_YAxis(const char* text, int apply) {
    // Once non-empty, the page's y labels replace the computed ticks in TickList.
    ChartList_Parse(&m_yLabels, text);
    ListsChanged();
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteChart1::SetProperty_AverageLine(const char* text, int apply) {
    // The old average is freed before parsing. When ChartEntry_Parse gives null, no average line
    // is drawn.
    ChartEntry_Free(m_average);
    m_average = ChartEntry_Parse(text);
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteChart1::SetProperty_AverageColor(int64_t value, int apply) {
    return SetColor(&m_averageColor, value, apply);
}

// Only "linear" and "log" are taken. Once either is set, this attribute cannot return to
// kChartScaleAuto, and other text keeps the current style.
int CSpriteChart1::SetProperty_YStyle(const char* text, int apply) {
    if (!text) return 1;
    if (Str_Cmp(text, "linear") == 0)
        m_yStyle = kChartScaleLinear;
    else if (Str_Cmp(text, "log") == 0)
        m_yStyle = kChartScaleLog;
    else
        return 1;
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteChart1::SetProperty_XUnit(const WChar* text, int apply, int64_t length) {
    return SetUnit(&m_xUnit, text, apply, length);
}

int CSpriteChart1::SetProperty_YUnit(const WChar* text, int apply, int64_t length) {
    return SetUnit(&m_yUnit, text, apply, length);
}

int CSpriteChart1::SetProperty_ChartData(const char* text, int apply) {
    // The attribute goes through SetChartData, so it gets the same overflow log, tick drop and
    // optional repaint.
    return SetChartData(text, apply);
}

int CSpriteChart1::SetProperty_AxisFontFamily(const WChar* text, int apply, int64_t length) {
    ChartAxisFont* font = EnsureAxisFont();
    if (!font) return 0;
    // The record holds 33 characters; a longer name is cut there.
    int64_t n = text ? (length < 0 ? WStr_Len(text) : length) : 0;
    if (n > kChartAxisFamilyUnits - 1) n = kChartAxisFamilyUnits - 1;
    for (int64_t i = 0; i < n; ++i) font->family[i] = text[i];
    font->family[n] = 0;
    ListsChanged();
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteChart1::SetProperty_AxisFontSize(const char* text, int apply) {
    ChartAxisFont* font = EnsureAxisFont();
    if (!font) return 0;
    // Text that is null or not a number gives 0, which means the inherited size. sizeKind is reset
    // to 0 on every call.
    font->size = SpriteExt_ClampWord(text ? Str_ToL(text, nullptr, 10) : 0);
    font->sizeKind = 0;
    ListsChanged();
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteChart1::SetProperty_AxisFontStyle(const char* text, int apply) {
    // A style stopped at the deadline is not taken: the font keeps its own.
    const int64_t style = SpriteProperty_ParseFontStyle(text);
    // The style is checked before EnsureAxisFont, so a refused style creates no record.
    if (style < 0) return 0;
    ChartAxisFont* font = EnsureAxisFont();
    if (!font) return 0;
    font->style = static_cast<uint8_t>(style);
    ListsChanged();
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteChart1::SetProperty_TextColor(int64_t value, int apply) {
    return SetColor(&m_textColor, value, apply);
}

int CSpriteChart1::SetProperty_AxisTextColor(int64_t value, int apply) {
    return SetColor(&m_axisTextColor, value, apply);
}

int CSpriteChart1::SetProperty_AxisLineColor(int64_t value, int apply) {
    return SetColor(&m_axisLineColor, value, apply);
}

int CSpriteChart1::SetProperty_GridLineColor(int64_t value, int apply) {
    return SetColor(&m_gridLineColor, value, apply);
}

int CSpriteChart1::SetProperty_GridBgColor(int64_t value, int apply) {
    return SetColor(&m_gridBgColor, value, apply);
}

// Null values keep the origin. A negative coordinate after SpriteExt_ClampShort makes UpdateLayout
// size that band from the captions.
int CSpriteChart1::SetProperty_AxisOrg(const int64_t* values, int apply) {
    if (!values) return 1;
    m_axisOrigin[0] = SpriteExt_ClampShort(values[0]);
    m_axisOrigin[1] = SpriteExt_ClampShort(values[1]);
    if (apply) Invalidate(nullptr);
    return 1;
}

// In UpdateLayout, an m_cell[0] of 0 means an automatic cell width chosen from the chart's width
// and widest captions.
int CSpriteChart1::SetProperty_CellBar(const int64_t* values, int apply) {
    if (!values) return 1;
    m_cell[0] = SpriteExt_ClampShort(values[0]);
    m_cell[1] = SpriteExt_ClampShort(values[1]);
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteChart1::SetProperty_AnimateDelay(int64_t ms, int apply) {
    // A delay below 1 ms stops any grow-in. Otherwise the animation restarts now, and the length
    // stays below UINT32_MAX. For example, a delay of 500 grows the chart in over the next 500 ms.
    if (ms < 1) {
        m_animStart = 0;
        m_animLength = 0;
    } else {
        // 0 stands for "no animation", so a start at tick 0 counts as 1.
        const uint32_t now = Sys_GetTickMs();
        m_animStart = now ? now : 1;
        m_animLength = static_cast<uint32_t>(ms > UINT32_MAX - 1 ? UINT32_MAX - 1 : ms);
    }
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteChart1::SetProperty_LineWidth(int64_t value, int apply) {
    // For example, a value of 70 is stored as 63. UpdateLayout turns a stored n into (n - 1) *
    // scale + 1 pixels, and 0 keeps the width-class stroke.
    m_lineWidth = static_cast<uint8_t>(SpriteExt_Clamp(value, 0, 63));
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteChart1::SetProperty_FillAlpha(int64_t value, int apply) {
    // Only the low byte is kept, so 300 becomes 44.
    m_fillAlpha = static_cast<uint8_t>(value & 0xFF);
    if (apply) Invalidate(nullptr);
    return 1;
}

// apply is ignored because a handler name needs no repaint; the answer is SetHandlerName's.
int CSpriteChart1::SetProperty_OnChart1Touch(const char* text, int) {
    return SetHandlerName(kHandlerOnChart1Touch, text);
}
