#include "platform/base/mem_pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

// Pools with the given limit for the test's length (the sanitized build
// keeps nothing by default), starting and ending empty.
class MemPoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        MemPool_Release();
        previous_ = MemPool_SetLimit(4096);
    }
    void TearDown() override {
        MemPool_Release();
        MemPool_SetLimit(previous_);
    }

private:
    int64_t previous_ = 0;
};

}  // namespace

// A freed block serves the next request of its size class, whole; other
// classes and oversized requests never get it.
TEST_F(MemPoolTest, ReusesBlocksWithinTheirClass) {
    auto* a = static_cast<char*>(MemPool_Alloc(600));
    ASSERT_NE(a, nullptr);
    memset(a, 1, 600);
    MemPool_Free(a, 600);
    EXPECT_EQ(MemPool_KeptBytes(), 608);  // rounded up to its class

    auto* other = static_cast<char*>(MemPool_Alloc(300));
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, a);
    auto* same = static_cast<char*>(MemPool_Alloc(601));  // same class as 600
    EXPECT_EQ(same, a);
    memset(same, 2, 601);
    EXPECT_EQ(MemPool_KeptBytes(), 0);

    auto* large = static_cast<char*>(MemPool_Alloc(kMemPoolLargestClass + 1));
    ASSERT_NE(large, nullptr);
    memset(large, 3, kMemPoolLargestClass + 1);
    MemPool_Free(large, kMemPoolLargestClass + 1);
    EXPECT_EQ(MemPool_KeptBytes(), 0);  // never kept

    MemPool_Free(other, 300);
    MemPool_Free(same, 601);
    MemPool_Free(nullptr, 16);
    EXPECT_EQ(MemPool_KeptBytes(), 304 + 608);
    EXPECT_EQ(MemPool_Release(), 304 + 608);
    EXPECT_EQ(MemPool_KeptBytes(), 0);

    // A zero-byte request is a block of the smallest class.
    void* empty = MemPool_Alloc(0);
    ASSERT_NE(empty, nullptr);
    MemPool_Free(empty, 0);
    EXPECT_EQ(MemPool_KeptBytes(), 16);
}

// What a thread keeps never passes the limit; the rest goes back at once.
TEST_F(MemPoolTest, KeepsNoMoreThanTheLimit) {
    std::vector<void*> blocks;
    for (int i = 0; i < 20; ++i) blocks.push_back(MemPool_Alloc(512));
    for (void* b : blocks) MemPool_Free(b, 512);
    EXPECT_EQ(MemPool_KeptBytes(), 4096);
    // Under a lower limit what is kept stays, and nothing more is kept.
    MemPool_SetLimit(0);
    void* b = MemPool_Alloc(100);
    MemPool_Free(b, 100);
    EXPECT_EQ(MemPool_KeptBytes(), 4096);
    EXPECT_EQ(MemPool_Release(), 4096);
}

// Each thread keeps its own blocks and gives them back when it ends.
TEST_F(MemPoolTest, PerThread) {
    std::thread worker([] {
        MemPool_Free(MemPool_Alloc(100), 100);
        EXPECT_EQ(MemPool_KeptBytes(), 112);
    });
    worker.join();
    EXPECT_EQ(MemPool_KeptBytes(), 0);
}

// With room for slabs, the blocks of a class are carved one after another
// from a slab: made in a row they lie in a row, so a page's elements walked
// in the order they were made are walked in address order.
TEST_F(MemPoolTest, BlocksOfAClassLieInARowInASlab) {
    MemPool_SetLimit(int64_t(4) << 20);
    std::vector<char*> blocks;
    for (int i = 0; i < 100; ++i) {
        blocks.push_back(static_cast<char*>(MemPool_Alloc(200)));
        ASSERT_NE(blocks.back(), nullptr);
        memset(blocks.back(), i, 200);
    }
    for (size_t i = 1; i < blocks.size(); ++i) EXPECT_EQ(blocks[i], blocks[i - 1] + 208) << i;
    // Another class has slabs of its own.
    auto* other = static_cast<char*>(MemPool_Alloc(40));
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other < blocks.front() || other >= blocks.back() + 208);

    // Freed blocks are kept and counted, and serve the next requests.
    for (char* b : blocks) MemPool_Free(b, 200);
    EXPECT_EQ(MemPool_KeptBytes(), 100 * 208);
    EXPECT_EQ(MemPool_Alloc(200), blocks.back());
    EXPECT_EQ(MemPool_KeptBytes(), 99 * 208);

    // A release gives back what is kept; the slab still in use serves the
    // class on, without counting its free blocks as kept.
    EXPECT_EQ(MemPool_Release(), 99 * 208);
    EXPECT_EQ(MemPool_KeptBytes(), 0);
    auto* again = static_cast<char*>(MemPool_Alloc(200));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again >= blocks.front() && again <= blocks.back()) << "a block of the slab in use";
    memset(again, 7, 200);
    EXPECT_EQ(MemPool_KeptBytes(), 0);
    MemPool_Free(again, 200);
    MemPool_Free(blocks.back(), 200);
    MemPool_Free(other, 40);
    EXPECT_EQ(MemPool_KeptBytes(), 2 * 208 + 48);
    // Nothing of the slabs is in use now: they go back with the release.
    EXPECT_EQ(MemPool_Release(), 2 * 208 + 48);
    EXPECT_EQ(MemPool_KeptBytes(), 0);
}

// The limit bounds slabs and single kept blocks together: past the room for
// one slab, blocks are single heap blocks, kept only while the limit allows.
TEST_F(MemPoolTest, SlabsCountAgainstTheLimit) {
    const int64_t limit = 300 << 10;  // one slab and some
    MemPool_SetLimit(limit);
    std::vector<char*> blocks;
    for (int i = 0; i < 2000; ++i) {
        blocks.push_back(static_cast<char*>(MemPool_Alloc(512)));
        ASSERT_NE(blocks.back(), nullptr);
        memset(blocks.back(), 1, 512);
    }
    // The first ones share the slab; later ones do not fit in it.
    EXPECT_EQ(blocks[1], blocks[0] + 512);
    for (char* b : blocks) MemPool_Free(b, 512);
    EXPECT_GT(MemPool_KeptBytes(), 256 << 10);
    EXPECT_LE(MemPool_KeptBytes(), limit);
    const int64_t kept = MemPool_KeptBytes();
    EXPECT_EQ(MemPool_Release(), kept);
    EXPECT_EQ(MemPool_KeptBytes(), 0);
}

// A slab block freed on another thread is no heap block of its own: it is
// left in its slab, neither given to the heap nor kept by that thread.
TEST_F(MemPoolTest, ASlabBlockFreedOnAnotherThreadStaysInItsSlab) {
    MemPool_SetLimit(int64_t(4) << 20);
    auto* first = static_cast<char*>(MemPool_Alloc(64));
    auto* second = static_cast<char*>(MemPool_Alloc(64));
    ASSERT_EQ(second, first + 64);  // carved from a slab
    std::thread worker([second] {
        MemPool_Free(second, 64);
        EXPECT_EQ(MemPool_KeptBytes(), 0);
    });
    worker.join();
    // The owner's own blocks come and go as ever.
    MemPool_Free(first, 64);
    EXPECT_EQ(MemPool_KeptBytes(), 64);
    EXPECT_EQ(MemPool_Release(), 64);
}
