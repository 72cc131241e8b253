#include "graphics/soft/span.h"

#include <cstring>

#include "graphics/soft/span_sse2.h"

namespace {

constexpr uint32_t kAlphaMask = 0xFF000000u;

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SPAN_HAVE_STRING_STORE 1
// From this many pixels (16 KB) on, the processor's string store and move
// beat the vector loops (by a tenth for fills and a fifth for copies of a
// whole surface here): they write whole cache lines without reading them
// first. On shorter runs their start-up cost can lose (a 720-pixel row
// fills about a fifth slower than with the vector loop).
constexpr int64_t kStringStoreMinPixels = 4096;

// n >= 2 copies of value with a string store of 8-byte pairs. The run's
// first and last pixels are written by plain stores first, so a sanitizer
// build checks that both ends, and so the whole run, lie in one block.
void StringStoreFill(uint32_t* dst, uint32_t value, int64_t n) {
    dst[0] = value;
    dst[n - 1] = value;
    if (reinterpret_cast<uintptr_t>(dst) & 7) {
        ++dst;  // pairs start on an 8-byte boundary
        --n;
    }
    uint64_t pair = value | (static_cast<uint64_t>(value) << 32);
    uint64_t count = static_cast<uint64_t>(n) / 2;  // an odd last pixel is already written
    __asm__ volatile("rep stosq" : "+D"(dst), "+c"(count) : "a"(pair) : "memory");
}

// n >= 2 pixels copied with a string move of 8-byte pairs; the ends are
// copied by plain loads and stores first, for the same reason.
void StringStoreCopy(uint32_t* dst, const uint32_t* src, int64_t n) {
    dst[0] = src[0];
    dst[n - 1] = src[n - 1];
    if (reinterpret_cast<uintptr_t>(dst) & 7) {
        ++dst;
        ++src;
        --n;
    }
    uint64_t count = static_cast<uint64_t>(n) / 2;
    __asm__ volatile("rep movsq" : "+D"(dst), "+S"(src), "+c"(count) : : "memory");
}
#endif

// The weight of a blend by source alpha a: 0 skips and 255 copies, which the
// weight 256 does exactly, so the loops need no branch.
inline uint32_t BlendWeight(uint32_t a) { return a + (a == 255); }

template <bool kAccumulate>
void Tint(uint32_t* pixels, uint32_t color, const uint8_t* mask, int64_t n) {
    uint32_t colorAlpha = color >> 24;
    for (int64_t i = 0; i < n; ++i) {
        uint32_t m = mask[i];
        if (!m) continue;
        uint32_t k = (((m + (m >> 7)) * colorAlpha) >> 8) & 0xFFFF;
        uint32_t d = pixels[i];
        uint32_t a = kAccumulate ? Span_MixAlpha(d >> 24, k) << 24 : d & kAlphaMask;
        pixels[i] = Span_MixColor(d, color, k) | a;
    }
}

template <bool kAccumulate>
void Blend(uint32_t* dst, const uint32_t* src, int64_t n) {
    int64_t i = 0;
#if defined(SPAN_HAVE_SSE2)
    const __m128i zero = _mm_setzero_si128();
    const __m128i opaqueAlpha = _mm_set1_epi32(255);
    const __m128i colorMask = _mm_set1_epi32(0x00FFFFFF);
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(kAlphaMask));
    for (; i + 4 <= n; i += 4) {
        __m128i s = SpanSse_Load(src + i);
        __m128i sa = _mm_srli_epi32(s, 24);
        __m128i clear = _mm_cmpeq_epi32(sa, zero);
        if (_mm_movemask_epi8(clear) == 0xFFFF) continue;
        __m128i opaque = _mm_cmpeq_epi32(sa, opaqueAlpha);
        if (_mm_movemask_epi8(opaque) == 0xFFFF) {
            SpanSse_Store(dst + i, s);
            continue;
        }
        __m128i d = SpanSse_Load(dst + i);
        __m128i k = _mm_sub_epi32(sa, opaque);  // 255 becomes 256: a copy
        __m128i color = _mm_and_si128(SpanSse_Lerp(d, s, k), colorMask);
        __m128i a;
        if (kAccumulate) {
            a = _mm_slli_epi32(SpanSse_MixAlpha(d, k), 24);
        } else {
            a = _mm_or_si128(_mm_and_si128(opaque, alphaMask),
                             _mm_andnot_si128(opaque, _mm_and_si128(d, alphaMask)));
        }
        SpanSse_Store(dst + i, _mm_or_si128(color, a));
    }
#endif
    for (; i < n; ++i) {
        uint32_t s = src[i];
        uint32_t d = dst[i];
        uint32_t sa = s >> 24;
        uint32_t k = BlendWeight(sa);
        uint32_t a;
        if (kAccumulate) {
            a = Span_MixAlpha(d >> 24, k) << 24;
        } else {
            a = sa == 255 ? kAlphaMask : d & kAlphaMask;
        }
        dst[i] = Span_MixColor(d, s, k) | a;
    }
}

template <bool kAccumulate>
void BlendConst(uint32_t* dst, const uint32_t* src, int64_t n, int alpha) {
    uint32_t factor = static_cast<uint32_t>(alpha) & 0xFF;
    if (!factor) return;
    int64_t i = 0;
#if defined(SPAN_HAVE_SSE2)
    const __m128i factors = _mm_set1_epi32(static_cast<int>(factor));
    const __m128i colorMask = _mm_set1_epi32(0x00FFFFFF);
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(kAlphaMask));
    for (; i + 4 <= n; i += 4) {
        __m128i s = SpanSse_Load(src + i);
        __m128i d = SpanSse_Load(dst + i);
        // source alpha x factor fits the low 16 bits of each lane
        __m128i k = _mm_srli_epi32(_mm_mullo_epi16(_mm_srli_epi32(s, 24), factors), 8);
        __m128i color = _mm_and_si128(SpanSse_Lerp(d, s, k), colorMask);
        __m128i a = kAccumulate ? _mm_slli_epi32(SpanSse_MixAlpha(d, k), 24)
                                : _mm_and_si128(d, alphaMask);
        SpanSse_Store(dst + i, _mm_or_si128(color, a));
    }
#endif
    for (; i < n; ++i) {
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
    Span_LerpRowTo(row, row, row2, n, f);
}

void Span_LerpRowTo(uint32_t* out, const uint32_t* row, const uint32_t* row2, int64_t n, int f) {
    uint32_t w = Span_FractionWeight(static_cast<uint32_t>(f) & 0xFF);
    int64_t i = 0;
#if defined(SPAN_HAVE_SSE2)
    const __m128i k = _mm_set1_epi32(static_cast<int>(w));
    for (; i + 4 <= n; i += 4) {
        SpanSse_Store(out + i, SpanSse_Lerp(SpanSse_Load(row + i), SpanSse_Load(row2 + i), k));
    }
#endif
    for (; i < n; ++i) out[i] = Span_Lerp(row[i], row2[i], w);
}

void Span_LerpPixels(uint32_t* row, const uint32_t* row2, int64_t n, const uint8_t* fractions) {
    for (int64_t i = 0; i < n; ++i) {
        row[i] = Span_Lerp(row[i], row2[i], Span_FractionWeight(fractions[i]));
    }
}

void Span_Convolve(uint8_t* out, const uint32_t* pixels, int64_t n, const uint16_t* kernel,
                   int h, int64_t outStep) {
    for (int64_t i = 0; i < n; ++i, out += outStep) {
        SpanSums sums;
        const uint32_t* p = pixels + i - h;
        for (int j = 0; j <= 2 * h; ++j) sums.Add(p[j], kernel[j]);
        sums.Store(out);
    }
}

void Span_Fill(uint32_t* dst, uint32_t value, int64_t n) {
    if (n <= 0) return;
#if defined(SPAN_HAVE_STRING_STORE)
    if (n >= kStringStoreMinPixels) {
        StringStoreFill(dst, value, n);
        return;
    }
#endif
    int64_t i = 0;
#if defined(SPAN_HAVE_SSE2)
    // Up to a 16-byte boundary one by one, then sixteen pixels a step with
    // aligned stores.
    for (; i < n && (reinterpret_cast<uintptr_t>(dst + i) & 15) != 0; ++i) dst[i] = value;
    const __m128i v = _mm_set1_epi32(static_cast<int>(value));
    for (; i + 16 <= n; i += 16) {
        auto* p = reinterpret_cast<__m128i*>(dst + i);
        _mm_store_si128(p, v);
        _mm_store_si128(p + 1, v);
        _mm_store_si128(p + 2, v);
        _mm_store_si128(p + 3, v);
    }
    for (; i + 4 <= n; i += 4) _mm_store_si128(reinterpret_cast<__m128i*>(dst + i), v);
#endif
    for (; i < n; ++i) dst[i] = value;
}

void Span_FillRows(uint32_t* dst, int64_t pitch, uint32_t value, int64_t n, int64_t rows) {
    if (n <= 0 || rows <= 0) return;
    if (n == pitch) {
        Span_Fill(dst, value, n * rows);
        return;
    }
    for (int64_t y = 0; y < rows; ++y) Span_Fill(dst + y * pitch, value, n);
}

void Span_Copy(uint32_t* dst, const uint32_t* src, int64_t n) {
    if (n <= 0) return;
#if defined(SPAN_HAVE_STRING_STORE)
    if (n >= kStringStoreMinPixels) {
        StringStoreCopy(dst, src, n);
        return;
    }
#endif
    int64_t i = 0;
#if defined(SPAN_HAVE_SSE2)
    // Up to a 16-byte boundary of the destination one by one, then sixteen
    // pixels a step: on large rows this beats the C library's copy here.
    for (; i < n && (reinterpret_cast<uintptr_t>(dst + i) & 15) != 0; ++i) dst[i] = src[i];
    for (; i + 16 <= n; i += 16) {
        __m128i a = SpanSse_Load(src + i);
        __m128i b = SpanSse_Load(src + i + 4);
        __m128i c = SpanSse_Load(src + i + 8);
        __m128i d = SpanSse_Load(src + i + 12);
        auto* p = reinterpret_cast<__m128i*>(dst + i);
        _mm_store_si128(p, a);
        _mm_store_si128(p + 1, b);
        _mm_store_si128(p + 2, c);
        _mm_store_si128(p + 3, d);
    }
#endif
    if (i < n) std::memcpy(dst + i, src + i, static_cast<size_t>(n - i) * 4);
}

void Span_GatherColumn(uint32_t* out, const uint32_t* first, int64_t n, int64_t stride) {
    for (int64_t i = 0; i < n; ++i) out[i] = first[i * stride];
}
