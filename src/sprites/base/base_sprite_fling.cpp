// Fling physics for scrolling elements: a release velocity becomes a
// distance that decelerates along a fixed spline. The spline's positions
// are tabulated once at 101 evenly spaced times and interpolated between.
#include <cmath>

#include "sprites/base/base_sprite.h"
#include "sprites/services/sprite_scale.h"

namespace {

constexpr int kFlingSamples = 100;

struct FlingTable {
    float position[kFlingSamples + 1];
};

// The spline's time at parameter x, whose inverse the bisection finds.
float SplineTime(float x) {
    return 3.0f * x * (1.0f - x) * ((1.0f - x) * 0.4f + x * 0.6f) + x * x * x;
}

FlingTable MakeFlingTable() {
    FlingTable table{};
    float low = 0.0f;  // kept across samples: the times grow with i
    for (int i = 0; i <= kFlingSamples; ++i) {
        const float target = static_cast<float>(i) / 100.0f;
        float high = 1.0f;
        float x = low;
        // Float halving reaches its fixed point long before 64 steps.
        for (int step = 0; step < 64; ++step) {
            x = low + (high - low) / 2.0f;
            const float t = SplineTime(x);
            if (std::fabs(t - target) < 0.00001f) break;
            if (t > target)
                high = x;
            else
                low = x;
        }
        table.position[i] = 3.0f * x * (1.0f - x) + x * x * x;
    }
    table.position[kFlingSamples] = 1.0f;
    return table;
}

const FlingTable& Table() {
    static const FlingTable table = MakeFlingTable();
    return table;
}

// The distance covered t ms into a fling of total distance T lasting D ms.
int64_t Position(int64_t t, int64_t T, int64_t D) {
    if (t <= 0) return 0;
    if (t >= D) return T;
    const float* P = Table().position;
    const float q = static_cast<float>(t) / static_cast<float>(D);
    int64_t j = static_cast<int64_t>(std::floor(100.0f * q));
    // Rounding may put q a hair from 1: the last interval is the highest.
    if (j < 0) j = 0;
    if (j > kFlingSamples - 1) j = kFlingSamples - 1;
    const float lo = static_cast<float>(j) / 100.0f;
    const float hi = static_cast<float>(j + 1) / 100.0f;
    const float inner = P[j] + (q - lo) / (hi - lo) * (P[j + 1] - P[j]);
    return Sprite_Truncate(static_cast<double>(T) * static_cast<double>(inner) + 0.5);
}

}  // namespace

int64_t CBaseSprite::ComputeFlingDistance(int64_t v, int64_t step, int64_t elapsed,
                                          int64_t duration) {
    static const double R = std::log(0.1) / std::log(0.9);
    const double speed = std::fabs(static_cast<double>(v));
    const double L = std::log(speed * 0.4 / 1024.0);
    int64_t D = duration;
    if (D == 0) D = Sprite_Truncate(std::exp(L / (R - 1.0)) * 1500.0);
    const int64_t T = Sprite_Truncate(std::exp(L * R / (R - 1.0)) * 1024.0);
    const int64_t end = Sprite_Saturate(SpriteWide(elapsed) + step);
    int64_t distance = Sprite_Saturate(SpriteWide(Position(end, T, D)) - Position(elapsed, T, D));
    if (distance < 0) distance = 0;
    return v < 1 ? -distance : distance;
}
