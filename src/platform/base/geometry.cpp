/*
 * Intersects rectangles by testing each axis for overlap before clamping edges, and turns vectors
 * into angles.
 */
#include "platform/base/geometry.h"

#include <algorithm>
#include <cmath>

namespace {
// Centres compared at double scale so no division is needed.
bool Overlap1D(int64_t a, int64_t alen, int64_t b, int64_t blen) {
    // Twice each centre is start plus start-plus-length: a at 0 width 10 and b at 10 width 5 give
    // d of 15, not below 15, so touching rectangles are refused.
    int64_t d = (2 * a + alen) - (2 * b + blen);
    if (d < 0) d = -d;
    return d < alen + blen;
}
}  // namespace

Rect IntersectRect(const Rect& a, const Rect& b) {
    if (!Overlap1D(a.x, a.w, b.x, b.w) || !Overlap1D(a.y, a.h, b.y, b.h)) return Rect{};
    int64_t x = std::max<int64_t>(a.x, b.x);
    int64_t y = std::max<int64_t>(a.y, b.y);
    int64_t r = std::min<int64_t>(int64_t(a.x) + a.w, int64_t(b.x) + b.w);
    int64_t bt = std::min<int64_t>(int64_t(a.y) + a.h, int64_t(b.y) + b.h);
    return Rect{static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(r - x),
                static_cast<int32_t>(bt - y)};
}

double VectorAngle(double dx, double dy) {
    if (dx == 0) return dy < 0 ? 3 * M_PI / 2 : M_PI / 2;
    double angle = std::atan(dy / dx);
    // atan gives -pi/2 to pi/2; the left half-plane adds pi and the lower right adds 2*pi, so dx
    // 1, dy -1 gives 7*pi/4.
    if (dx < 0) angle += M_PI;
    else if (dy < 0) angle += 2 * M_PI;
    return angle;
}
