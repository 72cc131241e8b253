// Quarter turns of a bitmap in place.
#include "graphics/bitmap/bitmap.h"
#include "graphics/bitmap/bitmap_pixels.h"
#include "platform/base/mem.h"

namespace {

// Where new pixel (x, y) comes from in the old image for each quarter turn.
struct TurnMap {
    int quarter;  // 1 = 90, 2 = 180, 3 = 270 degrees
    int64_t oldWidth;
    int64_t oldHeight;
    void Source(int64_t x, int64_t y, int64_t* sx, int64_t* sy) const {
        switch (quarter) {
            case 1:  // new row y is old column (w - 1 - y), read top down
                *sx = oldWidth - 1 - y;
                *sy = x;
                break;
            case 3:  // new row y is old column y, read bottom up
                *sx = y;
                *sy = oldHeight - 1 - x;
                break;
            default:  // rows reversed, each row reversed
                *sx = oldWidth - 1 - x;
                *sy = oldHeight - 1 - y;
                break;
        }
    }
};

uint8_t* TurnPlane(const uint8_t* plane, int64_t oldStride, int64_t newWidth, int64_t newHeight,
                   int64_t newStride, int depth, const TurnMap& map) {
    // The turned plane is charged with the bitmap's (its size is the same).
    auto* out = static_cast<uint8_t*>(
        Mem_CallocUncharged(1, static_cast<uint64_t>(newStride * newHeight)));
    if (!out) return nullptr;
    for (int64_t y = 0; y < newHeight; ++y) {
        uint8_t* row = out + y * newStride;
        for (int64_t x = 0; x < newWidth; ++x) {
            int64_t sx, sy;
            map.Source(x, y, &sx, &sy);
            StorePixelAnyDepth(row, x, depth, LoadPixelAnyDepth(plane + sy * oldStride, sx, depth));
        }
    }
    return out;
}

}  // namespace

int Bitmap_Rotate(Bitmap* bitmap, int64_t angle) {
    if (!bitmap) return 0;
    angle %= 360;
    if (angle < 0) angle += 360;
    if (angle % 90 != 0) return 0;
    if (angle == 0) return 1;
    TurnMap map{static_cast<int>(angle / 90), bitmap->width, bitmap->height};
    int64_t newWidth = map.quarter == 2 ? bitmap->width : bitmap->height;
    int64_t newHeight = map.quarter == 2 ? bitmap->height : bitmap->width;
    int64_t newStride = Bitmap_StrideFor(newWidth, bitmap->depth);
    // A turned bitmap must still fit the row and height limits.
    if (newStride < 0 || newHeight > kBitmapMaxHeight) return 0;
    uint8_t* pixels = nullptr;
    uint8_t* alpha = nullptr;
    if (bitmap->pixels) {
        pixels = TurnPlane(bitmap->pixels, Bitmap_Stride(bitmap), newWidth, newHeight, newStride,
                           bitmap->depth, map);
        if (!pixels) return 0;
    }
    if (bitmap->alpha) {
        alpha = TurnPlane(bitmap->alpha, Bitmap_AlphaStride(bitmap->width), newWidth, newHeight,
                          Bitmap_AlphaStride(newWidth), 8, map);
        if (!alpha) {
            Mem_Free(pixels);
            return 0;
        }
    }
    Mem_Free(bitmap->pixels);
    Mem_Free(bitmap->alpha);
    bitmap->pixels = pixels;
    bitmap->alpha = alpha;
    bitmap->width = newWidth;
    bitmap->height = newHeight;
    Bitmap_ReleaseTexture(bitmap);
    return 1;
}
