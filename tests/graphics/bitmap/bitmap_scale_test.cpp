/*
 * Checks Bitmap_Scale, Bitmap_StretchBlit and the polygon helpers Poly_BoundingBox,
 * Edge_IntersectRow and Edge_IntersectColumn. The scale tests build solid or patterned sources and
 * check output sizes for each flag combination, the padding colour, exact reference samples, and
 * the 16-bit path with its alpha plane. The blit tests check how the target rectangle is clipped,
 * how the weight mixes colour and builds up alpha, and that bitmaps of different depths are
 * refused. The edge tests trace integer crossings, including how halves round and the special
 * results at end rows.
 */
#include <gtest/gtest.h>

#include <memory>

#include "graphics/bitmap/bitmap.h"
#include "graphics/bitmap/bitmap_pixels.h"
#include "graphics/core/color.h"
#include "graphics/soft/quad_shape.h"
#include "platform/base/mem.h"
#include "support/image_compare.h"

namespace {

struct BitmapDeleter {
    void operator()(Bitmap* b) const { Bitmap_Destroy(b); }
};
using BitmapPtr = std::unique_ptr<Bitmap, BitmapDeleter>;

// Reads a 32-bit pixel through the stride, with no bounds check.
uint32_t At(const Bitmap* b, int64_t x, int64_t y) {
    return PixelRow32(b->pixels, Bitmap_Stride(b), y)[x];
}

// Creation marks a 32-bit bitmap as having alpha (see bitmap_test), so hasAlpha is overwritten
// with the caller's choice once every pixel holds the same value.
BitmapPtr Solid(int64_t w, int64_t h, uint32_t pixel, bool hasAlpha = false) {
    BitmapPtr b(Bitmap_CreateWithDepth(w, h, 32));
    for (int64_t y = 0; y < h; ++y) {
        for (int64_t x = 0; x < w; ++x) PixelRow32(b->pixels, Bitmap_Stride(b.get()), y)[x] = pixel;
    }
    b->hasAlpha = hasAlpha ? 1 : 0;
    return b;
}

// The colour of the blank area around a kept-size result.
constexpr uint32_t kTransparentWhite = 0x00FFFFFF;  // bytes FF FF FF 00

TEST(BitmapScale, OneScaleCentredInTheKeptSize) {
    BitmapPtr src = Solid(100, 50, 0xFF0000FF);
    // Scaling 100 x 50 into 40 x 40 with one factor for both axes gives 40 / 100 = 0.4, so the
    // picture becomes 40 x 20 and is centred with (40 - 20) / 2 = 10 blank rows above it.
    BitmapPtr out(Bitmap_Scale(src.get(), 40, 40, kScaleKeepSize));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->width, 40);
    EXPECT_EQ(out->height, 40);
    EXPECT_EQ(out->hasAlpha, 1);  // larger than the scaled image
    // The 40 x 20 picture sits in rows 10 .. 29.
    EXPECT_EQ(At(out.get(), 20, 9), kTransparentWhite);
    EXPECT_EQ(At(out.get(), 0, 10), 0xFF0000FFu);
    EXPECT_EQ(At(out.get(), 39, 29), 0xFF0000FFu);
    EXPECT_EQ(At(out.get(), 20, 30), kTransparentWhite);
    // Without the keep flag the result is the scaled image's size.
    BitmapPtr tight(Bitmap_Scale(src.get(), 40, 40, 0));
    EXPECT_EQ(tight->width, 40);
    EXPECT_EQ(tight->height, 20);
    EXPECT_EQ(tight->hasAlpha, 0);
}

TEST(BitmapScale, SizesFlagsAndLimits) {
    BitmapPtr src = Solid(10, 8, 0xFF00FF00);
    // The grow case fits inside 20 x 20 while keeping the aspect. A request that is out of range
    // falls back to the source size, and a smaller kept-size target still returns the requested
    // size.
    struct Case {
        int64_t w, h;
        int flags;
        int64_t outW, outH;
    } cases[] = {
        {20, 20, 0, 10, 8},                   // no growing without flag 2
        {20, 20, kScaleAllowGrow, 20, 15},    // one scale: the image fits 20 x 20
        {5, 6, kScaleIndependent, 5, 6},      // each axis its own step
        {0, 70000, 0, 10, 8},                 // out of range: the source size
        {4, 4, kScaleKeepSize, 4, 4},
    };
    for (const Case& c : cases) {
        BitmapPtr out(Bitmap_Scale(src.get(), c.w, c.h, c.flags));
        ASSERT_TRUE(out) << c.w << "x" << c.h;
        EXPECT_EQ(out->width, c.outW) << c.w << "x" << c.h << " flags " << c.flags;
        EXPECT_EQ(out->height, c.outH) << c.w << "x" << c.h << " flags " << c.flags;
    }
    // Growing past the row limit is refused, whoever asks.
    EXPECT_FALSE(Bitmap_Scale(src.get(), 20000, 8, kScaleAllowGrow | kScaleIndependent));
    EXPECT_FALSE(Bitmap_Scale(nullptr, 4, 4, 0));
}

TEST(BitmapScale, BilinearSamplesMatchReference) {
    BitmapPtr src(Bitmap_CreateWithDepth(6, 4, 32));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            // Writes with a literal stride of 24, which is 6 pixels of 4 bytes; every channel
            // varies, including alpha, which falls by 30 per column.
            PixelRow32(src->pixels, 24, y)[x] =
                static_cast<uint32_t>(x * 50) | (static_cast<uint32_t>(y * 80) << 8) |
                (static_cast<uint32_t>((x + y) % 2 ? 255 : 0) << 16) | (static_cast<uint32_t>(255 - x * 30) << 24);
        }
    }
    // hasAlpha is set, so the alpha channel is scaled along with the colours.
    src->hasAlpha = 1;
    // Independent axes stretch 6 x 4 to 17 x 13; a tolerance of 0 in the reference check below
    // demands an exact match.
    BitmapPtr grown(Bitmap_Scale(src.get(), 17, 13, kScaleAllowGrow | kScaleIndependent));
    ASSERT_TRUE(grown);
    EXPECT_TRUE(testsupport::MatchesReference("graphics/scale_grown.png", grown.get(), 0));
    // End points align: the corners are the source's corners.
    EXPECT_EQ(At(grown.get(), 0, 0), At(src.get(), 0, 0));
    EXPECT_EQ(At(grown.get(), 16, 12), At(src.get(), 5, 3));
}

TEST(BitmapScale, SixteenBitNearestWithAlphaPlane) {
    BitmapPtr src(Bitmap_CreateWithDepth(2, 1, 16));
    StorePixel16(src->pixels, 0, 0xF800);
    StorePixel16(src->pixels, 1, 0x001F);
    src->alpha[0] = 0x11;
    src->alpha[1] = 0x22;
    // Nearest sampling from 2 to 4 columns: the end pixels and their alpha-plane bytes must equal
    // the source's two pixels.
    BitmapPtr out(Bitmap_Scale(src.get(), 4, 1, kScaleAllowGrow | kScaleIndependent));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->depth, 16);
    EXPECT_EQ(LoadPixel16(out->pixels, 0), 0xF800);
    EXPECT_EQ(LoadPixel16(out->pixels, 3), 0x001F);
    EXPECT_EQ(out->alpha[0], 0x11);
    EXPECT_EQ(out->alpha[3], 0x22);
}

TEST(BitmapStretchBlit, RectangleIsRaisedAndCutToTheDestination) {
    BitmapPtr dst = Solid(8, 8, 0xFF000000);
    BitmapPtr src = Solid(2, 2, 0xFFFFFFFF);
    EXPECT_EQ(Bitmap_StretchBlit(dst.get(), -3, -3, -1, 4, src.get(), 255), 1);
    // x, y raised to 0; the negative width runs to the right edge; height 4.
    EXPECT_EQ(At(dst.get(), 7, 3), 0xFFFDFDFDu);  // k = 254: floor(255 * 254 / 256)
    // Row 4 stays black, so only rows 0 .. 3 were drawn.
    EXPECT_EQ(At(dst.get(), 7, 4), 0xFF000000u);
    // A rectangle that starts at x = 8, past the last column of the 8-wide destination, draws
    // nothing and returns 0, as does a null destination.
    EXPECT_EQ(Bitmap_StretchBlit(dst.get(), 8, 0, 5, 5, src.get(), 255), 0);
    EXPECT_EQ(Bitmap_StretchBlit(nullptr, 0, 0, 5, 5, src.get(), 255), 0);
    BitmapPtr low(Bitmap_CreateWithDepth(2, 2, 16));
    EXPECT_EQ(Bitmap_StretchBlit(dst.get(), 0, 0, 2, 2, low.get(), 255), 0);  // depths differ
}

TEST(BitmapStretchBlit, AlphaBuildsUpOnADestinationWithAlpha) {
    // The destination has hasAlpha set and every channel at zero.
    BitmapPtr dst = Solid(2, 1, 0x00000000, true);
    BitmapPtr src = Solid(1, 1, 0xFFFFFFFF);
    Bitmap_StretchBlit(dst.get(), 0, 0, 2, 1, src.get(), 128);
    // k = 127: colour 126, alpha 0 + 127 - 0.
    EXPECT_EQ(At(dst.get(), 1, 0), 0x7F7E7E7Eu);
}

TEST(BitmapStretchBlit, SixteenBitMixesInRgb565) {
    BitmapPtr dst(Bitmap_CreateWithDepth(1, 1, 16));
    BitmapPtr src(Bitmap_CreateWithDepth(1, 1, 16));
    // The source's alpha plane is freed and set to null, so the blit runs with a 16-bit source
    // that has none.
    Mem_Free(src->alpha);
    src->alpha = nullptr;
    StorePixel16(src->pixels, 0, 0xFFFF);
    Bitmap_StretchBlit(dst.get(), 0, 0, 1, 1, src.get(), 128);  // weight 16 of 32
    // White holds the RGB565 fields (31, 63, 31); half of each with the remainder dropped is (15,
    // 31, 15) over the zeroed destination, shifted back up to 8-bit inputs for Color_Pack565.
    EXPECT_EQ(LoadPixel16(dst->pixels, 0), Color_Pack565(15 << 3, 31 << 2, 15 << 3));
}

TEST(QuadShape, BoundingBoxAndEdgeCrossings) {
    QuadPoint pts[3] = {{3, 9}, {-2, 4}, {7, 5}};
    // Width and height count pixels inclusively: x from -2 to 7 gives 10, and y from 4 to 9 gives
    // 6.
    PolyBox box = Poly_BoundingBox(pts, 3);
    EXPECT_EQ(box.x, -2);
    EXPECT_EQ(box.y, 4);
    EXPECT_EQ(box.w, 10);
    EXPECT_EQ(box.h, 6);
    // The result is 0 for no crossing, 2 for a horizontal edge lying on the row, -1 for a row
    // through an end point, and 1 for a crossing strictly inside; x is written in every non-zero
    // case.
    struct Case {
        QuadPoint p, q;
        int64_t y;
        int result;
        int64_t x;
    } cases[] = {
        {{0, 0}, {10, 10}, 11, 0, 0},   // outside the rows
        {{0, 0}, {10, 0}, 0, 2, 0},     // horizontal, at p's row
        {{0, 0}, {10, 10}, 0, -1, 0},   // at p's row
        {{0, 0}, {10, 10}, 10, -1, 10}, // at q's row
        {{0, 0}, {10, 4}, 1, 1, 3},     // 2.5 rounds to 3
        {{0, 3}, {27, 0}, 2, 1, 9},     // rising edges round the same way
        {{0, 0}, {-10, 4}, 1, 1, -3},
    };
    // From (0, 0) to (10, 4) at row 1, x = 10 * 1 / 4 = 2.5, which gives 3; the mirrored edge
    // gives -2.5, which gives -3, so halves round away from zero. From (0, 3) to (27, 0) at row 2,
    // x = 27 * 1 / 3 = 9.
    for (const Case& c : cases) {
        int64_t x = 0;
        EXPECT_EQ(Edge_IntersectRow(c.p, c.q, c.y, &x), c.result) << c.y;
        if (c.result != 0) {
            EXPECT_EQ(x, c.x) << c.p.x << "," << c.p.y << " " << c.y;
        }
    }
    int64_t y = 0;
    // Column form: rows and columns exchanged.
    EXPECT_EQ(Edge_IntersectColumn({0, 3}, {27, 0}, 9, &y), 1);
    EXPECT_EQ(y, 2);
}

}  // namespace
