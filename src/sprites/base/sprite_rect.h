#pragma once
// Rectangle helpers for element geometry (64-bit pixels, CanvasRect).
#include "graphics/canvas/canvas_rect.h"

// The overlap of a and b, or {0, 0, 0, 0} when they do not overlap;
// rectangles that only touch do not overlap.
CanvasRect SpriteRect_Intersect(const CanvasRect& a, const CanvasRect& b);
// The bounding box of a and b; a rectangle without width or height adds
// nothing (the other is answered).
CanvasRect SpriteRect_Union(const CanvasRect& a, const CanvasRect& b);
// Whether the rectangle has no width or no height.
inline bool SpriteRect_IsEmpty(const CanvasRect& r) {
    return r.w == 0 || r.h == 0;
}
