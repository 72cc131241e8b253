// The bar and line chart drawn on both devices: bars with grid, average
// line, units and labels; a line with its fill, a gap, markers and the
// indicator; the grow-in half way; and the bar picture's three slices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "sprites_ext/bar_line_chart/chart_fixture.h"
#include "sprites_ext/bar_line_chart/chart_image.h"
#include "sprites_ext/bar_line_chart/sprite_chart1.h"
#include "support/image_env.h"

namespace {

using charttest::ChartFixture;
using charttest::Slice;
using testsupport::ImageEnv;

class Chart1DrawTest : public ChartFixture {
protected:
    CSpriteChart1* BarChart(const char* extraName = nullptr, const char* extraValue = nullptr) {
        testsupport::ElementAttributes attributes = {
            {"rect", "0,0,160,120"},
            {"chart-data", "{30:a;60:b;90:c;45:d}"},
            {"x-axis", "{:Mo;:Tu;:We;:Th}"},
            {"color", "#3070D0"},
            {"text-color", "#202020"},
            {"axis-line-color", "#000000"},
            {"axis-text-color", "#606060"},
            {"grid-line-color", "#C0C0C0"},
            {"grid-bg-color", "#F0F0E0"},
            {"averageline", "50:avg"},
            {"average-color", "#E04040"},
            {"x-unit", "d"},
            {"y-unit", "v"},
            {"cell-bar", "30,16"},
        };
        if (extraName) attributes.push_back({extraName, extraValue});
        return Make<CSpriteChart1>(attributes);
    }
    // The y of a value's bar top in the chart.
    static int64_t BarTop(CSpriteChart1* chart, double value) {
        const int64_t plotBottom = chart->m_rect.h - chart->m_bottomMargin;
        return plotBottom - chart->ValueToHeight(chart->TickList(), chart->HeightMode(), value);
    }
};

TEST_F(Chart1DrawTest, BarsWithGridAverageLineUnitsAndLabels) {
    CSpriteChart1* chart = BarChart();
    Draw();
    // Ticks 0, 30, 60, 90 for a chart 120 high.
    ASSERT_EQ(chart->m_ticks.GetSize(), 4);
    const int64_t L = chart->m_leftMargin, P = 120 - chart->m_bottomMargin;
    // Bar c (90) reaches the top tick's line; bar centres are a cell apart.
    const int64_t centre = L + 2 * 30 + 15;
    EXPECT_EQ(SoftAt(static_cast<int>(centre), static_cast<int>(BarTop(chart, 90) + 1)),
              0xFF3070D0u);
    EXPECT_EQ(SoftAt(static_cast<int>(centre), static_cast<int>(P - 1)), 0xFF3070D0u);
    // The bar is 16 wide: the grid background beside it.
    EXPECT_EQ(SoftAt(static_cast<int>(centre + 9), static_cast<int>(P - 5)), 0xFFF0F0E0u);
    // The axis lines.
    EXPECT_EQ(SoftAt(static_cast<int>(L - 1), 5), 0xFF000000u);
    EXPECT_EQ(SoftAt(150, static_cast<int>(P)), 0xFF000000u);
    EXPECT_TRUE(Matches("chart1_bars", 0, 2));
}

TEST_F(Chart1DrawTest, LineWithFillGapMarkersAndIndicator) {
    page.env.Put(u"MODULE:\\app\\ind.png", ImageEnv::SolidPng(2, 8, 0xFFE0A000));
    CSpriteChart1* chart = Make<CSpriteChart1>({{"rect", "0,0,160,120"},
                                                {"style", "line"},
                                                {"chart-data", "{20:a;50:b;:c;40:d;80:e;60:f}"},
                                                {"x-axis", "{:1;:2;:3;:4;:5;:6}"},
                                                {"color", "#1080E0"},
                                                {"fill-alpha", "96"},
                                                {"grid-line-color", "#D0D0D0"},
                                                {"indicator", "file://ind.png"},
                                                {"cell-bar", "24,0"}});
    // The fill under the line fades through the feathered four-point fill,
    // which the two devices do not draw alike yet.
    compareDevices = false;
    Draw();
    EXPECT_EQ(chart->m_scrollMin, 0);
    const int64_t L = chart->m_leftMargin, P = 120 - chart->m_bottomMargin;
    // The gap: no line and no fill above the axis at the missing point,
    // only the background and the grid.
    const int64_t gapX = L + chart->PointX(2);
    for (int64_t y = 2; y < P - 1; ++y) {
        const uint32_t pixel = SoftAt(static_cast<int>(gapX), static_cast<int>(y));
        EXPECT_TRUE(pixel == 0xFFFFFFFFu || pixel == 0xFFD0D0D0u) << y << " " << std::hex << pixel;
    }
    // Under the line between d and e the fill shows, lighter than the line.
    const int64_t fillX = L + (chart->PointX(3) + chart->PointX(4)) / 2;
    const uint32_t fill = SoftAt(static_cast<int>(fillX), static_cast<int>(P - 3));
    EXPECT_NE(fill, 0xFFFFFFFFu);
    EXPECT_NE(fill, 0xFF1080E0u);
    // The marker of the point after the gap is there.
    const int64_t markerY = BarTop(chart, 40);
    EXPECT_EQ(SoftAt(static_cast<int>(L + chart->PointX(3)), static_cast<int>(markerY)),
              0xFF1080E0u);
    // The indicator stands at the newest value.
    EXPECT_EQ(chart->m_indicatorPos[0], L + chart->PointX(5));
    EXPECT_TRUE(Matches("chart1_line", 0, 24));
}

TEST_F(Chart1DrawTest, GrowInHalfWayShowsNoLabels) {
    CSpriteChart1* chart = BarChart("animate-delay", "1000");
    page.env.clock.advance(500);
    Draw();
    EXPECT_NEAR(chart->m_fraction, 0.5, 0.001);
    const int64_t P = 120 - chart->m_bottomMargin;
    const int64_t centre = chart->m_leftMargin + 2 * 30 + 15;
    // The tall bar is cut at half the plot's height; its foot is drawn.
    EXPECT_EQ(SoftAt(static_cast<int>(centre), static_cast<int>(P / 2 - 2)), 0xFFF0F0E0u);
    EXPECT_EQ(SoftAt(static_cast<int>(centre), static_cast<int>(P / 2 + 2)), 0xFF3070D0u);
    EXPECT_TRUE(Matches("chart1_grow", 0, 2));
    // Repaints follow the ticks until the animation is over.
    page.env.state.m_paintFlags = 0;
    page.Tick(100);
    EXPECT_NE(page.env.state.m_paintFlags & kPaintDirty, 0u);
    page.env.clock.advance(1000);
    Draw();
    EXPECT_EQ(chart->m_fraction, 1.0);
    EXPECT_EQ(chart->m_animStart, 0u);
    page.env.state.m_paintFlags = 0;
    page.Tick(100);
    EXPECT_EQ(page.env.state.m_paintFlags & kPaintDirty, 0u);
}

TEST(ChartThreeSlice, CapsKeepTheirHeightWhileTheMiddleStretches) {
    struct Normalised {
        int64_t d, top, middle, expectTop, expectMiddle;
    };
    const Normalised caps[] = {{60, 10, 40, 10, 40},
                               {60, 60, 5, 0, 5},
                               {60, 10, 0, 10, 50},
                               {60, 10, 55, 10, 50},
                               {60, -3, 20, 0, 20}};
    for (const Normalised& c : caps) {
        int64_t top = c.top, middle = c.middle;
        ChartImage_NormaliseCaps(c.d, &top, &middle);
        EXPECT_EQ(top, c.expectTop);
        EXPECT_EQ(middle, c.expectMiddle);
    }

    testsupport::ImageEnv env;
    charttest::SliceCanvas canvas(&env.state);
    ASSERT_EQ(canvas.Create(40, 80, kDeviceModeSoftware), 1);
    Bitmap* image = Bitmap_CreateWithDepth(4, 60, 32);
    ASSERT_NE(image, nullptr);
    struct Case {
        int64_t b;
        std::vector<Slice> slices;
    };
    // A picture 60 high with a top cap of 10, a middle of 40 and a bottom
    // cap of 10, into a column 8 wide standing on y = 70.
    const Case cases[] = {
        // Lower than the top cap: the cap cut to the column.
        {5, {{2, 65, 8, 5, 0, 0, 4, 5}}},
        // Lower than both caps: the top cap, then what is left of the bottom.
        {15, {{2, 55, 8, 10, 0, 0, 4, 10}, {2, 65, 8, 5, 0, 55, 4, 5}}},
        {20, {{2, 50, 8, 10, 0, 0, 4, 10}, {2, 60, 8, 10, 0, 50, 4, 10}}},
        // Taller: the middle stretches between whole caps.
        {50,
         {{2, 20, 8, 10, 0, 0, 4, 10}, {2, 30, 8, 30, 0, 10, 4, 40}, {2, 60, 8, 10, 0, 50, 4, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.b);
        canvas.slices.clear();
        ChartImage_DrawThreeSlice(&canvas, image, 10, 40, 2, 70 - c.b, 8, c.b);
        EXPECT_EQ(canvas.slices, c.slices);
    }
    Bitmap_Destroy(image);
}

TEST_F(Chart1DrawTest, BarPicturesDrawInThreeSlices) {
    page.env.Put(u"MODULE:\\app\\bar.png", ImageEnv::PatternPng(4, 60));
    CSpriteChart1* chart = Make<CSpriteChart1>({{"rect", "0,0,160,120"},
                                                {"y-axis", "{0;100}"},
                                                {"src", "file://bar.png,10,40"},
                                                {"cell-bar", "30,8"}});
    chart->UpdateLayout();
    const int64_t u = chart->m_unitHeight;
    ASSERT_GT(u, 60);
    // Values whose bars are 5, 15 and 50 high.
    const int64_t heights[] = {5, 15, 50};
    std::string data = "{";
    for (int64_t b : heights) data += std::to_string((b + 0.5) * 100.0 / u) + ";";
    chart->SetChartData((data + "}").c_str(), 0);
    Draw();
    const int32_t P = static_cast<int32_t>(120 - chart->m_bottomMargin);
    const std::vector<Slice> expected = {
        {11, P - 5, 8, 5, 0, 0, 4, 5},     {41, P - 15, 8, 10, 0, 0, 4, 10},
        {41, P - 5, 8, 5, 0, 55, 4, 5},    {71, P - 50, 8, 10, 0, 0, 4, 10},
        {71, P - 40, 8, 30, 0, 10, 4, 40}, {71, P - 10, 8, 10, 0, 50, 4, 10},
    };
    EXPECT_EQ(soft->slices, expected);
}

TEST_F(Chart1DrawTest, CloneDrawsTheSameChart) {
    CSpriteChart1* chart = BarChart();
    Draw();
    const std::vector<uint8_t> before(soft->GetDevice()->pixels,
                                      soft->GetDevice()->pixels + kW * kH * 4);
    CBaseSprite* copy = chart->Clone();
    ASSERT_NE(copy, nullptr);
    page.root()->RemoveChild(chart);
    page.root()->AddChild(copy);
    Draw();
    EXPECT_TRUE(testsupport::ImagesMatch(before.data(), kW * 4, soft->GetDevice()->pixels, kW * 4,
                                         kW, kH, 0));
    EXPECT_STREQ(copy->GetTagName(), "chart1");
    EXPECT_EQ(copy->GetHandlerSlotCount(), 34u);
    delete chart;
}

}  // namespace
