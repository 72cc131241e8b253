#pragma once
// Runs of 32-bit pixels (memory bytes R, G, B, A) mixed with integer weights.
//
// Every mix moves a destination byte d towards a source byte s by a weight k
// of 256: d' = d + floor((s - d) * k / 256). The "Alpha" variants also build
// up the destination alpha: dA' = dA + k - floor((dA + 1) * k / 256). The
// plain variants leave the destination alpha byte alone (an opaque surface).
#include <cstdint>

// The mix of one pixel's colour bytes; k in 0..256. The result's alpha byte
// is 0. Written so that both colour lanes of a word mix in one multiply.
inline uint32_t Span_MixColor(uint32_t d, uint32_t s, uint32_t k) {
    uint32_t inv = 256 - k;
    uint32_t rb = (((d & 0x00FF00FFu) * inv + (s & 0x00FF00FFu) * k) >> 8) & 0x00FF00FFu;
    uint32_t g = (((d & 0x0000FF00u) * inv + (s & 0x0000FF00u) * k) >> 8) & 0x0000FF00u;
    return rb | g;
}
// The destination alpha after a mix of weight k.
inline uint32_t Span_MixAlpha(uint32_t dA, uint32_t k) { return dA + k - (((dA + 1) * k) >> 8); }
// All four bytes of a towards b by w of 256 (w = f + f / 128 for a fraction f).
inline uint32_t Span_Lerp(uint32_t a, uint32_t b, uint32_t w) {
    uint32_t inv = 256 - w;
    uint32_t rb = (((a & 0x00FF00FFu) * inv + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    uint32_t ga = ((((a >> 8) & 0x00FF00FFu) * inv + ((b >> 8) & 0x00FF00FFu) * w)) & 0xFF00FF00u;
    return rb | ga;
}
inline uint32_t Span_FractionWeight(uint32_t f) { return f + (f >> 7); }

// Weighted sums of the colour bytes of pixels, for convolutions; stored as
// bytes after a shift by 16 (the alpha byte is left alone).
struct SpanSums {
    uint32_t r = 0, g = 0, b = 0;
    void Add(uint32_t pixel, uint32_t weight) {
        r += (pixel & 0xFF) * weight;
        g += ((pixel >> 8) & 0xFF) * weight;
        b += ((pixel >> 16) & 0xFF) * weight;
    }
    void Store(uint8_t* out) const {
        uint32_t rr = r >> 16, gg = g >> 16, bb = b >> 16;
        out[0] = static_cast<uint8_t>(rr > 255 ? 255 : rr);
        out[1] = static_cast<uint8_t>(gg > 255 ? 255 : gg);
        out[2] = static_cast<uint8_t>(bb > 255 ? 255 : bb);
    }
};

// Tints pixels with mask m != 0 towards a colour (memory order, alpha in the
// top byte) by k = (m + m / 128) * colour alpha / 256.
void Span_TintMask(uint32_t* pixels, uint32_t color, const uint8_t* mask, int64_t n);
void Span_TintMaskAlpha(uint32_t* pixels, uint32_t color, const uint8_t* mask, int64_t n);
// Blends by each source pixel's alpha: 0 skips, 255 copies the whole pixel.
void Span_Blend(uint32_t* dst, const uint32_t* src, int64_t n);
void Span_BlendAlpha(uint32_t* dst, const uint32_t* src, int64_t n);
// Blends by source alpha x alpha / 256 (low 8 bits of alpha), no copy shortcut.
void Span_BlendConst(uint32_t* dst, const uint32_t* src, int64_t n, int alpha);
void Span_BlendConstAlpha(uint32_t* dst, const uint32_t* src, int64_t n, int alpha);
// Every byte of row towards row2 by the fraction f (0..255).
void Span_LerpRow(uint32_t* row, const uint32_t* row2, int64_t n, int f);
// The same mix written to out (which may be row) instead of in place.
void Span_LerpRowTo(uint32_t* out, const uint32_t* row, const uint32_t* row2, int64_t n, int f);
// As Span_LerpRow with one fraction per pixel.
void Span_LerpPixels(uint32_t* row, const uint32_t* row2, int64_t n, const uint8_t* fractions);
// For each of n pixels, R, G and B become the sum over the 2h + 1 taps of
// kernel[j] x byte of pixels[i - h + j], shifted right by 16; the alpha byte
// is not written. Output pixel i starts at out + i * outStep bytes; the input
// must hold h pixels of padding on each side. h < 0 writes zeros.
void Span_Convolve(uint8_t* out, const uint32_t* pixels, int64_t n, const uint16_t* kernel,
                   int h, int64_t outStep);
// Plain runs: n copies of one pixel value, and n pixels copied as they are
// (the runs must not overlap).
void Span_Fill(uint32_t* dst, uint32_t value, int64_t n);
// rows runs of n copies of one pixel value, the first at dst and each next
// one pitch pixels after the one before (pitch >= n). Rows that meet without
// a gap (n == pitch) are written as one long run.
void Span_FillRows(uint32_t* dst, int64_t pitch, uint32_t value, int64_t n, int64_t rows);
void Span_Copy(uint32_t* dst, const uint32_t* src, int64_t n);
// Copies n pixels, one from every stride-th position, into a contiguous run.
void Span_GatherColumn(uint32_t* out, const uint32_t* first, int64_t n, int64_t stride);
