// The scrolling bar chart: life cycle, data operations and the script calls.
#include "sprites_ext/scrolling_bar_chart/sprite_chart1b.h"

#include "platform/base/log.h"
#include "platform/component/variant.h"
#include "platform/text/str.h"
#include "sprites/services/sprite_scale.h"
#include "sprites/services/sprite_script.h"
#include "sprites_ext/bar_line_chart/chart_entry.h"

CSpriteChart1b::CSpriteChart1b(CEngineState* engine) : CBaseSprite(engine) {
    // The mode flags start with only the indicator grab, so neither clip nor zip mode is on until
    // it is set.
    m_flags = kSpriteFlagVisible | kSpriteFlagActive | kSpriteFlagEnable | kSpriteFlagFrame;
}

// The scroll, its range, the touch state and any fling are not copied and start from their
// defaults.
CSpriteChart1b::CSpriteChart1b(const CSpriteChart1b& source)
    : CBaseSprite(source),
      m_normalColor(source.m_normalColor),
      m_highlightColor(source.m_highlightColor),
      m_grayColor(source.m_grayColor),
      m_baselineColor(source.m_baselineColor),
      m_backgroundColor(source.m_backgroundColor),
      m_baseline(source.m_baseline),
      m_scaledBaseline(source.m_scaledBaseline),
      m_touchArea(source.m_touchArea),
      m_scaledTouchArea(source.m_scaledTouchArea),
      m_leftClamp(source.m_leftClamp),
      m_rightClamp(source.m_rightClamp),
      m_curPos(source.m_curPos),
      m_modeFlags(source.m_modeFlags) {
    m_values.Append(source.m_values);
    m_zipped.Append(source.m_zipped);
    for (int i = 0; i < kChartImageCount; ++i) {
        ChartImage_CopyPaths(&m_images[i], source.m_images[i]);
        m_caps[i][0] = source.m_caps[i][0];
        m_caps[i][1] = source.m_caps[i][1];
    }
    for (int i = 0; i < 2; ++i) {
        m_cell[i] = source.m_cell[i];
        m_scaledCell[i] = source.m_scaledCell[i];
        m_indicatorWidths[i] = source.m_indicatorWidths[i];
        m_scaledIndicatorWidths[i] = source.m_scaledIndicatorWidths[i];
        m_clampSize[i] = source.m_clampSize[i];
        m_scaledClampSize[i] = source.m_scaledClampSize[i];
    }
}

CSpriteChart1b::~CSpriteChart1b() {
    for (ChartImageSlot& slot : m_images) ChartImage_Release(m_engine, &slot);
}

int CSpriteChart1b::GetHandlerCount() {
    return kChart1bHandlerCount;
}

// ---- Data ----

void CSpriteChart1b::ValuesChanged(bool resetClamps) {
    // Only marks the work to be done; until the reset flag is consumed, GetClampPos reports the
    // whole series.
    m_modeFlags |= kChartFlagRezip;
    if (resetClamps) m_modeFlags |= kChartFlagResetClamps;
}

int CSpriteChart1b::ClearData() {
    m_values.Clear();
    m_scroll = 0;
    ValuesChanged(true);
    Invalidate(nullptr);
    return 1;
}

int CSpriteChart1b::ClearValues() {
    return ClearData();
}

int CSpriteChart1b::SetChartData(const char* text, int apply) {
    // Cleared first, so a list with too many entries leaves the chart empty, and the call still
    // returns 1.
    m_values.Clear();
    const int64_t entries = ChartList_CountEntries(text);
    if (entries > kChartMostEntries) {
        Sys_Log(kLogError, "chart-data: more than %d entries", static_cast<int>(kChartMostEntries));
    } else if (entries > 0) {
        const char* end = text + Str_Len(text) - 1;  // the closing brace
        // One slot per entry up front, so a long series grows its array once.
        m_values.Reserve(entries * 8);
        const char* p = text + 1;
        // Example: for "{5;-3;7}" end is the '}' and p starts after the '{'; the loop adds 5, -3
        // and 7, then stops when p reaches end. A failed Add keeps the values read so far.
        while (p < end && *p != '}') {
            const char* stop = p;
            while (stop < end && *stop != ';') ++stop;
            // The number ends at its separator or at the closing brace.
            if (m_values.Add(Str_ToInt(p)) <= 0) break;
            p = stop < end ? stop + 1 : end;
        }
    }
    ValuesChanged(true);
    if (apply) Invalidate(nullptr);
    return 1;
}

void CSpriteChart1b::ShiftScroll(int64_t dx) {
    const int64_t scroll = Sprite_Saturate(SpriteWide(m_scroll) + dx);
    // Clamped to 0 at the top: with m_scroll -10 and dx 30 the result is 0, not 20.
    m_scroll = scroll < 0 ? scroll : 0;
}

int CSpriteChart1b::AddData(int64_t value) {
    // A full chart is reported with 0 before anything changes; the ValuesChanged(false) below asks
    // for no clamp reset.
    if (m_values.GetSize() >= kChartMostEntries) return 0;
    if (m_values.Add(value) <= 0) return -1;
    // The newest bar stays in view while nobody holds the chart; the next
    // layout keeps the scroll within the range the longer series has.
    if (!IsClip() && m_touchState == kChartTouchIdle) ShiftScroll(-m_scaledCell[0]);
    ValuesChanged(false);
    Invalidate(nullptr);
    return 1;
}

int CSpriteChart1b::InsertData(int64_t value, int64_t index) {
    if (index < 0) return 0;
    if (index >= m_values.GetSize()) return AddData(value);
    if (m_values.GetSize() >= kChartMostEntries) return 0;
    if (m_values.InsertAt(index, value) <= 0) return -1;
    if (!IsClip() && m_touchState == kChartTouchIdle) ShiftScroll(-m_scaledCell[0]);
    ValuesChanged(false);
    Invalidate(nullptr);
    return 1;
}

int CSpriteChart1b::RemoveData(int64_t index) {
    if (index < 0 || index >= m_values.GetSize()) return 0;
    m_values.RemoveAt(index);
    // In zip mode the squeezed list is fitted to the width, so the view is not moved back.
    if (!IsClip() && !IsZip() && m_touchState == kChartTouchIdle) ShiftScroll(m_scaledCell[0]);
    ValuesChanged(false);
    Invalidate(nullptr);
    return 1;
}

int64_t CSpriteChart1b::GetData(int64_t index) const {
    return m_values.GetAt(index);
}

int CSpriteChart1b::TrimData(int64_t first, int64_t last) {
    const int64_t count = m_values.GetSize();
    // Asking for every value succeeds without marking anything changed; a range of one value,
    // where first equals last, is refused.
    if (first == 0 && last == count - 1) return 1;
    if (first < 0 || last >= count || first >= last) return 0;
    // Keeps the half-open range [first, last + 1): with 10 values, first 2 and last 5 keep 4.
    m_values.Truncate(first, last + 1);
    ValuesChanged(true);
    Invalidate(nullptr);
    return 1;
}

int CSpriteChart1b::SetCurPos(int64_t index) {
    const int64_t last = m_values.GetSize() - 1;
    // Example with 5 values: 7 becomes 4 and returns 0; -3 becomes -1 and returns 0; -1 stays and
    // returns 1. With no values last is -1, so every index gives -1.
    const int64_t position = index < 0 ? -1 : index < last ? index : last;
    if (position != m_curPos) {
        m_curPos = position;
        Invalidate(nullptr);
    }
    return position == index ? 1 : 0;
}

int CSpriteChart1b::GetClampPos(int64_t* left, int64_t* right) const {
    int64_t l = 0, r = 0;
    // While a clamp reset is pending, the whole series is reported, 0 to the last index, even
    // before layout has moved the clamps.
    if (m_modeFlags & kChartFlagResetClamps) {
        r = m_values.GetSize() - 1;
    } else if (IsClip() && m_values.GetSize() > 0 && m_scaledClampSize[0] > 0 &&
               m_scaledClampSize[1] > 0) {
        // The right clamp stands on the edge after the last bar it keeps.
        l = ValueIndexAt(m_leftClamp + m_scroll);
        r = ValueIndexAt(m_rightClamp - 1 + m_scroll);
    }
    // Outside clip mode, or without values or clamp sizes, both stay 0.
    if (left) *left = l;
    if (right) *right = r;
    return 1;
}

// ---- Script calls ----

int CSpriteChart1b::FireTouch(int64_t index, int64_t state) {
    const char* name = GetHandlerName(kHandlerOnChart1bTouch);
    CScript* host = name ? GetScriptContext() : nullptr;
    const SpriteScriptOps& ops = SpriteScript_Ops();
    // 0 when the handler has no name, there is no script context or the script layer offers no
    // call with parameters.
    if (!host || !ops.callParams) return 0;
    _tagVARIANT values[2];
    Variant_SetLong(&values[0], index);
    // The state is sent relative to the position grab: 0 for the position, 1 for the left clamp
    // and 2 for the right, as a double.
    Variant_SetDouble(&values[1], static_cast<double>(state - kChartTouchPosition));
    _tagDISPPARAMS params{2, values};
    return ops.callParams(host, name, this, &params);
}

int CSpriteChart1b::FireClick(int64_t index) {
    return CallHandlerInt(kHandlerOnChart1bClick, index, 0);
}
