#pragma once
// Easing curves: where a value stands at time t of a change of c from b over
// d, along one of 11 curve types, each eased in, out or in and out. Property
// animations and the script function SpriteAct_Tween both ease through here.
#include <cstdint>

enum : int64_t {
    kTweenLinear = 0,
    kTweenQuad = 1,
    kTweenCubic = 2,
    kTweenQuart = 3,
    kTweenQuint = 4,
    kTweenSin = 5,
    kTweenExp = 6,
    kTweenSqrt = 7,  // circular
    kTweenElastic = 8,
    kTweenBack = 9,
    kTweenBounce = 10,
    kTweenTypeCount = 11,
};

enum : int64_t {
    kTweenEaseIn = 0,
    kTweenEaseOut = 1,
    kTweenEaseInOut = 2,
    kTweenEaseCount = 3,
};

// The curve of (type mod 11, mode mod 3) at time t, both remainders taken
// non-negative so any integer picks a curve. A duration d of 0 stands for a
// change that is already complete: b + c.
double TweenEase(int64_t type, int64_t mode, double t, double b, double c, double d);
