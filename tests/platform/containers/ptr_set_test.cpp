// The pointer set against a model: long runs of adds and removes over
// addresses that crowd a few slots, so that removal has runs to close up.
#include "platform/containers/ptr_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <unordered_set>
#include <vector>

namespace {

const void* Address(uint64_t n) {
    return reinterpret_cast<const void*>(uintptr_t{0x10000} + n * 16);
}

TEST(PtrSet, FollowsAModelThroughAddsAndRemoves) {
    CPtrSet set;
    std::unordered_set<const void*> model;
    EXPECT_FALSE(set.Contains(nullptr));
    EXPECT_EQ(set.Add(nullptr), 0);
    EXPECT_EQ(set.Any(), nullptr);
    uint32_t seed = 7;
    for (int step = 0; step < 60000; ++step) {
        seed = seed * 1664525u + 1013904223u;
        // A growing pool of addresses, then a shrinking one, so the set
        // grows through several sizes and empties again.
        const uint64_t pool = step < 30000 ? 1 + step / 10 : 1 + (60000 - step) / 10;
        const void* p = Address((seed >> 8) % pool);
        if ((seed >> 4) % 3 != 0 && step < 45000) {
            ASSERT_EQ(set.Add(p), model.insert(p).second ? 1 : 0) << step;
        } else {
            ASSERT_EQ(set.Remove(p), static_cast<int>(model.erase(p))) << step;
        }
        ASSERT_EQ(set.GetCount(), static_cast<int64_t>(model.size()));
        if (step % 997 == 0) {
            for (uint64_t n = 0; n < pool + 8; ++n)
                ASSERT_EQ(set.Contains(Address(n)), model.count(Address(n)) != 0) << step;
        }
    }
    // Emptying through Any, as the engine's stop does.
    std::vector<const void*> taken;
    while (const void* p = set.Any()) {
        ASSERT_EQ(set.Remove(p), 1);
        taken.push_back(p);
    }
    EXPECT_EQ(taken.size(), model.size());
    for (const void* p : taken) EXPECT_EQ(model.count(p), 1u);
    EXPECT_EQ(set.GetCount(), 0);
}

}  // namespace
