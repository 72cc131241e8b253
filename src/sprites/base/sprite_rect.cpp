#include "sprites/base/sprite_rect.h"

#include <algorithm>

#include "sprites/services/sprite_scale.h"

// Rectangles come from page values and may reach the ends of the 64-bit
// range, so edges are computed wider and brought back saturated.
namespace {

using Wide = SpriteWide;

// Centres compared at double scale, so no division is needed.
bool Overlap(int64_t a, int64_t aLength, int64_t b, int64_t bLength) {
    Wide d = (2 * Wide(a) + aLength) - (2 * Wide(b) + bLength);
    if (d < 0) d = -d;
    return d < Wide(aLength) + bLength;
}

Wide End(int64_t start, int64_t length) {
    return Wide(start) + length;
}

}  // namespace

CanvasRect SpriteRect_Intersect(const CanvasRect& a, const CanvasRect& b) {
    if (!Overlap(a.x, a.w, b.x, b.w) || !Overlap(a.y, a.h, b.y, b.h)) return CanvasRect{};
    const int64_t x = std::max(a.x, b.x);
    const int64_t y = std::max(a.y, b.y);
    return CanvasRect{x, y, Sprite_Saturate(std::min(End(a.x, a.w), End(b.x, b.w)) - x),
                      Sprite_Saturate(std::min(End(a.y, a.h), End(b.y, b.h)) - y)};
}

CanvasRect SpriteRect_Union(const CanvasRect& a, const CanvasRect& b) {
    if (SpriteRect_IsEmpty(b)) return a;
    if (SpriteRect_IsEmpty(a)) return b;
    const int64_t x = std::min(a.x, b.x);
    const int64_t y = std::min(a.y, b.y);
    return CanvasRect{x, y, Sprite_Saturate(std::max(End(a.x, a.w), End(b.x, b.w)) - x),
                      Sprite_Saturate(std::max(End(a.y, a.h), End(b.y, b.h)) - y)};
}
