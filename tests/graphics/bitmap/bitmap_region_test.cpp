/*
 * Checks Bitmap_CopyRegion, which copies a rectangle of a bitmap and, depending on a code, runs an
 * effect on the copy. Helpers build a 16 x 12 test card and a 5 x 3 overlay, hold every result in
 * a BitmapPtr whose deleter calls Bitmap_Destroy, and read 32-bit pixels through PixelRow32 with
 * each bitmap's stride. For the box blur (code 12) the radius sits above bit 16, as in 12 | (2 <<
 * 16). Results are checked pixel by pixel against the source, against worked values, or exactly
 * against stored reference images.
 */
#include <gtest/gtest.h>

#include <memory>

#include "graphics/bitmap/bitmap.h"
#include "graphics/bitmap/bitmap_effects.h"
#include "graphics/bitmap/bitmap_pixels.h"
#include "graphics/core/color.h"
#include "support/image_compare.h"

namespace {

// Lets BitmapPtr free a bitmap with Bitmap_Destroy, so a test that stops at a failed ASSERT still
// releases what it built.
struct BitmapDeleter {
    void operator()(Bitmap* b) const { Bitmap_Destroy(b); }
};
using BitmapPtr = std::unique_ptr<Bitmap, BitmapDeleter>;

// Packs one 32-bit pixel with red in the low byte and alpha in the top byte; for example,
// Rgba(200, 100, 50) is 0xFF3264C8, with alpha defaulting to opaque.
uint32_t Rgba(int r, int g, int b, int a = 255) {
    return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) |
           (static_cast<uint32_t>(b) << 16) | (static_cast<uint32_t>(a) << 24);
}

// Returns a reference, so tests can read and write a pixel with one helper; x and y are not
// checked against the bitmap's size.
uint32_t& At(Bitmap* b, int64_t x, int64_t y) {
    return PixelRow32(b->pixels, Bitmap_Stride(b), y)[x];
}

// A 16 x 12 test card: colour gradients with a few hard edges, so every
// effect has something to change.
BitmapPtr TestCard() {
    BitmapPtr b(Bitmap_CreateWithDepth(16, 12, 32));
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Red runs 0 .. 240 across and green 0 .. 231 down, while blue jumps between 230 and
            // 40 on every third diagonal, which gives hard edges.
            int r = x * 16;
            int g = y * 21;
            int bl = (x + y) % 3 == 0 ? 230 : 40;
            // A black block at columns 6 .. 9 and rows 4 .. 7 adds a flat area with sharp borders.
            if (x >= 6 && x < 10 && y >= 4 && y < 8) r = g = bl = 0;
            // Alpha changes by row, from 200 to 211, so the tests can see whether an effect keeps
            // alpha.
            At(b.get(), x, y) = Rgba(r, g, bl, 200 + y);
        }
    }
    return b;
}

// An overlay in a different size from the copy, to exercise its stretching.
BitmapPtr Overlay() {
    BitmapPtr b(Bitmap_CreateWithDepth(5, 3, 32));
    for (int y = 0; y < 3; ++y) {
        // The overlay's colours change along both axes, so a wrong stretch shows up in the
        // reference images.
        for (int x = 0; x < 5; ++x) At(b.get(), x, y) = Rgba(255 - x * 40, 128 + y * 60, x * 60);
    }
    return b;
}

// Copies the whole source with the given code; a null result becomes an empty BitmapPtr.
BitmapPtr Copy(const Bitmap* source, uint32_t code, const Bitmap* overlay = nullptr) {
    return BitmapPtr(Bitmap_CopyRegion(source, 0, 0, source->width, source->height, code, overlay));
}

// Compares the sizes first and then every pixel through each bitmap's own stride, so padding bytes
// at the ends of rows are ignored.
bool SamePixels(const Bitmap* a, const Bitmap* b) {
    if (a->width != b->width || a->height != b->height) return false;
    for (int64_t y = 0; y < a->height; ++y) {
        for (int64_t x = 0; x < a->width; ++x) {
            if (PixelRow32(a->pixels, Bitmap_Stride(a), y)[x] !=
                PixelRow32(b->pixels, Bitmap_Stride(b), y)[x]) {
                return false;
            }
        }
    }
    return true;
}

TEST(CopyRegion, ClipsTheRegionToTheSource) {
    BitmapPtr card = TestCard();
    // The region runs past the right and bottom edges, so it is cut to 16 - 12 = 4 columns and 12
    // - 10 = 2 rows, starting at source (12, 10).
    BitmapPtr inside(Bitmap_CopyRegion(card.get(), 12, 10, 100, 100, 1, nullptr));
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->width, 4);
    EXPECT_EQ(inside->height, 2);
    EXPECT_EQ(At(inside.get(), 0, 0), At(card.get(), 12, 10));
    // A region starting left of and above the source keeps its inside part.
    BitmapPtr negative(Bitmap_CopyRegion(card.get(), -3, -2, 5, 4, 1, nullptr));
    ASSERT_TRUE(negative);
    EXPECT_EQ(negative->width, 2);
    EXPECT_EQ(negative->height, 2);
    // The clipped copy starts at source (0, 0), so output (1, 1) is source (1, 1) and not source
    // (4, 3).
    EXPECT_EQ(At(negative.get(), 1, 1), At(card.get(), 1, 1));
    // A region that starts exactly at the right edge gives a non-null bitmap of width 0. A region
    // that starts one column further out, code 0 and a null source each give null.
    BitmapPtr empty(Bitmap_CopyRegion(card.get(), 16, 0, 5, 5, 1, nullptr));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->width, 0);
    EXPECT_FALSE(Bitmap_CopyRegion(card.get(), 17, 0, 5, 5, 1, nullptr));
    EXPECT_FALSE(Bitmap_CopyRegion(card.get(), 0, 0, 5, 5, 0, nullptr));
    EXPECT_FALSE(Bitmap_CopyRegion(nullptr, 0, 0, 5, 5, 1, nullptr));
}

TEST(CopyRegion, CodesThatCopyPlainly) {
    BitmapPtr card = TestCard();
    BitmapPtr plain = Copy(card.get(), 1);
    // A plain copy of a 32-bit source is marked as having alpha.
    EXPECT_EQ(plain->hasAlpha, 1);
    EXPECT_TRUE(SamePixels(plain.get(), card.get()));
    // Codes outside the effect list, the overlay effects without an overlay, and a box blur of
    // radius 0 all leave the pixels unchanged.
    for (uint32_t code : {13u, 40u, 5u, 6u, 12u}) {
        BitmapPtr copy = Copy(card.get(), code);  // 5, 6: no overlay; 12: radius 0
        EXPECT_TRUE(SamePixels(copy.get(), card.get())) << code;
    }
}

TEST(CopyRegion, GreyAndPencilOnFlatAreas) {
    BitmapPtr flat(Bitmap_CreateWithDepth(4, 4, 32));
    // Plane mode 3 writes both colour and alpha, so the bitmap becomes opaque black.
    Bitmap_Fill(flat.get(), 0xFF000000, 3);
    // A flat area has no edges for pencil to draw, so both black and mid-grey come out white.
    BitmapPtr sketch = Copy(flat.get(), 4);
    EXPECT_EQ(At(sketch.get(), 1, 1), Rgba(255, 255, 255));
    Bitmap_Fill(flat.get(), 0xFF808080, 3);
    sketch = Copy(flat.get(), 4);
    EXPECT_EQ(At(sketch.get(), 3, 0), Rgba(255, 255, 255));
    At(flat.get(), 0, 0) = Rgba(255, 255, 255, 77);
    BitmapPtr grey = Copy(flat.get(), 3);
    EXPECT_EQ(At(grey.get(), 0, 0), Rgba(255, 255, 255, 77));  // alpha never changes
    // The 0xFF808080 fill gives three channels of 128, which are already equal, so grey keeps
    // them.
    EXPECT_EQ(At(grey.get(), 1, 0), Rgba(128, 128, 128));
}

TEST(CopyRegion, WarmToneOfOnePixel) {
    BitmapPtr one(Bitmap_CreateWithDepth(1, 1, 32));
    At(one.get(), 0, 0) = Rgba(200, 100, 50);
    BitmapPtr warm = Copy(one.get(), 9);
    // Y = (13933*200 + 46871*100 + 4732*50) >> 16 = 117;
    // c = ((14503*200 - 22218*100 + 7714*50) * 377) >> 24 = 23;
    // R1 = 117 + 68 = 185, G1 = 117 - 16 = 101, B1 = 117 - 42 = 75 (shifts
    // round down); mean 120; each spread by 1.4 about it: 211, 94, 57.
    EXPECT_EQ(At(warm.get(), 0, 0), Rgba(211, 94, 57));
}

TEST(CopyRegion, GaussianKernelTaps) {
    uint16_t taps[25];
    // With 5 as the last argument, the call returns 5 and writes 2 * 5 + 1 = 11 taps that are
    // symmetric and peak at the centre.
    ASSERT_EQ(Blur_BuildKernel(1.0, 2.35, 5, taps), 5);
    const uint16_t expected[] = {1179, 2663, 5020, 7895, 10359, 11340,
                                 10359, 7895, 5020, 2663, 1179};
    for (int i = 0; i < 11; ++i) EXPECT_EQ(taps[i], expected[i]) << i;
    // A first argument of 0.0 is refused with -1.
    EXPECT_EQ(Blur_BuildKernel(0.0, 1.5, 3, taps), -1);
}

TEST(CopyRegion, EffectsMatchReferences) {
    BitmapPtr card = TestCard();
    BitmapPtr overlay = Overlay();
    struct Case {
        uint32_t code;
        const char* name;
        bool withOverlay;
    } cases[] = {{2, "sepia", false},      {2, "sepia_overlay", true}, {4, "pencil", false},
                 {5, "multiply", true},    {6, "toy_camera", true},    {7, "blue_tone", false},
                 {8, "red_tone", false},   {9, "warm_tone", false},    {10, "gaussian", false},
                 {11, "dark_gaussian", false}, {12 | (2 << 16), "box_blur_2", false}};
    for (const Case& c : cases) {
        BitmapPtr out = Copy(card.get(), c.code, c.withOverlay ? overlay.get() : nullptr);
        ASSERT_TRUE(out) << c.name;
        // Integer arithmetic throughout: the results are exact.
        EXPECT_TRUE(testsupport::MatchesReference(std::string("graphics/effect_") + c.name + ".png",
                                                  out.get(), 0))
            << c.name;
    }
}

TEST(CopyRegion, SixteenBitCopiesRunEffectsOnWidenedChannels) {
    // A 16-bit bitmap keeps its alpha in a separate plane; 248 is the largest red that RGB565
    // holds.
    BitmapPtr b(Bitmap_CreateWithDepth(2, 1, 16));
    StorePixel16(b->pixels, 0, Color_Pack565(248, 0, 0));
    b->alpha[0] = 0x44;
    BitmapPtr grey(Bitmap_CopyRegion(b.get(), 0, 0, 2, 1, 3, nullptr));
    ASSERT_TRUE(grey);
    // The copy stays 16-bit, carries the alpha plane byte over, and reports no alpha in hasAlpha.
    EXPECT_EQ(grey->depth, 16);
    EXPECT_EQ(grey->hasAlpha, 0);
    EXPECT_EQ(grey->alpha[0], 0x44);
    // L = (30 * 248) / 100 = 74
    EXPECT_EQ(LoadPixel16(grey->pixels, 0), Color_Pack565(74, 74, 74));
}

TEST(CopyRegion, BoxBlurAveragesTheClippedWindow) {
    BitmapPtr b(Bitmap_CreateWithDepth(3, 1, 32));
    At(b.get(), 0, 0) = Rgba(0, 0, 0);
    At(b.get(), 1, 0) = Rgba(30, 60, 90);
    At(b.get(), 2, 0) = Rgba(90, 90, 90);
    // Radius 1, held in the high bits, averages each pixel with its neighbours inside the row.
    BitmapPtr out(Bitmap_CopyRegion(b.get(), 0, 0, 3, 1, 12 | (1 << 16), nullptr));
    // At the edges the window loses its outer column: column 0 averages columns 0 and 1, so (0 +
    // 30) / 2 = 15, and column 2 averages columns 1 and 2, so (30 + 90) / 2 = 60.
    EXPECT_EQ(At(out.get(), 0, 0), Rgba(15, 30, 45));  // two columns at the edge
    // The middle window holds all three pixels: (0 + 30 + 90) / 3 = 40, (0 + 60 + 90) / 3 = 50 and
    // (0 + 90 + 90) / 3 = 60.
    EXPECT_EQ(At(out.get(), 1, 0), Rgba(40, 50, 60));
    EXPECT_EQ(At(out.get(), 2, 0), Rgba(60, 75, 90));
}

}  // namespace
