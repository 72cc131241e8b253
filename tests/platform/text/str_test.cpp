/*
 * Pins the answers of the byte and 16-bit string helpers, the record sort and the binary search at
 * their edges: zero counts, empty needles, null cursors and destinations, overflowing numbers,
 * endless fractions and ties. Each test feeds literal inputs and compares the returned pointer,
 * value or end offset against a traced answer. A change to any helper's edge behaviour therefore
 * shows up as a changed expectation here.
 */
#include "platform/text/str.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/mem.h"

// Searching for 0 answers null from either end, so the terminator is never returned as a found
// character.
TEST(Str, SearchNeverFindsTheTerminator) {
    const char* s = "abcabc";
    EXPECT_EQ(Str_Chr(s, 0), nullptr);
    EXPECT_EQ(Str_RChr(s, 0), nullptr);
    EXPECT_EQ(Str_Chr(s, 'b'), s + 1);
    EXPECT_EQ(Str_RChr(s, 'b'), s + 4);
    EXPECT_EQ(Str_Chr(s, 'z'), nullptr);
}

TEST(Str, SubstringSearch) {
    const char* h = "hello world";
    EXPECT_EQ(Str_Str(h, ""), h);
    EXPECT_EQ(Str_Str(h, "wor"), h + 6);
    EXPECT_EQ(Str_Str(h, "worm"), nullptr);
    // Only the first 3 units of the needle count, so "wor" matches at 6 although the whole needle
    // "worm" is absent.
    EXPECT_EQ(Str_NStr(h, "worm", 3), h + 6);
    EXPECT_EQ(Str_NStr(h, "ozz", 0), h + 4);  // n = 0 matches the first unit alone
    EXPECT_EQ(Str_NStr(h, "", 5), h);
    EXPECT_EQ(Str_IStr(h, "WORLD"), h + 6);
    // Either case of the first letter begins a match, after candidates that
    // fail; a first unit that is no letter matches itself only.
    const char* mixed = "Wo wOr WORLDS";
    // The candidates "Wo " at 0 and "wOr " at 3 fail on later units before "WORLD" at 7 matches.
    EXPECT_EQ(Str_IStr(mixed, "world"), mixed + 7);
    // The lowercase o at 1 begins a candidate that fails on its second unit; the uppercase O at 4
    // matches.
    EXPECT_EQ(Str_IStr(mixed, "Or w"), mixed + 4);
    EXPECT_EQ(Str_IStr(mixed, " wor"), mixed + 2);
    EXPECT_EQ(Str_IStr(mixed, "worlds!"), nullptr);
    // The case-sensitive search passes over "wOr" at 3.
    EXPECT_EQ(Str_Str(mixed, "WOR"), mixed + 7);
    EXPECT_EQ(Str_Str("ab", "abc"), nullptr);  // needle longer than what is left
}

TEST(Str, BoundedCopyTerminatesAfterTheCopiedUnits) {
    struct Case {
        const char* source;
        int64_t n;
        std::string expected;
    };
    // The sources are longer than, equal to and shorter than n; in each case the terminator lands
    // right after the copied units, not at n.
    const Case cases[] = {{"abcdef", 3, "abc"}, {"abc", 3, "abc"}, {"ab", 3, "ab"}};
    for (const Case& c : cases) {
        char d[8];
        memset(d, 'x', sizeof d);
        Str_NCpy(d, c.source, c.n);
        EXPECT_EQ(std::string(d), c.expected);
        EXPECT_EQ(d[c.expected.size()], 0);
    }
    char d[4] = {'x', 'x', 'x', 0};
    Str_NCpy(d, "abc", 0);
    EXPECT_STREQ(d, "xxx");  // n = 0 writes nothing

    char16_t w[8] = u"ab";
    // At most 2 units of the source are appended after "ab", and the result is terminated.
    WStr_NCat(w, u"cdef", 2);
    EXPECT_EQ(std::u16string(w), u"abcd");
}

TEST(Str, Ordering) {
    EXPECT_EQ(Str_NCmp("ab", "ab", 10), 0);
    EXPECT_EQ(Str_ICmp("abc", "ABD"), 'c' - 'D');  // 31: unfolded difference
    EXPECT_EQ(Str_ICmp("HeLLo", "hello"), 0);
    EXPECT_LT(Str_Cmp("\xC3\xA9", "a"), 0);  // bytes order as signed
    EXPECT_GT(WStr_Cmp(u"\u00E9", u"a"), 0);  // units order as unsigned
    EXPECT_EQ(Str_NICmp("abcX", "ABCy", 3), 0);
    // With n past both ends, the shorter string's terminator meets 'c', so they differ.
    EXPECT_NE(Str_NICmp("ab", "abc", 5), 0);
    // Only the first 5 units are compared, folded, so the differing last unit is never reached.
    EXPECT_EQ(WStr_NICmp(u"PATH\\x", u"path\\y", 5), 0);
}

TEST(Str, TrimAndCase) {
    char s[] = "  a b  ";
    // Leading and trailing spaces go, while the inner space stays.
    EXPECT_STREQ(Str_Trim(s), "a b");
    char t[] = "\tx ";
    EXPECT_STREQ(Str_Trim(t), "\tx");  // only spaces count
    char u[] = "MiXeD-9";
    EXPECT_STREQ(Str_Lwr(u), "mixed-9");
    char16_t w[] = u"\u00C9A";
    WStr_Lwr(w);
    EXPECT_EQ(std::u16string(w), u"\u00C9a");  // ASCII-only folding
}

TEST(Str, IntegerParsing) {
    struct Case {
        const char* text;
        int radix;
        int64_t value;
        int64_t endOffset;
    };
    // Each case pins the value and how far end moves: a tab is not skipped, so "\t3" gives 0 with
    // end at the start; '+' is not taken as a sign; "19" in radix 8 stops after the 1; "z" in
    // radix 36 is 35.
    const Case cases[] = {
        {"  --12abc", 10, 12, 6}, {"ff", 16, 255, 2},  {"+5", 10, 0, 0},
        {"-7", 10, -7, 2},        {"\t3", 10, 0, 0},   {"z", 36, 35, 1},
        {"19", 8, 1, 1},          {"", 10, 0, 0},
    };
    for (const Case& c : cases) {
        const char* end = nullptr;
        EXPECT_EQ(Str_ToL(c.text, &end, c.radix), c.value) << c.text;
        EXPECT_EQ(end - c.text, c.endOffset) << c.text;
    }
    // Overflow wraps instead of being undefined.
    EXPECT_EQ(Str_ToL("99999999999999999999", nullptr, 10), 7766279631452241919);  // mod 2^64
    const char* end = nullptr;
    // The unsigned parse does not take a minus sign: it answers UINT64_MAX and leaves end on the
    // '-'.
    EXPECT_EQ(Str_ToUL("-3", &end, 10), UINT64_MAX);
    EXPECT_EQ(*end, '-');
    EXPECT_EQ(Str_ToUL(" 42", nullptr, 10), 42u);
    const char16_t* wend = nullptr;
    // After the space and the sign, hex digits are read, "1F" giving 31, and end stops on the
    // terminator.
    EXPECT_EQ(WStr_ToL(u" -1F", &wend, 16), -31);
    EXPECT_EQ(*wend, 0);
}

TEST(Str, DecimalParsing) {
    struct Case {
        const char* text;
        double value;
        int64_t endOffset;
    };
    // "1e3" reads only the 1 and stops at the e, so no exponent is parsed; "7." counts the point
    // in the consumed length.
    const Case cases[] = {
        {"-3.05", -3.05, 5}, {"7.", 7, 2},   {"1e3", 1, 1},
        {"0.5", 0.5, 3},     {"12.0045x", 12.0045, 7},
    };
    for (const Case& c : cases) {
        const char* end = nullptr;
        EXPECT_DOUBLE_EQ(Str_ToD(c.text, &end), c.value) << c.text;
        EXPECT_EQ(end - c.text, c.endOffset) << c.text;
    }
    // The digits past a double's precision are still consumed, and the value stays within 1e-15 of
    // the 18-digit fraction.
    EXPECT_NEAR(Str_ToFloat("0.123456789012345678901234"), 0.123456789012345678, 1e-15);
}

// Fractions longer than a double can hold: the digits past its precision
// are read over, so the value stays finite and the parse ends.
TEST(Str, DecimalParsingOfEndlessFractions) {
    struct Case {
        std::string text;
        double value;
    };
    const Case cases[] = {
        {"0." + std::string(400, '1'), 1.0 / 9},
        {"7." + std::string(400, '9'), 8},
        {"-0." + std::string(5000, '0') + "5", 0},
        {"2." + std::string(320, '0') + std::string(320, '7'), 2},
        {"0.0" + std::string(330, '9'), 0.1},
        {"0.99999999999999999", 1},  // the digits round to a power of ten
    };
    for (const Case& c : cases) {
        const char* end = nullptr;
        EXPECT_NEAR(Str_ToD(c.text.c_str(), &end), c.value, 1e-12) << c.text.substr(0, 12);
        // end must reach the very end of the text, so every digit is consumed even after the
        // digits stop adding to the value.
        EXPECT_EQ(end - c.text.c_str(), static_cast<int64_t>(c.text.size())) << c.text.substr(0, 12);
    }
}

TEST(Str, IntegerToText) {
    char b[32];
    // Hex digits come out uppercase with the sign in front; INT64_MIN, whose magnitude does not
    // fit a positive int64_t, still prints in full.
    EXPECT_STREQ(Str_FromInt(-255, b, 16), "-FF");
    EXPECT_STREQ(Str_FromInt(0, b, 10), "0");
    EXPECT_STREQ(Str_FromInt(INT64_MIN, b, 10), "-9223372036854775808");
    char16_t w[32];
    EXPECT_EQ(std::u16string(WStr_FromInt(1234, w, 10)), u"1234");
    const unsigned char bytes[] = {0xAB, 0x01};
    // The byte encoder, unlike Str_FromInt, writes lowercase digits.
    EXPECT_STREQ(Str_HexEncode(bytes, 2, b), "ab01");
}

TEST(Str, Tokens) {
    // Runs of delimiters are skipped, so the leading ",," and the inner ",," yield no empty
    // tokens, and after "b" the cursor yields null.
    char text[] = ",,a,,b";
    char* cursor = text;
    EXPECT_STREQ(Str_Tok(&cursor, ","), "a");
    EXPECT_STREQ(Str_Tok(&cursor, ","), "b");
    EXPECT_EQ(Str_Tok(&cursor, ","), nullptr);
    char other[] = "x,y";
    cursor = other;
    EXPECT_EQ(Str_Tok(&cursor, ""), other);  // no delimiters: unchanged
    EXPECT_EQ(cursor, other);
    char* none = nullptr;
    // A null cursor answers null.
    EXPECT_EQ(Str_Tok(&none, ","), nullptr);
    char trailing[] = "a,,";
    cursor = trailing;
    EXPECT_STREQ(Str_Tok(&cursor, ","), "a");
    // Trailing delimiters alone produce no token.
    EXPECT_EQ(Str_Tok(&cursor, ","), nullptr);
}

TEST(Str, SplitIntsReportsOnlyWhatItStored) {
    int v[10] = {};
    // A trailing separator adds no empty number; the count covers only the values stored.
    EXPECT_EQ(Str_SplitInts("1,2,", ',', v, 10), 2);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[1], 2);
    int date[3] = {};
    // With room for 3 values, the fourth field is dropped and 3 comes back.
    EXPECT_EQ(Str_SplitInts("2024-02-29-7", '-', date, 3), 3);
    EXPECT_EQ(date[2], 29);
    int time[2] = {};
    // The leading zero does not change the radix: "09" gives 9.
    EXPECT_EQ(Str_SplitInts("09:30", ':', time, 2), 2);
    EXPECT_EQ(time[0], 9);
    EXPECT_EQ(Str_SplitInts("", ',', v, 10), 0);
    // A null destination stores nothing and answers 0.
    EXPECT_EQ(Str_SplitInts("5", ',', nullptr, 10), 0);
}

TEST(Str, DuplicatesAndBlobs) {
    MemPtr<char> d(Str_Dup("abc"));
    EXPECT_STREQ(d.get(), "abc");
    MemPtr<char16_t> w(WStr_NDup(u"abcdef", 3));
    EXPECT_EQ(std::u16string(w.get()), u"abc");
    // The duplicate holds a 4-byte length followed by the bytes, the embedded 0 included, as the
    // checks below read it.
    MemPtr<unsigned char> blob(static_cast<unsigned char*>(Mem_BlobDup("x\0y", 3)));
    uint32_t length;
    memcpy(&length, blob.get(), 4);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(memcmp(blob.get() + 4, "x\0y", 3), 0);
}

namespace {
struct Keyed {
    int key;
    int order;
};
// Subtraction gives the order; the keys in these tests are small enough that it cannot overflow.
int CompareKeyed(const void* a, const void* b, void*) {
    return static_cast<const Keyed*>(a)->key - static_cast<const Keyed*>(b)->key;
}
// Takes the sought int as its first argument and a record as its second.
int CompareKey(const void* key, const void* record, void*) {
    return *static_cast<const int*>(key) - static_cast<const Keyed*>(record)->key;
}
}  // namespace

TEST(Sort, InsertionSortPlacesEqualRecordsInReverse) {
    // Two records share key 2; their order fields show which of the two ends up first.
    Keyed r[] = {{2, 0}, {1, 1}, {2, 2}};
    Sort_Insertion(r, 3, sizeof(Keyed), CompareKeyed, nullptr);
    EXPECT_EQ(r[0].key, 1);
    EXPECT_EQ(r[1].order, 2);  // the second 2 first
    EXPECT_EQ(r[2].order, 0);
}

TEST(Sort, BinarySearch) {
    std::vector<Keyed> r;
    for (int i = 0; i < 50; ++i) r.push_back({i * 3, i});
    for (int key : {0, 3, 75, 147}) {
        auto* hit = static_cast<Keyed*>(
            Search_Binary(&key, r.data(), r.size(), sizeof(Keyed), CompareKey, nullptr));
        ASSERT_NE(hit, nullptr) << key;
        EXPECT_EQ(hit->key, key);
    }
    // The keys are the multiples of 3 from 0 to 147, so 4 falls between two records, and -1 and
    // 148 lie outside the range.
    for (int key : {-1, 4, 148}) {
        EXPECT_EQ(Search_Binary(&key, r.data(), r.size(), sizeof(Keyed), CompareKey, nullptr),
                  nullptr);
    }
    int key = 0;
    // A count of 0 answers null.
    EXPECT_EQ(Search_Binary(&key, r.data(), 0, sizeof(Keyed), CompareKey, nullptr), nullptr);
}
