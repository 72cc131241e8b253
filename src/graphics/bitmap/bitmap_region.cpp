// Copying a region of a bitmap with one of the photo effects applied.
#include "graphics/bitmap/bitmap.h"
#include "graphics/bitmap/bitmap_effects.h"
#include "graphics/bitmap/bitmap_pixels.h"
#include "graphics/core/color.h"
#include "platform/base/mem.h"

namespace {

// A 16-bit copy runs the effects on its colours widened to 8 bits: the
// pixels go through a 32-bit scratch image and come back truncated.
void ApplyTo16Bit(Bitmap* copy, int code, const Bitmap* overlay) {
    // If the wide scratch image cannot be created, the copy keeps its plain pixels.
    Bitmap* wide = Bitmap_CreateWithDepth(copy->width, copy->height, 32);
    if (!wide) return;
    int64_t stride = Bitmap_Stride(copy);
    int64_t wideStride = Bitmap_Stride(wide);
    for (int64_t y = 0; y < copy->height; ++y) {
        const uint8_t* in = copy->pixels + y * stride;
        uint32_t* out = PixelRow32(wide->pixels, wideStride, y);
        for (int64_t x = 0; x < copy->width; ++x) {
            int r, g, b;
            Color_Unpack565(LoadPixel16(in, x), &r, &g, &b);
            // The scratch pixels are made fully opaque, so the alpha byte has no effect on any
            // code.
            out[x] = static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) |
                     (static_cast<uint32_t>(b) << 16) | 0xFF000000u;
        }
    }
    // No radius is passed because the caller never sends code 12, the box blur, down this path.
    BitmapEffect_Apply(wide, code, 0, overlay);
    for (int64_t y = 0; y < copy->height; ++y) {
        uint8_t* out = copy->pixels + y * stride;
        const uint32_t* in = PixelRow32(wide->pixels, wideStride, y);
        for (int64_t x = 0; x < copy->width; ++x) {
            uint32_t v = in[x];
            // Only R, G and B come back; the scratch alpha byte is dropped when the colours are
            // narrowed again.
            StorePixel16(out, x, Color_Pack565(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF));
        }
    }
    Bitmap_Destroy(wide);
}

}  // namespace

Bitmap* Bitmap_CopyRegion(const Bitmap* source, int64_t x, int64_t y, int64_t width,
                          int64_t height, uint32_t effect, const Bitmap* overlay) {
    // An effect value of 0 produces no copy at all.
    if (!source || effect == 0) return nullptr;
    // An origin past the right or bottom edge fails, while an origin exactly on the edge yields an
    // empty region.
    if (x > source->width || y > source->height) return nullptr;
    // A region reaching left of or above the source keeps only its inside part.
    if (x < 0) {
        // For example, x = -3 with width 10 becomes x = 0 with width 7.
        width += x;
        x = 0;
    }
    if (y < 0) {
        height += y;
        y = 0;
    }
    if (width > source->width - x) width = source->width - x;
    if (height > source->height - y) height = source->height - y;
    if (width < 0) width = 0;
    if (height < 0) height = 0;

    // Calloc zeroes the header, so pixels and alpha start null until they are set below.
    auto* copy = static_cast<Bitmap*>(Mem_CallocUncharged(1, sizeof(Bitmap)));
    if (!copy) return nullptr;
    copy->width = width;
    copy->height = height;
    copy->depth = source->depth;
    copy->hasAlpha = source->depth == 32 ? 1 : 0;
    if (!Bitmap_ChargePlanes(copy)) return Bitmap_Destroy(copy);
    int64_t stride = Bitmap_Stride(copy);
    int64_t sourceStride = Bitmap_Stride(source);
    // A source without pixels gives a copy whose pixels stay null; the effect step is then
    // skipped.
    if (source->pixels) {
        copy->pixels =
            static_cast<uint8_t*>(Mem_CallocUncharged(1, static_cast<uint64_t>(stride * height)));
    }
    if (copy->pixels) {
        for (int64_t row = 0; row < height; ++row) {
            uint8_t* out = copy->pixels + row * stride;
            const uint8_t* in = source->pixels + (y + row) * sourceStride;
            // Whole-byte depths copy each row as one block. Depths below 8 bits go pixel by pixel
            // because x may start in the middle of a byte.
            if (source->depth % 8 == 0) {
                int64_t bytes = source->depth / 8;
                Mem_Copy(out, in + x * bytes, static_cast<uint64_t>(width * bytes));
            } else {
                for (int64_t col = 0; col < width; ++col) {
                    StorePixelAnyDepth(out, col, source->depth,
                                       LoadPixelAnyDepth(in, x + col, source->depth));
                }
            }
        }
    }
    // Only non-32-bit bitmaps keep a separate alpha plane, with one byte per pixel, which is why x
    // is added as a plain byte offset.
    if (source->depth != 32 && source->alpha) {
        int64_t alphaStride = Bitmap_AlphaStride(width);
        int64_t sourceAlphaStride = Bitmap_AlphaStride(source->width);
        copy->alpha = static_cast<uint8_t*>(
            Mem_CallocUncharged(1, static_cast<uint64_t>(alphaStride * height)));
        if (copy->alpha) {
            for (int64_t row = 0; row < height; ++row) {
                Mem_Copy(copy->alpha + row * alphaStride,
                         source->alpha + (y + row) * sourceAlphaStride + x,
                         static_cast<uint64_t>(width));
            }
        }
    }
    // The low 16 bits pick the effect and bits 16..23 give the box radius. For example, 0x0003000C
    // means code 12 with radius 3.
    int code = static_cast<int>(effect & 0xFFFF);
    if (!copy->pixels || code < 2 || code > 12) return copy;
    if (copy->depth == 32) {
        BitmapEffect_Apply(copy, code, static_cast<int>((effect >> 16) & 0xFF), overlay);
    } else if (copy->depth == 16 && code <= 11) {
        ApplyTo16Bit(copy, code, overlay);
    }
    return copy;
}
