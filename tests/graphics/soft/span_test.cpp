#include "graphics/soft/span.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Pixels in memory order: R in the low byte, A in the top byte.
uint32_t Px(int r, int g, int b, int a) {
    return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) |
           (static_cast<uint32_t>(b) << 16) | (static_cast<uint32_t>(a) << 24);
}

TEST(Span, BlendFloorsTowardTheDestination) {
    uint32_t dst[3] = {Px(255, 0, 0, 0x40), Px(10, 20, 30, 0x40), Px(1, 2, 3, 4)};
    uint32_t src[3] = {Px(0, 0, 0, 128), Px(200, 200, 200, 0), Px(9, 8, 7, 255)};
    Span_Blend(dst, src, 3);
    // 255 + floor(-255 * 128 / 256) = 127; the destination alpha stays.
    EXPECT_EQ(dst[0], Px(127, 0, 0, 0x40));
    EXPECT_EQ(dst[1], Px(10, 20, 30, 0x40));  // alpha 0 skips
    EXPECT_EQ(dst[2], Px(9, 8, 7, 255));       // alpha 255 copies the whole pixel
}

TEST(Span, AlphaVariantsBuildUpDestinationAlpha) {
    uint32_t dst[2] = {Px(0, 0, 0, 0), Px(0, 0, 0, 100)};
    uint32_t src[2] = {Px(255, 255, 255, 128), Px(255, 255, 255, 128)};
    Span_BlendAlpha(dst, src, 2);
    // dA + k - floor((dA + 1) k / 256): 0 + 128 - 0 = 128; 100 + 128 - 50 = 178.
    EXPECT_EQ(dst[0] >> 24, 128u);
    EXPECT_EQ(dst[1] >> 24, 178u);
    EXPECT_EQ(dst[0] & 0xFF, 127u);
}

TEST(Span, ConstantAlphaScalesTheSourceAlpha) {
    uint32_t dst[2] = {Px(0, 0, 0, 255), Px(50, 50, 50, 255)};
    uint32_t src[2] = {Px(255, 255, 255, 255), Px(0, 0, 0, 255)};
    Span_BlendConst(dst, src, 2, 128);
    // k = 255 * 128 / 256 = 127: 0 + floor(255 * 127 / 256) = 126.
    EXPECT_EQ(dst[0], Px(126, 126, 126, 255));
    EXPECT_EQ(dst[1], Px(25, 25, 25, 255));
    Span_BlendConst(dst, src, 2, 256);  // only the low 8 bits count: nothing
    EXPECT_EQ(dst[1], Px(25, 25, 25, 255));
}

TEST(Span, LerpRowAndPixels) {
    uint32_t row[2] = {Px(0, 0, 0, 0), Px(100, 100, 100, 100)};
    const uint32_t other[2] = {Px(255, 255, 255, 255), Px(0, 0, 0, 0)};
    uint32_t copy[2] = {row[0], row[1]};
    Span_LerpRow(copy, other, 2, 255);  // weight 256: exactly the second row
    EXPECT_EQ(copy[0], other[0]);
    EXPECT_EQ(copy[1], other[1]);
    const uint8_t fractions[2] = {0, 128};
    Span_LerpPixels(row, other, 2, fractions);
    EXPECT_EQ(row[0], Px(0, 0, 0, 0));
    EXPECT_EQ(row[1], Px(49, 49, 49, 49));  // 100 + floor(-100 * 129 / 256)
}

TEST(Span, TintMaskWeighsCoverageByColourAlpha) {
    uint32_t px[3] = {Px(0, 0, 0, 255), Px(0, 0, 0, 255), Px(0, 0, 0, 0)};
    const uint8_t mask[3] = {0, 255, 255};
    Span_TintMask(px, Px(255, 255, 255, 255), mask, 2);
    EXPECT_EQ(px[0], Px(0, 0, 0, 255));
    EXPECT_EQ(px[1], Px(254, 254, 254, 255));  // k = (255 + 1) * 255 / 256 = 255
    Span_TintMaskAlpha(px + 2, Px(255, 0, 0, 128), mask + 2, 1);
    EXPECT_EQ(px[2], Px(127, 0, 0, 128));  // k = 128: floor(255 * 128 / 256)
}

TEST(Span, ConvolveAndGather) {
    const uint32_t column[6] = {Px(1, 0, 0, 9), 0, Px(2, 0, 0, 9), 0, Px(3, 0, 0, 9), 0};
    uint32_t gathered[3];
    Span_GatherColumn(gathered, column, 3, 2);
    EXPECT_EQ(gathered[2], Px(3, 0, 0, 9));
    const uint32_t padded[5] = {0, Px(100, 200, 50, 7), Px(100, 200, 50, 7), Px(100, 200, 50, 7), 0};
    const uint16_t kernel[3] = {16384, 32768, 16384};
    uint32_t out[3] = {Px(0, 0, 0, 33), Px(0, 0, 0, 33), Px(0, 0, 0, 33)};
    Span_Convolve(reinterpret_cast<uint8_t*>(out), padded + 1, 3, kernel, 1, 4);
    EXPECT_EQ(out[0], Px(75, 150, 37, 33));  // left neighbour is black; alpha untouched
    EXPECT_EQ(out[1], Px(100, 200, 50, 33));
    Span_Convolve(reinterpret_cast<uint8_t*>(out), padded + 1, 1, kernel, -1, 4);
    EXPECT_EQ(out[0], Px(0, 0, 0, 33));
}

}  // namespace

namespace {

// The spans again over longer runs of varied pixels, against the mixing
// rules written out one byte at a time: runs of four and more take the
// vector paths, and their results must be the same.
uint32_t MixByte(uint32_t d, uint32_t s, uint32_t k) {
    return static_cast<uint32_t>(static_cast<int>(d) +
                                 ((static_cast<int>(s) - static_cast<int>(d)) * static_cast<int>(k) >> 8));
}

uint32_t Expected(uint32_t d, uint32_t s, uint32_t k, bool accumulate, uint32_t alphaIfPlain) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) out |= MixByte((d >> shift) & 0xFF, (s >> shift) & 0xFF, k) << shift;
    uint32_t da = d >> 24;
    uint32_t a = accumulate ? da + k - (((da + 1) * k) >> 8) : alphaIfPlain;
    return out | (a << 24);
}

struct Runs {
    std::vector<uint32_t> dst, src;
    explicit Runs(int n) {
        uint32_t seed = 12345;
        auto next = [&] { return seed = seed * 1103515245u + 12345u; };
        for (int i = 0; i < n; ++i) {
            dst.push_back(next());
            uint32_t s = next();
            // Some fully transparent, some opaque, the rest anything.
            if (i % 7 == 0) s &= 0x00FFFFFF;
            if (i % 5 == 0) s |= 0xFF000000;
            src.push_back(s);
        }
        // A run of four transparent and four opaque pixels takes the
        // whole-group shortcuts.
        for (int i = 8; i < 12; ++i) src[i] &= 0x00FFFFFF;
        for (int i = 12; i < 16; ++i) src[i] |= 0xFF000000;
    }
};

TEST(SpanVectorPaths, BlendsMatchTheRules) {
    for (bool accumulate : {false, true}) {
        Runs r(37);
        std::vector<uint32_t> out = r.dst;
        if (accumulate) {
            Span_BlendAlpha(out.data(), r.src.data(), 37);
        } else {
            Span_Blend(out.data(), r.src.data(), 37);
        }
        for (int i = 0; i < 37; ++i) {
            uint32_t sa = r.src[i] >> 24;
            uint32_t want;
            if (sa == 0) {
                want = r.dst[i];
            } else if (sa == 255) {
                want = r.src[i];
            } else {
                want = Expected(r.dst[i], r.src[i], sa, accumulate, r.dst[i] >> 24);
            }
            ASSERT_EQ(out[i], want) << i << (accumulate ? " alpha" : "");
        }
    }
    for (bool accumulate : {false, true}) {
        Runs r(37);
        std::vector<uint32_t> out = r.dst;
        if (accumulate) {
            Span_BlendConstAlpha(out.data(), r.src.data(), 37, 200);
        } else {
            Span_BlendConst(out.data(), r.src.data(), 37, 200);
        }
        for (int i = 0; i < 37; ++i) {
            uint32_t k = ((r.src[i] >> 24) * 200) >> 8;
            ASSERT_EQ(out[i], Expected(r.dst[i], r.src[i], k, accumulate, r.dst[i] >> 24)) << i;
        }
    }
}

TEST(SpanVectorPaths, LerpFillAndCopy) {
    Runs r(23);
    for (int f : {1, 100, 128, 255}) {
        std::vector<uint32_t> out(23);
        Span_LerpRowTo(out.data(), r.dst.data(), r.src.data(), 23, f);
        uint32_t w = static_cast<uint32_t>(f + f / 128);
        for (int i = 0; i < 23; ++i) {
            uint32_t want = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                want |= MixByte((r.dst[i] >> shift) & 0xFF, (r.src[i] >> shift) & 0xFF, w) << shift;
            }
            ASSERT_EQ(out[i], want) << f << " " << i;
        }
    }
    std::vector<uint32_t> filled(37, 0);
    Span_Fill(filled.data() + 1, 0xDEADBEEF, 35);
    EXPECT_EQ(filled[0], 0u);
    EXPECT_EQ(filled[1], 0xDEADBEEFu);
    EXPECT_EQ(filled[35], 0xDEADBEEFu);
    EXPECT_EQ(filled[36], 0u);
    std::vector<uint32_t> copied(37, 0);
    Span_Copy(copied.data() + 1, r.src.data(), 23);
    EXPECT_TRUE(std::equal(r.src.begin(), r.src.end(), copied.begin() + 1));
    EXPECT_EQ(copied[24], 0u);
}

}  // namespace

namespace {

// Plain runs of every kind of length (short, around the vector widths, and
// long enough for the block paths) starting at every 4-byte alignment, each
// checked pixel by pixel together with guard pixels on both sides.
constexpr uint32_t kGuard = 0x5A5A5A5Au;
constexpr int64_t kGuardPixels = 5;
const int64_t kRunLengths[] = {0,  1,  2,  3,  4,   5,   7,    8,    15,   16,   17,  31,
                               33, 63, 64, 65, 719, 720, 4095, 4096, 4097, 4098, 5001};

uint32_t Pattern(int64_t i) {
    return static_cast<uint32_t>(i * 2654435761u) | 1u;
}

TEST(SpanVectorPaths, FillAndCopyEveryLengthAtEveryAlignment) {
    for (int64_t n : kRunLengths) {
        for (int64_t offset = 0; offset < 4; ++offset) {
            const int64_t start = kGuardPixels + offset;
            std::vector<uint32_t> buffer(static_cast<size_t>(start + n + kGuardPixels), kGuard);
            Span_Fill(buffer.data() + start, 0xC0FFEE11u, n);
            for (int64_t i = 0; i < static_cast<int64_t>(buffer.size()); ++i) {
                const bool inside = i >= start && i < start + n;
                ASSERT_EQ(buffer[i], inside ? 0xC0FFEE11u : kGuard)
                    << "fill of " << n << " at offset " << offset << ", pixel " << i - start;
            }
            // The source sits at a different alignment from the destination.
            const int64_t sourceStart = (offset * 3 + 1) % 4;
            std::vector<uint32_t> source(static_cast<size_t>(sourceStart + n + 1));
            for (size_t i = 0; i < source.size(); ++i) source[i] = Pattern(static_cast<int64_t>(i));
            std::fill(buffer.begin(), buffer.end(), kGuard);
            Span_Copy(buffer.data() + start, source.data() + sourceStart, n);
            for (int64_t i = 0; i < static_cast<int64_t>(buffer.size()); ++i) {
                const bool inside = i >= start && i < start + n;
                ASSERT_EQ(buffer[i], inside ? source[sourceStart + i - start] : kGuard)
                    << "copy of " << n << " at offset " << offset << ", pixel " << i - start;
            }
        }
    }
}

// Boxes of rows with and without padding between them: the padding is never
// written, and rows that meet (no padding) are filled as one run.
TEST(SpanVectorPaths, FillRowsLeavesThePaddingBetweenRows) {
    for (int64_t n : {1, 2, 3, 17, 64, 97, 2049, 4097}) {
        for (int64_t padding : {0, 1, 3, 8}) {
            for (int64_t rows : {1, 2, 3, 5}) {
                for (int64_t offset = 0; offset < 4; ++offset) {
                    const int64_t pitch = n + padding;
                    const int64_t start = kGuardPixels + offset;
                    std::vector<uint32_t> buffer(
                        static_cast<size_t>(start + pitch * rows + kGuardPixels), kGuard);
                    Span_FillRows(buffer.data() + start, pitch, 0x80402010u, n, rows);
                    for (int64_t i = 0; i < static_cast<int64_t>(buffer.size()); ++i) {
                        const int64_t at = i - start;
                        const bool inside = at >= 0 && at < pitch * rows && at % pitch < n;
                        ASSERT_EQ(buffer[i], inside ? 0x80402010u : kGuard)
                            << n << " wide, pitch " << pitch << ", " << rows << " rows, offset "
                            << offset << ": row " << (at >= 0 ? at / pitch : -1) << " column "
                            << (at >= 0 ? at % pitch : at);
                    }
                }
            }
        }
    }
}

}  // namespace

namespace {

// Every pair of destination and source bytes, at weights that include the
// extremes (a mix that moves a byte by almost all of 255 either way), through
// the vector paths of a blend and a row mix.
TEST(SpanVectorPaths, MixEveryBytePairExactly) {
    std::vector<uint32_t> dst(65536), src(65536);
    for (uint32_t i = 0; i < 65536; ++i) {
        const uint32_t lo = i & 0xFF, hi = i >> 8;
        dst[i] = lo | (hi << 8) | ((255 - lo) << 16) | 0xFF000000u;
        src[i] = hi | (lo << 8) | ((255 - hi) << 16);
    }
    for (uint32_t sa : {1u, 2u, 127u, 128u, 200u, 254u, 255u}) {
        std::vector<uint32_t> in = src, out = dst;
        for (uint32_t& p : in) p |= sa << 24;
        Span_Blend(out.data(), in.data(), 65536);
        const uint32_t k = sa == 255 ? 256 : sa;
        for (uint32_t i = 0; i < 65536; ++i) {
            ASSERT_EQ(out[i], Expected(dst[i], in[i], k, false, sa == 255 ? 255 : 0xFF))
                << "alpha " << sa << ", pixel " << i;
        }
    }
    for (int f : {1, 127, 128, 255}) {
        std::vector<uint32_t> out(65536);
        Span_LerpRowTo(out.data(), dst.data(), src.data(), 65536, f);
        const uint32_t w = static_cast<uint32_t>(f + f / 128);
        for (uint32_t i = 0; i < 65536; ++i) {
            uint32_t want = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                want |= MixByte((dst[i] >> shift) & 0xFF, (src[i] >> shift) & 0xFF, w) << shift;
            }
            ASSERT_EQ(out[i], want) << "fraction " << f << ", pixel " << i;
        }
    }
}

}  // namespace
