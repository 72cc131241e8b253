/*
 * Tests pin down how CBuffer grows, inserts, deletes, pads and trades storage, and how the
 * CDWordArray, CArray and CPtrArray containers handle indexes, ranges and swaps. Capacity is
 * checked after each step, so the expected growth rule is visible in the numbers: whole multiples
 * of the step given to the constructor, at least doubling. Out-of-range positions are expected to
 * be refused with -1, 0 or null and to leave the contents unchanged. The helpers turn a container
 * into a std::string or std::vector so one EXPECT_EQ compares the whole contents, including the
 * length.
 */
#include "platform/containers/buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/containers/array.h"

namespace {
// Copies exactly GetLength bytes, so bytes a Delete leaves behind the used part never show up in a
// comparison.
std::string Bytes(const CBuffer& b) {
    return std::string(reinterpret_cast<const char*>(b.GetData()), static_cast<size_t>(b.GetLength()));
}

// Reads through GetAt up to GetSize, so comparing with a vector also checks the element count.
std::vector<int64_t> Values(const CDWordArray& a) {
    std::vector<int64_t> out;
    for (int64_t i = 0; i < a.GetSize(); ++i) out.push_back(a.GetAt(i));
    return out;
}

// Element i gets i * 10; for example, n = 3 gives 0, 10, 20, the values later expectations are
// written against.
void Fill(CDWordArray& a, int64_t n) {
    for (int64_t i = 0; i < n; ++i) a.Add(i * 10);
}
}  // namespace

// Insert and Append return the new length. A position equal to the length is accepted and appends,
// as the insert at 10 shows.
TEST(Buffer, GrowsInWholeStepsAndInsertsAnywhere) {
    CBuffer b(8);
    EXPECT_EQ(b.GetCapacity(), 8);
    EXPECT_EQ(b.Append("abcdef", 6), 6);
    EXPECT_EQ(b.GetCapacity(), 8);
    EXPECT_EQ(b.Insert(3, "XYZ", 3), 9);  // 9 bytes: rounded up to 16
    EXPECT_EQ(b.GetCapacity(), 16);
    EXPECT_EQ(Bytes(b), "abcXYZdef");
    EXPECT_EQ(b.Insert(0, "0", 1), 10);
    EXPECT_EQ(b.Insert(10, "!", 1), 11);
    EXPECT_EQ(Bytes(b), "0abcXYZdef!");

    CBuffer other(4);
    other.Append("++", 2);
    // Appending another buffer takes its used bytes, not its capacity: 11 + 2 gives 13.
    EXPECT_EQ(b.Append(other), 13);
    EXPECT_EQ(Bytes(b), "0abcXYZdef!++");
}

TEST(Buffer, GrowsByDoublingSoByteByByteFillsCopyLittle) {
    // One step at a time would reallocate (and copy everything) 8,192 times
    // for 64 KB; doubling does it about a dozen times.
    CBuffer b(8);
    // Counts every capacity change; each new capacity must stay a whole multiple of the step 8.
    int64_t growths = 0, capacity = b.GetCapacity();
    for (int64_t i = 0; i < (int64_t{1} << 16); ++i) {
        ASSERT_EQ(b.Append("x", 1), i + 1);
        if (b.GetCapacity() != capacity) {
            ++growths;
            capacity = b.GetCapacity();
            EXPECT_EQ(capacity % 8, 0);
        }
    }
    // Doubling from 8 to 65,536 takes 13 growths, so 16 leaves some slack.
    EXPECT_LE(growths, 16);
    // Capacity may overshoot the length by at most a factor of two.
    EXPECT_LE(b.GetCapacity(), int64_t{2} << 16);
}

TEST(Buffer, CopyingConstructorStartsWithoutStorage) {
    // Five bytes with a step of 4 are rounded up to two whole steps, 8.
    CBuffer b("hello", 5, 4);
    EXPECT_EQ(Bytes(b), "hello");
    EXPECT_EQ(b.GetCapacity(), 8);
}

TEST(Buffer, RefusesPositionsOutsideTheData) {
    CBuffer b(4);
    b.Append("abc", 3);
    // A position past the length, a negative position or a negative count all return -1 and change
    // nothing, as the next check confirms.
    EXPECT_EQ(b.Insert(4, "x", 1), -1);
    EXPECT_EQ(b.Insert(-1, "x", 1), -1);
    EXPECT_EQ(b.Insert(1, "x", -2), -1);
    EXPECT_EQ(Bytes(b), "abc");
    b.SetLength(b.GetCapacity() + 1);  // would expose memory the buffer lacks
    // The refused SetLength leaves the old length of 3.
    EXPECT_EQ(b.GetLength(), 3);
    // Shrinking only moves the length; the data before it is kept.
    b.SetLength(1);
    EXPECT_EQ(Bytes(b), "a");
}

TEST(Buffer, DeleteClampsToTheData) {
    struct Case {
        int64_t position, count;
        std::string expected;
    };
    // A count running past the end stops at the end ({3, 10} keeps "abc"). A position at the
    // length or below zero deletes nothing. Capacity stays 8 in every case.
    const Case cases[] = {
        {3, 10, "abc"}, {0, 2, "cde"}, {1, 1, "acde"}, {5, 1, "abcde"},
        {-1, 2, "abcde"}, {2, 0, "abcde"}, {0, 5, ""},
    };
    for (const Case& c : cases) {
        CBuffer b("abcde", 5, 8);
        b.Delete(c.position, c.count);
        EXPECT_EQ(Bytes(b), c.expected) << c.position << "," << c.count;
        EXPECT_EQ(b.GetCapacity(), 8);
    }
    CBuffer b("abcde", 5, 8);
    b.DeleteFront(2);
    EXPECT_EQ(Bytes(b), "cde");
}

TEST(Buffer, ZeroPadTerminatesWithoutChangingTheLength) {
    // ZeroPad writes zero bytes after the data without counting them in the length.
    CBuffer exact("hello", 5, 5);  // capacity exactly 5: the pad must grow it
    exact.ZeroPad(1);
    EXPECT_EQ(exact.GetLength(), 5);
    ASSERT_GE(exact.GetCapacity(), 6);
    EXPECT_EQ(exact.GetData()[5], 0);

    CBuffer slack(16);
    slack.Append("abcdefgh", 8);
    // After the delete the length is 4, but "efgh" still sits in bytes 4 to 7.
    slack.Delete(4, 4);  // "efgh" stays behind the used part
    slack.ZeroPad(2);
    // ZeroPad(2) zeroes bytes 4 and 5, so the data now reads as the C string "abcd".
    EXPECT_STREQ(reinterpret_cast<const char*>(slack.GetData()), "abcd");
    EXPECT_EQ(slack.GetData()[5], 0);
}

// Two buffers trade what they hold, and each grows afterwards by the step
// that came with its storage; with itself or nothing, a buffer stays.
TEST(Buffer, ExchangeTradesStorageLengthAndStep) {
    CBuffer a(4);
    a.Append("abcdef", 6);
    CBuffer b(32);
    b.Append("xy", 2);
    // Records the data pointers so the checks below prove the storage itself moved rather than its
    // bytes.
    const uint8_t* aData = a.GetData();
    const uint8_t* bData = b.GetData();
    a.Exchange(&b);
    EXPECT_EQ(Bytes(a), "xy");
    EXPECT_EQ(Bytes(b), "abcdef");
    EXPECT_EQ(a.GetData(), bData);
    EXPECT_EQ(b.GetData(), aData);
    EXPECT_EQ(a.GetCapacity(), 32);
    // b now holds a's old block: 6 bytes rounded up to steps of 4 gave 8.
    EXPECT_EQ(b.GetCapacity(), 8);
    b.Append("ghijklmnopq", 11);  // 17 bytes: twice 8 is short, so 17 in whole steps of 4
    EXPECT_EQ(b.GetCapacity(), 20);
    // Exchanging with itself or with null keeps a's contents.
    a.Exchange(&a);
    a.Exchange(nullptr);
    EXPECT_EQ(Bytes(a), "xy");

    CDWordArray values(16);
    Fill(values, 3);
    CDWordArray empty(16);
    // Arrays trade their contents the same way; the previously empty array ends up holding 0, 10,
    // 20.
    values.Exchange(&empty);
    EXPECT_EQ(values.GetSize(), 0);
    EXPECT_EQ(Values(empty), (std::vector<int64_t>{0, 10, 20}));
}

TEST(Array, IndexChecksAnswerNullOrZero) {
    CDWordArray a(16);
    Fill(a, 3);
    EXPECT_EQ(a.GetSize(), 3);
    // Indexes at or beyond the size, or below zero, give null from ElementAt and 0 from GetAt.
    EXPECT_EQ(a.ElementAt(3), nullptr);
    EXPECT_EQ(a.ElementAt(-1), nullptr);
    EXPECT_EQ(a.GetAt(7), 0);
    int64_t v = 99;
    // SetAt returns 1 on success and 0 for an index outside the data, which leaves the value
    // unchanged.
    EXPECT_EQ(a.SetAt(3, &v), 0);
    EXPECT_EQ(a.SetAt(1, &v), 1);
    // Out-of-range removals are ignored, which the following check confirms.
    a.RemoveAt(5);
    a.RemoveAt(-1);
    EXPECT_EQ(Values(a), (std::vector<int64_t>{0, 99, 20}));
    a.RemoveAt(0);
    EXPECT_EQ(Values(a), (std::vector<int64_t>{99, 20}));
    // InsertAt accepts positions up to the size and returns the new size, or -1 past it.
    EXPECT_EQ(a.InsertAt(3, 1), -1);  // past the end
    EXPECT_EQ(a.InsertAt(2, 1), 3);
    EXPECT_EQ(a.InsertAt(0, 7), 4);
    EXPECT_EQ(Values(a), (std::vector<int64_t>{7, 99, 20, 1}));

    // With an element size of 0, Add returns 0 and nothing is stored.
    CArray zero(0, 8);
    EXPECT_EQ(zero.Add("x"), 0);
    EXPECT_EQ(zero.GetSize(), 0);
}

TEST(Array, TruncateKeepsTheRange) {
    struct Case {
        int64_t first, end;
        std::vector<int64_t> expected;
    };
    // Truncate keeps [first, end). A negative first or an end past the data cuts nothing on that
    // side, and an empty range empties the array.
    const Case cases[] = {
        {1, 3, {10, 20}},
        {0, 5, {0, 10, 20, 30, 40}},
        {-1, 2, {0, 10}},          // no front cut
        {2, 9, {20, 30, 40}},      // end beyond the data: no tail cut
        {4, 4, {}},
        {0, 0, {}},
    };
    for (const Case& c : cases) {
        CDWordArray a(16);
        Fill(a, 5);
        a.Truncate(c.first, c.end);
        EXPECT_EQ(Values(a), c.expected) << c.first << ".." << c.end;
    }
}

TEST(Array, SwapExchangesElements) {
    // Elements of 3 bytes each; ElementAt yields their bytes, which memcmp compares.
    CArray a(3, 9);
    a.Add("abc");
    a.Add("def");
    EXPECT_EQ(a.Swap(0, 1), 1);
    EXPECT_EQ(memcmp(a.ElementAt(0), "def", 3), 0);
    EXPECT_EQ(memcmp(a.ElementAt(1), "abc", 3), 0);
    // Swapping an index with itself succeeds; an index past the size returns 0.
    EXPECT_EQ(a.Swap(1, 1), 1);
    EXPECT_EQ(a.Swap(0, 2), 0);
}

TEST(Array, PointerArrayFindsAndReplaces) {
    int x = 0, y = 0, z = 0;
    CPtrArray a(128);
    // Add and InsertAt return the new size; Find returns the index of the first equal element, or
    // -1.
    EXPECT_EQ(a.Add(&x), 1);
    EXPECT_EQ(a.Add(&y), 2);
    EXPECT_EQ(a.InsertAt(0, &z), 3);
    EXPECT_EQ(a.Find(&y), 2);
    EXPECT_EQ(a.Find(nullptr), -1);
    EXPECT_EQ(a.SetAt(2, &x), 1);
    // After SetAt(2, &x), x sits at both 1 and 2, so Find gives the lower index.
    EXPECT_EQ(a.Find(&x), 1);  // first equal element
    EXPECT_EQ(a.SetAt(3, &x), 0);
    EXPECT_EQ(a.GetAt(3), nullptr);
    EXPECT_EQ(a.GetAt(0), &z);
    // Many elements: growth by 128-byte steps keeps every pointer.
    CPtrArray big(128);
    for (intptr_t i = 0; i < 1000; ++i) big.Add(reinterpret_cast<void*>(i));
    // Capacity is counted in bytes and grows in whole 128-byte steps; the last of 1000 pointers
    // survives every growth.
    EXPECT_EQ(big.GetCapacity() % 128, 0);
    EXPECT_EQ(big.GetAt(999), reinterpret_cast<void*>(999));
}
