/*
 * Tests the basic Mem_ calls: zero-size and overflowing requests, growth that keeps contents,
 * Mem_Free answering null, pattern fill, and unsigned byte comparison.
 */
#include "platform/base/mem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(Mem, ZeroSizeRequestsGiveAZeroedFourByteBlock) {
    // A zero in either Calloc argument is a zero-size request like Alloc(0); each gives four
    // zeroed bytes, and Mem_Free answers null.
    for (void* block : {Mem_Alloc(0), Mem_Calloc(0, 8), Mem_Calloc(8, 0)}) {
        ASSERT_NE(block, nullptr);
        const unsigned char zero[4] = {};
        EXPECT_EQ(memcmp(block, zero, 4), 0);
        EXPECT_EQ(Mem_Free(block), nullptr);
    }
}

TEST(Mem, CallocRefusesAnOverflowingProduct) {
    // (2^64 - 1)/2 times 3 passes 64 bits, so the call answers null instead of a short block; 16 ×
    // 4 gives 64 zeroed bytes.
    EXPECT_EQ(Mem_Calloc(UINT64_MAX / 2, 3), nullptr);
    void* block = Mem_Calloc(16, 4);
    ASSERT_NE(block, nullptr);
    const unsigned char zero[64] = {};
    EXPECT_EQ(memcmp(block, zero, 64), 0);
    Mem_Free(block);
}

TEST(Mem, ReallocKeepsContentsAndFreeOfNullIsHarmless) {
    auto* block = static_cast<char*>(Mem_Alloc(4));
    memcpy(block, "abc", 4);
    block = static_cast<char*>(Mem_Realloc(block, 4096));
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block, "abc");
    Mem_Free(block);
    EXPECT_EQ(Mem_Free(nullptr), nullptr);
}

TEST(Mem, FillRepeatsThePatternAndCutsTheLastCopy) {
    struct Case {
        std::string pattern;
        size_t length;
        std::string expected;
    };
    const Case cases[] = {
        {"abcd", 10, "abcdabcdab"},
        {"abcdefgh", 3, "abc"},
        {"x", 5, "xxxxx"},
        {"ab", 2, "ab"},
    };
    for (const Case& c : cases) {
        std::string out(c.length, '?');
        Mem_Fill(out.data(), out.size(), c.pattern.data(), c.pattern.size());
        EXPECT_EQ(out, c.expected) << c.pattern << " into " << c.length;
    }
}

TEST(Mem, CompareTreatsBytesAsUnsigned) {
    // 0x80 compares above 0x01 as an unsigned byte, where a signed char would be negative; a zero
    // length compares equal.
    const unsigned char a[] = {0x80}, b[] = {0x01};
    EXPECT_GT(Mem_Compare(a, b, 1), 0);
    EXPECT_EQ(Mem_Compare(a, b, 0), 0);
}
