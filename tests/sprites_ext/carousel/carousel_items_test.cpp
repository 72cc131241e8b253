// The carousels' item row with its clamped insert, and the index wrapping.
#include "sprites_ext/carousel/carousel_items.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "graphics/core/engine_state.h"
#include "sprites/base/base_sprite.h"

namespace {

// Insert clamps an index past the end to the count and returns the place it used, while a negative
// index returns -1 and adds nothing: after one append and three inserts the count is 3, in the
// order c, a, b.
TEST(CarouselItems, RowOperations) {
    CEngineState state;
    CBaseSprite a(&state), b(&state), c(&state);
    CarouselItems row;
    EXPECT_TRUE(row.Empty());
    EXPECT_EQ(row.Get(0), nullptr);
    EXPECT_TRUE(row.Append(&a));
    EXPECT_EQ(row.Insert(5, &b), 1);  // past the end: appended
    EXPECT_EQ(row.Insert(0, &c), 0);
    EXPECT_EQ(row.Insert(-1, &c), -1);
    EXPECT_EQ(row.Count(), 3);
    EXPECT_EQ(row.Get(0), &c);
    EXPECT_EQ(row.IndexOf(&b), 2);
    EXPECT_EQ(row.IndexOf(nullptr), -1);
    // Remove returns the place the item held, here 1 behind c, and -1 once it is no longer in the
    // row.
    EXPECT_EQ(row.Remove(&a), 1);
    EXPECT_EQ(row.Remove(&a), -1);
    // An index past the end is ignored, so the count stays at 2.
    row.RemoveAt(7);
    EXPECT_EQ(row.Count(), 2);
    row.Clear();
    EXPECT_EQ(row.Count(), 0);
}

// Membership answered without a walk agrees with the row itself through
// every operation, an item listed twice included: checked against a plain
// vector after each step.
TEST(CarouselItems, MembershipFollowsTheRow) {
    CEngineState state;
    std::vector<std::unique_ptr<CBaseSprite>> items;
    // Enough items for the membership table to grow and its searches to
    // pass one another.
    constexpr int kItems = 40;
    for (int i = 0; i < kItems; ++i) items.emplace_back(new CBaseSprite(&state));
    CarouselItems row;
    std::vector<CBaseSprite*> model;
    // A fixed seed for this small linear congruential generator makes every run take the same 6000
    // steps; each draw yields a value from 0 to n - 1.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int step = 0; step < 6000; ++step) {
        CBaseSprite* item = items[next(kItems)].get();
        // Clear, case 5, can only be drawn on steps 1499, 2999, 4499 and 5999, and then one time
        // in six, so the row usually grows long, with repeated items, between clears.
        switch (next(step % 1500 == 1499 ? 6 : 5)) {
            case 0:
            case 1:
                ASSERT_TRUE(row.Append(item));
                model.push_back(item);
                break;
            case 2: {
                // The place runs from 0 to size + 1, so with three items a draw of 4 must come
                // back as 3, and the model inserts there too.
                const int64_t at = next(static_cast<uint32_t>(model.size()) + 2);
                const int64_t used = row.Insert(at, item);
                const int64_t want = at > static_cast<int64_t>(model.size())
                                         ? static_cast<int64_t>(model.size())
                                         : at;
                ASSERT_EQ(used, want);
                model.insert(model.begin() + want, item);
                break;
            }
            case 3: {
                auto it = std::find(model.begin(), model.end(), item);
                // std::find gives the first copy of a repeated item, so this checks that Remove
                // takes out and reports the earliest one.
                const int64_t want = it == model.end() ? -1 : it - model.begin();
                ASSERT_EQ(row.Remove(item), want);
                if (it != model.end()) model.erase(it);
                break;
            }
            case 4:
                if (!model.empty()) {
                    const int64_t at = next(static_cast<uint32_t>(model.size()));
                    row.RemoveAt(at);
                    model.erase(model.begin() + at);
                }
                break;
            default:
                row.Clear();
                model.clear();
        }
        ASSERT_EQ(row.Count(), static_cast<int64_t>(model.size()));
        // Each of the 40 items is checked, those out of the row included, so a membership entry
        // left behind by a removal or a Clear would show here.
        for (const auto& each : items) {
            auto it = std::find(model.begin(), model.end(), each.get());
            const int64_t want = it == model.end() ? -1 : it - model.begin();
            ASSERT_EQ(row.Contains(each.get()), want >= 0) << "step " << step;
            ASSERT_EQ(row.IndexOf(each.get()), want) << "step " << step;
        }
    }
}

// WrapOnce adds or subtracts n a single time, while WrapAll reduces into 0 to n - 1: -7 of 5 gives
// -2 and 3, 12 of 5 gives 7 and 2, a zero n gives 0 for both, and INT64_MIN of 3 gives INT64_MIN +
// 3 and 1.
TEST(CarouselItems, IndexWrapping) {
    struct Case {
        int64_t index, n, once, all;
    };
    const Case cases[] = {
        {-1, 5, 4, 4}, {5, 5, 0, 0}, {2, 5, 2, 2},  {-7, 5, -2, 3},
        {12, 5, 7, 2}, {3, 0, 0, 0}, {-1, 0, 0, 0}, {INT64_MIN, 3, INT64_MIN + 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + " of " + std::to_string(c.n));
        EXPECT_EQ(Carousel_WrapOnce(c.index, c.n), c.once);
        EXPECT_EQ(Carousel_WrapAll(c.index, c.n), c.all);
    }
}

}  // namespace
