#include "platform/base/arena.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>

namespace {

constexpr int64_t kBlock = 65536;

// Takes count whole blocks from an arena (a request of a block's size fills
// a block of its own) and answers their addresses.
std::set<char*> FillBlocks(Arena* arena, int count) {
    std::set<char*> blocks;
    for (int i = 0; i < count; ++i) {
        auto* p = static_cast<char*>(Arena_Alloc(arena, kBlock));
        EXPECT_NE(p, nullptr);
        if (!p) break;
        memset(p, 7, kBlock);
        blocks.insert(p);
    }
    return blocks;
}

}  // namespace

// Freed blocks are handed to the thread's next arena instead of fresh
// memory, no more than recent arenas drew, and all go back on request.
TEST(ArenaCache, ReusesBlocksWithinBounds) {
    Arena_ReleaseCache();
    Arena* arena = Arena_Create(kBlock);
    std::set<char*> first = FillBlocks(arena, 8);
    Arena_Free(arena);
    EXPECT_EQ(Arena_CachedBytes(), 8 * kBlock);

    arena = Arena_Create(kBlock);
    std::set<char*> second = FillBlocks(arena, 8);
    EXPECT_EQ(Arena_CachedBytes(), 0);
    EXPECT_EQ(first, second);
    Arena_Free(arena);

    // Arenas that need no blocks: after a few of them the large one's
    // blocks are no longer kept.
    for (int i = 0; i < 8; ++i) {
        Arena* small = Arena_Create(kBlock);
        ASSERT_NE(Arena_Alloc(small, 100), nullptr);
        Arena_Free(small);
    }
    EXPECT_EQ(Arena_CachedBytes(), 0);

    // Blocks of another size and oversized requests are not mixed up: each
    // arena gets blocks of its own size.
    arena = Arena_Create(kBlock);
    FillBlocks(arena, 3);
    Arena_Free(arena);
    Arena* other = Arena_Create(kBlock * 2);
    auto* big = static_cast<char*>(Arena_Alloc(other, kBlock * 2));
    ASSERT_NE(big, nullptr);
    memset(big, 1, kBlock * 2);
    auto* huge = static_cast<char*>(Arena_Alloc(other, kBlock * 5));
    ASSERT_NE(huge, nullptr);
    memset(huge, 1, kBlock * 5);
    Arena_Free(other);
    EXPECT_GT(Arena_ReleaseCache(), 0);
    EXPECT_EQ(Arena_CachedBytes(), 0);
}

// Each thread keeps its own blocks: one thread's frees never reach another's
// cache, and a thread's blocks go when it ends.
TEST(ArenaCache, PerThread) {
    Arena_ReleaseCache();
    std::thread worker([] {
        Arena* arena = Arena_Create(kBlock);
        FillBlocks(arena, 4);
        Arena_Free(arena);
        EXPECT_GT(Arena_CachedBytes(), 0);
    });
    worker.join();
    EXPECT_EQ(Arena_CachedBytes(), 0);
}
