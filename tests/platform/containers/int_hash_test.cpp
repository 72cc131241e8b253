/*
 * Tests IntHash, a table from 64-bit keys to pointers whose bucket count is fixed at creation and
 * whose keys go to bucket key mod n. Setting a value returns the value it replaced, and setting
 * null removes the key. Lookup answers null for a missing key. ForEach runs through the buckets in
 * order and through each chain in insertion order, and its callback may remove the very key it is
 * visiting.
 */
#include "platform/containers/int_hash.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>


namespace {
int g_values[20];
void* V(int i) { return &g_values[i]; }

// State handed to Visit through ForEach's user pointer: it records each visited key and, when
// removeEach is set, removes that key from the table during the walk.
struct Walk {
    IntHash* table;
    std::vector<uint64_t> keys;
    bool removeEach;
};

void Visit(uint64_t key, void*, void* user) {
    auto* walk = static_cast<Walk*>(user);
    walk->keys.push_back(key);
    if (walk->removeEach) IntHash_Set(walk->table, key, nullptr);
}
}  // namespace

TEST(IntHash, SetReplacesAppendsAndRemoves) {
    IntHash* t = IntHash_Create(7);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(IntHash_Set(t, 3, nullptr), nullptr);  // a missing key with null adds nothing
    EXPECT_EQ(t->entryCount, 0u);
    EXPECT_EQ(IntHash_Set(t, 3, V(1)), nullptr);
    EXPECT_EQ(IntHash_Set(t, 3, V(2)), V(1));
    EXPECT_EQ(IntHash_Lookup(t, 3), V(2));
    // 10 mod 7 is 3, so this lookup searches the chain that holds key 3 and has to compare whole
    // keys to miss.
    EXPECT_EQ(IntHash_Lookup(t, 10), nullptr);  // same bucket, other key
    // Removing hands back the last value, V(2), and the count returns to zero.
    EXPECT_EQ(IntHash_Set(t, 3, nullptr), V(2));
    EXPECT_EQ(IntHash_Lookup(t, 3), nullptr);
    EXPECT_EQ(t->entryCount, 0u);
    // Address-sized keys land by key mod n.
    uint64_t big = 0xFFFFFFFFFFFFFFF0ull;
    IntHash_Set(t, big, V(3));
    EXPECT_EQ(IntHash_Lookup(t, big), V(3));
    IntHash_Free(t);

    // Zero buckets is refused, while a null table is accepted by both Lookup and Free.
    EXPECT_EQ(IntHash_Create(0), nullptr);
    EXPECT_EQ(IntHash_Lookup(nullptr, 1), nullptr);
    IntHash_Free(nullptr);
}

TEST(IntHash, ForEachGoesByBucketThenChainAndToleratesRemoval) {
    IntHash* t = IntHash_Create(3);
    ASSERT_NE(t, nullptr);
    for (uint64_t k : {4, 2, 7, 3, 1, 6}) IntHash_Set(t, k, V(static_cast<int>(k)));
    Walk walk{t, {}, false};
    IntHash_ForEach(t, Visit, &walk);
    // Bucket 0: 3, 6; bucket 1: 4, 7, 1; bucket 2: 2; chains in insertion order.
    EXPECT_EQ(walk.keys, (std::vector<uint64_t>{3, 6, 4, 7, 1, 2}));

    Walk removing{t, {}, true};
    // Every key is still reported although each one is removed as it is met, so removing the
    // current entry does not cut the walk short.
    IntHash_ForEach(t, Visit, &removing);
    EXPECT_EQ(removing.keys.size(), 6u);
    EXPECT_EQ(t->entryCount, 0u);
    IntHash_Free(t);
}
