#pragma once
// The filled four-point shape and the point helpers used to scan it.
#include <cstdint>

struct QuadPoint {
    int64_t x;
    int64_t y;
};

// p0 top-left, p1 bottom-left, p2 bottom-right, p3 top-right. The top edge
// runs p0-p3 and the bottom edge p1-p2; the left and right sides are
// vertical (p0 and p1 share their x, so do p3 and p2).
struct FillQuadShape {
    QuadPoint p0, p1, p2, p3;
    int64_t featherLeft;   // non-zero: the alpha fades in from the left side
    int64_t featherRight;  // non-zero: the alpha fades in from the right side
};

struct PolyBox {
    int64_t x, y, w, h;
};

// (min x, min y, max x - min x + 1, max y - min y + 1) of n points.
PolyBox Poly_BoundingBox(const QuadPoint* points, int n);
// Where segment p-q crosses row y: 0 when y is outside its rows; at p's row
// *x = p.x and 2 for a horizontal segment, else -1; at q's row *x = q.x and
// -1; otherwise 1 with *x rounded along the segment.
int Edge_IntersectRow(QuadPoint p, QuadPoint q, int64_t y, int64_t* x);
// The same with rows and columns exchanged: *y where the segment crosses column x.
int Edge_IntersectColumn(QuadPoint p, QuadPoint q, int64_t x, int64_t* y);
