/*
 * Writes rows to the surface and samples bitmaps for the stretched draws. Rows are written by
 * copy, by each source pixel's alpha or by a constant alpha, using the alpha-accumulating blends
 * on a transparent device. BilinearSampler::Reserve must succeed before Row, which walks the 16.16
 * steps from Soft_StretchStep. Soft_PixelAngle and Soft_InSector decide which pixels lie in a
 * sector.
 */
#include <cmath>
#include <cstring>

#include "graphics/soft_raster_internal.h"

void Soft_PutRow(const GfxDevice* device, uint32_t* dst, const uint32_t* src, int64_t n,
                 bool blend) {
    if (n <= 0) return;
    if (!blend) {
        std::memcpy(dst, src, static_cast<size_t>(n) * 4);
    } else if (device->transparent) {
        Span_BlendAlpha(dst, src, n);
    } else {
        Span_Blend(dst, src, n);
    }
}

void Soft_PutRowConst(const GfxDevice* device, uint32_t* dst, const uint32_t* src, int64_t n,
                      int64_t alpha) {
    if (n <= 0) return;
    if (device->transparent) {
        Span_BlendConstAlpha(dst, src, n, static_cast<int>(alpha));
    } else {
        Span_BlendConst(dst, src, n, static_cast<int>(alpha));
    }
}

int64_t Soft_StretchStep(int64_t sourceLength, int64_t destLength) {
    // Maps the first destination pixel to source 0 and the last to source sourceLength - 1: a
    // source of 3 over 5 pixels steps (196608 - 65536) / 4 = 0x8000, so pixel 4 lands on column
    // 2.0.
    if (destLength >= 2) return (sourceLength * 65536 - 0x10000) / (destLength - 1);
    if (destLength == 1) return sourceLength * 65536;
    return 0;
}

bool BilinearSampler::Reserve() {
    // A row of samples never touches more source pixels than the bitmap has.
    int64_t need = bitmap_->width + 1;
    if (need <= capacity_) return true;
    work_ = Scratch_Alloc<uint32_t>(need);
    capacity_ = work_ ? need : 0;
    return work_ != nullptr;
}

void BilinearSampler::Row(int64_t row, int64_t nextRow, int f, int64_t x0, int64_t stepX,
                          int64_t n, uint32_t* out) {
    if (n <= 0) return;
    int64_t width = bitmap_->width;
    row = Soft_ClampIndex(row, bitmap_->height);
    nextRow = Soft_ClampIndex(nextRow, bitmap_->height);
    // The source columns these samples touch, held inside the bitmap.
    int64_t xLast = x0 + (n - 1) * stepX;
    int64_t lo = Soft_ClampIndex(SoftMin(x0, xLast) >> 16, width);
    int64_t hi = Soft_ClampIndex((SoftMax(x0, xLast) >> 16) + 1, width);
    // Both ends are clamped into 0..width - 1, so count never exceeds the width + 1 that Reserve
    // sized work for.
    int64_t count = hi - lo + 1;
    uint32_t* work = work_.get();
    std::memcpy(work, Soft_BitmapRow(bitmap_, row) + lo, static_cast<size_t>(count) * 4);
    // The vertical mix is done once over the touched columns, so each sample below needs only the
    // horizontal one; x = 0x18000 gives fx 128, weight 129, midway between columns 1 and 2.
    if (f & 0xFF) Span_LerpRow(work, Soft_BitmapRow(bitmap_, nextRow) + lo, count, f);
    int64_t x = x0;
    for (int64_t i = 0; i < n; ++i, x += stepX) {
        int64_t ix = x >> 16;
        uint32_t fx = static_cast<uint32_t>(x >> 8) & 0xFF;
        uint32_t left = work[Soft_ClampIndex(ix, width) - lo];
        if (fx) {
            uint32_t right = work[Soft_ClampIndex(ix + 1, width) - lo];
            out[i] = Span_Lerp(left, right, Span_FractionWeight(fx));
        } else {
            out[i] = left;
        }
    }
}

double Soft_PixelAngle(double cx, double cy, int64_t px, int64_t py, double previous) {
    double dx = cx - static_cast<double>(px);
    double dy = cy - static_cast<double>(py);
    if (dy == 0) {
        if (dx < 0) return 270;
        if (dx > 0) return 90;
        // At the centre the direction is undefined, so that pixel keeps the angle of the pixel
        // before it.
        return previous;
    }
    // 0 degrees is straight up from the centre, 90 to its left, 270 to its right.
    double angle = std::atan2(dx, dy) * 180.0 / M_PI;
    return angle < 0 ? angle + 360 : angle;
}

bool Soft_InSector(double angle, int64_t start, int64_t sweep) {
    // The angle from the start, brought into 0..359 for a positive sweep or
    // -359..0 for a negative one, whatever range the start was given in.
    int64_t m = (static_cast<int64_t>(angle) - start) % 360;
    if (sweep > 0) {
        if (m < 0) m += 360;
        return m <= sweep;
    }
    if (m > 0) m -= 360;
    return m >= sweep;
}
