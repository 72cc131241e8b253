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
