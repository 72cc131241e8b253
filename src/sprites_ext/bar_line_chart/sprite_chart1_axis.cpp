// The bar and line chart's value axis, layout metrics and value heights.
#include <cmath>

#include "graphics/font/font_handle.h"
#include "platform/text/str.h"
#include "platform/time/clock.h"
#include "sprites/services/sprite_scale.h"
#include "sprites/services/sprite_screen.h"
#include "sprites_ext/attribute_values.h"
#include "sprites_ext/bar_line_chart/sprite_chart1.h"

namespace {

// Below this a range counts as none.
constexpr double kRangeEpsilon = 2.220446049250313e-16;
// Values far beyond anything a chart shows stop here, so the axis ends and
// the steps between them stay finite.
constexpr double kAxisLimit = 1e300;
// Powers of ten come back from pow and log10 a hair off; whole steps are
// rounded with this much slack so 10^3 stays 1000 and not 900.
constexpr double kDigitSlack = 1e-9;

double ClampAxis(double value) {
    return value > kAxisLimit ? kAxisLimit : value < -kAxisLimit ? -kAxisLimit : value;
}

double PowerOfTenBelow(double value) {
    return std::pow(10.0, std::floor(std::log10(value) + kDigitSlack));
}

// A positive value rounded down to one significant digit.
double OneDigit(double value) {
    const double p = PowerOfTenBelow(value);
    return p * std::floor(value / p + kDigitSlack);
}

int64_t ScaledDesign(int64_t value) {
    return Sprite_Truncate(static_cast<double>(value) * Sprite_GetScale() + 0.5);
}

int64_t TextWidth(const CFontHandle* font, const WChar* text) {
    return font && text ? font->MeasureText(text, -1) : 0;
}

// How far a value lies into the step from p to tick, in pixels of one unit
// u: linear, or logarithmic where the scale asks for it and p is positive.
// A part that truncates to nothing still counts one pixel.
int64_t StepPart(double value, double p, double tick, int64_t u, bool log) {
    double part;
    if (!log || p <= 0)
        part = (value - p) * static_cast<double>(u) / (tick - p);
    else
        // The ratio of logarithms is the same in any base; base 10 keeps
        // decades exact, so a value on a power of ten is not a pixel short.
        part = static_cast<double>(u) * (std::log10(value) - std::log10(p)) /
               (std::log10(tick) - std::log10(p));
    const int64_t pixels = Sprite_Truncate(part);
    return pixels == 0 ? 1 : pixels;
}

}  // namespace

const CPtrArray& CSpriteChart1::TickList() const {
    return m_yLabels.GetSize() > 0 ? m_yLabels : m_ticks;
}

int CSpriteChart1::HeightMode() const {
    return m_yStyle != kChartScaleAuto ? m_yStyle : m_valueScale;
}

int CSpriteChart1::TickCountForScreen() const {
    const SpriteScreenSize screen = SpriteScreen_Reference(m_engine);
    const int64_t h = m_rect.h;
    int n = 3;
    if (h * 3 > screen.height)
        n = 6;
    else if (h * 4 > screen.height)
        n = 5;
    else if (h * 5 > screen.height)
        n = 4;
    if (screen.height < screen.width && n > 3) --n;
    return n;
}

void CSpriteChart1::BuildValueAxis() {
    const int64_t count = m_values.GetSize();
    if (count == 0) return;
    DropComputedTicks();

    int64_t counted = 0;
    double minimum = 0, maximum = 0, smallestPositive = 0;
    for (int64_t i = 0; i < count; ++i) {
        const ChartEntry* e = ChartList_At(m_values, i);
        if (!ChartEntry_HasValue(e) || e->value == 0) continue;
        const double v = ClampAxis(e->value);
        if (counted == 0 || v < minimum) minimum = v;
        if (counted == 0 || v > maximum) maximum = v;
        if (v > 0 && (smallestPositive == 0 || v < smallestPositive)) smallestPositive = v;
        ++counted;
    }
    const bool log =
        counted > 0 && minimum >= 0 && smallestPositive > 0 && maximum / 201 >= smallestPositive;
    m_valueScale = log ? kChartScaleLog : kChartScaleLinear;

    int n = TickCountForScreen();
    double bottom = 0, top = 0;
    if (counted > 0) {
        const double range = maximum - minimum;
        if (range > kRangeEpsilon) {
            const double t = PowerOfTenBelow(range);
            top = t * std::ceil(maximum / t - kDigitSlack);
            if (minimum < 0) {
                bottom = t * std::floor(minimum / t + kDigitSlack);
            } else if (log || smallestPositive >= 6 * (maximum - smallestPositive)) {
                // The axis starts at the smallest value's power of ten,
                // lifted one step off the category axis by an empty tick.
                const double p = PowerOfTenBelow(smallestPositive);
                bottom = p * std::floor(smallestPositive / p + kDigitSlack);
                ChartEntry* empty = ChartEntry_New(0, nullptr);
                if (empty && m_ticks.Add(empty) <= 0) ChartEntry_Free(empty);
                --n;
            }
        } else if (maximum <= 0) {
            bottom = 2 * minimum;
            top = 0;
        } else {
            bottom = 0;
            top = 2 * maximum;
        }
    }

    const bool logTicks = log && bottom > 0 && top > 0;
    const double span = logTicks ? std::log10(top) - std::log10(bottom) : top - bottom;
    for (int j = 0; j < n; ++j) {
        double value;
        if (j == 0)
            value = bottom;
        else if (j == n - 1)
            value = top;
        else if (logTicks)
            value = OneDigit(std::pow(10.0, std::log10(bottom) + span * j / (n - 1)));
        else
            value = bottom + span * j / (n - 1);
        char text[40];
        Str_NFormat(text, sizeof text, "%.2g", value);
        ChartEntry* tick = ChartEntry_New(value, text);
        if (!tick) break;
        if (m_ticks.Add(tick) <= 0) {
            ChartEntry_Free(tick);
            break;
        }
    }
    ListsChanged();
}

const CSpriteChart1::LabelWidths& CSpriteChart1::MeasureLabels(CFontHandle* axisFont,
                                                               CFontHandle* valueFont) {
    LabelWidths& w = m_labelWidths;
    const int64_t axisHeight = axisFont ? axisFont->GetHeight() : 0;
    const int64_t valueHeight = valueFont ? valueFont->GetHeight() : 0;
    if (w.generation == m_listGeneration && w.axisFont == axisFont && w.valueFont == valueFont &&
        w.axisHeight == axisHeight && w.valueHeight == valueHeight)
        return w;
    w = LabelWidths{};
    w.generation = m_listGeneration;
    w.axisFont = axisFont;
    w.valueFont = valueFont;
    w.axisHeight = axisHeight;
    w.valueHeight = valueHeight;
    const CPtrArray& ticks = TickList();
    for (int64_t i = 0; i < ticks.GetSize(); ++i) {
        const ChartEntry* e = ChartList_At(ticks, i);
        if (!e || !e->label || !e->label[0]) continue;
        w.anyTickLabel = true;
        const int64_t width = TextWidth(axisFont, e->label);
        if (width > w.ticks) w.ticks = width;
    }
    for (int64_t i = 0; i < m_xLabels.GetSize(); ++i) {
        const ChartEntry* e = ChartList_At(m_xLabels, i);
        if (!e || !e->label || !e->label[0]) continue;
        w.anyXLabel = true;
        const int64_t width = TextWidth(axisFont, e->label);
        if (width > w.xLabels) w.xLabels = width;
    }
    for (int64_t i = 0; i < m_values.GetSize(); ++i) {
        const ChartEntry* e = ChartList_At(m_values, i);
        if (!e || !e->label || !e->label[0]) continue;
        const int64_t width = TextWidth(valueFont, e->label);
        if (width > w.values) w.values = width;
    }
    return w;
}

namespace {

// A band's width from its share m of the chart and the widest text w in it
// (0 when there is none): never more than twice the share, the text's width
// where it needs more, else the share while something is written there.
int64_t BandWidth(int64_t m, int64_t w, bool written) {
    if (w > 2 * m) return 2 * m;
    if (w > m) return w;
    return written ? m : 0;
}

}  // namespace

void CSpriteChart1::UpdateLayout() {
    const int64_t width = m_rect.w, height = m_rect.h;
    CFontHandle* axisFont = GetAxisFont();
    CFontHandle* valueFont = GetFont();
    const LabelWidths& labels = MeasureLabels(axisFont, valueFont);
    const CPtrArray& ticks = TickList();
    const bool anyUnit = (m_xUnit && m_xUnit[0]) || (m_yUnit && m_yUnit[0]);

    // 1, 2: the value-axis band on the left, the category band below.
    m_leftMargin = 0;
    m_bottomMargin = 0;
    if (m_axisOrigin[0] >= 0) {
        m_leftMargin = ScaledDesign(m_axisOrigin[0]);
    } else {
        const int64_t w = labels.anyTickLabel ? labels.ticks * 6 / 5 : 0;
        m_leftMargin = BandWidth(width * 10 / 100, w, labels.anyTickLabel || anyUnit);
    }
    if (m_axisOrigin[1] >= 0) {
        m_bottomMargin = ScaledDesign(m_axisOrigin[1]);
    } else {
        const int64_t fontHeight = axisFont ? axisFont->GetHeight() : 0;
        const int64_t w = labels.anyXLabel ? fontHeight * 6 / 5 : 0;
        m_bottomMargin = BandWidth(height * 12 / 100, w, labels.anyXLabel || anyUnit);
    }

    // 3: line widths by the chart's width.
    if (width <= 400) {
        m_axisThickness = 1, m_strokeWidth = 3, m_gridWidth = 1;
    } else if (width <= 600) {
        m_axisThickness = 3, m_strokeWidth = 5, m_gridWidth = 1;
    } else if (width <= 1000) {
        m_axisThickness = 5, m_strokeWidth = 7, m_gridWidth = 3;
    } else {
        m_axisThickness = 7, m_strokeWidth = 11, m_gridWidth = 5;
    }
    if (m_lineWidth > 0)
        m_strokeWidth =
            Sprite_Truncate((m_lineWidth - 1) * static_cast<double>(Sprite_GetScale())) + 1;
    m_leftMargin += m_axisThickness;
    m_bottomMargin += m_axisThickness;

    // 4: the cell.
    int64_t cell;
    if (m_cell[0] != 0) {
        cell = ScaledDesign(m_cell[0]);
    } else {
        cell = width <= 400    ? 40
               : width <= 600  ? 50
               : width <= 1000 ? 60
               : width <= 1800 ? 70
                               : width / 20;
        const int64_t widest = (labels.xLabels > labels.values ? labels.xLabels : labels.values);
        if (widest * 6 / 5 > cell) cell = widest * 6 / 5;
        if (cell > height / 4) cell = height / 4;
    }
    // Charts under 4 pixels high (or a negative cell-bar) would leave no
    // cell, and the drawing divides by it.
    m_cellWidth = cell < 1 ? 1 : cell;

    // 5: the distance between two ticks. With one tick (or none) the plot's
    // height is the one unit there is.
    const int64_t valueFontHeight = valueFont ? valueFont->GetHeight() : 0;
    const double room = static_cast<double>(height - m_bottomMargin - valueFontHeight);
    const int64_t tickCount = ticks.GetSize();
    const double divisor = tickCount >= 2 ? static_cast<double>(tickCount) - 0.95 : 1.0;
    m_unitHeight = Sprite_Truncate(room / divisor);
    if (m_unitHeight < 0) m_unitHeight = 0;

    // 6: the scroll range.
    const int64_t values = m_values.GetSize(), xLabels = m_xLabels.GetSize();
    int64_t content =
        Sprite_Saturate(SpriteWide(values > xLabels ? values : xLabels) * m_cellWidth);
    if (m_style == kChartStyleLine) content -= m_cellWidth / 2;
    const int64_t room2 = width - m_leftMargin - content;
    m_scrollMin = room2 < 0 ? room2 : 0;
    ScrollTo(m_scroll);

    // 7: the grow-in.
    m_fraction = 1.0;
    if (m_animStart) {
        const uint32_t elapsed = Sys_GetTickMs() - m_animStart;
        if (elapsed < m_animLength) {
            m_fraction = static_cast<double>(elapsed) / (static_cast<double>(m_animLength) + 1);
        } else {
            m_animStart = 0;
        }
    }
}

bool CSpriteChart1::ScrollTo(int64_t scroll) {
    if (scroll > 0) scroll = 0;
    if (scroll < m_scrollMin) scroll = m_scrollMin;
    if (scroll == m_scroll) return false;
    m_scroll = scroll;
    return true;
}

int64_t CSpriteChart1::ValueToHeight(const CPtrArray& ticks, int mode, double value) const {
    const int64_t u = m_unitHeight;
    const bool log = mode == kChartScaleLog;
    const int64_t n = ticks.GetSize();
    const ChartEntry* first = ChartList_At(ticks, 0);
    const double b = ChartEntry_HasValue(first) ? first->value : 0;
    if (value < b) return 0;
    // The last two ticks with values and the line of the upper one, for a
    // value beyond the last tick.
    bool haveLower = false, haveUpper = ChartEntry_HasValue(first);
    double lower = 0, upper = b;
    int64_t upperHeight = 0;
    int64_t height = 0;
    for (int64_t i = 1; i < n; ++i) {
        // A tick without a value still takes its step.
        height = Sprite_Saturate(SpriteWide(height) + u);
        const ChartEntry* tick = ChartList_At(ticks, i);
        if (!ChartEntry_HasValue(tick)) continue;
        if (tick->value >= value) {
            if (tick->value == value) return height;
            const double p = haveUpper ? upper : b;
            return Sprite_Saturate(SpriteWide(height) - u +
                                   StepPart(value, p, tick->value, u, log));
        }
        haveLower = haveUpper;
        lower = upper;
        haveUpper = true;
        upper = tick->value;
        upperHeight = height;
    }
    // Past the last tick the last step goes on where it rises from a
    // positive value; otherwise the value sits one unit higher.
    if (haveLower && haveUpper && upper > lower && lower > 0)
        return Sprite_Saturate(SpriteWide(upperHeight) - u + StepPart(value, lower, upper, u, log));
    return Sprite_Saturate(SpriteWide(height) + u);
}

int64_t CSpriteChart1::PointX(int64_t i) const {
    int64_t x = Sprite_Saturate(SpriteWide(i) * m_cellWidth + m_scroll);
    if (i == 0 && m_style == kChartStyleLine) x += m_strokeWidth;
    return x;
}

int64_t CSpriteChart1::FirstVisibleCell() const {
    return -m_scroll / m_cellWidth;
}

int64_t CSpriteChart1::VisibleCells() const {
    const int64_t plot = m_rect.w - m_leftMargin;
    return plot > 0 ? plot / m_cellWidth : 0;
}
