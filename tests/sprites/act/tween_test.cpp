// The easing curves: known values, both ends of every curve, and any
// integer picking a curve.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "sprites/act/tween.h"

namespace {

// Each case gives elapsed t, start b, change c and duration d. For example, 0 + 255 * 500 / 1000 =
// 127.5 for linear, and 10 + (-4) * 0.25 = 9 shows a negative change. Bounce eased in at 0.5 gives
// 0.234375, which is 1 minus bounce eased out.
TEST(Tween, KnownValues) {
    struct Case {
        int64_t type, mode;
        double t, b, c, d, expected;
    } cases[] = {
        {kTweenLinear, kTweenEaseIn, 500, 0, 255, 1000, 127.5},
        {kTweenLinear, kTweenEaseInOut, 0.25, 10, -4, 1, 9},
        {kTweenQuad, kTweenEaseIn, 0.5, 0, 1, 1, 0.25},
        {kTweenQuad, kTweenEaseOut, 0.5, 0, 1, 1, 0.75},
        {kTweenQuad, kTweenEaseInOut, 0.25, 0, 1, 1, 0.125},
        {kTweenCubic, kTweenEaseIn, 0.5, 0, 1, 1, 0.125},
        {kTweenQuart, kTweenEaseOut, 0.5, 0, 1, 1, 0.9375},
        {kTweenQuint, kTweenEaseInOut, 0.75, 0, 1, 1, 0.984375},
        {kTweenSin, kTweenEaseInOut, 0.5, 0, 1, 1, 0.5},
        {kTweenExp, kTweenEaseIn, 0.5, 0, 1, 1, 0.03125},
        {kTweenSqrt, kTweenEaseOut, 0.5, 0, 1, 1, 0.8660254037844386},
        {kTweenBack, kTweenEaseIn, 0.5, 0, 1, 1, -0.0876975},
        {kTweenBounce, kTweenEaseOut, 0.5, 0, 1, 1, 0.765625},
        {kTweenBounce, kTweenEaseIn, 0.5, 0, 1, 1, 0.234375},
        {kTweenBounce, kTweenEaseInOut, 0.5, 0, 1, 1, 0.5},
        {kTweenElastic, kTweenEaseOut, 0.5, 0, 1, 1, 1.015625},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(TweenEase(c.type, c.mode, c.t, c.b, c.c, c.d), c.expected, 1e-9)
            << "type " << c.type << " mode " << c.mode;
}

// For every type and mode, the curve gives b = 20 at t = 0 and b + c = 100 at t = d = 400.
TEST(Tween, EveryCurveStartsAtTheStartAndEndsAtTheEnd) {
    for (int64_t type = 0; type < kTweenTypeCount; ++type) {
        for (int64_t mode = 0; mode < kTweenEaseCount; ++mode) {
            EXPECT_NEAR(TweenEase(type, mode, 0, 20, 80, 400), 20, 1e-9) << type << "/" << mode;
            EXPECT_NEAR(TweenEase(type, mode, 400, 20, 80, 400), 100, 1e-9) << type << "/" << mode;
        }
    }
}

// The pairs show types wrap modulo 11 and modes modulo 3. -1 gives 10 and 2, -12 gives 10 and 2,
// 11 and 3 give 0 and 0, and 13 and 4 give 2 (cubic) and 1 (ease out).
TEST(Tween, AnyIntegerPicksACurveByItsNonNegativeRemainder) {
    const double t = 0.3, b = 1, c = 2, d = 1;
    EXPECT_EQ(TweenEase(-1, -1, t, b, c, d), TweenEase(10, 2, t, b, c, d));
    EXPECT_EQ(TweenEase(-12, -4, t, b, c, d), TweenEase(10, 2, t, b, c, d));
    EXPECT_EQ(TweenEase(11, 3, t, b, c, d), TweenEase(0, 0, t, b, c, d));
    EXPECT_EQ(TweenEase(13, 4, t, b, c, d), TweenEase(kTweenCubic, kTweenEaseOut, t, b, c, d));
    const int64_t lowest = std::numeric_limits<int64_t>::min();
    const int64_t highest = std::numeric_limits<int64_t>::max();
    // -2^63 leaves 3 and 1; 2^63 - 1 leaves 7 and 1.
    EXPECT_EQ(TweenEase(lowest, lowest, t, b, c, d), TweenEase(3, 1, t, b, c, d));
    EXPECT_EQ(TweenEase(highest, highest, t, b, c, d), TweenEase(7, 1, t, b, c, d));
}

// With d = 0 the whole change applies, so the result is 3 + 4 = 7.
TEST(Tween, AChangeWithoutDurationIsComplete) {
    for (int64_t type = 0; type < kTweenTypeCount; ++type)
        EXPECT_EQ(TweenEase(type, kTweenEaseInOut, 0, 3, 4, 0), 7) << type;
}

}  // namespace
