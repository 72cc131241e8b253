/*
 * Checks IntersectRect on a table of rectangle pairs, each tried in both argument orders, and the
 * angle VectorAngle gives for a vector's two components.
 */
#include "platform/base/geometry.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Geometry, IntersectRect) {
    struct Case {
        Rect a, b, expected;
    };
    // Rects read as x, y, width, height: {0,0,10,10} and {5,5,10,10} share x and y from 5 to 10,
    // giving {5,5,5,5}; pairs that only touch or lie apart give the all-zero rect.
    const Case cases[] = {
        {{0, 0, 10, 10}, {10, 0, 5, 5}, {0, 0, 0, 0}},  // touching only
        {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
        {{0, 0, 10, 10}, {2, 3, 4, 4}, {2, 3, 4, 4}},   // contained
        {{-5, -5, 10, 10}, {0, 0, 10, 10}, {0, 0, 5, 5}},
        {{0, 0, 10, 10}, {20, 20, 5, 5}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IntersectRect(c.a, c.b), c.expected);
        EXPECT_EQ(IntersectRect(c.b, c.a), c.expected);
    }
}

TEST(Geometry, VectorAngle) {
    // Angles run over [0, 2π), so (1,-1) is 7π/4 rather than a negative angle; the zero vector
    // gives π/2.
    EXPECT_DOUBLE_EQ(VectorAngle(0, 0), M_PI / 2);
    EXPECT_DOUBLE_EQ(VectorAngle(0, -1), 3 * M_PI / 2);
    EXPECT_DOUBLE_EQ(VectorAngle(-1, 0), M_PI);
    EXPECT_DOUBLE_EQ(VectorAngle(1, -1), 7 * M_PI / 4);
    EXPECT_DOUBLE_EQ(VectorAngle(1, 1), M_PI / 4);
}
