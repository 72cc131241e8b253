// Pixels and lines of the software rasteriser.
#include "graphics/core/color.h"
#include "graphics/soft/soft_raster.h"
#include "graphics/soft/soft_raster_internal.h"

namespace {

bool Inside(const SoftBox& box, int64_t x, int64_t y) {
    return x >= box.x0 && x < box.x1 && y >= box.y0 && y < box.y1;
}

int64_t Sign(int64_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }
int64_t Abs(int64_t v) { return v < 0 ? -v : v; }

}  // namespace

void Soft_SetPixel(GfxDevice* device, int64_t x, int64_t y, uint32_t argb) {
    SoftBox area = Soft_VisibleArea(device);
    x += device->originX;
    y += device->originY;
    if (!Inside(area, x, y)) return;
    Soft_Plot(device, Soft_Row(device, y) + x, Color_SwapRB(argb));
}

uint32_t Soft_GetPixel(const GfxDevice* device, int64_t x, int64_t y) {
    if (!device->pixels) return 0;
    x += device->originX;
    y += device->originY;
    if (x < 0 || y < 0 || x >= device->width || y >= device->height) return 0;
    return Color_SwapRB(Soft_Row(device, y)[x]);
}

void Soft_DrawLine(GfxDevice* device, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    uint32_t color = Color_SwapRB(device->penColor);
    if ((color >> 24) == 0) return;
    SoftBox area = Soft_VisibleArea(device);
    if (area.Empty()) return;
    int64_t x = x1 + device->originX;
    int64_t y = y1 + device->originY;
    int64_t dx = Abs(x2 - x1);
    int64_t dy = Abs(y2 - y1);
    // A line whose box misses the visible area draws nothing; skip its walk.
    if (SoftMax(x, x + x2 - x1) < area.x0 || SoftMin(x, x + x2 - x1) >= area.x1 ||
        SoftMax(y, y + y2 - y1) < area.y0 || SoftMin(y, y + y2 - y1) >= area.y1) {
        return;
    }
    int64_t n = SoftMax(dx, dy);
    int64_t sx = Sign(x2 - x1);
    int64_t sy = Sign(y2 - y1);
    // n + 1 plots; the first point is plotted twice and the last not at all
    // (the error terms only move the position after they exceed n). Plots
    // whose position along the longer axis cannot be visible are skipped by
    // starting the walk where they end: after k plots an axis with extent d
    // has moved StepsAfter(k, d) times.
    auto stepsAfter = [n](int64_t k, int64_t d) -> int64_t {
        if (k == 0 || d == 0) return 0;
        return static_cast<int64_t>((static_cast<__int128>(k) * d - 1) / n);
    };
    bool alongX = dx == n;
    int64_t start = alongX ? x : y;
    int64_t sign = alongX ? sx : sy;
    int64_t lo = alongX ? area.x0 : area.y0;
    int64_t hi = alongX ? area.x1 : area.y1;
    // Plot k >= 1 sits at start + sign * (k - 1) along the longer axis.
    int64_t first = 0;
    int64_t last = n;
    if (sign > 0) {
        first = SoftMax(0, lo - start);
        last = SoftMin(n, hi - start);
    } else if (sign < 0) {
        first = SoftMax(0, start - (hi - 1));
        last = SoftMin(n, start - lo + 1);
    }
    int64_t ex = static_cast<int64_t>(static_cast<__int128>(first) * dx - static_cast<__int128>(n) * stepsAfter(first, dx));
    int64_t ey = static_cast<int64_t>(static_cast<__int128>(first) * dy - static_cast<__int128>(n) * stepsAfter(first, dy));
    x += sx * stepsAfter(first, dx);
    y += sy * stepsAfter(first, dy);
    for (int64_t i = first; i <= last; ++i) {
        if (Inside(area, x, y)) Soft_Plot(device, Soft_Row(device, y) + x, color);
        ex += dx;
        ey += dy;
        if (ex > n) {
            x += sx;
            ex -= n;
        }
        if (ey > n) {
            y += sy;
            ey -= n;
        }
    }
}

bool Soft_LineCopiesInBox(int64_t x1, int64_t y1, int64_t x2, int64_t y2, bool steep, int64_t boxX0,
                          int64_t boxY0, int64_t boxX1, int64_t boxY1, int64_t* lo, int64_t* hi) {
    // Along: the axis the line runs on; across: the one its copies move on.
    int64_t a1 = steep ? y1 : x1, a2 = steep ? y2 : x2;
    int64_t c1 = steep ? x1 : y1, c2 = steep ? x2 : y2;
    int64_t alongLo = steep ? boxY0 : boxX0, alongHi = steep ? boxY1 : boxX1;
    int64_t acrossLo = steep ? boxX0 : boxY0, acrossHi = steep ? boxX1 : boxY1;
    // The part of the line whose position along lies in the box.
    int64_t from = SoftMax(SoftMin(a1, a2), alongLo);
    int64_t to = SoftMin(SoftMax(a1, a2), alongHi - 1);
    if (from > to || acrossLo >= acrossHi) return false;
    // Where the line is across at both ends of that part; one more either
    // side covers the rounding of the one-pixel walk.
    auto across = [&](int64_t a) -> int64_t {
        if (a1 == a2) return c1;
        __int128 t = static_cast<__int128>(a - a1) * (c2 - c1);
        return c1 + static_cast<int64_t>(t / (a2 - a1));
    };
    int64_t at1 = across(from), at2 = across(to);
    int64_t low = SoftMin(at1, at2) - 1, high = SoftMax(at1, at2) + 1;
    *lo = SoftMax(*lo, acrossLo - high);
    *hi = SoftMin(*hi, acrossHi - 1 - low);
    return *lo <= *hi;
}

void Soft_DrawSoftLine(GfxDevice* device, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                       int64_t width, int64_t feather, uint32_t argb) {
    if (width <= 0) return;
    uint32_t saved = device->penColor;
    uint32_t alpha = argb >> 24;
    bool steep = Abs(x2 - x1) < Abs(y2 - y1);
    // Only the copies whose sideways offset can reach the visible area matter.
    SoftBox area = Soft_VisibleArea(device);
    int64_t first = -(width >> 1);
    int64_t lo = first;
    int64_t hi = first + width - 1;
    if (!Soft_LineCopiesInBox(x1 + device->originX, y1 + device->originY, x2 + device->originX,
                              y2 + device->originY, steep, area.x0, area.y0, area.x1, area.y1, &lo,
                              &hi))
        return;
    for (int64_t offset = lo; offset <= hi; ++offset) {
        int64_t i = offset - first + 1;  // line number, from 1
        int64_t left = width - i + 1;    // lines left, this one included
        uint32_t a = alpha;
        if (i <= feather) {
            a = static_cast<uint32_t>(i * alpha / (feather + 1));
        } else if (left <= feather) {
            a = static_cast<uint32_t>(left * alpha / (feather + 1));
        }
        device->penColor = (argb & 0x00FFFFFFu) | (a << 24);
        if (steep) {
            Soft_DrawLine(device, x1 + offset, y1, x2 + offset, y2);
        } else {
            Soft_DrawLine(device, x1, y1 + offset, x2, y2 + offset);
        }
    }
    device->penColor = saved;
}

void Soft_DrawXorLine(GfxDevice* device, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                      uint32_t argb) {
    bool alongY = Abs(y2 - y1) > Abs(x2 - x1);
    // Walk along the longer axis from the end with the smaller coordinate.
    int64_t a1 = alongY ? y1 : x1, b1 = alongY ? x1 : y1;
    int64_t a2 = alongY ? y2 : x2, b2 = alongY ? x2 : y2;
    if (a2 < a1) {
        int64_t ta = a1, tb = b1;
        a1 = a2;
        b1 = b2;
        a2 = ta;
        b2 = tb;
    }
    int64_t n = a2 - a1;
    if (n <= 0) return;
    SoftBox area = Soft_VisibleArea(device);
    int64_t step = (b2 - b1) * 65536 / n;
    int64_t along = b1 * 65536;
    uint32_t mask = argb & 0x00FFFFFFu;
    // Visible part of the walk along the main axis.
    int64_t origin = alongY ? device->originY : device->originX;
    int64_t lo = SoftMax(0, (alongY ? area.y0 : area.x0) - origin - a1);
    int64_t hi = SoftMin(n, (alongY ? area.y1 : area.x1) - origin - a1);
    along += lo * step;
    for (int64_t k = lo; k < hi; ++k, along += step) {
        int64_t other = along / 65536;
        int64_t px = alongY ? other : a1 + k;
        int64_t py = alongY ? a1 + k : other;
        int64_t ax = px + device->originX;
        int64_t ay = py + device->originY;
        if (!Inside(area, ax, ay)) continue;
        uint32_t value = Soft_GetPixel(device, px, py) ^ mask;
        Soft_SetPixel(device, px, py, value);
    }
}
