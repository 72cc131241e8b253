/*
 * Tests CByteBuffer and XCritSec. The buffer tests check that capacity grows in whole steps of the
 * constructor's size, and that bad ranges, sizes or patterns leave the contents unchanged. The
 * lock test checks that the holding thread can lock again while another thread waits for the last
 * unlock.
 */
#include "network/http/byte_buffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "network/http/xcrit_sec.h"

namespace {
// Copies exactly GetLength bytes from GetData so that contents can be compared as text.
std::string Text(const CByteBuffer& b) {
    return std::string(reinterpret_cast<const char*>(b.GetData()), static_cast<size_t>(b.GetLength()));
}
}  // namespace

TEST(ByteBuffer, CapacityGrowsInWholeSteps) {
    CByteBuffer b(1024);
    EXPECT_EQ(b.GetCapacity(), 0);
    EXPECT_EQ(b.GetData(), nullptr);
    EXPECT_EQ(b.Append("x", 1), 1);
    EXPECT_EQ(b.GetCapacity(), 1024);
    std::string more(1024, 'y');
    // One plus 1024 bytes is 1025, which needs a second 1024-byte step, so capacity becomes 2048.
    EXPECT_EQ(b.Append(more.data(), 1024), 1025);
    EXPECT_EQ(b.GetCapacity(), 2048);
    EXPECT_EQ(b.GetFreeSpace(), 2048 - 1025);
    // Nothing to append answers the current length.
    EXPECT_EQ(b.Append(nullptr, 5), 1025);
    EXPECT_EQ(b.Append("z", 0), 1025);
    EXPECT_EQ(b.AppendString(""), 0);
    EXPECT_EQ(b.AppendString("ab"), 1027);
    // An impossible size leaves the buffer as it was.
    EXPECT_EQ(b.Grow(INT64_MAX), 0);
    EXPECT_EQ(b.GetCapacity(), 2048);
    EXPECT_EQ(b.ReserveTail(INT64_MAX), nullptr);
    EXPECT_EQ(b.GetLength(), 1027);
}

TEST(ByteBuffer, EraseMovesTheRestDownAndIgnoresBadRanges) {
    CByteBuffer b(1024);
    b.AppendString("0123456789");
    b.Erase(2, 3);
    EXPECT_EQ(Text(b), "0156789");
    b.Erase(5, 100);  // clamped
    EXPECT_EQ(Text(b), "01567");
    // Each pair is rejected: position 5 equals the length, position 9 is past the end, -1 is
    // negative, a count of 0 erases nothing, and -3 is a negative count.
    for (auto [pos, n] : {std::pair<int64_t, int64_t>{5, 1}, {9, 1}, {-1, 2}, {0, 0}, {1, -3}}) {
        b.Erase(pos, n);
        EXPECT_EQ(Text(b), "01567") << pos << "," << n;
    }
    uint8_t* data = b.GetData();
    b.Erase(0, b.GetLength());
    EXPECT_EQ(b.GetLength(), 0);
    EXPECT_EQ(b.GetData(), data);  // storage kept for reuse
    EXPECT_EQ(b.GetCapacity(), 1024);
}

TEST(ByteBuffer, FindNeedsThePatternWhollyInsideTheData) {
    CByteBuffer b(1024);
    b.AppendString("HTTP/1.1 200\r\n\r");
    // The data ends in "\r\n\r", so the fourth byte of the pattern is not there.
    EXPECT_EQ(b.Find("\r\n\r\n", 0, 4), nullptr);
    // "HTTP/1.1 200" is 12 bytes long, so the first CRLF starts at offset 12.
    EXPECT_EQ(b.Find("\r\n", 0, 2), b.GetData() + 12);
    EXPECT_EQ(b.Find("\r\n", 13, 2), nullptr);
    EXPECT_EQ(b.Find("H", b.GetLength(), 1), nullptr);
    EXPECT_EQ(b.Find("H", -1, 1), nullptr);
    b.AppendString("\n");
    EXPECT_EQ(b.Find("\r\n\r\n", 0, 4), b.GetData() + 12);
}

TEST(ByteBuffer, ReserveTailThenSetLength) {
    CByteBuffer b(1024);
    b.AppendString("ab");
    uint8_t* tail = b.ReserveTail(3000);
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(tail, b.GetData() + 2);
    // 2 bytes plus 3000 reserved is 3002, which rounds up to three 1024-byte steps: 3072.
    EXPECT_EQ(b.GetCapacity(), 3072);
    tail[0] = 'c';
    b.SetLength(3);
    EXPECT_EQ(Text(b), "abc");
    b.SetLength(1 << 20);  // never beyond the storage
    EXPECT_EQ(b.GetLength(), 3072);
    b.Reset();
    EXPECT_EQ(b.GetLength(), 0);
    EXPECT_EQ(b.Reserve(10), b.GetData());
}

TEST(XCritSec, OwnerLocksAgainAndOthersWait) {
    XCritSec lock;
    lock.Lock();
    lock.Lock();  // recursive
    std::atomic<int> entered{0};
    // This thread can enter only after both of the owner's Unlock calls.
    std::thread other([&] {
        lock.Lock();
        entered = 1;
        lock.Unlock();
    });
    lock.Unlock();
    EXPECT_EQ(entered.load(), 0);  // still held once
    lock.Unlock();
    other.join();
    EXPECT_EQ(entered.load(), 1);
}
