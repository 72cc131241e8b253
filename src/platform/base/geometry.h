#pragma once
// Rectangles and vector angles shared by drawing, invalidation and gestures.
#include <cstdint>

struct Rect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
};

inline bool operator==(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}
inline bool operator!=(const Rect& a, const Rect& b) { return !(a == b); }

// Intersection of two rectangles, or {0, 0, 0, 0} when they do not overlap;
// rectangles that only touch do not overlap.
Rect IntersectRect(const Rect& a, const Rect& b);

// Direction of (dx, dy) in radians, 0 to 2*pi; (0, 0) gives pi/2.
double VectorAngle(double dx, double dy);
