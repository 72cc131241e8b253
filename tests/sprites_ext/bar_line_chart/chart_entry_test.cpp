// The list texts of the bar and line chart: values with labels, values
// without, labels without values, the closing brace, and texts that are no
// list at all.
#include "sprites_ext/bar_line_chart/chart_entry.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/mem.h"
#include "platform/containers/array.h"
#include "platform/text/str.h"

namespace {

// The list as "value:label" items joined by " ", "-" for no value.
std::string Describe(const CPtrArray& list) {
    std::string out;
    for (int64_t i = 0; i < list.GetSize(); ++i) {
        const ChartEntry* e = ChartList_At(list, i);
        if (!out.empty()) out += " ";
        if (ChartEntry_HasValue(e)) {
            char number[32];
            Str_NFormat(number, sizeof number, "%g", e->value);
            out += number;
        } else {
            out += "-";
        }
        if (e->label) {
            char* label = WStr_ToUtf8Dup(e->label);
            out += std::string(":") + label;
            Mem_Free(label);
        }
    }
    return out;
}

TEST(ChartListText, EntriesValuesAndLabels) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"{12:Mon;7.5:Tue;:Wed}", "12:Mon 7.5:Tue -:Wed"},
        // A ";" before the closing brace ends the list the same way.
        {"{1:a;2:b;}", "1:a 2:b"},
        {"{1:a;2:b}", "1:a 2:b"},
        {"{3;4.25;-0.5}", "3 4.25 -0.5"},
        {"{}", ""},
        // Only the first colon splits; numbers read as far as they go.
        {"{1:a:b;2x:c}", "1:a:b 2:c"},
        {"{5:\xE5\x91\xA8}", "5:\xE5\x91\xA8"},
        // An entry that begins with the brace ends the list.
        {"{1;}2;3}", "1"},
        // Not a list: emptied.
        {"1:a;2:b", ""},
        {"{1:a;2:b", ""},
        {"1:a}", ""},
        {"", ""},
    };
    CPtrArray list(kChartListGrowStep);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ChartList_Parse(&list, "{9:old}");
        EXPECT_EQ(ChartList_Parse(&list, c.text), 1);
        EXPECT_EQ(Describe(list), c.expected);
    }
    ChartList_Clear(&list);
}

TEST(ChartListText, AverageEntryNeedsAColon) {
    ChartEntry* average = ChartEntry_Parse("42.5:target");
    ASSERT_NE(average, nullptr);
    EXPECT_EQ(average->value, 42.5);
    ASSERT_NE(average->label, nullptr);
    ChartEntry_Free(average);

    average = ChartEntry_Parse(":none");
    ASSERT_NE(average, nullptr);
    EXPECT_FALSE(ChartEntry_HasValue(average));
    ChartEntry_Free(average);

    EXPECT_EQ(ChartEntry_Parse("42.5"), nullptr);
    EXPECT_EQ(ChartEntry_Parse(nullptr), nullptr);
}

TEST(ChartListText, CopiesAreDeep) {
    CPtrArray from(kChartListGrowStep), to(kChartListGrowStep);
    ChartList_Parse(&from, "{1:a;:b;3}");
    ChartList_Parse(&to, "{7:x}");
    ChartList_Copy(&to, from);
    EXPECT_EQ(Describe(to), "1:a -:b 3");
    EXPECT_NE(ChartList_At(to, 0)->label, ChartList_At(from, 0)->label);
    ChartList_Clear(&from);
    EXPECT_EQ(Describe(to), "1:a -:b 3");
    ChartList_Clear(&to);
}

}  // namespace
