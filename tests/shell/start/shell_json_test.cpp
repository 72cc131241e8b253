#include "shell/start/shell_json.h"

#include <gtest/gtest.h>

TEST(ShellJson, QuotedTextsReadBackUnchanged) {
    const std::string texts[] = {"", "plain", "quote \" backslash \\ slash /", "line\nfeed\r\ttab",
                                 std::string("nul\0byte", 8), "\x01\x1f control", "中文 ✓"};
    for (const std::string& t : texts) {
        ShellJsonValue v;
        ASSERT_TRUE(ShellJson_Parse(ShellJson_Quote(t), &v)) << ShellJson_Quote(t);
        EXPECT_EQ(v.kind, ShellJsonValue::kString);
        EXPECT_EQ(v.text, t);
    }
    EXPECT_EQ(ShellJson_Quote("a\"b\n"), "\"a\\\"b\\n\"");
}

TEST(ShellJson, ReadsObjectsArraysAndNumbers) {
    ShellJsonValue v;
    ASSERT_TRUE(ShellJson_Parse(R"( {"a": [1, -2, 3.9, true, null, "\u4e2d\ud83d\ude00"], "b": {}} )", &v));
    const ShellJsonValue* a = v.Find("a");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->items.size(), 6u);
    EXPECT_EQ(a->items[1].number, -2);
    // 3.9 reads back as 3, so the number keeps only the integer part.
    EXPECT_EQ(a->items[2].number, 3);
    EXPECT_TRUE(a->items[3].flag);
    EXPECT_EQ(a->items[5].text, "中😀");
    // A missing key yields the given default, 9.
    EXPECT_EQ(v.Number("missing", 9), 9);
}

TEST(ShellJson, RefusesBrokenAndOverDeepTexts) {
    const char* broken[] = {"", "{", "[1,]", "{\"a\" 1}", "\"unterminated", "\"bad \\x\"", "tru",
                            "1 2", "\"raw\ncontrol\"", "{\"a\":1,}"};
    for (const char* text : broken) {
        ShellJsonValue v;
        EXPECT_FALSE(ShellJson_Parse(text, &v)) << text;
    }
    ShellJsonValue v;
    EXPECT_FALSE(ShellJson_Parse(std::string(100, '[') + std::string(100, ']'), &v));
    // Ten levels of nesting parse, so the depth limit lies between 10 and 100.
    EXPECT_TRUE(ShellJson_Parse(std::string(10, '[') + std::string(10, ']'), &v));
}
