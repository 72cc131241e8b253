// Bilinear stretched draws of the software rasteriser: plain and at an
// alpha, with rounded corners, as a fading reflection and inside a sector.
#include <cmath>

#include "graphics/soft/soft_raster.h"
#include "graphics/soft/soft_raster_internal.h"

namespace {

// The common set-up of a stretched draw: the visible destination, the
// unclipped destination corner and the 16.16 source steps.
struct Stretch {
    SoftBox box;
    int64_t ax, ay;  // destination corner on the surface
    int64_t dw, dh;
    int64_t stepX, stepY;
    int64_t sx, sy;  // source corner in whole pixels

    // The 16.16 source column of the first visible destination column.
    int64_t FirstX() const { return sx * 65536 + (box.x0 - ax) * stepX; }
    int64_t RowY(int64_t y) const { return sy * 65536 + (y - ay) * stepY; }
};

bool SetUp(const GfxDevice* device, int64_t dx, int64_t dy, int64_t dw, int64_t dh,
           const Bitmap* bitmap, int64_t sx, int64_t sy, int64_t sw, int64_t sh, Stretch* s) {
    if (!Soft_Readable(bitmap) || dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return false;
    // A source rectangle wholly outside the bitmap draws nothing; one partly
    // outside repeats the bitmap's edge pixels.
    if (sx >= bitmap->width || sy >= bitmap->height || sx + sw <= 0 || sy + sh <= 0) return false;
    s->box = Soft_ClipDest(device, dx, dy, dw, dh);
    if (s->box.Empty()) return false;
    s->ax = dx + device->originX;
    s->ay = dy + device->originY;
    s->dw = dw;
    s->dh = dh;
    s->stepX = Soft_StretchStep(sw, dw);
    s->stepY = Soft_StretchStep(sh, dh);
    s->sx = sx;
    s->sy = sy;
    return true;
}

// The sampler of a stretched draw and one row of its samples.
class StretchRows {
public:
    StretchRows(const Bitmap* bitmap, int64_t width)
        : sampler_(bitmap), row_(Scratch_Alloc<uint32_t>(width)) {
        ready_ = row_ && sampler_.Reserve();
    }
    bool Ready() const { return ready_; }
    // n samples from 16.16 source columns x0, x0 + stepX, ... of the source
    // row at Y mixed with the row `toward` (+1 below, -1 above) by fraction
    // f; null when memory ran out.
    const uint32_t* Sample(int64_t Y, int toward, int64_t f, int64_t x0, int64_t stepX, int64_t n) {
        if (!sampler_.Row(Y >> 16, (Y >> 16) + toward, static_cast<int>(f & 0xFF), x0, stepX, n,
                          row_.get())) {
            return nullptr;
        }
        return row_.get();
    }
    // The usual sample: the row at Y mixed with the one below by Y's fraction.
    const uint32_t* Sample(int64_t Y, int64_t x0, int64_t stepX, int64_t n) {
        return Sample(Y, 1, Y >> 8, x0, stepX, n);
    }

private:
    BilinearSampler sampler_;
    MemPtr<uint32_t> row_;
    bool ready_ = false;
};

// Draws every visible row of a plain stretch; put(dst, src, n) writes a row.
template <class Put>
void DrawStretch(const GfxDevice* device, const Bitmap* bitmap, const Stretch& s, Put put) {
    StretchRows rows(bitmap, s.box.Width());
    if (!rows.Ready()) return;
    for (int64_t y = s.box.y0; y < s.box.y1; ++y) {
        const uint32_t* row = rows.Sample(s.RowY(y), s.FirstX(), s.stepX, s.box.Width());
        if (!row) return;
        put(Soft_Row(device, y) + s.box.x0, row, s.box.Width());
    }
}

}  // namespace

void Soft_StretchBitmap(GfxDevice* device, int64_t dx, int64_t dy, int64_t dw, int64_t dh,
                        const Bitmap* bitmap, int64_t sx, int64_t sy, int64_t sw, int64_t sh) {
    Stretch s;
    if (!SetUp(device, dx, dy, dw, dh, bitmap, sx, sy, sw, sh, &s)) return;
    bool blend = bitmap->hasAlpha != 0;
    DrawStretch(device, bitmap, s, [&](uint32_t* dst, const uint32_t* src, int64_t n) {
        Soft_PutRow(device, dst, src, n, blend);
    });
}

void Soft_StretchBitmapAlpha(GfxDevice* device, int64_t dx, int64_t dy, int64_t dw, int64_t dh,
                             const Bitmap* bitmap, int64_t sx, int64_t sy, int64_t sw, int64_t sh,
                             int64_t alpha) {
    Stretch s;
    if (!SetUp(device, dx, dy, dw, dh, bitmap, sx, sy, sw, sh, &s)) return;
    DrawStretch(device, bitmap, s, [&](uint32_t* dst, const uint32_t* src, int64_t n) {
        Soft_PutRowConst(device, dst, src, n, alpha);
    });
}

void Soft_DrawBitmapRounded(GfxDevice* device, int64_t dx, int64_t dy, int64_t dw, int64_t dh,
                            const Bitmap* bitmap, int64_t sx, int64_t sy, int64_t sw, int64_t sh,
                            int64_t rx, int64_t ry, int64_t alpha) {
    Stretch s;
    if (rx <= 0 || ry <= 0) return;
    if (!SetUp(device, dx, dy, dw, dh, bitmap, sx, sy, sw, sh, &s)) return;
    StretchRows rows(bitmap, s.box.Width());
    if (!rows.Ready()) return;
    int64_t top = s.ay;
    int64_t bottom = s.ay + dh;
    for (int64_t y = s.box.y0; y < s.box.y1; ++y) {
        int64_t left = s.ax;
        int64_t right = s.ax + dw;
        int64_t d = -1;
        if (y < top + ry) {
            d = ry - (y - top + 1);
        } else if (y > bottom - ry) {
            d = ry - (bottom - y);
        }
        if (d >= 0) {
            double q = 1.0 - static_cast<double>(d) * d / (static_cast<double>(ry) * ry);
            int64_t inset = rx - static_cast<int64_t>(rx * std::sqrt(q < 0 ? 0 : q) + 0.5);
            left += inset;
            right -= inset;
            if (right <= left) right = left + 1;
        }
        left = SoftMax(left, s.box.x0);
        right = SoftMin(right, s.box.x1);
        if (left >= right) continue;
        int64_t x0 = s.sx * 65536 + (left - s.ax) * s.stepX;
        const uint32_t* row = rows.Sample(s.RowY(y), x0, s.stepX, right - left);
        if (!row) return;
        Soft_PutRowConst(device, Soft_Row(device, y) + left, row, right - left, alpha);
    }
}

void Soft_DrawBitmapReflection(GfxDevice* device, int64_t dx, int64_t dy, int64_t dw, int64_t dh,
                               const Bitmap* bitmap, int64_t sx, int64_t sy, int64_t sw,
                               int64_t sh, int64_t alpha, int64_t fade) {
    Stretch s;
    if (alpha <= 0 || fade <= 0) return;
    if (!SetUp(device, dx, dy, dw, dh, bitmap, sx, sy, sw, sh, &s)) return;
    StretchRows rows(bitmap, s.box.Width());
    if (!rows.Ready()) return;
    int64_t lastRow = SoftMin(s.box.y1, s.ay + fade);
    int64_t alphaStep = alpha * 65536 / fade;
    for (int64_t y = s.box.y0; y < lastRow; ++y) {
        int64_t r = y - s.ay;
        // Read upwards from the last source row.
        int64_t Y = (sy + sh) * 65536 - 0x10000 - r * s.stepY;
        // mixed with the row above by the fraction of the next step
        const uint32_t* row = rows.Sample(Y, -1, (Y - s.stepY) >> 8, s.FirstX(), s.stepX, s.box.Width());
        if (!row) return;
        int64_t rowAlpha = (alpha * 65536 - r * alphaStep) >> 16;
        if (rowAlpha <= 0) continue;
        Soft_PutRowConst(device, Soft_Row(device, y) + s.box.x0, row, s.box.Width(), rowAlpha);
    }
}

void Soft_DrawBitmapSector(GfxDevice* device, int64_t dx, int64_t dy, int64_t dw, int64_t dh,
                           const Bitmap* bitmap, int64_t sx, int64_t sy, int64_t sw, int64_t sh,
                           int64_t start, int64_t sweep, int64_t alpha) {
    Stretch s;
    if (!SetUp(device, dx, dy, dw, dh, bitmap, sx, sy, sw, sh, &s)) return;
    StretchRows rows(bitmap, s.box.Width());
    if (!rows.Ready()) return;
    double cx = static_cast<double>(s.ax) + dw * 0.5;
    double cy = static_cast<double>(s.ay) + dh * 0.5;
    uint32_t weight = static_cast<uint32_t>(alpha + alpha / 128) & 0x1FF;
    double angle = 0;
    for (int64_t y = s.box.y0; y < s.box.y1; ++y) {
        const uint32_t* row = rows.Sample(s.RowY(y), s.FirstX(), s.stepX, s.box.Width());
        if (!row) return;
        uint32_t* dst = Soft_Row(device, y);
        for (int64_t x = s.box.x0; x < s.box.x1; ++x) {
            angle = Soft_PixelAngle(cx, cy, x, y, angle);
            if (!Soft_InSector(angle, start, sweep)) continue;
            uint32_t sample = row[x - s.box.x0];
            Soft_Mix(device, dst + x, sample, (weight * (sample >> 24)) >> 8);
        }
    }
}
