// The scrolling bar chart: list texts, the squeezed list of zip mode and its
// slot mapping, sizes and clamps after layout, the data operations, the
// touch states with their grab rules and reports, the fling, and the
// drawing on both devices.
#include "sprites_ext/scrolling_bar_chart/sprite_chart1b.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/core/engine_state.h"
#include "sprites_ext/bar_line_chart/chart_fixture.h"
#include "support/image_env.h"

namespace {

using charttest::ChartFixture;
using charttest::Slice;
using testsupport::ImageEnv;

std::string Values(const CDWordArray& list) {
    std::string out;
    for (int64_t i = 0; i < list.GetSize(); ++i) {
        if (i) out += " ";
        out += std::to_string(list.GetAt(i));
    }
    return out;
}

std::string Series(int n, int (*value)(int)) {
    std::string data = "{";
    for (int i = 0; i < n; ++i) data += std::to_string(value(i)) + ";";
    return data + "}";
}

class Chart1bTest : public ChartFixture {
protected:
    Chart1bTest() : ChartFixture(200, 100) {}

    CSpriteChart1b* Chart(const testsupport::ElementAttributes& attributes) {
        CSpriteChart1b* chart = Make<CSpriteChart1b>(attributes);
        chart->UpdateLayout();
        return chart;
    }
    // A clip-mode chart of 40 values 10 wide (bars 6) with clamp and
    // indicator pictures, 200 x 100.
    CSpriteChart1b* ClipChart(const char* touchArea = "12") {
        page.env.Put(u"MODULE:\\app\\top.png", ImageEnv::SolidPng(4, 20, 0xFFE03030));
        page.env.Put(u"MODULE:\\app\\bottom.png", ImageEnv::SolidPng(4, 6, 0xFF30A030));
        page.env.Put(u"MODULE:\\app\\cl.png", ImageEnv::SolidPng(6, 10, 0xFF303030));
        page.env.Put(u"MODULE:\\app\\cr.png", ImageEnv::SolidPng(6, 10, 0xFF808080));
        return Chart({{"rect", "0,0,200,100"},
                      {"mode-clip", "true"},
                      {"cell-bar", "10,6"},
                      {"baseline", "20"},
                      {"color-highlight", "#2080F0"},
                      {"color-gray", "#B0B0B0"},
                      {"color-baseline", "#404040"},
                      {"img-indicator-top", "file://top.png"},
                      {"img-indicator-bottom", "file://bottom.png"},
                      {"indicator-bar", "4,4"},
                      {"img-clamp-left", "file://cl.png"},
                      {"img-clamp-right", "file://cr.png"},
                      {"clamp-size", "6,10"},
                      {"touch-area", touchArea},
                      {"chart-data", Series(40, [](int i) { return 10 + (i * 37) % 90; }).c_str()},
                      {"OnChart1bTouch", "Moved"},
                      {"OnChart1bClick", "Clicked"}});
    }
};

TEST_F(Chart1bTest, ListTexts) {
    struct Case {
        const char* text;
        const char* values;
    };
    const Case cases[] = {{"{1;-2;300}", "1 -2 300"},
                          {"{1;2;}", "1 2"},
                          {"{}", ""},
                          {"{7;x;8}", "7 0 8"},
                          {"{4;}5}", "4"},
                          {"1;2", ""},
                          {"{1;2", ""},
                          {"", ""}};
    CSpriteChart1b* chart = Chart({{"rect", "0,0,200,100"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        chart->SetChartData("{9}", 0);
        chart->SetChartData(c.text, 0);
        EXPECT_EQ(Values(chart->m_values), c.values);
    }
}

TEST_F(Chart1bTest, Attributes) {
    CSpriteChart1b* chart = Chart({{"rect", "0,0,200,100"},
                                   {"img-normal", "file://bar.png,10,40"},
                                   {"color-gray", "#010203"},
                                   {"alpha-background", "128"},
                                   {"color-background", "#102030"},
                                   {"touch-area", "-4"},
                                   {"mode-clip", "true"}});
    EXPECT_EQ(chart->m_caps[kChartImageNormal][0], 10);
    EXPECT_EQ(chart->m_caps[kChartImageNormal][1], 40);
    EXPECT_EQ(chart->m_normalColor, 0xFFFFA500u);
    EXPECT_EQ(chart->m_grayColor, 0xFF010203u);
    // The background keeps its own alpha.
    EXPECT_EQ(chart->m_backgroundColor, 0x80102030u);
    EXPECT_EQ(chart->m_touchArea, 0);
    EXPECT_TRUE(chart->IsClip());
    EXPECT_EQ(chart->m_modeFlags & kChartFlagIndicatorGrab, kChartFlagIndicatorGrab);
    // A new reference starts its caps from 0.
    chart->SetProperty("img-normal", "file://other.png,5", 0);
    EXPECT_EQ(chart->m_caps[kChartImageNormal][0], 5);
    EXPECT_EQ(chart->m_caps[kChartImageNormal][1], 0);
    // A background colour alone is opaque.
    CSpriteChart1b* plain = Chart({{"color-background", "#102030"}});
    EXPECT_EQ(plain->m_backgroundColor, 0xFF102030u);
    EXPECT_EQ(plain->GetHandlerSlotCount(), 35u);
    EXPECT_STREQ(plain->GetTagName(), "chart1b");
    // A copy keeps the values and settings.
    chart->SetChartData("{1;2;3}", 0);
    chart->SetCurPos(2);
    CBaseSprite* copy = chart->Clone();
    auto* c = static_cast<CSpriteChart1b*>(copy);
    EXPECT_EQ(Values(c->m_values), "1 2 3");
    EXPECT_EQ(c->m_curPos, 2);
    EXPECT_TRUE(c->IsClip());
    EXPECT_EQ(c->m_caps[kChartImageNormal][0], 5);
    delete copy;
}

TEST_F(Chart1bTest, ZipAveragesManyValuesPerSlot) {
    // 480 wide with 12-pixel cells: 40 slots for 1,000 values.
    CSpriteChart1b* chart = Chart({{"rect", "0,0,480,100"},
                                   {"cell-bar", "12,8"},
                                   {"mode-zip", "1"},
                                   {"chart-data", Series(1000, [](int i) { return i; }).c_str()}});
    ASSERT_EQ(chart->m_zipped.GetSize(), 40);
    EXPECT_EQ(chart->m_zipped.GetAt(0), 0);
    // Slot k averages the 25 values after slot k - 1's source index.
    for (int64_t k = 1; k < 40; ++k) EXPECT_EQ(chart->m_zipped.GetAt(k), 25 * k - 12) << k;
    EXPECT_EQ(chart->ContentWidth(), 480);
    EXPECT_EQ(chart->m_scrollMin, 0);
}

TEST_F(Chart1bTest, ZipBlendsFewValuesUpToTheLastSlot) {
    CSpriteChart1b* chart = Chart({{"rect", "0,0,480,100"},
                                   {"cell-bar", "12,8"},
                                   {"mode-zip", "1"},
                                   {"chart-data", "{10;10;10;10;10;10;10;10;10;10}"}});
    ASSERT_EQ(chart->m_zipped.GetSize(), 40);
    // Constant values stay constant, the last slots included.
    for (int64_t k = 0; k < 40; ++k) EXPECT_EQ(chart->m_zipped.GetAt(k), 10) << k;
    chart->SetChartData(Series(10, [](int i) { return 10 * i; }).c_str(), 0);
    chart->UpdateLayout();
    const int64_t expected[] = {0, 2, 5, 7, 10, 12, 15, 17};
    for (int64_t k = 0; k < 8; ++k) EXPECT_EQ(chart->m_zipped.GetAt(k), expected[k]) << k;
    EXPECT_EQ(chart->m_zipped.GetAt(36), 90);
    EXPECT_EQ(chart->m_zipped.GetAt(39), 90);
    // A width for another number of slots squeezes again.
    chart->SetRect(0, 0, 240, 100);
    chart->UpdateLayout();
    EXPECT_EQ(chart->m_zipped.GetSize(), 20);
}

TEST_F(Chart1bTest, SlotsAndValuesMapBothWays) {
    CSpriteChart1b* chart =
        Chart({{"rect", "0,0,480,100"},
               {"cell-bar", "12,8"},
               {"mode-zip", "1"},
               {"chart-data", Series(1000, [](int i) { return i % 7; }).c_str()}});
    for (int64_t s = 0; s < 40; ++s) EXPECT_EQ(chart->IndexToSlot(chart->SlotToIndex(s)), s) << s;
    EXPECT_EQ(chart->SlotToIndex(0), 12);
    EXPECT_EQ(chart->SlotToIndex(39), 999);
    EXPECT_EQ(chart->IndexToSlot(999), 39);
    EXPECT_EQ(chart->IndexToSlot(0), 0);
    // Fewer values than slots: each value has its slot and back.
    chart->SetChartData(Series(10, [](int i) { return i; }).c_str(), 0);
    chart->UpdateLayout();
    for (int64_t i = 0; i < 10; ++i) EXPECT_EQ(chart->SlotToIndex(chart->IndexToSlot(i)), i) << i;
    // A view x maps through the slot under it.
    EXPECT_EQ(chart->ValueIndexAt(12 * 8 + 3), chart->SlotToIndex(8));
}

TEST_F(Chart1bTest, SizesFromTheWidthAndThePageScale) {
    CSpriteChart1b* chart = Chart({{"rect", "0,0,480,100"}});
    EXPECT_EQ(chart->m_scaledCell[0], 25);
    EXPECT_EQ(chart->m_scaledCell[1], 25);
    chart->SetProperty("cell-bar", "20,30", 0);  // a bar wider than its cell
    chart->UpdateLayout();
    EXPECT_EQ(chart->m_scaledCell[0], 20);
    EXPECT_EQ(chart->m_scaledCell[1], 20);
    chart->SetProperty("cell-bar", "20,7", 0);
    chart->SetProperty("baseline", "-5", 0);
    chart->UpdateLayout();
    EXPECT_EQ(chart->m_scaledCell[1], 7);
    EXPECT_EQ(chart->BaselineY(), 97);
    chart->SetProperty("baseline", "10", 0);
    chart->UpdateLayout();
    EXPECT_EQ(chart->BaselineY(), 88);
}

TEST_F(Chart1bTest, ValuesBeyondAHundredDrawAsAHundred) {
    CSpriteChart1b* chart = Chart({{"rect", "0,0,200,100"},
                                   {"cell-bar", "10,10"},
                                   {"baseline", "20"},
                                   {"chart-data", "{150;-150;100;-100;0;50}"}});
    Draw();
    const int64_t baseline = chart->BaselineY();  // 78: 78 above, 19 below the band
    ASSERT_EQ(baseline, 78);
    for (int y = 0; y < 100; ++y) {
        SCOPED_TRACE(y);
        EXPECT_EQ(SoftAt(5, y), SoftAt(25, y));
        EXPECT_EQ(SoftAt(15, y), SoftAt(35, y));
    }
    EXPECT_EQ(SoftAt(5, 0), 0xFFFFA500u);
    EXPECT_EQ(SoftAt(5, 77), 0xFFFFA500u);
    EXPECT_EQ(SoftAt(15, 81), 0xFFFFA500u);
    EXPECT_EQ(SoftAt(15, 99), 0xFFFFA500u);
    // A zero draws nothing; fifty draws half the height.
    EXPECT_EQ(SoftAt(45, 77), 0xFFFFFFFFu);
    EXPECT_EQ(SoftAt(55, 38), 0xFFFFFFFFu);
    EXPECT_EQ(SoftAt(55, 40), 0xFFFFA500u);
}

TEST_F(Chart1bTest, BarPicturesDrawInThreeSlices) {
    page.env.Put(u"MODULE:\\app\\bar.png", ImageEnv::PatternPng(4, 60));
    Chart({{"rect", "0,0,200,103"},
           {"cell-bar", "10,8"},
           {"img-normal", "file://bar.png,10,40"},
           {"chart-data", "{5;15;50}"}});
    Draw();
    const std::vector<Slice> expected = {
        {1, 95, 8, 5, 0, 0, 4, 5},    {11, 85, 8, 10, 0, 0, 4, 10},  {11, 95, 8, 5, 0, 55, 4, 5},
        {21, 50, 8, 10, 0, 0, 4, 10}, {21, 60, 8, 30, 0, 10, 4, 40}, {21, 90, 8, 10, 0, 50, 4, 10},
    };
    EXPECT_EQ(soft->slices, expected);
}

TEST_F(Chart1bTest, TrimKeepsTheRangeAndRefusesBadOnes) {
    CSpriteChart1b* chart =
        Chart({{"rect", "0,0,200,100"}, {"chart-data", "{0;1;2;3;4;5;6;7;8;9}"}});
    struct Case {
        int64_t first, last;
        int result;
    };
    const Case refused[] = {{-1, 5, 0}, {2, 10, 0}, {5, 5, 0}, {6, 2, 0}};
    for (const Case& c : refused) {
        EXPECT_EQ(chart->TrimData(c.first, c.last), c.result);
        EXPECT_EQ(chart->GetDataCount(), 10);
    }
    chart->m_modeFlags &= static_cast<uint8_t>(~kChartFlagResetClamps);
    EXPECT_EQ(chart->TrimData(0, 9), 1);  // all of them: nothing changes
    EXPECT_EQ(chart->m_modeFlags & kChartFlagResetClamps, 0);
    EXPECT_EQ(chart->TrimData(2, 5), 1);
    EXPECT_EQ(Values(chart->m_values), "2 3 4 5");
    EXPECT_NE(chart->m_modeFlags & kChartFlagResetClamps, 0);
}

TEST_F(Chart1bTest, DataOperations) {
    CSpriteChart1b* chart = Chart({{"rect", "0,0,200,100"}, {"chart-data", "{1;2;3}"}});
    EXPECT_EQ(chart->InsertData(9, 1), 1);
    EXPECT_EQ(chart->InsertData(8, 99), 1);  // past the end: appended
    EXPECT_EQ(chart->InsertData(7, -1), 0);
    EXPECT_EQ(Values(chart->m_values), "1 9 2 3 8");
    EXPECT_EQ(chart->RemoveData(5), 0);
    EXPECT_EQ(chart->RemoveData(0), 1);
    EXPECT_EQ(Values(chart->m_values), "9 2 3 8");
    EXPECT_EQ(chart->GetData(1), 2);
    EXPECT_EQ(chart->GetData(4), 0);
    EXPECT_EQ(chart->GetData(-1), 0);
    // The current position stays within the values.
    EXPECT_EQ(chart->SetCurPos(2), 1);
    EXPECT_EQ(chart->m_curPos, 2);
    EXPECT_EQ(chart->SetCurPos(20), 0);
    EXPECT_EQ(chart->m_curPos, 3);
    EXPECT_EQ(chart->SetCurPos(-7), 0);
    EXPECT_EQ(chart->m_curPos, -1);
    EXPECT_EQ(chart->SetCurPos(-1), 1);
    EXPECT_EQ(chart->ClearData(), 1);
    EXPECT_EQ(chart->GetDataCount(), 0);
    EXPECT_EQ(chart->SetCurPos(0), 0);
    EXPECT_EQ(chart->m_curPos, -1);
}

TEST_F(Chart1bTest, AddingOutsideClipModeKeepsTheNewestBarInView) {
    CSpriteChart1b* chart = Chart({{"rect", "0,0,200,100"},
                                   {"cell-bar", "10,6"},
                                   {"chart-data", Series(25, [](int i) { return i; }).c_str()}});
    EXPECT_EQ(chart->m_scrollMin, -50);
    chart->m_scroll = -50;  // at the end
    EXPECT_EQ(chart->AddData(40), 1);
    chart->UpdateLayout();
    EXPECT_EQ(chart->m_scroll, -60);
    EXPECT_EQ(chart->m_scrollMin, -60);
    // Removing moves back a cell.
    EXPECT_EQ(chart->RemoveData(0), 1);
    chart->UpdateLayout();
    EXPECT_EQ(chart->m_scroll, -50);
    // In clip mode the view stays.
    chart->SetProperty("mode-clip", "1", 0);
    chart->AddData(41);
    chart->UpdateLayout();
    EXPECT_EQ(chart->m_scroll, -50);
    // While a finger is down too.
    chart->SetProperty("mode-clip", "0", 0);
    Down(100, 50);
    chart->AddData(42);
    Up(100, 50);
    chart->UpdateLayout();
    EXPECT_EQ(chart->m_scroll, -50);
}

TEST_F(Chart1bTest, ClampsJumpToTheBarsOuterEdgesAfterAWidthChange) {
    CSpriteChart1b* chart = ClipChart();
    // 40 bars of 6 in cells of 10: the outer edges at 2 and 398.
    EXPECT_EQ(chart->m_leftClamp, 2);
    EXPECT_EQ(chart->m_rightClamp, 398);
    chart->m_leftClamp = 50;
    chart->m_rightClamp = 120;
    chart->UpdateLayout();
    EXPECT_EQ(chart->m_leftClamp, 50);
    int64_t left = 0, right = 0;
    chart->GetClampPos(&left, &right);
    EXPECT_EQ(left, 5);
    EXPECT_EQ(right, 11);
    chart->SetRect(0, 0, 180, 100);
    chart->GetClampPos(&left, &right);  // a reset is pending: the whole series
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 39);
    chart->UpdateLayout();
    EXPECT_EQ(chart->m_leftClamp, 2);
    EXPECT_EQ(chart->m_rightClamp, 398);
    // A right clamp past the bars comes back to their end.
    chart->m_rightClamp = 900;
    chart->UpdateLayout();
    EXPECT_EQ(chart->m_rightClamp, 400);
}

TEST_F(Chart1bTest, PressScrollAndClick) {
    CSpriteChart1b* chart = ClipChart();
    // Far from the indicator (at bar 0) and the clamps: a press.
    Down(100, 40);
    EXPECT_EQ(chart->m_touchState, kChartTouchPressed);
    Move(95, 40);  // within the slop of 10
    EXPECT_EQ(chart->m_touchState, kChartTouchPressed);
    EXPECT_EQ(chart->m_scroll, 0);
    Move(80, 40);
    EXPECT_EQ(chart->m_touchState, kChartTouchScrolling);
    EXPECT_EQ(chart->m_scroll, -20);
    Up(80, 40);
    EXPECT_EQ(chart->m_touchState, kChartTouchIdle);
    EXPECT_EQ(page.Calls("Clicked"), 0);
    // A tap reports the bar under the finger.
    Down(103, 40);
    Up(103, 40);
    ASSERT_EQ(page.Calls("Clicked"), 1);
    const testsupport::ScriptCall* click = LastCall("Clicked");
    EXPECT_EQ(click->form, "SpriteInt");
    EXPECT_EQ(click->values[0], 12);  // (103 + 20) / 10
    EXPECT_EQ(page.Calls("Moved"), 0);
}

TEST_F(Chart1bTest, MovingTheIndicatorReportsPositionsAndClickSetsIt) {
    CSpriteChart1b* chart = ClipChart();
    chart->SetCurPos(5);  // its bar's centre at 55
    Down(58, 40);
    ASSERT_EQ(chart->m_touchState, kChartTouchPosition);
    Move(76, 40);
    EXPECT_EQ(chart->m_curPos, 7);
    ASSERT_EQ(page.Calls("Moved"), 1);
    const testsupport::ScriptCall* call = LastCall("Moved");
    EXPECT_EQ(call->form, "Params");
    EXPECT_EQ(call->values, (std::vector<int64_t>{7, 0}));
    Move(78, 40);  // the same bar: no report
    EXPECT_EQ(page.Calls("Moved"), 1);
    Up(91, 40);
    EXPECT_EQ(chart->m_curPos, 9);
    EXPECT_EQ(LastCall("Clicked")->values[0], 9);
    // A chart whose indicator may not be grabbed only scrolls.
    chart->SetProperty("indicator-touch", "false", 0);
    Down(95, 40);
    EXPECT_EQ(chart->m_touchState, kChartTouchPressed);
    Up(95, 40);
}

TEST_F(Chart1bTest, ClampsMoveApartOnlyAndReportTheirBars) {
    CSpriteChart1b* chart = ClipChart();
    chart->SetCurPos(-1);
    // The left clamp at 2.
    Down(5, 40);
    ASSERT_EQ(chart->m_touchState, kChartTouchLeftClamp);
    Move(35, 40);
    EXPECT_EQ(chart->m_leftClamp, 32);
    EXPECT_EQ(LastCall("Moved")->values, (std::vector<int64_t>{3, 1}));
    Move(-100, 40);  // not past the start
    EXPECT_EQ(chart->m_leftClamp, 0);
    Up(-100, 40);
    // The right clamp at 398, beyond the view: scroll to the end first.
    chart->m_scroll = chart->m_scrollMin;  // -200
    Down(196, 40);
    ASSERT_EQ(chart->m_touchState, kChartTouchRightClamp);
    Move(150, 40);
    EXPECT_EQ(chart->m_rightClamp, 352);
    EXPECT_EQ(LastCall("Moved")->values, (std::vector<int64_t>{35, 2}));
    Move(400, 40);  // not past the bars
    EXPECT_EQ(chart->m_rightClamp, 400);
    Up(400, 40);
    // Neither comes within two clamp widths of the other.
    chart->m_leftClamp = 300;
    chart->m_rightClamp = 320;
    Down(100, 40);  // the left clamp at 100 in the view
    ASSERT_EQ(chart->m_touchState, kChartTouchLeftClamp);
    Move(106, 40);
    EXPECT_EQ(chart->m_leftClamp, 306);
    Move(110, 40);
    EXPECT_EQ(chart->m_leftClamp, 306);
    Up(110, 40);
}

TEST_F(Chart1bTest, GrabRulesForTiesAndDistantClamps) {
    CSpriteChart1b* chart = ClipChart("5");
    // The indicator (bar 3, centre 35) and the left clamp (at 35) tie.
    chart->SetCurPos(3);
    chart->m_leftClamp = 35;
    chart->m_rightClamp = 300;
    // Clamps 265 apart, more than 4 x (5 + 6) = 44: the indicator wins.
    Down(35, 40);
    EXPECT_EQ(chart->m_touchState, kChartTouchPosition);
    Up(35, 40);
    // Clamps close together: the later one, the clamp, wins the tie.
    chart->m_rightClamp = 75;
    Down(35, 40);
    EXPECT_EQ(chart->m_touchState, kChartTouchLeftClamp);
    Up(35, 40);
    // Out of the touch area nothing is grabbed.
    Down(45, 40);
    EXPECT_EQ(chart->m_touchState, kChartTouchPressed);
    Up(45, 40);
    // The nearest wins.
    Down(72, 40);
    EXPECT_EQ(chart->m_touchState, kChartTouchRightClamp);
    Up(72, 40);
}

TEST_F(Chart1bTest, ZipModeClampsStopAtTheSqueezedBars) {
    CSpriteChart1b* chart = ClipChart();
    chart->SetProperty("mode-zip", "1", 0);
    chart->UpdateLayout();
    // 20 slots of 10 for 40 values: the bars end at 200, not at 400.
    EXPECT_EQ(chart->m_zipped.GetSize(), 20);
    EXPECT_EQ(chart->m_rightClamp, 198);
    Down(197, 40);
    ASSERT_EQ(chart->m_touchState, kChartTouchRightClamp);
    Move(260, 40);
    EXPECT_EQ(chart->m_rightClamp, 200);
    EXPECT_EQ(LastCall("Moved")->values, (std::vector<int64_t>{39, 2}));
    Up(260, 40);
    int64_t left = 0, right = 0;
    chart->GetClampPos(&left, &right);
    EXPECT_EQ(left, 1);  // slot 0 stands for values 0 and 1
    EXPECT_EQ(right, 39);
}

TEST_F(Chart1bTest, FlingOnTheFakeClock) {
    CSpriteChart1b* chart =
        Chart({{"rect", "0,0,200,100"}, {"cell-bar", "10,6"}, {"chart-data", Series(200, [](int i) {
                                                                                 return i % 50;
                                                                             }).c_str()}});
    Down(150, 40);
    Move(100, 40);
    EXPECT_EQ(chart->m_scroll, -50);
    page.env.touchSpeed[1] = -90000;
    Up(100, 40);
    EXPECT_EQ(chart->m_flingVelocity, -600);
    int ticks = 0;
    while (chart->m_flingVelocity && ticks < 500) {
        page.Tick(16);
        ++ticks;
    }
    EXPECT_EQ(chart->m_flingVelocity, 0);
    EXPECT_LT(chart->m_scroll, -50);
    EXPECT_GE(chart->m_scroll, chart->m_scrollMin);
    // A press stops a running fling.
    page.env.touchSpeed[1] = 90000;
    Down(150, 40);
    Move(170, 40);
    Up(170, 40);
    EXPECT_EQ(chart->m_flingVelocity, 600);
    Down(150, 40);
    EXPECT_EQ(chart->m_flingVelocity, 0);
    Up(150, 40);
}

TEST_F(Chart1bTest, ClipModeWithIndicatorAndClamps) {
    CSpriteChart1b* chart = ClipChart();
    chart->SetProperty("color-background", "#F8F0E0", 0);
    chart->SetProperty("alpha-background", "200", 0);
    chart->SetCurPos(6);
    chart->m_leftClamp = 32;
    chart->m_rightClamp = 150;
    Draw();
    EXPECT_EQ(chart->m_backgroundColor, 0xC8F8F0E0u);
    const int64_t baseline = chart->BaselineY();
    // Bars up to the position highlighted, later ones grey.
    EXPECT_EQ(SoftAt(45, static_cast<int>(baseline - 2)), 0xFF2080F0u);
    EXPECT_EQ(SoftAt(75, static_cast<int>(baseline - 2)), 0xFFB0B0B0u);
    // The indicator's top picture over the current bar.
    EXPECT_EQ(SoftAt(65, 2), 0xFFE03030u);
    EXPECT_TRUE(Matches("chart1b_clip", 0, 3));
}

}  // namespace
