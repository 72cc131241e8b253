#include <cmath>
#include <cstring>

#include "graphics/soft/soft_raster_internal.h"
#include "graphics/soft/span_sse2.h"

void Soft_PutRow(const GfxDevice* device, uint32_t* dst, const uint32_t* src, int64_t n,
                 bool blend) {
    if (n <= 0) return;
    if (!blend) {
        Span_Copy(dst, src, n);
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

bool BilinearSampler::Plan(int64_t x0, int64_t stepX, int64_t n) {
    ColumnPlan& p = plan_;
    if (p.left && p.x0 == x0 && p.stepX == stepX && p.n == n) return true;
    int64_t width = bitmap_->width;
    // The source columns these samples touch, held inside the bitmap.
    int64_t xLast = x0 + (n - 1) * stepX;
    p.lo = Soft_ClampIndex(SoftMin(x0, xLast) >> 16, width);
    p.count = Soft_ClampIndex((SoftMax(x0, xLast) >> 16) + 1, width) - p.lo + 1;
    if (n > p.capacity) {
        p.left = Scratch_Alloc<int32_t>(n);
        p.weights = Scratch_Alloc<uint16_t>(n * 8);
        p.capacity = (p.left && p.weights) ? n : 0;
        if (!p.capacity) {
            p.left.reset();
            p.n = -1;
            return false;
        }
    }
    p.x0 = x0;
    p.stepX = stepX;
    p.n = n;
    // Each sample mixes the pixel at the integer position with the one to
    // its right, weighted by the fraction (f + f / 128). Where the right
    // pixel would lie beyond the bitmap the weight is 0, which gives the
    // left pixel exactly as mixing it with itself would.
    int64_t x = x0;
    for (int64_t i = 0; i < n; ++i, x += stepX) {
        int64_t ix = Soft_ClampIndex(x >> 16, width);
        uint32_t fx = static_cast<uint32_t>(x >> 8) & 0xFF;
        if ((x >> 16) < 0 || (x >> 16) + 1 >= width) fx = 0;
        uint16_t w = static_cast<uint16_t>(Span_FractionWeight(fx));
        p.left.get()[i] = static_cast<int32_t>(ix - p.lo);
        for (int j = 0; j < 4; ++j) {
            p.weights.get()[i * 8 + j] = static_cast<uint16_t>(256 - w);
            p.weights.get()[i * 8 + 4 + j] = w;
        }
    }
    return true;
}

bool BilinearSampler::Row(int64_t row, int64_t nextRow, int f, int64_t x0, int64_t stepX,
                          int64_t n, uint32_t* out) {
    if (n <= 0) return true;
    if (!Plan(x0, stepX, n)) return false;
    row = Soft_ClampIndex(row, bitmap_->height);
    nextRow = Soft_ClampIndex(nextRow, bitmap_->height);
    // The vertically mixed source columns, with one more pixel to their
    // right so that every sample can read its pair. An unmixed row is read
    // in place when that pixel is still inside the row.
    const uint32_t* src = Soft_BitmapRow(bitmap_, row) + plan_.lo;
    uint32_t* work = work_.get();
    if (f & 0xFF) {
        Span_LerpRowTo(work, src, Soft_BitmapRow(bitmap_, nextRow) + plan_.lo, plan_.count, f);
        work[plan_.count] = work[plan_.count - 1];
        src = work;
    } else if (plan_.lo + plan_.count >= bitmap_->width) {
        std::memcpy(work, src, static_cast<size_t>(plan_.count) * 4);
        work[plan_.count] = work[plan_.count - 1];
        src = work;
    }
    const int32_t* left = plan_.left.get();
    const uint16_t* weights = plan_.weights.get();
    int64_t i = 0;
#if defined(SPAN_HAVE_SSE2)
    const __m128i zero = _mm_setzero_si128();
    // Two samples per half register: each pair of pixels widened to 16-bit
    // lanes, weighted, and its two halves added.
    auto two = [&](int64_t k) {
        __m128i a = _mm_unpacklo_epi8(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + left[k])), zero);
        __m128i b = _mm_unpacklo_epi8(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + left[k + 1])), zero);
        a = _mm_mullo_epi16(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + k * 8)));
        b = _mm_mullo_epi16(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + k * 8 + 8)));
        a = _mm_add_epi16(a, _mm_srli_si128(a, 8));
        b = _mm_add_epi16(b, _mm_srli_si128(b, 8));
        return _mm_srli_epi16(_mm_unpacklo_epi64(a, b), 8);
    };
    for (; i + 4 <= n; i += 4) SpanSse_Store(out + i, _mm_packus_epi16(two(i), two(i + 2)));
#endif
    for (; i < n; ++i) out[i] = Span_Lerp(src[left[i]], src[left[i] + 1], weights[i * 8 + 4]);
    return true;
}

double Soft_PixelAngle(double cx, double cy, int64_t px, int64_t py, double previous) {
    double dx = cx - static_cast<double>(px);
    double dy = cy - static_cast<double>(py);
    if (dy == 0) {
        if (dx < 0) return 270;
        if (dx > 0) return 90;
        return previous;
    }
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
