#pragma once
// Four-pixel forms of the span arithmetic for x86 with SSE2, giving exactly
// the results of the one-pixel forms in span.h. Each byte is widened to a
// 16-bit lane; a*(256 - k) + b*k never exceeds 255 * 256, so no lane
// overflows. Other targets use the one-pixel forms only.
#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstdint>

#define SPAN_HAVE_SSE2 1

// Spreads a weight per pixel (32-bit lanes, 0..256) over the four 16-bit
// byte lanes of pixels 0-1 (lo) and 2-3 (hi).
inline void SpanSse_Weights(__m128i k, __m128i* lo, __m128i* hi) {
    __m128i k16 = _mm_packs_epi32(k, k);          // k0 k1 k2 k3 k0 k1 k2 k3
    __m128i pairs = _mm_unpacklo_epi16(k16, k16);  // k0 k0 k1 k1 k2 k2 k3 k3
    *lo = _mm_unpacklo_epi32(pairs, pairs);        // k0 x4, k1 x4
    *hi = _mm_unpackhi_epi32(pairs, pairs);        // k2 x4, k3 x4
}

// Every byte of a towards b by the pixel's weight k (0..256), as
// (a * 256 + (b - a) * k) >> 8 in 16-bit lanes: the true sum a * (256 - k) +
// b * k lies in 0..65280, so the product may wrap but the sum comes out
// exact, with one multiply per lane instead of two.
inline __m128i SpanSse_Lerp(__m128i a, __m128i b, __m128i k) {
    const __m128i zero = _mm_setzero_si128();
    __m128i klo, khi;
    SpanSse_Weights(k, &klo, &khi);
    __m128i dlo = _mm_sub_epi16(_mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(a, zero));
    __m128i dhi = _mm_sub_epi16(_mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(a, zero));
    // a's bytes unpacked into the high half of each lane are a * 256.
    __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(zero, a), _mm_mullo_epi16(dlo, klo));
    __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(zero, a), _mm_mullo_epi16(dhi, khi));
    return _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8));
}

// The destination alpha after a mix of weight k, in 32-bit lanes:
// dA + k - ((dA + 1) * k >> 8).
inline __m128i SpanSse_MixAlpha(__m128i d, __m128i k) {
    __m128i da = _mm_srli_epi32(d, 24);
    __m128i product = _mm_madd_epi16(_mm_add_epi32(da, _mm_set1_epi32(1)), k);
    return _mm_sub_epi32(_mm_add_epi32(da, k), _mm_srli_epi32(product, 8));
}

inline __m128i SpanSse_Load(const uint32_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void SpanSse_Store(uint32_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

#endif
