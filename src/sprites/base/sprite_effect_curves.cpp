/*
 * Maps effect direction and curve names to indices and evaluates the curves as functions of
 * elapsed time over duration. CurveFirst and CurveSecond turn t and d into a fraction, flipped for
 * the _out curves, and Shape picks the easing by index. The two Bézier easings read from tables
 * that are sampled once.
 */
#include "sprites/base/sprite_effect_curves.h"

#include "platform/text/str.h"

namespace {

const char* const kDirectionNames[kSpriteEffectDirectionCount] = {
    "none", "left", "right", "top", "bottom", "deflate", "inflate"};
const char* const kCurveNames[kSpriteEffectCurveCount] = {
    "linear",    "cubic",          "sinusoidal", "back",      "bounce",
    "cubic_out", "sinusoidal_out", "back_out",   "bounce_out"};

// The first match wins, so each table's order fixes the indices.
int IndexOf(const char* const* names, int count, const char* name) {
    if (!name) return -1;
    for (int i = 0; i < count; ++i) {
        if (Str_ICmp(names[i], name) == 0) return i;
    }
    return -1;
}

constexpr int kBezierSamples = 256;

struct BezierTable {
    float x[kBezierSamples];
    float y[kBezierSamples];
};

// Samples the easing through (0, 0), (x1, y1), (x2, y2) and (1, 1) at the
// parameters i / 255.
BezierTable MakeBezier(float x1, float y1, float x2, float y2) {
    BezierTable table{};
    for (int i = 0; i < kBezierSamples; ++i) {
        // Dividing by 255 rather than 256 puts the last sample exactly at u = 1, where c is 1, so
        // the table ends at (1, 1).
        const float u = static_cast<float>(i) / 255.0f;
        const float v = 1.0f - u;
        const float a = 3.0f * v * v * u;
        const float b = 3.0f * v * u * u;
        const float c = u * u * u;
        table.x[i] = a * x1 + b * x2 + c;
        table.y[i] = a * y1 + b * y2 + c;
    }
    return table;
}

// Answers the y of the first sample whose x reaches p, with no interpolation; a p of 0 or less
// gives 0, and a p above 1 is returned unchanged.
float Lookup(const BezierTable& table, float p) {
    for (int i = 0; i < kBezierSamples; ++i) {
        if (table.x[i] >= p) return table.y[i];
    }
    return p;
}

// One shape of a curve at p.
float Shape(int curve, float p) {
    // Cases 5 to 8 reuse the shapes of 1 to 4; the callers flip time for them.
    switch (curve) {
        case 1:
        case 5:
            return SpriteEffect_Bezier1(p);
        case 2:
        case 6:
            return SpriteEffect_Bezier2(p);
        case 3:
        case 7:
            return SpriteEffect_Back(p);
        case 4:
        case 8:
            return SpriteEffect_Bounce(p);
        default:
            return p;
    }
}

}  // namespace

int SpriteEffect_DirectionFromName(const char* name) {
    return IndexOf(kDirectionNames, kSpriteEffectDirectionCount, name);
}

int SpriteEffect_CurveFromName(const char* name) {
    return IndexOf(kCurveNames, kSpriteEffectCurveCount, name);
}

float SpriteEffect_Bezier1(float p) {
    static const BezierTable table = MakeBezier(0.0f, 0.5f, 0.3f, 1.0f);
    return Lookup(table, p);
}

float SpriteEffect_Bezier2(float p) {
    static const BezierTable table = MakeBezier(0.3f, 0.1f, 0.25f, 1.0f);
    return Lookup(table, p);
}

float SpriteEffect_Back(float p) {
    const float c = p - 1.0f;
    return c * c * (2.70158f * c + 1.70158f) + 1.0f;
}

float SpriteEffect_Bounce(float p) {
    if (p < 1.0f / 2.75f) return 7.5625f * p * p;
    if (p < 2.0f / 2.75f) {
        const float q = p - 1.5f / 2.75f;
        return 7.5625f * q * q + 0.75f;
    }
    if (p < 2.5f / 2.75f) {
        const float q = p - 2.25f / 2.75f;
        return 7.5625f * q * q + 0.9375f;
    }
    const float q = p - 2.625f / 2.75f;
    return 7.5625f * q * q + 0.984375f;
}

// The "_out" curves (5 to 8) run their shape backwards in time.
float SpriteEffect_CurveFirst(int curve, float t, float d) {
    // Example: t 1 and d 4 give p 0.25 for curve 1 but 0.75 for curve 5; a negative index, or one
    // of 9 or more, stays linear.
    const bool out = curve >= 5 && curve < kSpriteEffectCurveCount;
    return Shape(curve, out ? (d - t) / d : t / d);
}

float SpriteEffect_CurveSecond(int curve, float t, float d) {
    const bool out = curve >= 5 && curve < kSpriteEffectCurveCount;
    return Shape(curve, out ? t / d : (d - t) / d);
}
