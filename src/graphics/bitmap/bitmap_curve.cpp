// Tone curves for the photo effects: a table of 256 output levels from a few
// control points, joined by a line (two points) or an interpolating cubic
// spline (three or more).
#include <cstddef>
#include <vector>

#include "graphics/bitmap/bitmap.h"

namespace {

constexpr int64_t kCurveLimit = 1 << 16;

struct CurvePoint {
    int64_t x;
    int64_t y;
};

// Writes successive samples into the table from a start entry, ignoring
// entries outside 0..255.
class CurveWriter {
public:
    CurveWriter(uint8_t* table, int64_t first) : table_(table), next_(first) {}
    // A sample given as numerator / denominator, truncated toward zero.
    void Put(__int128 numerator, __int128 denominator) {
        __int128 q = numerator / denominator;
        int64_t v = q < 0 ? -1 : (q > 255 ? 256 : static_cast<int64_t>(q));
        v = v < 0 ? 0 : (v > 255 ? 255 : v);
        if (next_ >= 0 && next_ <= 255) table_[next_] = static_cast<uint8_t>(v);
        ++next_;
    }
    bool Full() const { return next_ > 255; }

private:
    uint8_t* table_;
    int64_t next_;
};

int64_t Steps(const CurvePoint& a, const CurvePoint& b) {
    int64_t d = b.x > a.x ? b.x - a.x : a.x - b.x;
    return d < 1 ? 1 : d;
}

// Control vertices of the interpolating uniform cubic B-spline: the end
// vertices are the end points; inner ones solve B[k-1] + 4 B[k] + B[k+1] = 6 P[k],
// with every stored value an integer.
std::vector<int64_t> SplineVertices(const std::vector<int64_t>& p) {
    std::size_t n = p.size();
    std::vector<int64_t> b(p);
    if (n == 3) {
        b[1] = (6 * p[1] - p[0] - p[2]) >> 2;
        return b;
    }
    std::size_t m = n - 2;
    std::vector<double> upper(m);
    std::vector<int64_t> rhs(m);
    for (std::size_t k = 0; k < m; ++k) {
        int64_t d = 6 * p[k + 1];
        if (k == 0) d -= p[0];
        if (k == m - 1) d -= p[n - 1];
        double pivot = k == 0 ? 4.0 : 4.0 - upper[k - 1];
        upper[k] = 1.0 / pivot;
        rhs[k] = static_cast<int64_t>((k == 0 ? d : d - rhs[k - 1]) / pivot);
    }
    b[m] = rhs[m - 1];
    for (std::size_t k = m - 1; k-- > 0;) {
        b[k + 1] = static_cast<int64_t>(rhs[k] - upper[k] * b[k + 2]);
    }
    return b;
}

}  // namespace

void Bitmap_BuildCurveTable(const int64_t* points, int64_t count, uint8_t table[256]) {
    // More control points than levels would be meaningless; refusing them
    // also keeps the work arrays tiny.
    if (!points || count < 1 || count > 256 || !table) return;
    std::vector<CurvePoint> p(static_cast<std::size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        p[i] = {points[2 * i], points[2 * i + 1]};
        // Levels live in 0..255; far-off points would only make the exact
        // arithmetic below overflow.
        if (p[i].x < -kCurveLimit || p[i].x > kCurveLimit || p[i].y < -kCurveLimit ||
            p[i].y > kCurveLimit) {
            return;
        }
    }
    const CurvePoint& first = p.front();
    const CurvePoint& last = p.back();
    auto clampLevel = [](int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
    for (int64_t i = 0; i < 256; ++i) {
        if (i < first.x) table[i] = clampLevel(first.y);
        if (i >= last.x) table[i] = clampLevel(last.y);
    }
    if (count == 1) return;
    CurveWriter out(table, first.x);
    if (count == 2) {
        int64_t steps = Steps(p[0], p[1]);
        for (int64_t k = 0; k < steps && !out.Full(); ++k) {
            out.Put(static_cast<__int128>(p[0].y) * (steps - k) + static_cast<__int128>(p[1].y) * k,
                    steps);
        }
        return;
    }
    // Samples are placed by their index, not their own x, so only the
    // heights of the control vertices are needed.
    std::vector<int64_t> ys(p.size());
    for (std::size_t i = 0; i < p.size(); ++i) ys[i] = p[i].y;
    std::vector<int64_t> by = SplineVertices(ys);
    for (std::size_t k = 0; k + 1 < p.size(); ++k) {
        // The span's cubic Bezier heights, evaluated exactly at t = s / steps.
        __int128 y0 = p[k].y;
        __int128 y1 = (2 * by[k] + by[k + 1]) / 3;
        __int128 y2 = (by[k] + 2 * by[k + 1]) / 3;
        __int128 y3 = p[k + 1].y;
        __int128 steps = Steps(p[k], p[k + 1]);
        for (__int128 t = 0; t < steps && !out.Full(); ++t) {
            __int128 u = steps - t;
            out.Put(u * u * u * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * y3,
                    steps * steps * steps);
        }
    }
}
