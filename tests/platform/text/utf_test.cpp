#include <gtest/gtest.h>

#include <string>

#include "platform/base/mem.h"
#include "platform/text/gbk.h"
#include "platform/text/str.h"

namespace {
std::u16string Decode(const std::string& bytes, int64_t capacity = 64) {
    char16_t out[64];
    int64_t n = Str_Utf8ToWBuf(bytes.data(), bytes.size(), out, capacity);
    EXPECT_EQ(Str_Utf8ToWBuf(bytes.data(), bytes.size(), nullptr, 0) >= n, true);
    return std::u16string(out, n);
}
std::string Encode(const std::u16string& units, int64_t capacity = 64) {
    char out[64];
    int64_t n = WStr_ToUtf8Buf(units.data(), units.size(), out, capacity);
    return std::string(out, n);
}
}  // namespace

TEST(Utf, DecodeTable) {
    struct Case {
        std::string bytes;
        std::u16string units;
    };
    const Case cases[] = {
        {"abc", u"abc"},
        {"\xC3\xA9", u"\u00E9"},
        {"\xE9" "a", u"\u00E9a"},  // a lone lead byte stands for itself
        {"\xF0\x9F\x98\x80", u"\u00F0\u009F\u0098\u0080"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xE2\x82", u"\u00E2\u0082"},  // sequence cut by the count
        {"\xC0\x80", std::u16string(1, 0)},  // overlong forms decode as they are
        {std::string("a\0b", 3), u"a"},
    };
    for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.units);
}

TEST(Utf, DecodeNeverReadsPastTheCount) {
    // The continuation bytes lie beyond the count: they must not be used.
    const char bytes[] = "\xE2\x82\xAC";
    char16_t out[4];
    EXPECT_EQ(Str_Utf8ToWBuf(bytes, 1, out, 4), 1);
    EXPECT_EQ(out[0], 0xE2);
    EXPECT_EQ(Str_Utf8ToWBuf(bytes, 0, out, 4), 0);
}

TEST(Utf, DecodeStopsAtCapacity) {
    EXPECT_EQ(Decode("abcdef", 4), u"abcd");
}

TEST(Utf, EncodeCutsOnlyAtWholeCharacters) {
    EXPECT_EQ(Encode(u"\u20AC", 2), "");
    EXPECT_EQ(Encode(u"\u20AC", 3), "\xE2\x82\xAC");
    EXPECT_EQ(Encode(u"a\u00E9", 2), "a");
    EXPECT_EQ(Encode(u"\xD83D\xDE00"), "\xED\xA0\xBD\xED\xB8\x80");  // surrogates one by one
    EXPECT_EQ(WStr_ToUtf8Buf(u"\u0800x", 2, nullptr, 0), 4);
}

TEST(Utf, DupFormsTerminate) {
    MemPtr<char16_t> w(Str_Utf8ToWDup("h\xC3\xA9llo"));
    EXPECT_EQ(std::u16string(w.get()), u"h\u00E9llo");
    MemPtr<char> s(WStr_ToUtf8Dup(u"\u4E2D\u6587"));
    EXPECT_STREQ(s.get(), "\xE4\xB8\xAD\xE6\x96\x87");
    EXPECT_EQ(Str_Utf8ToWDup(nullptr), nullptr);
    EXPECT_EQ(WStr_ToUtf8Dup(nullptr), nullptr);
}

TEST(Gbk, DecodeTable) {
    struct Case {
        std::string bytes;
        std::string utf8;
    };
    const Case cases[] = {
        {"\xB0\xA1", "\xE5\x95\x8A"},          // U+554A
        {"\x80" "A", "\xE2\x82\xAC" "A"},      // 0x80 is the euro sign
        {"ab\xFF" "c", "ab"},                  // lead 0xFF ends the text
        {"x\xB0\x20y", "x"},                   // trail below 0x40 ends it
        {"\xAA\xA1z", ""},                     // user-defined area is unmapped
        {"\xB0", ""},                          // lead without a trail
    };
    for (const Case& c : cases) {
        int64_t length = -1;
        MemPtr<char> text(Gbk_ToUtf8Dup(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                        c.bytes.size(), &length));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text.get()), c.utf8);
        EXPECT_EQ(length, static_cast<int64_t>(c.utf8.size()));
    }
}
