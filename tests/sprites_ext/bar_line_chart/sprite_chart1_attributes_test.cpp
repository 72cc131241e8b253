// The bar and line chart's attributes as pages write them: picture
// references with cap heights, the average line, the axis font record (its
// family cut at 33 characters), styles in exact case, narrow fields, the
// animation and both names of the touch handler.
#include <gtest/gtest.h>

#include <string>

#include "graphics/core/app_ledger.h"
#include "platform/base/mem.h"
#include "platform/containers/array.h"
#include "sprites_ext/bar_line_chart/chart_fixture.h"
#include "sprites_ext/bar_line_chart/chart_image.h"
#include "sprites_ext/bar_line_chart/sprite_chart1.h"
#include "support/app_room.h"

namespace {

using charttest::ChartFixture;

class Chart1AttributesTest : public ChartFixture {};

TEST(ChartImageReference, PathAndTrailingNumbers) {
    struct Case {
        const char* text;
        const char* path;
        int count;
        int64_t first, second;
    };
    const Case cases[] = {
        {"bar.png,12,30", "bar.png", 2, 12, 30},
        {"bar.png,7", "bar.png", 1, 7, 0},
        {"bar.png", "bar.png", 0, 0, 0},
        {"bar.png,1,2,3", "bar.png", 2, 1, 2},
        // An inline picture keeps the comma before its payload.
        {"data:image/png;base64,iVBORw0K,3,5", "data:image/png;base64,iVBORw0K", 2, 3, 5},
        {"DATA:image/png;base64,iVBORw0K", "DATA:image/png;base64,iVBORw0K", 0, 0, 0},
        {"", "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ChartImageReference reference;
        ASSERT_TRUE(ChartImage_ParseReference(c.text, &reference));
        EXPECT_STREQ(reference.path, c.path);
        EXPECT_EQ(reference.count, c.count);
        EXPECT_EQ(reference.numbers[0], c.first);
        EXPECT_EQ(reference.numbers[1], c.second);
        Mem_Free(reference.path);
    }
    ChartImageReference none;
    EXPECT_FALSE(ChartImage_ParseReference(nullptr, &none));
}

TEST_F(Chart1AttributesTest, SeriesPictureAndItsCaps) {
    auto* chart = Make<CSpriteChart1>({{"src", "file://bar.png,12,30"}});
    EXPECT_TRUE(ChartImage_HasPath(chart->m_seriesImage));
    EXPECT_EQ(chart->m_imageTop, 12);
    EXPECT_EQ(chart->m_imageMiddle, 30);
    // A number left out keeps its field; the fields hold 10 bits.
    chart->SetProperty("src", "file://other.png", 0);
    EXPECT_EQ(chart->m_imageTop, 12);
    EXPECT_EQ(chart->m_imageMiddle, 30);
    chart->SetProperty("src", "file://other.png,2000", 0);
    EXPECT_EQ(chart->m_imageTop, 2000 & 0x3FF);
    EXPECT_EQ(chart->m_imageMiddle, 30);
}

TEST_F(Chart1AttributesTest, AverageLineNeedsAColon) {
    auto* chart = Make<CSpriteChart1>({{"averageline", "75:target"}});
    ASSERT_NE(chart->m_average, nullptr);
    EXPECT_EQ(chart->m_average->value, 75);
    chart->SetProperty("averageline", "75", 0);
    EXPECT_EQ(chart->m_average, nullptr);
}

TEST_F(Chart1AttributesTest, AxisFontRecord) {
    auto* chart = Make<CSpriteChart1>({});
    EXPECT_EQ(chart->m_axisFont, nullptr);
    const std::string longName(40, 'f');
    chart->SetProperty("axis-font-family", longName.c_str(), 0);
    ASSERT_NE(chart->m_axisFont, nullptr);
    // 33 characters are kept; the rest is cut.
    EXPECT_EQ(WStr_Len(chart->m_axisFont->family), 33);
    EXPECT_EQ(chart->m_axisFont->size, 0);
    chart->SetProperty("axis-font-size", "18", 0);
    EXPECT_EQ(chart->m_axisFont->size, 18);
    chart->SetProperty("axis-font-style", "Bold ITALIC", 0);
    EXPECT_EQ(chart->m_axisFont->style, kSpriteFontBold | kSpriteFontItalic);
    chart->SetProperty("axis-font-style", "heavy", 0);
    EXPECT_EQ(chart->m_axisFont->style, kSpriteFontPlain);
    // The copy has its own record.
    CBaseSprite* copy = chart->Clone();
    auto* c = static_cast<CSpriteChart1*>(copy);
    ASSERT_NE(c->m_axisFont, nullptr);
    EXPECT_NE(c->m_axisFont, chart->m_axisFont);
    EXPECT_EQ(c->m_axisFont->size, 18);
    delete copy;
}

TEST_F(Chart1AttributesTest, StylesFieldsAndHandlers) {
    auto* chart = Make<CSpriteChart1>({{"style", "line"},
                                       {"y-style", "log"},
                                       {"fill-alpha", "300"},
                                       {"line-width", "70"},
                                       {"color", "#123456"},
                                       {"axis-org", "12,-1"},
                                       {"OnChar1Touch", "Old"}});
    EXPECT_EQ(chart->m_style, kChartStyleLine);
    EXPECT_EQ(chart->m_yStyle, kChartScaleLog);
    EXPECT_EQ(chart->m_fillAlpha, 300 & 0xFF);
    EXPECT_EQ(chart->m_lineWidth, 63);
    EXPECT_EQ(chart->m_seriesColor, 0xFF123456u);
    EXPECT_EQ(chart->m_axisOrigin[0], 12);
    EXPECT_EQ(chart->m_axisOrigin[1], -1);
    EXPECT_STREQ(chart->GetHandlerName(kHandlerOnChart1Touch), "Old");
    // Other case, other text: nothing changes.
    chart->SetProperty("style", "Bar", 0);
    chart->SetProperty("y-style", "LINEAR", 0);
    EXPECT_EQ(chart->m_style, kChartStyleLine);
    EXPECT_EQ(chart->m_yStyle, kChartScaleLog);
    chart->SetProperty("OnChart1Touch", "New", 0);
    EXPECT_STREQ(chart->GetHandlerName(kHandlerOnChart1Touch), "New");
    EXPECT_EQ(chart->GetHandlerSlotCount(), 34u);
    EXPECT_EQ(chart->m_flags,
              kSpriteFlagVisible | kSpriteFlagActive | kSpriteFlagEnable | kSpriteFlagFrame);
}

TEST_F(Chart1AttributesTest, AnimationStartsNowAndStopsBelowOne) {
    page.env.clock.advance(1234);
    auto* chart = Make<CSpriteChart1>({{"animate-delay", "400"}});
    EXPECT_NE(chart->m_animStart, 0u);
    EXPECT_EQ(chart->m_animLength, 400u);
    chart->SetProperty("animate-delay", "0", 0);
    EXPECT_EQ(chart->m_animStart, 0u);
}

TEST_F(Chart1AttributesTest, DataOperationsByKind) {
    auto* chart = Make<CSpriteChart1>({{"chart-data", "{1;2}"}, {"x-axis", "{:a}"}});
    chart->BuildValueAxis();
    EXPECT_GT(chart->m_ticks.GetSize(), 0);
    EXPECT_EQ(chart->AddData(0, 5, "five"), 1);
    EXPECT_EQ(chart->m_values.GetSize(), 3);
    EXPECT_EQ(chart->m_ticks.GetSize(), 0);  // computed again at the next drawing
    EXPECT_EQ(chart->AddData(1, 10, nullptr), 1);
    EXPECT_EQ(chart->AddData(2, kChartNoValue, "b"), 1);
    EXPECT_EQ(chart->AddData(3, 1, nullptr), 0);
    EXPECT_EQ(chart->m_yLabels.GetSize(), 1);
    EXPECT_EQ(chart->m_xLabels.GetSize(), 2);
    EXPECT_EQ(chart->ClearData(2), 1);
    EXPECT_EQ(chart->m_xLabels.GetSize(), 0);
    EXPECT_EQ(chart->ClearData(1), 1);
    EXPECT_EQ(chart->m_yLabels.GetSize(), 0);
    EXPECT_EQ(chart->ClearData(7), 0);
    EXPECT_EQ(chart->ClearValues(), 1);
    EXPECT_EQ(chart->m_values.GetSize(), 0);
    // Without a handler or an entry nothing is reported.
    EXPECT_EQ(chart->FireTouch(0, nullptr), 0);
}

// Entries added with their application a given number of bytes short of
// where the engine's charges are refused, for every such number up to what
// one takes: each is added whole with its label, or answers -1 and the list
// is as it was; never an entry without the label it was given.
class Chart1CeilingTest : public ChartFixture {
protected:
    void SetUp() override {
        ChartFixture::SetUp();
        AppLedger_ChargeAllocations();
        ceiling_ = AppLedger_Ceiling();
        AppLedger_SetCeiling(uint64_t{8} << 20);
        AppLedger_SetCurrent("chart-ceiling");
        app_ = AppLedger_Current();
    }
    void TearDown() override {
        AppLedger_SetCurrent(nullptr);
        AppLedger_SetCeiling(ceiling_);
        Mem_SetChargeHooks(MemChargeHooks{});
        ChartFixture::TearDown();
    }
    uint64_t ceiling_ = 0;
    int32_t app_ = 0;
};

TEST_F(Chart1CeilingTest, AnEntryIsAddedWithItsLabelOrNotAtAll) {
    auto* chart = Make<CSpriteChart1>({});
    const std::string label(200, 'L');
    int added = 0, refused = 0;
    for (uint64_t room = 0; room <= 1024; room += 8) {
        SCOPED_TRACE(room);
        for (int64_t kind = 0; kind < 3; ++kind) {
            CPtrArray* list = kind == 0   ? &chart->m_values
                              : kind == 1 ? &chart->m_yLabels
                                          : &chart->m_xLabels;
            const int64_t before = list->GetSize();
            int answer = 0;
            {
                AppLedgerScope acting(app_);
                testsupport::AppRoom at(app_, room);
                answer = chart->AddData(kind, 7, label.c_str());
            }
            if (answer == 1) {
                ++added;
                ASSERT_EQ(list->GetSize(), before + 1);
                const ChartEntry* entry = ChartList_At(*list, before);
                ASSERT_NE(entry->label, nullptr);
                EXPECT_EQ(WStr_Len(entry->label), 200);
            } else {
                ++refused;
                EXPECT_EQ(answer, -1);
                EXPECT_EQ(list->GetSize(), before);
            }
        }
    }
    EXPECT_GT(added, 0);
    EXPECT_GT(refused, 0);
}

// A list text of more entries than a chart holds is refused whole; one at
// the bound fills the list, and no call adds past it.
TEST_F(Chart1AttributesTest, ListsHoldAtMostTheirBound) {
    std::string full = "{1", past;
    for (int64_t i = 1; i < kChartMostEntries; ++i) full += ";1";
    past = full + ";1}";
    full += "}";
    auto* chart = Make<CSpriteChart1>({{"chart-data", past.c_str()}, {"x-axis", past.c_str()}});
    EXPECT_EQ(chart->m_values.GetSize(), 0);
    EXPECT_EQ(chart->m_xLabels.GetSize(), 0);
    chart->SetProperty("chart-data", full.c_str(), 0);
    EXPECT_EQ(chart->m_values.GetSize(), kChartMostEntries);
    EXPECT_EQ(chart->AddData(0, 5, "five"), 0);
    EXPECT_EQ(chart->m_values.GetSize(), kChartMostEntries);
}

}  // namespace
