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

// A walk down the slots, a batch at a time, that removes each batch's
// members and, with them, members the walk has not reached (as deleting an
// element takes its children): every member is met or removed, and the
// first walk leaves at most the run that wraps from the last slot to the
// first (a walk up the slots would leave every member that a removal moved
// down behind it). Each walk reads every slot once. The addresses are
// random, so that members share their home slots as real ones do.
TEST(PtrSet, AWalkDownTheSlotsMeetsTheMembersThatRemovalsMove) {
    for (int64_t batchSize : {1, 7, 256}) {
        CPtrSet set;
        std::unordered_set<const void*> model;
        std::vector<const void*> members;
        uint64_t state = 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(batchSize);
        auto next = [&state] {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            return state;
        };
        while (members.size() < 60000) {
            const void* p = reinterpret_cast<const void*>(uintptr_t{0x10000} + (next() >> 20) * 16);
            if (model.insert(p).second) {
                ASSERT_EQ(set.Add(p), 1);
                members.push_back(p);
            }
        }
        const uint64_t slots = set.Slots();
        const uint64_t before = set.SlotsWalked();
        int walks = 0;
        int64_t leftByTheFirst = 0;
        std::vector<const void*> batch(static_cast<size_t>(batchSize));
        while (set.GetCount() > 0) {
            ASSERT_LT(++walks, 10) << batchSize;
            uint64_t cursor = set.Slots();
            for (int64_t n; (n = set.Take(&cursor, batch.data(), batchSize)) > 0;) {
                for (int64_t i = 0; i < n; ++i) {
                    if (!set.Contains(batch[i])) continue;
                    ASSERT_EQ(model.erase(batch[i]), 1u);
                    ASSERT_EQ(set.Remove(batch[i]), 1);
                    // Now and then a member elsewhere goes too.
                    if (next() % 4 == 0) {
                        const void* other = members[next() % members.size()];
                        ASSERT_EQ(set.Remove(other), static_cast<int>(model.erase(other)));
                    }
                }
            }
            if (walks == 1) leftByTheFirst = set.GetCount();
        }
        EXPECT_TRUE(model.empty()) << batchSize;
        EXPECT_LE(leftByTheFirst, 16) << batchSize;
        EXPECT_EQ(set.SlotsWalked() - before, static_cast<uint64_t>(walks) * slots) << batchSize;
        uint64_t cursor = set.Slots();
        const void* out[1];
        EXPECT_EQ(set.Take(&cursor, out, 1), 0);
    }
}

}  // namespace
