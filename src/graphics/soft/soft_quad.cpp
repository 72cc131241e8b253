// The four-point shape with feathered edges: scanned into a work bitmap of
// its visible part, then blended onto the surface by per-pixel alpha.
#include <cmath>

#include "graphics/core/color.h"
#include "graphics/soft/soft_raster.h"
#include "graphics/soft/soft_raster_internal.h"

PolyBox Poly_BoundingBox(const QuadPoint* points, int n) {
    if (!points || n <= 0) return {0, 0, 0, 0};
    int64_t minX = points[0].x, maxX = points[0].x;
    int64_t minY = points[0].y, maxY = points[0].y;
    for (int i = 1; i < n; ++i) {
        minX = SoftMin(minX, points[i].x);
        maxX = SoftMax(maxX, points[i].x);
        minY = SoftMin(minY, points[i].y);
        maxY = SoftMax(maxY, points[i].y);
    }
    return {minX, minY, maxX - minX + 1, maxY - minY + 1};
}

int Edge_IntersectRow(QuadPoint p, QuadPoint q, int64_t y, int64_t* x) {
    if (y < SoftMin(p.y, q.y) || y > SoftMax(p.y, q.y)) return 0;
    if (y == p.y) {
        *x = p.x;
        return q.y == p.y ? 2 : -1;
    }
    if (y == q.y) {
        *x = q.x;
        return -1;
    }
    // Rounded to the nearest pixel whichever way the edge slopes, so that the
    // row and column forms agree on where an edge lies. Wide arithmetic: the
    // points may come from anywhere in 64 bits.
    __int128 dy = static_cast<__int128>(q.y) - p.y;
    __int128 n = (static_cast<__int128>(q.x) - p.x) * (static_cast<__int128>(y) - p.y);
    if (dy < 0) {
        dy = -dy;
        n = -n;
    }
    __int128 offset = n >= 0 ? (n + dy / 2) / dy : -((-n + dy / 2) / dy);
    *x = static_cast<int64_t>(p.x + offset);
    return 1;
}

int Edge_IntersectColumn(QuadPoint p, QuadPoint q, int64_t x, int64_t* y) {
    QuadPoint ps{p.y, p.x};
    QuadPoint qs{q.y, q.x};
    return Edge_IntersectRow(ps, qs, x, y);
}

namespace {

// The work bitmap covers only the visible window of the shape's box; writes
// are given in box coordinates and dropped outside the window.
class QuadCanvas {
public:
    QuadCanvas(uint32_t* pixels, const SoftBox& window, int64_t feather, uint32_t alpha)
        : pixels_(pixels), window_(window), feather_(feather), alpha_(alpha) {}
    bool HasRow(int64_t y) const { return y >= window_.y0 && y < window_.y1; }
    void FillSpan(int64_t y, int64_t left, int64_t right, uint32_t color) {
        if (!HasRow(y)) return;
        left = SoftMax(left, window_.x0);
        right = SoftMin(right, window_.x1 - 1);
        for (int64_t x = left; x <= right; ++x) *At(x, y) = color;
    }
    // Caps the alpha of count pixels from (x, y) stepping by (dx, dy) with the
    // feather ramp: the k-th pixel gets at most trunc(sqrt(k / f) * A). Only
    // the steps that land inside the window are visited.
    void Fade(int64_t x, int64_t y, int dx, int dy, int64_t count) {
        int64_t first = 0;
        int64_t last = count;  // exclusive
        Limit(x, dx, window_.x0, window_.x1, &first, &last);
        Limit(y, dy, window_.y0, window_.y1, &first, &last);
        for (int64_t k = first; k < last; ++k) {
            uint32_t cap = static_cast<uint32_t>(std::sqrt(static_cast<double>(k) / feather_) * alpha_);
            uint32_t* p = At(x + k * dx, y + k * dy);
            if ((*p >> 24) > cap) *p = (*p & 0x00FFFFFFu) | (cap << 24);
        }
    }

private:
    uint32_t* At(int64_t x, int64_t y) {
        return pixels_ + (y - window_.y0) * window_.Width() + (x - window_.x0);
    }
    // Narrows [first, last) to the k with lo <= start + k * step < hi.
    static void Limit(int64_t start, int step, int64_t lo, int64_t hi, int64_t* first,
                      int64_t* last) {
        if (step > 0) {
            *first = SoftMax(*first, lo - start);
            *last = SoftMin(*last, hi - start);
        } else if (step < 0) {
            *first = SoftMax(*first, start - hi + 1);
            *last = SoftMin(*last, start - lo + 1);
        } else if (start < lo || start >= hi) {
            *last = *first;
        }
    }

    uint32_t* pixels_;
    SoftBox window_;
    int64_t feather_;
    uint32_t alpha_;
};

// The shape's picture over the window (box coordinates) of its box: the
// shape s has its right side already moved in by one. Null without memory.
Bitmap* RenderQuad(FillQuadShape s, const PolyBox& box, const SoftBox& window, int64_t feather,
                   uint32_t argb) {
    Bitmap* work = Bitmap_CreateWithDepth(window.Width(), window.Height(), 32);
    if (!work) return nullptr;
    uint32_t a = argb >> 24;
    QuadCanvas canvas(reinterpret_cast<uint32_t*>(work->pixels), window, feather, a);
    QuadPoint* points[4] = {&s.p0, &s.p1, &s.p2, &s.p3};
    for (QuadPoint* p : points) {
        p->x -= box.x;
        p->y -= box.y;
    }
    uint32_t color = (Color_SwapRB(argb) & 0x00FFFFFFu) | (a << 24);
    for (int64_t row = window.y1 - 1; row >= window.y0; --row) {
        int64_t topX = 0, bottomX = 0;
        bool top = Edge_IntersectRow(s.p0, s.p3, row, &topX) != 0;
        bool bottom = Edge_IntersectRow(s.p1, s.p2, row, &bottomX) != 0;
        bool onLeft = s.p0.y <= row && row <= s.p1.y;
        bool onRight = s.p3.y <= row && row <= s.p2.y;
        // Each end: the side's x where the row lies along that side, else
        // where the row crosses the top edge, else the bottom edge.
        auto end = [&](bool onSide, int64_t sideX, int64_t* x) {
            if (onSide) {
                *x = sideX;
            } else if (top) {
                *x = topX;
            } else if (bottom) {
                *x = bottomX;
            } else {
                return false;
            }
            return true;
        };
        int64_t left, right;
        if (!end(onLeft, s.p1.x, &left) || !end(onRight, s.p2.x, &right)) continue;
        canvas.FillSpan(row, left, right, color);
        if (feather < 1) continue;
        if (onLeft && s.featherLeft) canvas.Fade(left, row, 1, 0, SoftMin(feather, box.w - left));
        if (onRight && s.featherRight) canvas.Fade(right, row, -1, 0, SoftMin(feather, right + 1));
    }
    if (feather >= 1) {
        for (int64_t col = SoftMin(box.w, window.x1) - 1; col >= SoftMax(0, window.x0); --col) {
            int64_t edgeY = 0;
            if (Edge_IntersectColumn(s.p0, s.p3, col, &edgeY)) {
                canvas.Fade(col, edgeY, 0, 1, SoftMin(feather, box.h - edgeY));
            }
            if (Edge_IntersectColumn(s.p1, s.p2, col, &edgeY)) {
                canvas.Fade(col, edgeY, 0, -1, SoftMin(feather, edgeY + 1));
            }
        }
    }
    return work;
}

// The shape with its right side moved in by one into *s, and the box of
// that shape. The caller's record stays as it was; the scan works on a copy.
PolyBox MovedIn(const FillQuadShape* shape, FillQuadShape* s) {
    *s = *shape;
    s->p2.x -= 1;
    s->p3.x -= 1;
    QuadPoint corners[4] = {s->p0, s->p1, s->p2, s->p3};
    return Poly_BoundingBox(corners, 4);
}

}  // namespace

int Soft_FillQuad(GfxDevice* device, const FillQuadShape* shape, int64_t feather, uint32_t argb) {
    if (!shape) return 1;
    FillQuadShape s;
    const PolyBox box = MovedIn(shape, &s);
    SoftBox visible = Soft_ClipDest(device, box.x, box.y, box.w, box.h);
    if (visible.Empty()) return 1;
    // The visible window in box coordinates.
    int64_t bx = box.x + device->originX;
    int64_t by = box.y + device->originY;
    SoftBox window{visible.x0 - bx, visible.y0 - by, visible.x1 - bx, visible.y1 - by};
    Bitmap* work = RenderQuad(s, box, window, feather, argb);
    if (!work) return 0;
    Soft_DrawBitmap(device, box.x + window.x0, box.y + window.y0, work, 0, 0, window.Width(),
                    window.Height());
    Bitmap_Destroy(work);
    return 1;
}

Bitmap* Soft_QuadPicture(const FillQuadShape* shape, int64_t feather, uint32_t argb,
                         int64_t clipX, int64_t clipY, int64_t clipW, int64_t clipH, int64_t* x,
                         int64_t* y) {
    if (!shape || clipW <= 0 || clipH <= 0) return nullptr;
    FillQuadShape s;
    const PolyBox box = MovedIn(shape, &s);
    SoftBox window{SoftMax(clipX, box.x) - box.x, SoftMax(clipY, box.y) - box.y,
                   SoftMin(clipX + clipW, box.x + box.w) - box.x,
                   SoftMin(clipY + clipH, box.y + box.h) - box.y};
    if (window.Empty()) return nullptr;
    Bitmap* work = RenderQuad(s, box, window, feather, argb);
    if (!work) return nullptr;
    *x = box.x + window.x0;
    *y = box.y + window.y0;
    return work;
}
