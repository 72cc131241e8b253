// The bar and line chart under the finger: the indicator that selects and
// reports values, its snap on release, scrolling a long series to its end,
// and the fling with its speed limit, on the fake clock.
#include <gtest/gtest.h>

#include <string>

#include "sprites_ext/bar_line_chart/chart_fixture.h"
#include "sprites_ext/bar_line_chart/sprite_chart1.h"
#include "support/image_env.h"

namespace {

using charttest::ChartFixture;
using testsupport::ImageEnv;

class Chart1InputTest : public ChartFixture {
protected:
    // A line chart of ten values 14 apart with an indicator picture.
    CSpriteChart1* LineChart() {
        page.env.Put(u"MODULE:\\app\\ind.png", ImageEnv::SolidPng(2, 8, 0xFF0000FF));
        CSpriteChart1* chart =
            Make<CSpriteChart1>({{"rect", "0,0,160,120"},
                                 {"style", "line"},
                                 {"color", "#2060C0"},
                                 {"indicator", "file://ind.png"},
                                 {"cell-bar", "14,0"},
                                 {"chart-data", "{1:a;2:b;3:c;4:d;5:e;6:f;7:g;8:h;9:i;10:j}"},
                                 {"OnChart1Touch", "Touched"}});
        Draw();
        return chart;
    }
    // The x of value i in the chart.
    static int64_t ValueX(CSpriteChart1* chart, int64_t i) {
        return chart->PointX(i) + chart->m_leftMargin;
    }
    // A bar chart of n values, 40 wide each.
    CSpriteChart1* LongChart(int n) {
        std::string data = "{";
        for (int i = 0; i < n; ++i) data += std::to_string(1 + i % 9) + ";";
        data += "}";
        CSpriteChart1* chart = Make<CSpriteChart1>({{"rect", "0,0,160,120"},
                                                    {"color", "#20A040"},
                                                    {"cell-bar", "40,20"},
                                                    {"chart-data", data.c_str()}});
        Draw();
        return chart;
    }
};

TEST_F(Chart1InputTest, TheIndicatorStartsAtTheNewestValue) {
    CSpriteChart1* chart = LineChart();
    EXPECT_EQ(chart->m_indicatorPos[0], ValueX(chart, 9));
    EXPECT_EQ(chart->m_selectedIndex, -1);
}

TEST_F(Chart1InputTest, DraggingTheIndicatorReportsEachNewValueOnce) {
    CSpriteChart1* chart = LineChart();
    const int64_t y = 50;
    Down(chart->m_indicatorPos[0] - 3, y);
    EXPECT_EQ(chart->m_indicatorDragging, 1);
    Move(ValueX(chart, 3) + 4, y);
    EXPECT_EQ(chart->m_selectedIndex, 3);
    EXPECT_EQ(chart->m_indicatorPos[0], ValueX(chart, 3) + 4);
    ASSERT_EQ(page.Calls("Touched"), 1);
    const testsupport::ScriptCall* call = LastCall("Touched");
    EXPECT_EQ(call->form, "Params");
    EXPECT_EQ(call->element, chart);
    ASSERT_EQ(call->values.size(), 3u);
    EXPECT_EQ(call->values[0], 3);
    EXPECT_EQ(call->values[1], 4);
    // Within the same value's span: nothing new to report.
    Move(ValueX(chart, 3) - 5, y);
    Move(ValueX(chart, 3) + 6, y + 5);
    EXPECT_EQ(page.Calls("Touched"), 1);
    Move(ValueX(chart, 4), y);
    EXPECT_EQ(page.Calls("Touched"), 2);
    EXPECT_EQ(LastCall("Touched")->values[0], 4);
    // Left of the plot the indicator stops at the first point's stroke.
    Move(-50, y);
    EXPECT_EQ(chart->m_indicatorPos[0], chart->m_leftMargin + chart->m_strokeWidth);
    EXPECT_EQ(chart->m_selectedIndex, 0);
    EXPECT_EQ(page.Calls("Touched"), 3);
}

TEST_F(Chart1InputTest, TheIndicatorSnapsToTheSelectedValueOnRelease) {
    CSpriteChart1* chart = LineChart();
    Down(chart->m_indicatorPos[0], 50);
    Move(ValueX(chart, 6) + 5, 50);
    EXPECT_EQ(chart->m_indicatorPos[0], ValueX(chart, 6) + 5);
    Up(ValueX(chart, 6) + 5, 50);
    EXPECT_EQ(chart->m_indicatorDragging, 0);
    EXPECT_EQ(chart->m_indicatorPos[0], ValueX(chart, 6));
    // A press away from the indicator scrolls nothing here and leaves it.
    Down(ValueX(chart, 1), 50);
    EXPECT_EQ(chart->m_indicatorDragging, 0);
    Move(ValueX(chart, 1) + 30, 50);
    Up(ValueX(chart, 1) + 30, 50);
    EXPECT_EQ(chart->m_indicatorPos[0], ValueX(chart, 6));
    EXPECT_EQ(page.Calls("Touched"), 1);
}

TEST_F(Chart1InputTest, ALongSeriesScrollsToItsEnd) {
    // 1,000 values of 40 pixels: 40,000 pixels, beyond a 16-bit scroll.
    CSpriteChart1* chart = LongChart(1000);
    Down(150, 60);
    for (int i = 0; i < 30; ++i) Move(150 - (i + 1) * 2000, 60);
    EXPECT_EQ(chart->m_scroll, chart->m_scrollMin);
    EXPECT_EQ(chart->m_scroll, (160 - chart->m_leftMargin) - 40000);
    Up(150 - 60000, 60);
    Draw(0xFFFFFFFF);
    // The last bar stands at the plot's right end.
    EXPECT_GE(chart->FirstVisibleCell() + chart->VisibleCells(), 999);
    const int64_t lastCentre = chart->m_leftMargin + 999 * 40 + chart->m_scroll + 20;
    EXPECT_EQ(lastCentre, 160 - 20);
    EXPECT_EQ(SoftAt(static_cast<int>(lastCentre), 116), 0xFF20A040u);
    // And back to the start.
    Down(10, 60);
    Move(50000, 60);
    EXPECT_EQ(chart->m_scroll, 0);
    Up(50000, 60);
}

TEST_F(Chart1InputTest, AFlingIsCutToTwiceTheScreenWidthAndEndsAtTheEnd) {
    CSpriteChart1* chart = LongChart(200);
    Down(100, 60);
    Move(20, 60);
    EXPECT_EQ(chart->m_scroll, -80);
    page.env.touchSpeed[1] = -100000;  // far beyond the limit, leftward
    Up(20, 60);
    EXPECT_EQ(chart->m_flingVelocity, -2 * 300);
    int64_t previous = chart->m_scroll;
    for (int i = 0; i < 200 && chart->m_flingVelocity; ++i) {
        page.Tick(16);
        EXPECT_LE(chart->m_scroll, previous);
        previous = chart->m_scroll;
    }
    EXPECT_EQ(chart->m_flingVelocity, 0);
    EXPECT_LT(chart->m_scroll, -80);
    EXPECT_GE(chart->m_scroll, chart->m_scrollMin);

    // Rightward, with room: a fling that runs into the start stops there.
    page.env.touchSpeed[1] = 100000;
    Down(100, 60);
    Move(110, 60);
    Up(110, 60);
    EXPECT_EQ(chart->m_flingVelocity, 2 * 300);
    for (int i = 0; i < 200 && chart->m_flingVelocity; ++i) page.Tick(30);
    EXPECT_EQ(chart->m_flingVelocity, 0);

    // No speed, no fling; no room on that side, no fling either.
    page.env.touchSpeed[1] = 0;
    Down(100, 60);
    Move(80, 60);
    Up(80, 60);
    EXPECT_EQ(chart->m_flingVelocity, 0);
    page.env.touchSpeed[1] = 500;
    Down(100, 60);
    Move(5000, 60);  // back at the start
    Up(5000, 60);
    EXPECT_EQ(chart->m_scroll, 0);
    EXPECT_EQ(chart->m_flingVelocity, 0);
}

TEST_F(Chart1InputTest, AShortSeriesDoesNotScroll) {
    CSpriteChart1* chart = LongChart(2);
    Down(100, 60);
    Move(20, 60);
    EXPECT_EQ(chart->m_scroll, 0);
    page.env.touchSpeed[1] = -800;
    Up(20, 60);
    EXPECT_EQ(chart->m_flingVelocity, 0);
    // A press outside the chart is not the chart's.
    Down(500, 60);
    EXPECT_EQ(page.root()->m_capturedChild, nullptr);
}

}  // namespace
