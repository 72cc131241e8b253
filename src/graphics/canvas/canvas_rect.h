#pragma once
// The rectangle the canvas and the engine state pass around: pixels,
// 64-bit like element geometry. A width or height of 0 means empty.
#include <cstdint>

struct CanvasRect {
    int64_t x = 0;
    int64_t y = 0;
    int64_t w = 0;
    int64_t h = 0;
};

inline bool operator==(const CanvasRect& a, const CanvasRect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}
inline bool operator!=(const CanvasRect& a, const CanvasRect& b) {
    return !(a == b);
}
