// The bar and line chart's value axis and layout: computed ticks (linear and
// logarithmic, ends at powers of ten, counts by height and orientation),
// value heights, margins, unit height and cell limits, and a scroll range
// wider than 16 bits.
#include <gtest/gtest.h>

#include <string>

#include "graphics/core/engine_state.h"
#include "graphics/font/font_handle.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "sprites_ext/bar_line_chart/chart_fixture.h"
#include "sprites_ext/bar_line_chart/sprite_chart1.h"

namespace {

using charttest::ChartFixture;

// The ticks as "label@value" items; "-" for no label.
std::string Ticks(const CPtrArray& ticks) {
    std::string out;
    for (int64_t i = 0; i < ticks.GetSize(); ++i) {
        const ChartEntry* e = ChartList_At(ticks, i);
        if (!out.empty()) out += " ";
        if (e->label) {
            char* label = WStr_ToUtf8Dup(e->label);
            out += label;
            Mem_Free(label);
        } else {
            out += "-";
        }
        char number[32];
        Str_NFormat(number, sizeof number, "@%g", e->value);
        out += number;
    }
    return out;
}

class Chart1AxisTest : public ChartFixture {
protected:
    CSpriteChart1* Chart(int64_t height, const char* data) {
        const std::string rect = "0,0,300," + std::to_string(height);
        return Make<CSpriteChart1>({{"rect", rect.c_str()}, {"chart-data", data}});
    }
};

TEST_F(Chart1AxisTest, ComputedTicks) {
    struct Case {
        const char* data;
        int scale;
        const char* ticks;
    };
    // A chart of 200 on the 480-high screen asks for six ticks.
    const Case cases[] = {
        // The smallest value is tiny beside the largest: logarithmic, from
        // the smallest value's power of ten, lifted by an empty tick.
        {"{1;10;1000}", kChartScaleLog, "-@0 1@1 5@5 30@30 1e+02@100 1e+03@1000"},
        // No range: from 0 to twice the value.
        {"{5;5;5}", kChartScaleLinear, "0@0 2@2 4@4 6@6 8@8 10@10"},
        {"{-3;8}", kChartScaleLinear, "-10@-10 -6@-6 -2@-2 2@2 6@6 10@10"},
        {"{-4;-4}", kChartScaleLinear, "-8@-8 -6.4@-6.4 -4.8@-4.8 -3.2@-3.2 -1.6@-1.6 0@0"},
        // Values close together start at their power of ten, lifted too.
        {"{100;110}", kChartScaleLinear,
         "-@0 1e+02@100 1e+02@102.5 1e+02@105 1.1e+02@107.5 1.1e+02@110"},
        // Values without a value and zeros are left out of the range.
        {"{:x;0;20;;40}", kChartScaleLinear, "0@0 8@8 16@16 24@24 32@32 40@40"},
        {"{0;:y}", kChartScaleLinear, "0@0 0@0 0@0 0@0 0@0 0@0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        CSpriteChart1* chart = Chart(200, c.data);
        chart->BuildValueAxis();
        EXPECT_EQ(chart->m_valueScale, c.scale);
        EXPECT_EQ(Ticks(chart->m_ticks), c.ticks);
    }
    // Nothing to build without values.
    CSpriteChart1* empty = Chart(200, "{}");
    empty->BuildValueAxis();
    EXPECT_EQ(empty->m_ticks.GetSize(), 0);
}

TEST_F(Chart1AxisTest, TickCountByHeightPortraitAndLandscape) {
    struct Case {
        int64_t height;
        int64_t portrait;   // on 300 x 480
        int64_t landscape;  // on 480 x 300
    };
    const Case cases[] = {{200, 6, 5}, {161, 6, 5}, {160, 5, 5}, {121, 5, 5},
                          {120, 4, 5}, {101, 4, 5}, {97, 4, 4},  {96, 3, 4},
                          {76, 3, 4},  {61, 3, 3},  {20, 3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        page.env.state.m_screenRect = CanvasRect{0, 0, 300, 480};
        CSpriteChart1* chart = Chart(c.height, "{5;5;5}");
        chart->BuildValueAxis();
        EXPECT_EQ(chart->m_ticks.GetSize(), c.portrait);
        page.env.state.m_screenRect = CanvasRect{0, 0, 480, 300};
        chart->BuildValueAxis();
        EXPECT_EQ(chart->m_ticks.GetSize(), c.landscape);
    }
}

TEST_F(Chart1AxisTest, ValueToHeight) {
    CSpriteChart1* chart = Chart(200, "{1}");
    chart->m_unitHeight = 10;
    CPtrArray ticks(kChartListGrowStep);
    struct Case {
        const char* ticks;
        int mode;
        double value;
        int64_t height;
    };
    const Case cases[] = {
        {"{0;10;20;40}", kChartScaleLinear, -1, 0},   // below the first tick
        {"{0;10;20;40}", kChartScaleLinear, 10, 10},  // on a tick
        {"{0;10;20;40}", kChartScaleLinear, 40, 30},
        {"{0;10;20;40}", kChartScaleLinear, 15, 15},  // inside a step
        {"{0;10;20;40}", kChartScaleLinear, 30, 25},
        // A part that truncates to nothing still lifts the value a pixel.
        {"{0;10;20;40}", kChartScaleLinear, 0, 1},
        {"{0;10;20;40}", kChartScaleLinear, 10.05, 11},
        // Past the last tick its step goes on.
        {"{0;10;20;40}", kChartScaleLinear, 60, 40},
        {"{0;10;20;40}", kChartScaleLinear, 100, 60},
        // ... unless it does not rise from a positive value.
        {"{-10;0;10}", kChartScaleLinear, 25, 30},
        {"{0;1;10;100}", kChartScaleLog, 10, 20},
        {"{0;1;10;100}", kChartScaleLog, 5, 16},     // 10 x ln 5 / ln 10
        {"{0;1;10;100}", kChartScaleLog, 0.5, 5},    // from 0 the step is linear
        {"{0;1;10;100}", kChartScaleLog, 1000, 40},  // one more decade
        {"{0;1;10;100}", kChartScaleLinear, 5, 14},  // 10 + 4 x 10 / 9
        // A tick without a value is a step all the same.
        {"{0;;20}", kChartScaleLinear, 20, 20},
        {"{0;;20}", kChartScaleLinear, 10, 15},
        // Fewer than two ticks: one unit for every value from the first.
        {"{5}", kChartScaleLinear, 5, 10},
        {"{5}", kChartScaleLinear, 5000, 10},
        {"{5}", kChartScaleLinear, 4, 0},
        {"{}", kChartScaleLinear, 3, 10},
        {"{}", kChartScaleLinear, -3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ticks) + " " + std::to_string(c.value));
        ChartList_Parse(&ticks, c.ticks);
        EXPECT_EQ(chart->ValueToHeight(ticks, c.mode, c.value), c.height);
    }
    ChartList_Clear(&ticks);
}

TEST_F(Chart1AxisTest, MarginsFollowTheLabelsAndTheAxisOrigin) {
    // Nothing written in the bands: only the axis lines.
    CSpriteChart1* chart = Make<CSpriteChart1>({{"rect", "0,0,300,200"}, {"chart-data", "{1}"}});
    chart->SetProperty("y-axis", "{0:;10:}", 0);
    chart->UpdateLayout();
    EXPECT_EQ(chart->m_leftMargin, 1);
    EXPECT_EQ(chart->m_bottomMargin, 1);
    // Short labels take the band's share; a unit caption alone does too.
    chart->SetProperty("y-axis", "{0:0;10:10}", 0);
    chart->SetProperty("x-unit", "km", 0);
    chart->UpdateLayout();
    EXPECT_EQ(chart->m_leftMargin, 30 + 1);
    EXPECT_EQ(chart->m_bottomMargin, 24 + 1);
    // A label wider than the share widens the band, up to twice the share.
    chart->SetProperty("y-axis", "{0:0;10:a label of some length that goes on}", 0);
    chart->UpdateLayout();
    EXPECT_EQ(chart->m_leftMargin, 60 + 1);
    // The axis origin sets both bands in page units.
    chart->SetProperty("axis-org", "17,9", 0);
    chart->UpdateLayout();
    EXPECT_EQ(chart->m_leftMargin, 17 + 1);
    EXPECT_EQ(chart->m_bottomMargin, 9 + 1);
}

TEST_F(Chart1AxisTest, LineWidthsByChartWidth) {
    struct Case {
        const char* rect;
        const char* lineWidth;
        int64_t axis, stroke, grid;
    };
    const Case cases[] = {{"0,0,400,100", "0", 1, 3, 1},  {"0,0,401,100", "0", 3, 5, 1},
                          {"0,0,1000,100", "0", 5, 7, 3}, {"0,0,1001,100", "0", 7, 11, 5},
                          {"0,0,300,100", "6", 1, 6, 1},  {"0,0,300,100", "-4", 1, 3, 1},
                          {"0,0,300,100", "99", 1, 63, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rect) + " " + c.lineWidth);
        CSpriteChart1* chart = Make<CSpriteChart1>({{"rect", c.rect}, {"line-width", c.lineWidth}});
        chart->UpdateLayout();
        EXPECT_EQ(chart->m_axisThickness, c.axis);
        EXPECT_EQ(chart->m_strokeWidth, c.stroke);
        EXPECT_EQ(chart->m_gridWidth, c.grid);
    }
}

TEST_F(Chart1AxisTest, UnitHeightAndCellLimits) {
    CSpriteChart1* chart =
        Make<CSpriteChart1>({{"rect", "0,0,300,200"}, {"y-axis", "{0:0;50:50;100:100}"}});
    chart->UpdateLayout();
    const int64_t fontHeight = chart->GetFont()->GetHeight();
    const int64_t room = 200 - chart->m_bottomMargin - fontHeight;
    EXPECT_EQ(chart->m_unitHeight, static_cast<int64_t>(room / 2.05));
    // The cell: the default for the width, at most a quarter of the height.
    EXPECT_EQ(chart->m_cellWidth, 40);
    // With one tick the unit is the plot's whole height, not twenty times it.
    chart->SetProperty("y-axis", "{0:0}", 0);
    chart->UpdateLayout();
    EXPECT_EQ(chart->m_unitHeight, room);

    // A chart too low for a cell still gets one pixel: the drawing divides by it.
    CSpriteChart1* flat = Make<CSpriteChart1>({{"rect", "0,0,300,3"}, {"chart-data", "{1;2;3}"}});
    flat->UpdateLayout();
    EXPECT_EQ(flat->m_cellWidth, 1);
    EXPECT_GE(flat->m_unitHeight, 0);
    CSpriteChart1* negative = Make<CSpriteChart1>({{"rect", "0,0,300,200"}, {"cell-bar", "-5,3"}});
    negative->UpdateLayout();
    EXPECT_EQ(negative->m_cellWidth, 1);
    Draw();  // and both draw without dividing by zero
}

TEST_F(Chart1AxisTest, ScrollRangeOfAWideSeriesNeedsMoreThanSixteenBits) {
    std::string data = "{";
    for (int i = 0; i < 1000; ++i) data += std::to_string(i % 50) + ";";
    data += "}";
    CSpriteChart1* chart = Make<CSpriteChart1>(
        {{"rect", "0,0,160,120"}, {"cell-bar", "40,20"}, {"chart-data", data.c_str()}});
    chart->UpdateLayout();
    EXPECT_EQ(chart->m_scrollMin, (160 - chart->m_leftMargin) - 40000);
    EXPECT_LT(chart->m_scrollMin, INT16_MIN);
    // The line style ends half a cell earlier.
    chart->SetProperty("style", "line", 0);
    chart->UpdateLayout();
    EXPECT_EQ(chart->m_scrollMin, (160 - chart->m_leftMargin) - 40000 + 20);
}

}  // namespace
