/*
 * Intersects and joins canvas rectangles given as an origin plus a width and height.
 */
#include "sprites/sprite_rect.h"

#include <algorithm>

namespace {
// Centres compared at double scale, so no division is needed.
bool Overlap(int64_t a, int64_t aLength, int64_t b, int64_t bLength) {
    // Two spans overlap when their doubled centres are closer than their summed lengths. For
    // example, a at 0 and b at 3, both of length 4, give d = |4 - 10| = 6 < 8.
    int64_t d = (2 * a + aLength) - (2 * b + bLength);
    if (d < 0) d = -d;
    return d < aLength + bLength;
}
}  // namespace

CanvasRect SpriteRect_Intersect(const CanvasRect& a, const CanvasRect& b) {
    // Spans that only touch give d equal to the sum and count as apart, so the empty rectangle
    // comes back.
    if (!Overlap(a.x, a.w, b.x, b.w) || !Overlap(a.y, a.h, b.y, b.h)) return CanvasRect{};
    const int64_t x = std::max(a.x, b.x);
    const int64_t y = std::max(a.y, b.y);
    return CanvasRect{x, y, std::min(a.x + a.w, b.x + b.w) - x, std::min(a.y + a.h, b.y + b.h) - y};
}

CanvasRect SpriteRect_Union(const CanvasRect& a, const CanvasRect& b) {
    if (SpriteRect_IsEmpty(b)) return a;
    if (SpriteRect_IsEmpty(a)) return b;
    const int64_t x = std::min(a.x, b.x);
    const int64_t y = std::min(a.y, b.y);
    return CanvasRect{x, y, std::max(a.x + a.w, b.x + b.w) - x, std::max(a.y + a.h, b.y + b.h) - y};
}
