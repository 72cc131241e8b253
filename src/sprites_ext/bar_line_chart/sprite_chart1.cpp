// The bar and line chart: life cycle, data operations, the touch report and
// the axis font.
#include "sprites_ext/bar_line_chart/sprite_chart1.h"

#include "graphics/core/engine_state.h"
#include "graphics/font/font.h"
#include "graphics/font/font_handle.h"
#include "graphics/font/font_pool.h"
#include "platform/base/log.h"
#include "platform/base/mem.h"
#include "platform/component/variant.h"
#include "platform/text/str.h"
#include "sprites/services/sprite_script.h"

namespace {

// Gives the copy constructor its own copy of a unit text. A null unit stays null and does not
// become an empty string.
WChar* DupOrNull(const WChar* text) {
    return text ? WStr_Dup(text) : nullptr;
}

}  // namespace

CSpriteChart1::CSpriteChart1(CEngineState* engine) : CBaseSprite(engine) {
    m_flags = kSpriteFlagVisible | kSpriteFlagActive | kSpriteFlagEnable | kSpriteFlagFrame;
}

// m_listGeneration starts at 0 and the cached widths start at an all-ones generation, so the copy
// measures its captions afresh at its first layout. m_lastPoint and the fling fields keep their
// defaults, so no fling carries over.
CSpriteChart1::CSpriteChart1(const CSpriteChart1& source)
    : CBaseSprite(source),
      m_seriesColor(source.m_seriesColor),
      m_textColor(source.m_textColor),
      m_axisTextColor(source.m_axisTextColor),
      m_axisLineColor(source.m_axisLineColor),
      m_gridLineColor(source.m_gridLineColor),
      m_gridBgColor(source.m_gridBgColor),
      m_averageColor(source.m_averageColor),
      m_xUnit(DupOrNull(source.m_xUnit)),
      m_yUnit(DupOrNull(source.m_yUnit)),
      m_animStart(source.m_animStart),
      m_animLength(source.m_animLength),
      m_scroll(source.m_scroll),
      m_scrollMin(source.m_scrollMin),
      m_leftMargin(source.m_leftMargin),
      m_bottomMargin(source.m_bottomMargin),
      m_yStyle(source.m_yStyle),
      m_valueScale(source.m_valueScale),
      m_style(source.m_style),
      m_lineWidth(source.m_lineWidth),
      m_fillAlpha(source.m_fillAlpha),
      m_average(ChartEntry_Dup(source.m_average)),
      m_selectedIndex(source.m_selectedIndex) {
    // The axis-font record is owned, so the copy allocates its own. If Mem_Alloc fails, the copy
    // has no record and GetAxisFont falls back to the inherited font.
    if (source.m_axisFont) {
        m_axisFont = static_cast<ChartAxisFont*>(Mem_Alloc(sizeof(ChartAxisFont)));
        if (m_axisFont) *m_axisFont = *source.m_axisFont;
    }
    // The lists are copied into the new chart's own arrays, and the destructor clears each chart's
    // four lists separately.
    ChartList_Copy(&m_xLabels, source.m_xLabels);
    ChartList_Copy(&m_yLabels, source.m_yLabels);
    ChartList_Copy(&m_ticks, source.m_ticks);
    ChartList_Copy(&m_values, source.m_values);
    ChartImage_CopyPaths(&m_seriesImage, source.m_seriesImage);
    ChartImage_CopyPaths(&m_indicatorImage, source.m_indicatorImage);
    // Each of these pairs holds two coordinates, x then y.
    for (int i = 0; i < 2; ++i) {
        m_axisOrigin[i] = source.m_axisOrigin[i];
        m_cell[i] = source.m_cell[i];
        m_indicatorPos[i] = source.m_indicatorPos[i];
    }
}

CSpriteChart1::~CSpriteChart1() {
    ChartList_Clear(&m_xLabels);
    ChartList_Clear(&m_yLabels);
    ChartList_Clear(&m_ticks);
    ChartList_Clear(&m_values);
    Mem_Free(m_xUnit);
    Mem_Free(m_yUnit);
    Mem_Free(m_axisFont);
    ChartEntry_Free(m_average);
    // The pictures are given back through m_engine, so the engine pointer is still read during
    // destruction.
    ChartImage_Release(m_engine, &m_seriesImage);
    ChartImage_Release(m_engine, &m_indicatorImage);
}

int CSpriteChart1::GetHandlerCount() {
    return kChart1HandlerCount;
}

// ---- Data ----

void CSpriteChart1::DropComputedTicks() {
    // The ticks feed the widest-caption cache, so dropping them bumps the list generation.
    // BuildValueAxis refills them from the values when there are any.
    ChartList_Clear(&m_ticks);
    ListsChanged();
}

// Always answers 1.
int CSpriteChart1::ClearValues() {
    ChartList_Clear(&m_values);
    DropComputedTicks();
    Invalidate(nullptr);
    return 1;
}

int CSpriteChart1::SetChartData(const char* text, int apply) {
    // A negative result from the parse is only logged. The ticks are still dropped and the call
    // still answers 1.
    if (ChartList_Parse(&m_values, text) < 0)
        Sys_Log(kLogError, "chart-data: more than %d entries", static_cast<int>(kChartMostEntries));
    DropComputedTicks();
    // Without apply, the new values appear only at the next repaint asked for elsewhere.
    if (apply) Invalidate(nullptr);
    return 1;
}

// Only kind 0 drops the computed ticks, since they come from the values. Clearing the y labels
// makes TickList fall back to the computed ticks.
int CSpriteChart1::ClearData(int64_t kind) {
    switch (kind) {
        case 0:
            ChartList_Clear(&m_values);
            DropComputedTicks();
            break;
        case 1:
            ChartList_Clear(&m_yLabels);
            break;
        case 2:
            ChartList_Clear(&m_xLabels);
            break;
        default:
            return 0;
    }
    // Kinds 1 and 2 need this bump so the widest captions are measured again. Kind 0 gets a second
    // bump, which only forces the same remeasure.
    ListsChanged();
    Invalidate(nullptr);
    return 1;
}

// For example, kind 3 answers 0 and touches nothing. Kind 1 with a list already at
// kChartMostEntries also answers 0.
int CSpriteChart1::AddData(int64_t kind, double value, const char* label) {
    CPtrArray* list = kind == 0   ? &m_values
                      : kind == 1 ? &m_yLabels
                      : kind == 2 ? &m_xLabels
                                  : nullptr;
    if (!list || list->GetSize() >= kChartMostEntries) return 0;
    ChartEntry* entry = ChartEntry_New(value, label);
    if (!entry) return -1;
    // A failed Add frees the new entry, so nothing leaks and the list is unchanged.
    if (list->Add(entry) <= 0) {
        ChartEntry_Free(entry);
        return -1;
    }
    // Only the values feed the computed ticks; adding a label keeps them.
    if (kind == 0) DropComputedTicks();
    ListsChanged();
    return 1;
}

int CSpriteChart1::FireTouch(int64_t index, const ChartEntry* entry) {
    if (!entry) return 0;
    // The handler name is looked up first. Without one, no script context is asked for and the
    // call answers 0.
    const char* name = GetHandlerName(kHandlerOnChart1Touch);
    CScript* host = name ? GetScriptContext() : nullptr;
    const SpriteScriptOps& ops = SpriteScript_Ops();
    if (!host || !ops.callParams) return 0;
    // An entry without a label sends an empty string as the third argument.
    char* label = entry->label ? WStr_ToUtf8Dup(entry->label) : nullptr;
    _tagVARIANT values[3];
    Variant_SetInt(&values[0], static_cast<int32_t>(index));
    Variant_SetDouble(&values[1], entry->value);
    Variant_SetUtf8(&values[2], label ? label : "");
    _tagDISPPARAMS params{3, values};
    // The chart goes as its own argument beside the three values: index (cast to 32 bits), value,
    // label. The UTF-8 label copy is freed only after the call, because values[2] was set from it.
    const int answer = ops.callParams(host, name, this, &params);
    Mem_Free(label);
    return answer;
}

// ---- Fonts ----

CFontHandle* CSpriteChart1::GetAxisFont(int sizePercent) {
    // Without an engine or a font pool there is no font, and the result is null.
    CFontPool* pool = m_engine ? m_engine->m_fontPool : nullptr;
    if (!pool) return nullptr;
    // With no axis-font record and full size, the element's own font is returned unchanged.
    if (!m_axisFont && sizePercent == 100) return GetFont();
    int64_t kind = 0;
    int64_t size = GetFontSize(&kind);
    const WChar* family = GetFontFamily();
    int64_t style = GetFontStyle();
    if (m_axisFont) {
        // Size and size kind are taken together. A record with size 0 keeps the inherited kind
        // even though its own sizeKind is 0.
        if (m_axisFont->size) {
            size = m_axisFont->size;
            kind = m_axisFont->sizeKind;
        }
        if (m_axisFont->family[0]) family = m_axisFont->family;
        if (m_axisFont->style) style = m_axisFont->style;
    }
    // For example, an inherited size of 20 at sizePercent 80 gives 16. A size of 1 at 80 gives 0,
    // which is raised to 1.
    size = size * sizePercent / 100;
    if (size < 1) size = 1;
    return pool->GetFont(family, static_cast<int>(size), static_cast<int>(kind),
                         static_cast<int>(style), static_cast<uint32_t>(GetFontAuto()));
}
