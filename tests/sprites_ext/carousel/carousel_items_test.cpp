// The carousels' item row with its clamped insert, and the index wrapping.
#include "sprites_ext/carousel/carousel_items.h"

#include <gtest/gtest.h>

#include <string>

#include "graphics/core/engine_state.h"
#include "sprites/base/base_sprite.h"

namespace {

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
    EXPECT_EQ(row.Remove(&a), 1);
    EXPECT_EQ(row.Remove(&a), -1);
    row.RemoveAt(7);
    EXPECT_EQ(row.Count(), 2);
    row.Clear();
    EXPECT_EQ(row.Count(), 0);
}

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
