/*
 * Per-pixel loops over runs of n 32-bit pixels with alpha in the top byte: masked tinting,
 * blending by source alpha or by source alpha times a constant, row interpolation, convolution
 * into three bytes per pixel and a strided gather. Tint and blend forward to templates whose
 * kAccumulate flag decides whether the destination alpha is mixed through Span_MixAlpha with the
 * weight k that Span_MixColor gets, or left as it was.
 */
#include "graphics/span.h"

#include <cstring>

namespace {

constexpr uint32_t kAlphaMask = 0xFF000000u;

// The weight of a blend by source alpha a: 0 skips and 255 copies, which the
// weight 256 does exactly, so the loops need no branch.
inline uint32_t BlendWeight(uint32_t a) { return a + (a == 255); }

template <bool kAccumulate>
void Tint(uint32_t* pixels, uint32_t color, const uint8_t* mask, int64_t n) {
    uint32_t colorAlpha = color >> 24;
    for (int64_t i = 0; i < n; ++i) {
        uint32_t m = mask[i];
        if (!m) continue;
        // Coverage is widened so 255 counts as 256 and 127 stays 127, then scaled by the color's
        // alpha: m 128 with alpha 200 gives k = 129 * 200 >> 8 = 100, and full coverage of an
        // opaque color gives 255.
        uint32_t k = (((m + (m >> 7)) * colorAlpha) >> 8) & 0xFFFF;
        uint32_t d = pixels[i];
        uint32_t a = kAccumulate ? Span_MixAlpha(d >> 24, k) << 24 : d & kAlphaMask;
        pixels[i] = Span_MixColor(d, color, k) | a;
    }
}

template <bool kAccumulate>
void Blend(uint32_t* dst, const uint32_t* src, int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
        uint32_t s = src[i];
        uint32_t d = dst[i];
        uint32_t sa = s >> 24;
        uint32_t k = BlendWeight(sa);
        uint32_t a;
        if (kAccumulate) {
            a = Span_MixAlpha(d >> 24, k) << 24;
        } else {
            // Without accumulation an opaque source makes the pixel opaque; any other keeps the
            // destination alpha.
            a = sa == 255 ? kAlphaMask : d & kAlphaMask;
        }
        dst[i] = Span_MixColor(d, s, k) | a;
    }
}

template <bool kAccumulate>
void BlendConst(uint32_t* dst, const uint32_t* src, int64_t n, int alpha) {
    // Only the low byte counts, so an alpha of 256 behaves as 0 and returns at once; an opaque
    // source at alpha 255 gets k = 255 * 255 >> 8 = 254.
    uint32_t factor = static_cast<uint32_t>(alpha) & 0xFF;
    if (!factor) return;
    for (int64_t i = 0; i < n; ++i) {
        uint32_t s = src[i];
        uint32_t d = dst[i];
        uint32_t k = ((s >> 24) * factor) >> 8;
        uint32_t a = kAccumulate ? Span_MixAlpha(d >> 24, k) << 24 : d & kAlphaMask;
        dst[i] = Span_MixColor(d, s, k) | a;
    }
}

}  // namespace

void Span_TintMask(uint32_t* pixels, uint32_t color, const uint8_t* mask, int64_t n) {
    Tint<false>(pixels, color, mask, n);
}

void Span_TintMaskAlpha(uint32_t* pixels, uint32_t color, const uint8_t* mask, int64_t n) {
    Tint<true>(pixels, color, mask, n);
}

void Span_Blend(uint32_t* dst, const uint32_t* src, int64_t n) { Blend<false>(dst, src, n); }

void Span_BlendAlpha(uint32_t* dst, const uint32_t* src, int64_t n) { Blend<true>(dst, src, n); }

void Span_BlendConst(uint32_t* dst, const uint32_t* src, int64_t n, int alpha) {
    BlendConst<false>(dst, src, n, alpha);
}

void Span_BlendConstAlpha(uint32_t* dst, const uint32_t* src, int64_t n, int alpha) {
    BlendConst<true>(dst, src, n, alpha);
}

void Span_LerpRow(uint32_t* row, const uint32_t* row2, int64_t n, int f) {
    uint32_t w = Span_FractionWeight(static_cast<uint32_t>(f) & 0xFF);
    if (!w) return;
    for (int64_t i = 0; i < n; ++i) row[i] = Span_Lerp(row[i], row2[i], w);
}

void Span_LerpPixels(uint32_t* row, const uint32_t* row2, int64_t n, const uint8_t* fractions) {
    for (int64_t i = 0; i < n; ++i) {
        row[i] = Span_Lerp(row[i], row2[i], Span_FractionWeight(fractions[i]));
    }
}

void Span_Convolve(uint8_t* out, const uint32_t* pixels, int64_t n, const uint16_t* kernel,
                   int h, int64_t outStep) {
    // Each output sums the 2h + 1 pixels from i - h to i + h, so the caller must give h readable
    // pixels on both sides; weights are 16.16 fixed point, so weights summing to 65536 average the
    // taps, and sums are shifted down and clamped to 255; a negative h writes zeros.
    for (int64_t i = 0; i < n; ++i, out += outStep) {
        uint32_t r = 0, g = 0, b = 0;
        if (h >= 0) {
            const uint32_t* p = pixels + i - h;
            for (int j = 0; j <= 2 * h; ++j) {
                uint32_t v = p[j];
                uint32_t w = kernel[j];
                r += (v & 0xFF) * w;
                g += ((v >> 8) & 0xFF) * w;
                b += ((v >> 16) & 0xFF) * w;
            }
        }
        r >>= 16;
        g >>= 16;
        b >>= 16;
        out[0] = static_cast<uint8_t>(r > 255 ? 255 : r);
        out[1] = static_cast<uint8_t>(g > 255 ? 255 : g);
        out[2] = static_cast<uint8_t>(b > 255 ? 255 : b);
    }
}

// Copies every stride-th pixel from first into n contiguous pixels, such as one column of an image
// whose rows are stride pixels apart.
void Span_GatherColumn(uint32_t* out, const uint32_t* first, int64_t n, int64_t stride) {
    for (int64_t i = 0; i < n; ++i) out[i] = first[i * stride];
}
