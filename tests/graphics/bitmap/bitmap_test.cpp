/*
 * Checks the core Bitmap functions: stride computation, creation limits, fills, alpha masks,
 * cloning, quarter-turn rotation, colourising, lookup tables and curve tables. Bitmaps are held in
 * a BitmapPtr whose deleter calls Bitmap_Destroy, and 32-bit pixels are read and written through
 * PixelRow32 with the bitmap's stride. Most tests build a tiny image, change it with one call, and
 * check single pixels, alpha bytes or table entries, along with the return codes for null and
 * out-of-range input. A numbered 3 x 2 image makes the pixel order of each rotation visible.
 */
#include "graphics/bitmap/bitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "graphics/bitmap/bitmap_pixels.h"
#include "graphics/core/color.h"
#include "platform/base/mem.h"

namespace {

// Lets BitmapPtr free a bitmap with Bitmap_Destroy when it goes out of scope.
struct BitmapDeleter {
    void operator()(Bitmap* b) const { Bitmap_Destroy(b); }
};
using BitmapPtr = std::unique_ptr<Bitmap, BitmapDeleter>;

// Depth defaults to 32; when creation fails, the result is an empty BitmapPtr.
BitmapPtr Make(int64_t w, int64_t h, int depth = 32) {
    return BitmapPtr(Bitmap_CreateWithDepth(w, h, depth));
}

// Neither pixel helper checks x or y against the bitmap's size.
uint32_t Pixel(const Bitmap* b, int64_t x, int64_t y) {
    return PixelRow32(b->pixels, Bitmap_Stride(b), y)[x];
}
void SetPixel(Bitmap* b, int64_t x, int64_t y, uint32_t v) {
    PixelRow32(b->pixels, Bitmap_Stride(b), y)[x] = v;
}

TEST(BitmapStride, RowsArePaddedToFourBytesAndLimitedTo16Bits) {
    // The stride is width times depth in bits, rounded up to whole bytes and then to a multiple of
    // 4. For example, 33 one-bit pixels need 5 bytes, padded to 8, and 5 four-bit pixels need 3
    // bytes, padded to 4.
    struct Case {
        int64_t width;
        int depth;
        int64_t stride;
    } cases[] = {{1, 32, 4},  {3, 24, 12},       {3, 16, 8},        {13, 1, 4},
                 {33, 1, 8},  {5, 4, 4},         {16383, 32, 65532}, {16384, 32, -1},
                 {0, 32, 0},  {-1, 32, -1},      {32766, 16, 65532}, {32767, 16, -1}};
    // 65532 is the largest stride allowed. 16384 pixels of 4 bytes need 65536, and 32767 pixels of
    // 16 bits need 65534, which pads to 65536, so both give -1, as does a negative width; width 0
    // gives 0.
    for (const Case& c : cases) {
        EXPECT_EQ(Bitmap_StrideFor(c.width, c.depth), c.stride) << c.width << " x " << c.depth;
    }
}

TEST(BitmapCreate, RefusesWhatTheStrideCannotHold) {
    // The widest 32-bit bitmap, at 16383 pixels, has the largest allowed stride.
    BitmapPtr widest = Make(16383, 1);
    ASSERT_TRUE(widest);
    EXPECT_EQ(Bitmap_Stride(widest.get()), 65532);
    // One pixel wider, a height past kBitmapMaxHeight, a negative width and the unsupported depth
    // of 7 each give null.
    EXPECT_FALSE(Make(16384, 1));
    EXPECT_FALSE(Make(1, kBitmapMaxHeight + 1));
    EXPECT_FALSE(Make(-1, 5));
    EXPECT_FALSE(Make(4, 4, 7));
}

TEST(BitmapCreate, StartsTransparentBlackWithAlphaPlaneForLowDepths) {
    BitmapPtr b32 = Make(3, 2);
    ASSERT_TRUE(b32);
    // A new 32-bit bitmap keeps alpha in its pixels, so it is marked as having alpha but gets no
    // separate plane.
    EXPECT_EQ(b32->hasAlpha, 1);
    EXPECT_EQ(b32->alpha, nullptr);
    EXPECT_EQ(Pixel(b32.get(), 2, 1), 0u);
    // Below 32 bits, creation adds a zeroed alpha plane; the index reads row 1, column 2 through
    // Bitmap_AlphaStride.
    BitmapPtr b16 = Make(3, 2, 16);
    ASSERT_TRUE(b16);
    ASSERT_NE(b16->alpha, nullptr);
    EXPECT_EQ(b16->alpha[Bitmap_AlphaStride(3) + 2], 0);
    EXPECT_EQ(Bitmap_Destroy(nullptr), nullptr);
}

TEST(BitmapFill, WritesChosenPlanesAndSetsHasAlphaFromTheColour) {
    BitmapPtr b = Make(5, 3);
    // Mode 3 writes colour and alpha. The argument 0x80112233 is stored with red in the low byte
    // and reads back as 0x80332211, and because its alpha is below 0xFF, hasAlpha is set.
    Bitmap_Fill(b.get(), 0x80112233, 3);
    EXPECT_EQ(Pixel(b.get(), 4, 2), 0x80332211u);  // bytes R, G, B, A
    EXPECT_EQ(b->hasAlpha, 1);
    // Opaque colour, colour plane only: has-alpha cleared, alpha bytes kept.
    Bitmap_Fill(b.get(), 0xFFAABBCC, 2);
    EXPECT_EQ(b->hasAlpha, 0);
    EXPECT_EQ(Pixel(b.get(), 0, 0), 0x80CCBBAAu);
    // Mode 1 writes only the alpha byte and leaves the earlier colour bytes CC BB AA in place.
    Bitmap_Fill(b.get(), 0x40000000, 1);
    EXPECT_EQ(Pixel(b.get(), 2, 1), 0x40CCBBAAu);
    EXPECT_EQ(Bitmap_Fill(nullptr, 0, 3), 0);
}

TEST(BitmapFill, BothPlanesReachEveryPixelOfEverySize) {
    // Sizes below and past the length where long runs change path.
    for (auto size : {std::pair<int64_t, int64_t>{1, 1}, {7, 3}, {1, 33}, {64, 64}, {97, 61}}) {
        BitmapPtr b = Make(size.first, size.second);
        ASSERT_TRUE(b);
        Bitmap_Fill(b.get(), 0x7F102030, 3);
        for (int64_t y = 0; y < size.second; ++y) {
            for (int64_t x = 0; x < size.first; ++x) {
                ASSERT_EQ(Pixel(b.get(), x, y), 0x7F302010u)
                    << size.first << "x" << size.second << " at " << x << "," << y;
            }
        }
    }
}

TEST(BitmapFill, SixteenBitFillsRgb565AndCreatesAlphaPlane) {
    BitmapPtr b = Make(3, 2, 16);
    // The alpha plane is freed first, to show that the fill creates it again.
    Mem_Free(b->alpha);
    b->alpha = nullptr;
    // Alpha 0x7F goes to the plane, and red FF becomes the RGB565 red field 0xF800, checked at row
    // 1, column 2.
    Bitmap_Fill(b.get(), 0x7FFF0000, 3);
    ASSERT_NE(b->alpha, nullptr);
    EXPECT_EQ(b->alpha[0], 0x7F);
    EXPECT_EQ(LoadPixel16(b->pixels + Bitmap_Stride(b.get()), 2), 0xF800);
}

TEST(BitmapAlphaMask, ModesAndClipping) {
    BitmapPtr b = Make(4, 4);
    // Every pixel starts with alpha 0x80.
    Bitmap_Fill(b.get(), 0x80FFFFFF, 3);
    // A 3 x 3 mask (rows of 4 bytes) half outside the top-left corner.
    uint8_t mask[4 * 3];
    std::memset(mask, 0, sizeof mask);
    // Mode -1 keeps the lower of the mask and the current alpha. Placed at (-1, -1), only mask
    // rows and columns 1 .. 2 land on pixels 0 .. 1, which zeroes their alpha; the call still
    // returns 1.
    EXPECT_EQ(Bitmap_SetAlphaMask(b.get(), -1, -1, mask, 3, 3, -1), 1);
    EXPECT_EQ(Pixel(b.get(), 0, 0) >> 24, 0u);
    EXPECT_EQ(Pixel(b.get(), 1, 1) >> 24, 0u);
    EXPECT_EQ(Pixel(b.get(), 2, 2) >> 24, 0x80u);  // outside the mask
    EXPECT_EQ(Pixel(b.get(), 2, 0) >> 24, 0x80u);
    // Keeping the maximum never lowers; keeping the minimum never raises.
    std::memset(mask, 0xC0, sizeof mask);
    // Mode 1 keeps the higher value, so pixels 1 .. 3 rise from 0 or 0x80 to 0xC0.
    Bitmap_SetAlphaMask(b.get(), 1, 1, mask, 3, 3, 1);
    EXPECT_EQ(Pixel(b.get(), 1, 1) >> 24, 0xC0u);
    std::memset(mask, 0xF0, sizeof mask);
    // Mode -1 with 0xF0 keeps the lower 0xC0, and mode 0 then replaces it outright with 0xF0.
    Bitmap_SetAlphaMask(b.get(), 1, 1, mask, 3, 3, -1);
    EXPECT_EQ(Pixel(b.get(), 3, 3) >> 24, 0xC0u);
    Bitmap_SetAlphaMask(b.get(), 1, 1, mask, 3, 3, 0);
    EXPECT_EQ(Pixel(b.get(), 3, 3) >> 24, 0xF0u);
    // A null mask is refused with 0.
    EXPECT_EQ(Bitmap_SetAlphaMask(b.get(), 0, 0, nullptr, 1, 1, 0), 0);
    // Far outside: nothing is touched.
    EXPECT_EQ(Bitmap_SetAlphaMask(b.get(), 100, -100, mask, 3, 3, 0), 1);
}

TEST(BitmapAlphaMask, GetReadsAlphaOrAllOpaque) {
    BitmapPtr b = Make(3, 2);
    SetPixel(b.get(), 0, 0, 0x10000000);
    SetPixel(b.get(), 2, 1, 0x20000000);
    // With hasAlpha cleared, the mask is all 0xFF whatever the pixels' alpha bytes hold; the 8
    // bytes are two rows of 4.
    b->hasAlpha = 0;
    MemPtr<uint8_t> opaque(Bitmap_GetAlphaMask(b.get()));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(opaque.get()[i], 0xFF);
    b->hasAlpha = 1;
    // MemPtr owns the returned buffer and frees it.
    MemPtr<uint8_t> mask(Bitmap_GetAlphaMask(b.get()));
    EXPECT_EQ(mask.get()[0], 0x10);
    EXPECT_EQ(mask.get()[4 + 2], 0x20);  // rows of 4 (width rounded up to even)
    EXPECT_EQ(mask.get()[1], 0x00);
}

TEST(BitmapClone, CopiesPixelsAlphaPlaneAndPalette) {
    BitmapPtr b = Make(3, 2, 8);
    // An 8-bit bitmap gets a palette of 256 RGB565 entries, and pixel 1 indexes entry 5.
    b->palette = static_cast<uint16_t*>(Mem_Calloc(256, 2));
    b->palette[5] = 0x1234;
    b->pixels[1] = 5;
    b->alpha[1] = 0x77;
    b->bottomUp = 1;
    BitmapPtr c(Bitmap_Clone(b.get()));
    ASSERT_TRUE(c);
    // The clone has its own pixel buffer, and the palette, the alpha plane and bottomUp are
    // carried over.
    EXPECT_NE(c->pixels, b->pixels);
    EXPECT_EQ(c->pixels[1], 5);
    EXPECT_EQ(c->alpha[1], 0x77);
    ASSERT_NE(c->palette, nullptr);
    EXPECT_EQ(c->palette[5], 0x1234);
    EXPECT_EQ(c->bottomUp, 1);
    EXPECT_EQ(c->textureId, 0u);
}

// A 3 x 2 image whose pixel values are 1 + x + 3y.
BitmapPtr Numbered() {
    BitmapPtr b = Make(3, 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) SetPixel(b.get(), x, y, static_cast<uint32_t>(1 + x + 3 * y));
    }
    return b;
}

// Flattens the pixels in row order, so a whole image can be compared at once.
std::vector<uint32_t> Pixels(const Bitmap* b) {
    std::vector<uint32_t> out;
    for (int64_t y = 0; y < b->height; ++y) {
        for (int64_t x = 0; x < b->width; ++x) out.push_back(Pixel(b, x, y));
    }
    return out;
}

TEST(BitmapRotate, QuarterTurns) {
    // 1 2 3        90:  3 6     270: 4 1     180: 6 5 4
    // 4 5 6             2 5          5 2          3 2 1
    //                   1 4          6 3
    struct Case {
        int64_t angle;
        int64_t w, h;
        std::vector<uint32_t> pixels;
    } cases[] = {{90, 2, 3, {3, 6, 2, 5, 1, 4}},
                 {270, 2, 3, {4, 1, 5, 2, 6, 3}},
                 {-90, 2, 3, {4, 1, 5, 2, 6, 3}},
                 {180, 3, 2, {6, 5, 4, 3, 2, 1}},
                 {450, 2, 3, {3, 6, 2, 5, 1, 4}},
                 {0, 3, 2, {1, 2, 3, 4, 5, 6}}};
    // Angles reduce to quarter turns: -90 acts as 270, 450 acts as 90, and 0 leaves the image as
    // it is. Width and height swap on 90 and 270.
    for (const Case& c : cases) {
        BitmapPtr b = Numbered();
        EXPECT_EQ(Bitmap_Rotate(b.get(), c.angle), 1) << c.angle;
        EXPECT_EQ(b->width, c.w) << c.angle;
        EXPECT_EQ(b->height, c.h) << c.angle;
        EXPECT_EQ(Pixels(b.get()), c.pixels) << c.angle;
    }
    BitmapPtr b = Numbered();
    // An angle that is not a multiple of 90 returns 0 and leaves the pixels untouched.
    EXPECT_EQ(Bitmap_Rotate(b.get(), 45), 0);
    EXPECT_EQ(Pixels(b.get()), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Bitmap_Rotate(nullptr, 90), 0);
}

TEST(BitmapRotate, TurnsPackedPixelsAndAlphaPlaneTogether) {
    // Each 4-bit pixel is half a byte, and index 2 is the right end of the 3-wide top row; its
    // alpha-plane byte must turn with it.
    BitmapPtr b = Make(3, 2, 4);
    StorePixelAnyDepth(b->pixels, 2, 4, 0xA);  // top-right pixel
    b->alpha[2] = 0x33;
    ASSERT_EQ(Bitmap_Rotate(b.get(), 90), 1);
    // The old last column becomes the first row.
    EXPECT_EQ(LoadPixelAnyDepth(b->pixels, 0, 4), 0xAu);
    EXPECT_EQ(b->alpha[0], 0x33);
    // The rotated width of 2 at 4 bits is one byte, padded to a stride of 4.
    EXPECT_EQ(Bitmap_Stride(b.get()), 4);
}

TEST(BitmapRotate, RefusesATurnThatWouldExceedTheRowLimit) {
    // Turning 2 x 16384 would make rows of 16384 32-bit pixels, 65536 bytes, which is past the
    // stride limit, so the call returns 0 and keeps the old size.
    BitmapPtr b = Make(2, 16384);
    ASSERT_TRUE(b);
    EXPECT_EQ(Bitmap_Rotate(b.get(), 90), 0);
    EXPECT_EQ(b->width, 2);
}

TEST(BitmapColorize, ThirtyTwoBitUnchangedSixteenBitGreyed) {
    BitmapPtr b32 = Make(1, 1);
    SetPixel(b32.get(), 0, 0, 0xFF0000FF);
    // This call leaves a 32-bit pixel as it is.
    EXPECT_EQ(Bitmap_Colorize(b32.get(), 0xFF000000), 1);
    EXPECT_EQ(Pixel(b32.get(), 0, 0), 0xFF0000FFu);

    BitmapPtr b16 = Make(2, 1, 16);
    StorePixel16(b16->pixels, 0, Color_Pack565(248, 0, 0));
    EXPECT_EQ(Bitmap_Colorize(b16.get(), 0x01000000), 1);
    // grey = (30 * 248) / 100 = 74 -> RGB565 of (74, 74, 74)
    EXPECT_EQ(LoadPixel16(b16->pixels, 0), Color_Pack565(74, 74, 74));
    EXPECT_EQ(Bitmap_Colorize(nullptr, 0), 0);
}

TEST(BitmapColorize, HueShiftOnPaletteLeavesEntryZero) {
    // A 2-bit bitmap with a palette of 4 RGB565 entries, which the hue shift changes.
    BitmapPtr b = Make(1, 1, 2);
    b->palette = static_cast<uint16_t*>(Mem_Calloc(4, 2));
    b->palette[0] = Color_Pack565(248, 0, 0);
    b->palette[1] = Color_Pack565(248, 0, 0);
    // Red plus 85 in hue (120 degrees) is green.
    Bitmap_Colorize(b.get(), 0x00550000);
    // Entry 0 stays red while entry 1 moves to green.
    EXPECT_EQ(b->palette[0], Color_Pack565(248, 0, 0));
    int r, g, bl;
    Color_Unpack565(b->palette[1], &r, &g, &bl);
    // The bounds are loose on purpose: entry 1 is checked as green, not as exact values.
    EXPECT_LT(r, 16);
    EXPECT_GT(g, 230);
    EXPECT_LT(bl, 16);
}

TEST(BitmapApplyLut, MapsOnlyGivenChannels) {
    uint8_t invert[256];
    for (int i = 0; i < 256; ++i) invert[i] = static_cast<uint8_t>(255 - i);
    BitmapPtr b = Make(1, 1, 16);
    // A pure blue pixel, with a table given only for red.
    StorePixel16(b->pixels, 0, Color_Pack565(0, 0, 248));
    Bitmap_ApplyLut(b.get(), invert, nullptr, nullptr);
    // Red 0 inverts to 255; green has a null table and stays 0, and blue stays 248.
    EXPECT_EQ(LoadPixel16(b->pixels, 0), Color_Pack565(255, 0, 248));
    BitmapPtr b32 = Make(1, 1);
    Bitmap_ApplyLut(b32.get(), invert, invert, invert);
    EXPECT_EQ(Pixel(b32.get(), 0, 0), 0u);
}

TEST(BitmapCurve, TablesFromControlPoints) {
    uint8_t table[256];
    // Control points are x, y pairs, and the second argument counts the pairs.
    const int64_t identity[] = {0, 0, 255, 255};
    Bitmap_BuildCurveTable(identity, 2, table);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(table[i], i);

    // Ends: below the first x the first y, from the last x the last y.
    const int64_t ramp[] = {27, 0, 222, 255};
    // Outside the points the ends clamp: entries below x 27 take the first y, and entries from x
    // 222 up take the last y.
    Bitmap_BuildCurveTable(ramp, 2, table);
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[26], 0);
    EXPECT_EQ(table[222], 255);
    EXPECT_EQ(table[255], 255);

    // A curve through three points passes through the middle one and rises.
    const int64_t curve[] = {0, 0, 146, 119, 255, 255};
    Bitmap_BuildCurveTable(curve, 3, table);
    EXPECT_EQ(table[0], 0);
    EXPECT_NEAR(table[146], 119, 1);
    // Every entry is at least the one before it, so the three-point curve never falls.
    for (int i = 1; i < 256; ++i) ASSERT_GE(table[i], table[i - 1]) << i;

    // Four points solve the spline's inner vertices.
    const int64_t four[] = {0, 0, 64, 54, 175, 194, 255, 255};
    // With four points the table must still pass within 1 of both inner points and end at 255.
    Bitmap_BuildCurveTable(four, 4, table);
    EXPECT_NEAR(table[64], 54, 1);
    EXPECT_NEAR(table[175], 194, 1);
    EXPECT_EQ(table[255], 255);
}

}  // namespace
