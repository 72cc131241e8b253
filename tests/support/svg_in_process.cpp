/*
 * Draws or measures an SVG document with the library in this process, and compares bitmaps. Each
 * drawing or measuring call loads the library, parses the text into a handle, asks its size and
 * frees the handle before returning.
 */
#include "support/svg_in_process.h"

#include <cstring>

#include "graphics/codec/svg_library.h"
#include "graphics/codec/svg_raster.h"

namespace testsupport {

SvgBitmap SvgDrawnInProcess(const std::string& text, int64_t width, int64_t height) {
    if (!SvgLibrary_Load()) return nullptr;
    _RsvgHandle* handle = SvgRaster_Parse(text.data(), text.size());
    int64_t docW = 0, docH = 0;
    if (!handle || !SvgRaster_Size(handle, &docW, &docH)) {
        SvgRaster_Free(handle);
        return nullptr;
    }
    // Either being 0 takes both from the document: 0 x 30 for a 64 x 48 document draws at 64 x 48.
    if (width == 0 || height == 0) {
        width = docW;
        height = docH;
    }
    SvgBitmap bitmap(Bitmap_CreateWithDepth(width, height, 32));
    // SvgRaster_Draw takes no stride, so the bitmap's rows must be packed at four bytes per pixel;
    // otherwise null comes back.
    bool drawn = bitmap && Bitmap_Stride(bitmap.get()) == width * 4 &&
                 SvgRaster_Draw(handle, docW, docH, static_cast<int>(width),
                                static_cast<int>(height),
                                bitmap->pixels) == SvgRasterDrawn::kDrawn;
    SvgRaster_Free(handle);
    if (!drawn) return nullptr;
    bitmap->hasAlpha = 0;
    for (int64_t i = 0; i < width * height; ++i)
        if (bitmap->pixels[i * 4 + 3] != 255) bitmap->hasAlpha = 1;
    return bitmap;
}

bool SvgMeasuredInProcess(const std::string& text, int64_t* width, int64_t* height) {
    if (!SvgLibrary_Load()) return false;
    _RsvgHandle* handle = SvgRaster_Parse(text.data(), text.size());
    const bool measured = handle && SvgRaster_Size(handle, width, height);
    SvgRaster_Free(handle);
    return measured;
}

int64_t SvgPaintedPixels(const Bitmap* b) {
    int64_t n = 0;
    // Alpha is byte 3 of each pixel, and rows are stepped by the stride, so row padding is never
    // counted.
    for (int64_t y = 0; y < b->height; ++y)
        for (int64_t x = 0; x < b->width; ++x) n += b->pixels[y * Bitmap_Stride(b) + x * 4 + 3] != 0;
    return n;
}

bool SvgSamePixels(const Bitmap* a, const Bitmap* b) {
    if (!a || !b || a->width != b->width || a->height != b->height) return false;
    // Only width x 4 bytes of each row are compared, so padding at the row ends may differ.
    for (int64_t y = 0; y < a->height; ++y)
        if (std::memcmp(a->pixels + y * Bitmap_Stride(a), b->pixels + y * Bitmap_Stride(b),
                        static_cast<size_t>(a->width) * 4) != 0)
            return false;
    return true;
}

}  // namespace testsupport
