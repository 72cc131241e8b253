/*
 * Computes eased values by the (t, b, c, d) convention: t elapsed, b the start value, c the
 * change, d the duration. Each curve returns b at t = 0 and b + c at t = d, while Elastic and Back
 * leave that range in between. TweenEase wraps the type and mode into a row and column of kCurves
 * and calls the chosen function. Linear fills all three columns of its row, so every mode of type
 * 0 is the same straight line.
 */
#include "sprites/act/tween.h"

#include "platform/base/math.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kBackOvershoot = 1.70158;
constexpr double kBackOvershootInOut = 2.5949095;

using Curve = double (*)(double t, double b, double c, double d);

// Proportional to elapsed time: t 250, b 10, c 100, d 1000 gives 35.
double Linear(double t, double b, double c, double d) {
    return c * t / d + b;
}

double QuadIn(double t, double b, double c, double d) {
    t /= d;
    return c * t * t + b;
}
double QuadOut(double t, double b, double c, double d) {
    t /= d;
    return -c * t * (t - 2) + b;
}
// Time is rescaled to 0..2: the first half rises as c/2·t², and the second half mirrors it. At t =
// d/2 the second branch gives b + c/2, the same as the first half's end, so the curve has no jump.
double QuadInOut(double t, double b, double c, double d) {
    t /= d / 2;
    if (t < 1) return c / 2 * t * t + b;
    t -= 1;
    return -c / 2 * (t * (t - 2) - 1) + b;
}

double CubicIn(double t, double b, double c, double d) {
    t /= d;
    return c * t * t * t + b;
}
// Time is shifted to -1..0, so t = 0 gives c·(-1 + 1) + b = b and t = d gives b + c.
double CubicOut(double t, double b, double c, double d) {
    t = t / d - 1;
    return c * (t * t * t + 1) + b;
}
double CubicInOut(double t, double b, double c, double d) {
    t /= d / 2;
    if (t < 1) return c / 2 * t * t * t + b;
    t -= 2;
    return c / 2 * (t * t * t + 2) + b;
}

double QuartIn(double t, double b, double c, double d) {
    t /= d;
    return c * t * t * t * t + b;
}
double QuartOut(double t, double b, double c, double d) {
    t = t / d - 1;
    return -c * (t * t * t * t - 1) + b;
}
double QuartInOut(double t, double b, double c, double d) {
    t /= d / 2;
    if (t < 1) return c / 2 * t * t * t * t + b;
    t -= 2;
    return -c / 2 * (t * t * t * t - 2) + b;
}

double QuintIn(double t, double b, double c, double d) {
    t /= d;
    return c * t * t * t * t * t + b;
}
double QuintOut(double t, double b, double c, double d) {
    t = t / d - 1;
    return c * (t * t * t * t * t + 1) + b;
}
double QuintInOut(double t, double b, double c, double d) {
    t /= d / 2;
    if (t < 1) return c / 2 * t * t * t * t * t + b;
    t -= 2;
    return c / 2 * (t * t * t * t * t + 2) + b;
}

double SineIn(double t, double b, double c, double d) {
    return -c * Math_Cos(t / d * (kPi / 2)) + c + b;
}
double SineOut(double t, double b, double c, double d) {
    return c * Math_Sin(t / d * (kPi / 2)) + b;
}
double SineInOut(double t, double b, double c, double d) {
    return -c / 2 * (Math_Cos(kPi * t / d) - 1) + b;
}

// The formula alone would give b + c·2^-10 at t = 0, so the start is pinned to exactly b.
double ExpIn(double t, double b, double c, double d) {
    return t == 0 ? b : c * Math_Pow(2, 10 * (t / d - 1)) + b;
}
// Likewise the plain formula stops at b + c·(1 - 2^-10), so t = d is pinned to b + c.
double ExpOut(double t, double b, double c, double d) {
    return t == d ? b + c : c * (-Math_Pow(2, -10 * t / d) + 1) + b;
}
// Both ends are pinned for the same reason as the one-sided exponential curves.
double ExpInOut(double t, double b, double c, double d) {
    if (t == 0) return b;
    if (t == d) return b + c;
    t /= d / 2;
    if (t < 1) return c / 2 * Math_Pow(2, 10 * (t - 1)) + b;
    t -= 1;
    return c / 2 * (-Math_Pow(2, -10 * t) + 2) + b;
}

double CircIn(double t, double b, double c, double d) {
    t /= d;
    return -c * (Math_Sqrt(1 - t * t) - 1) + b;
}
double CircOut(double t, double b, double c, double d) {
    t = t / d - 1;
    return c * Math_Sqrt(1 - t * t) + b;
}
double CircInOut(double t, double b, double c, double d) {
    t /= d / 2;
    if (t < 1) return -c / 2 * (Math_Sqrt(1 - t * t) - 1) + b;
    t -= 2;
    return c / 2 * (Math_Sqrt(1 - t * t) + 1) + b;
}

// Elastic curves swing with the amplitude of the change itself, so the
// phase shift is a quarter of the period.
double ElasticIn(double t, double b, double c, double d) {
    if (t == 0) return b;
    t /= d;
    // After the division, t == 1 is the case t == d, which returns the exact end value instead of
    // the oscillating formula.
    if (t == 1) return b + c;
    const double p = d * 0.3;
    const double s = p / 4;
    t -= 1;
    // With t now in -1..0, the factor 2^(10t) grows from 2^-10 to 1, so the swings widen toward
    // the end.
    return -(c * Math_Pow(2, 10 * t) * Math_Sin((t * d - s) * (2 * kPi) / p)) + b;
}
double ElasticOut(double t, double b, double c, double d) {
    if (t == 0) return b;
    t /= d;
    if (t == 1) return b + c;
    const double p = d * 0.3;
    const double s = p / 4;
    return c * Math_Pow(2, -10 * t) * Math_Sin((t * d - s) * (2 * kPi) / p) + c + b;
}
double ElasticInOut(double t, double b, double c, double d) {
    if (t == 0) return b;
    t /= d / 2;
    // After halving the time scale, t == 2 means t == d.
    if (t == 2) return b + c;
    // The in-out curve uses a longer period, 0.45 of the duration, split across its two halves.
    const double p = d * 0.45;
    const double s = p / 4;
    t -= 1;
    if (t < 0) return -0.5 * (c * Math_Pow(2, 10 * t) * Math_Sin((t * d - s) * (2 * kPi) / p)) + b;
    return c * Math_Pow(2, -10 * t) * Math_Sin((t * d - s) * (2 * kPi) / p) * 0.5 + c + b;
}

double BackIn(double t, double b, double c, double d) {
    const double s = kBackOvershoot;
    t /= d;
    // At t = d this gives c·((s + 1) - s) + b = b + c. Early on, (s + 1)·t - s is negative, so for
    // a positive c the value first dips below b before rising.
    return c * t * t * ((s + 1) * t - s) + b;
}
double BackOut(double t, double b, double c, double d) {
    const double s = kBackOvershoot;
    t = t / d - 1;
    return c * (t * t * ((s + 1) * t + s) + 1) + b;
}
double BackInOut(double t, double b, double c, double d) {
    const double s = kBackOvershootInOut;
    t /= d / 2;
    if (t < 1) return c / 2 * (t * t * ((s + 1) * t - s)) + b;
    t -= 2;
    return c / 2 * (t * t * ((s + 1) * t + s) + 2) + b;
}

// Four parabola pieces, each peaking at b + c. The first reaches it at t/d = 1/2.75, where
// 7.5625·t² = 1. At t = d the last piece gives 7.5625·(0.125/2.75)² + 0.984375 = 0.015625 +
// 0.984375 = 1.
double BounceOut(double t, double b, double c, double d) {
    t /= d;
    if (t < 1 / 2.75) return c * (7.5625 * t * t) + b;
    if (t < 2 / 2.75) {
        t -= 1.5 / 2.75;
        return c * (7.5625 * t * t + 0.75) + b;
    }
    if (t < 2.5 / 2.75) {
        t -= 2.25 / 2.75;
        return c * (7.5625 * t * t + 0.9375) + b;
    }
    t -= 2.625 / 2.75;
    return c * (7.5625 * t * t + 0.984375) + b;
}
// Runs BounceOut backward in time: t = 0 gives c - c + b = b, and t = d gives c - 0 + b.
double BounceIn(double t, double b, double c, double d) {
    return c - BounceOut(d - t, 0, c, d) + b;
}
double BounceInOut(double t, double b, double c, double d) {
    // Each half plays a whole bounce in doubled time, scaled by one half. The second half is
    // lifted by c/2 so that it continues from where the first half ends.
    if (t < d / 2) return BounceIn(t * 2, 0, c, d) * 0.5 + b;
    return BounceOut(t * 2 - d, 0, c, d) * 0.5 + c * 0.5 + b;
}

// Type by type, each in, out, in-out.
const Curve kCurves[kTweenTypeCount * kTweenEaseCount] = {
    Linear,    Linear,     Linear,        //
    QuadIn,    QuadOut,    QuadInOut,     //
    CubicIn,   CubicOut,   CubicInOut,    //
    QuartIn,   QuartOut,   QuartInOut,    //
    QuintIn,   QuintOut,   QuintInOut,    //
    SineIn,    SineOut,    SineInOut,     //
    ExpIn,     ExpOut,     ExpInOut,      //
    CircIn,    CircOut,    CircInOut,     //
    ElasticIn, ElasticOut, ElasticInOut,  //
    BackIn,    BackOut,    BackInOut,     //
    BounceIn,  BounceOut,  BounceInOut,   //
};

// The remainder in 0..n-1 for any sign of value.
int64_t Wrap(int64_t value, int64_t n) {
    // C++ % truncates toward zero, so -1 % 11 is -1. Adding n gives 10.
    int64_t r = value % n;
    return r < 0 ? r + n : r;
}

}  // namespace

// For example, type -1 and mode 4 wrap to 10 and 1, giving index 31, which is BounceOut.
double TweenEase(int64_t type, int64_t mode, double t, double b, double c, double d) {
    if (d == 0) return b + c;
    const int64_t index =
        Wrap(type, kTweenTypeCount) * kTweenEaseCount + Wrap(mode, kTweenEaseCount);
    return kCurves[index](t, b, c, d);
}
