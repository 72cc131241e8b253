#include "sprites/base/sprite_move_trail.h"

#include <gtest/gtest.h>

#include "support/fake_clock.h"

// The path of the move being routed reaches an element in its own
// coordinates (moved by the offset of the move itself), with the time each
// position arrived at; a move routed inside another has its own path, and
// outside a move there is none and the time is the clock's.
TEST(SpriteMoveTrail, APathIsReadInTheElementsCoordinatesWhileItsMoveIsRouted) {
    testsupport::FakeClock clock;
    const uint32_t now = SpriteMoveTrail_Time();
    EXPECT_EQ(SpriteMoveTrail_Count(), 0);
    const SpriteTrailPoint path[] = {{100, 200, 5}, {110, 205, 6}};
    {
        SpriteMoveTrailScope scope(path, 2, 120, 210, 7);
        EXPECT_EQ(SpriteMoveTrail_Count(), 2);
        EXPECT_EQ(SpriteMoveTrail_Time(), 7u);
        // An element 100 to the right and 150 down got the move at (20, 60).
        SpriteTrailPoint p;
        ASSERT_TRUE(SpriteMoveTrail_At(0, 20, 60, &p));
        EXPECT_EQ(p.x, 0);
        EXPECT_EQ(p.y, 50);
        EXPECT_EQ(p.ms, 5u);
        ASSERT_TRUE(SpriteMoveTrail_At(1, 20, 60, &p));
        EXPECT_EQ(p.x, 10);
        EXPECT_EQ(p.y, 55);
        EXPECT_FALSE(SpriteMoveTrail_At(2, 20, 60, &p));
        {
            SpriteMoveTrailScope own(nullptr, 0, 1, 1, 9);
            EXPECT_EQ(SpriteMoveTrail_Count(), 0);
            EXPECT_EQ(SpriteMoveTrail_Time(), 9u);
        }
        EXPECT_EQ(SpriteMoveTrail_Count(), 2);
    }
    EXPECT_EQ(SpriteMoveTrail_Count(), 0);
    EXPECT_EQ(SpriteMoveTrail_Time(), now);
}
