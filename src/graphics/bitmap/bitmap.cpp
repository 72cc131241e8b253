/*
 * Creates, charges, copies, fills, recolours, masks and frees Bitmap records. Every plane is
 * allocated uncharged; its cost is instead charged to the acting application through Recharge,
 * before the allocation, and given back in Bitmap_Destroy. Bitmap_CreateWithDepth and Bitmap_Clone
 * therefore share one order: zeroed record, Bitmap_ChargePlanes, then the pixel buffer and, for
 * depths other than 32, the alpha plane. Any failure along the way goes through Bitmap_Destroy,
 * which returns null and undoes whatever had been charged or allocated. Texture charges follow the
 * same scheme separately and are returned by Bitmap_ReleaseTexture.
 */
#include "graphics/bitmap/bitmap.h"

#include "graphics/bitmap/bitmap_pixels.h"
#include "graphics/core/app_ledger.h"
#include "graphics/core/color.h"
#include "graphics/gl/gl_device.h"
#include "graphics/soft/span.h"
#include "platform/base/mem.h"

namespace {

// Only these seven depths pass; 0 is mapped to 32 by the caller before this check.
bool IsSupportedDepth(int depth) {
    return depth == 32 || depth == 24 || depth == 16 || depth == 8 || depth == 4 || depth == 2 ||
           depth == 1;
}

// Fills a buffer whose first `filled` bytes hold a pattern by copying what is
// already filled onto the rest, doubling the filled part each time.
void FillByDoubling(uint8_t* buffer, int64_t total, int64_t filled) {
    if (filled <= 0) return;
    while (filled < total) {
        int64_t n = filled < total - filled ? filled : total - filled;
        Mem_Copy(buffer + filled, buffer, static_cast<uint64_t>(n));
        filled += n;
    }
}

// The plane is one row of Bitmap_AlphaStride bytes per pixel row, every byte set to value; it is
// uncharged because Bitmap_ChargePlanes already counts alpha for depths other than 32.
uint8_t* NewAlphaPlane(const Bitmap* bitmap, int value) {
    int64_t size = Bitmap_AlphaStride(bitmap->width) * bitmap->height;
    auto* plane = static_cast<uint8_t*>(Mem_AllocUncharged(static_cast<uint64_t>(size)));
    if (plane) Mem_Set(plane, value, static_cast<uint64_t>(size));
    return plane;
}

// Applies fn(r, g, b) -> RGB565 to palette entries 1.. and to 16-bit pixels,
// the colours that recolouring touches.
template <class Fn>
void MapColors(Bitmap* bitmap, Fn fn) {
    // Each colour is unpacked from RGB565 into channels, passed to fn, and the repacked result is
    // stored back.
    auto apply = [&](uint16_t value) {
        int r, g, b;
        Color_Unpack565(value, &r, &g, &b);
        return fn(r, g, b);
    };
    if (bitmap->depth <= 8) {
        if (!bitmap->palette) return;
        // Palette entry 0 is skipped, so that index keeps its colour through every recolouring;
        // for example, a 4-bit palette has 16 entries and entries 1 to 15 change.
        int64_t entries = int64_t{1} << bitmap->depth;
        for (int64_t i = 1; i < entries; ++i) bitmap->palette[i] = apply(bitmap->palette[i]);
    } else if (bitmap->depth == 16 && bitmap->pixels) {
        int64_t stride = Bitmap_Stride(bitmap);
        for (int64_t y = 0; y < bitmap->height; ++y) {
            uint8_t* row = bitmap->pixels + y * stride;
            for (int64_t x = 0; x < bitmap->width; ++x) {
                uint16_t v = LoadPixel16(row, x);
                StorePixel16(row, x, apply(v));
            }
        }
    }
}

}  // namespace

int64_t Bitmap_StrideFor(int64_t width, int depth) {
    if (width < 0 || depth <= 0 || depth > 32) return -1;
    // Compared before multiplying so that no width can wrap the product.
    if (width > kBitmapMaxStride * 8) return -1;
    // Example: width 10 at depth 4 is 40 bits, so (40 + 7) / 8 = 5 bytes, rounded up to 8. Width
    // 16383 at depth 32 gives 65532, the largest stride allowed; width 16384 gives 65536 and is
    // refused.
    int64_t stride = ((width * depth + 7) / 8 + 3) & ~int64_t{3};
    return stride > kBitmapMaxStride ? -1 : stride;
}

int64_t Bitmap_Stride(const Bitmap* bitmap) {
    if (!bitmap) return 0;
    int64_t stride = Bitmap_StrideFor(bitmap->width, bitmap->depth);
    return stride < 0 ? 0 : stride;
}

// Example: width 7 gives 8 bytes and width 8 stays 8.
int64_t Bitmap_AlphaStride(int64_t width) { return (width + 1) & ~int64_t{1}; }

namespace {
// Makes the charge held in (*app, *held) bytes for the acting application,
// giving back what it held once the new charge is taken; false, and the
// charge as it was, when it does not fit.
bool Recharge(int32_t* app, uint64_t* held, uint64_t bytes) {
    // Three cases. Same application shrinking: only the difference is given back. Same application
    // growing: only the difference is charged. A different application: the full amount is charged
    // to the acting one first, and only then is the old holder's charge given back, so a refusal
    // leaves both as they were.
    const int32_t acting = AppLedger_Acting();
    if (acting == *app && bytes <= *held) {
        AppLedger_Uncharge(acting, *held - bytes);
    } else {
        // Example: application A holds 100 and B is acting with bytes 60, so B is charged 60 and A
        // gets 100 back; if A were acting, 40 would be given back.
        const uint64_t more = acting == *app ? bytes - *held : bytes;
        if (!AppLedger_Charge(acting, more)) return false;
        if (acting != *app) AppLedger_Uncharge(*app, *held);
    }
    *app = acting;
    *held = bytes;
    return true;
}
}  // namespace

bool Bitmap_ChargePlanes(Bitmap* bitmap) {
    if (!bitmap) return false;
    // A negative height counts as zero rows, so nothing is charged for it.
    const uint64_t rows = bitmap->height > 0 ? static_cast<uint64_t>(bitmap->height) : 0;
    uint64_t bytes = static_cast<uint64_t>(Bitmap_Stride(bitmap)) * rows;
    // Example: width 10, height 3, depth 16 gives 20 × 3 pixel bytes plus 10 × 3 alpha bytes, 90
    // in all; depth 32 adds no alpha plane.
    if (bitmap->depth != 32) bytes += static_cast<uint64_t>(Bitmap_AlphaStride(bitmap->width)) * rows;
    return Recharge(&bitmap->chargedApp, &bitmap->charged, bytes);
}

bool Bitmap_ChargeTexture(Bitmap* bitmap, int64_t width, int64_t height) {
    if (!bitmap) return false;
    // A non-positive size charges nothing, which gives back whatever the texture held.
    const uint64_t bytes = width > 0 && height > 0
                               ? static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4
                               : 0;
    return Recharge(&bitmap->textureApp, &bitmap->textureCharged, bytes);
}

void Bitmap_ReturnTextureCharge(Bitmap* bitmap) {
    if (!bitmap) return;
    AppLedger_Uncharge(bitmap->textureApp, bitmap->textureCharged);
    bitmap->textureApp = kAppReleased;
    bitmap->textureCharged = 0;
}

Bitmap* Bitmap_CreateWithDepth(int64_t width, int64_t height, int depth) {
    if (depth == 0) depth = 32;
    // Height is checked here, while width and depth limits come through Bitmap_StrideFor returning
    // -1.
    if (!IsSupportedDepth(depth) || height < 0 || height > kBitmapMaxHeight) return nullptr;
    int64_t stride = Bitmap_StrideFor(width, depth);
    if (stride < 0) return nullptr;
    // A picture is charged by its planes (Bitmap_ChargePlanes), never again
    // by the blocks that hold them.
    auto* bitmap = static_cast<Bitmap*>(Mem_CallocUncharged(1, sizeof(Bitmap)));
    if (!bitmap) return nullptr;
    bitmap->width = width;
    bitmap->height = height;
    bitmap->depth = static_cast<uint8_t>(depth);
    // Zeroed pixels are transparent, so the new bitmap starts with hasAlpha set.
    bitmap->hasAlpha = 1;
    // The charge is taken before any plane is allocated, so a request over the application's
    // ceiling fails without allocating.
    if (!Bitmap_ChargePlanes(bitmap)) return Bitmap_Destroy(bitmap);
    bitmap->pixels =
        static_cast<uint8_t*>(Mem_CallocUncharged(1, static_cast<uint64_t>(stride * height)));
    if (!bitmap->pixels) return Bitmap_Destroy(bitmap);
    if (depth != 32) {
        bitmap->alpha = NewAlphaPlane(bitmap, 0);
        if (!bitmap->alpha) return Bitmap_Destroy(bitmap);
    }
    return bitmap;
}

Bitmap* Bitmap_Destroy(Bitmap* bitmap) {
    if (!bitmap) return nullptr;
    // The texture is released first so that its separate charge goes back along with the planes'
    // charge.
    Bitmap_ReleaseTexture(bitmap);
    AppLedger_Uncharge(bitmap->chargedApp, bitmap->charged);
    Mem_Free(bitmap->pixels);
    Mem_Free(bitmap->alpha);
    Mem_Free(bitmap->palette);
    Mem_Free(bitmap);
    return nullptr;
}

void Bitmap_ReleaseTexture(Bitmap* bitmap) {
    if (!bitmap) return;
    // The GL texture is deleted only when one exists, but its charge is returned in every case.
    if (bitmap->textureId) GLDevice_DeleteTexture(bitmap);
    Bitmap_ReturnTextureCharge(bitmap);
    bitmap->textureId = 0;
    bitmap->textureWidth = 0;
    bitmap->textureHeight = 0;
}

int64_t Bitmap_GetWidth(const Bitmap* bitmap) { return bitmap ? bitmap->width : 0; }
int64_t Bitmap_GetHeight(const Bitmap* bitmap) { return bitmap ? bitmap->height : 0; }

int Bitmap_Colorize(Bitmap* bitmap, uint32_t color) {
    if (!bitmap) return 0;
    if (bitmap->depth == 32 || bitmap->depth == 24) return 1;
    // Any nonzero top byte turns the colours grey with weights 30/59/11; for example, r 100, g 0,
    // b 0 gives grey 30.
    if (color >> 24) {
        MapColors(bitmap, [](int r, int g, int b) {
            int grey = (30 * r + 59 * g + 11 * b) / 100;
            return Color_Pack565(grey, grey, grey);
        });
        return 1;
    }
    MapColors(bitmap, [color](int r, int g, int b) {
        uint32_t hsl = Color_RgbToHsl((static_cast<uint32_t>(r) << 16) |
                                      (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b));
        // The colour's low three bytes are offsets added to hue, saturation and lightness, each
        // wrapping modulo 256; for example, hue 250 plus 10 gives 4.
        uint32_t h = (((hsl >> 16) & 0xFF) + ((color >> 16) & 0xFF)) & 0xFF;
        uint32_t s = (((hsl >> 8) & 0xFF) + ((color >> 8) & 0xFF)) & 0xFF;
        uint32_t l = ((hsl & 0xFF) + (color & 0xFF)) & 0xFF;
        uint32_t rgb = Color_HslToRgb((h << 16) | (s << 8) | l);
        return Color_Pack565((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    });
    return 1;
}

int Bitmap_ApplyLut(Bitmap* bitmap, const uint8_t* red, const uint8_t* green,
                    const uint8_t* blue) {
    if (!bitmap) return 0;
    if (bitmap->depth == 32 || bitmap->depth == 24) return 1;
    MapColors(bitmap, [=](int r, int g, int b) {
        // Each table is indexed by the unpacked channel value, and a null table passes its channel
        // through unchanged.
        return Color_Pack565(red ? red[r] : r, green ? green[g] : g, blue ? blue[b] : b);
    });
    return 1;
}

int Bitmap_Fill(Bitmap* bitmap, uint32_t argb, int flags) {
    if (!bitmap) return 0;
    uint8_t a = static_cast<uint8_t>(argb >> 24);
    uint8_t r = static_cast<uint8_t>(argb >> 16);
    uint8_t g = static_cast<uint8_t>(argb >> 8);
    uint8_t b = static_cast<uint8_t>(argb);
    // hasAlpha follows the fill colour's alpha whatever the flags say, so an opaque fill clears it
    // even when only colour is written.
    bitmap->hasAlpha = a < 0xFF ? 1 : 0;
    if (!bitmap->pixels) return 1;
    int64_t stride = Bitmap_Stride(bitmap);
    int64_t total = stride * bitmap->height;
    int64_t pixelCount = bitmap->width * bitmap->height;
    if (bitmap->depth == 32) {
        uint8_t* p = bitmap->pixels;
        if ((flags & 3) == 3) {
            // 32-bit rows carry no padding: the buffer is one run of pixels
            // (bytes R, G, B, A).
            uint32_t pixel = r | (static_cast<uint32_t>(g) << 8) |
                             (static_cast<uint32_t>(b) << 16) | (static_cast<uint32_t>(a) << 24);
            Span_Fill(reinterpret_cast<uint32_t*>(p), pixel, total / 4);
        } else if (flags & kBitmapFillColor) {
            for (int64_t i = 0; i < pixelCount; ++i, p += 4) {
                p[0] = r;
                p[1] = g;
                p[2] = b;
            }
        } else if (flags & kBitmapFillAlpha) {
            for (int64_t i = 0; i < pixelCount; ++i, p += 4) p[3] = a;
        }
        return 1;
    }
    if (flags & kBitmapFillAlpha) {
        // A missing plane is made from the fill alpha, and the Mem_Set below writes the same value
        // again.
        if (!bitmap->alpha) bitmap->alpha = NewAlphaPlane(bitmap, a);
        if (bitmap->alpha) {
            Mem_Set(bitmap->alpha, a,
                    static_cast<uint64_t>(Bitmap_AlphaStride(bitmap->width) * bitmap->height));
        }
    }
    if (flags & kBitmapFillColor) {
        if (bitmap->depth == 24) {
            for (int64_t y = 0; y < bitmap->height; ++y) {
                uint8_t* row = bitmap->pixels + y * stride;
                for (int64_t x = 0; x < bitmap->width; ++x) {
                    row[x * 3] = r;
                    row[x * 3 + 1] = g;
                    row[x * 3 + 2] = b;
                }
            }
        } else if (total >= 2) {
            // The colour as one RGB565 word, repeated over the whole buffer.
            uint16_t word = Color_Pack565(r, g, b);
            StorePixel16(bitmap->pixels, 0, word);
            // Example: total 12 doubles the filled bytes from 2 to 4 to 8, then copies the last 4,
            // covering row padding too.
            FillByDoubling(bitmap->pixels, total, 2);
        }
    }
    return 1;
}

int Bitmap_SetAlphaMask(Bitmap* bitmap, int64_t x, int64_t y, const uint8_t* mask,
                        int64_t maskWidth, int64_t maskHeight, int mode) {
    if (!bitmap || !mask) return 0;
    int64_t maskStride = Bitmap_AlphaStride(maskWidth);
    int64_t x0 = x < 0 ? 0 : x;
    int64_t y0 = y < 0 ? 0 : y;
    // The rectangle is clipped to the bitmap. Example: x = -3, maskWidth 10, bitmap width 5 gives
    // x0 0 and x1 5, and each row's mask reading starts at column 3.
    int64_t x1 = x + maskWidth < bitmap->width ? x + maskWidth : bitmap->width;
    int64_t y1 = y + maskHeight < bitmap->height ? y + maskHeight : bitmap->height;
    uint8_t* plane = nullptr;
    int64_t planeStride = 0;
    if (bitmap->depth == 32) {
        if (!bitmap->pixels) return 1;
        plane = bitmap->pixels + 3;
        planeStride = Bitmap_Stride(bitmap);
    } else {
        // A missing plane starts fully opaque, so minimum mode compares against 0xFF rather than
        // against transparent.
        if (!bitmap->alpha) bitmap->alpha = NewAlphaPlane(bitmap, 0xFF);
        if (!bitmap->alpha) return 0;
        plane = bitmap->alpha;
        planeStride = Bitmap_AlphaStride(bitmap->width);
    }
    // A 32-bit pixel's alpha is every fourth byte starting at byte 3; a separate plane has one
    // byte per pixel.
    int step = bitmap->depth == 32 ? 4 : 1;
    for (int64_t row = y0; row < y1; ++row) {
        const uint8_t* m = mask + (row - y) * maskStride + (x0 - x);
        uint8_t* out = plane + row * planeStride + x0 * step;
        for (int64_t col = x0; col < x1; ++col, ++m, out += step) {
            if (mode == 0 || (mode < 0 && *m < *out) || (mode > 0 && *m > *out)) *out = *m;
        }
    }
    // This is set even when the clipped rectangle covered no pixel.
    bitmap->hasAlpha = 1;
    return 1;
}

uint8_t* Bitmap_GetAlphaMask(const Bitmap* bitmap) {
    if (!bitmap) return nullptr;
    int64_t maskStride = Bitmap_AlphaStride(bitmap->width);
    int64_t size = maskStride * bitmap->height;
    auto* mask = static_cast<uint8_t*>(Mem_Alloc(static_cast<uint64_t>(size)));
    if (!mask) return nullptr;
    // Every byte starts at 0xFF, so a bitmap without hasAlpha, or one with no alpha plane, reads
    // back as fully opaque.
    Mem_Set(mask, 0xFF, static_cast<uint64_t>(size));
    if (!bitmap->hasAlpha) return mask;
    if (bitmap->depth == 32) {
        if (!bitmap->pixels) return mask;
        int64_t stride = Bitmap_Stride(bitmap);
        for (int64_t y = 0; y < bitmap->height; ++y) {
            const uint8_t* in = bitmap->pixels + y * stride + 3;
            uint8_t* out = mask + y * maskStride;
            for (int64_t x = 0; x < bitmap->width; ++x) out[x] = in[x * 4];
        }
    } else if (bitmap->alpha) {
        Mem_Copy(mask, bitmap->alpha, static_cast<uint64_t>(size));
    }
    return mask;
}

Bitmap* Bitmap_Clone(const Bitmap* bitmap) {
    if (!bitmap) return nullptr;
    auto* copy = static_cast<Bitmap*>(Mem_CallocUncharged(1, sizeof(Bitmap)));
    if (!copy) return nullptr;
    copy->width = bitmap->width;
    copy->height = bitmap->height;
    copy->depth = bitmap->depth;
    copy->hasAlpha = bitmap->hasAlpha;
    copy->bottomUp = bitmap->bottomUp;
    // The copy is charged to the acting application at the source's size before its buffers are
    // made, and it starts with no texture.
    if (!Bitmap_ChargePlanes(copy)) return Bitmap_Destroy(copy);
    if (bitmap->pixels) {
        uint64_t size = static_cast<uint64_t>(Bitmap_Stride(bitmap) * bitmap->height);
        copy->pixels = static_cast<uint8_t*>(Mem_AllocUncharged(size));
        // A buffer that cannot be allocated stays null in the copy while the full charge remains
        // taken.
        if (copy->pixels) Mem_Copy(copy->pixels, bitmap->pixels, size);
    }
    if (bitmap->alpha) {
        uint64_t size = static_cast<uint64_t>(Bitmap_AlphaStride(bitmap->width) * bitmap->height);
        copy->alpha = static_cast<uint8_t*>(Mem_AllocUncharged(size));
        if (copy->alpha) Mem_Copy(copy->alpha, bitmap->alpha, size);
    }
    // A paletted copy without its palette would show indexes as nothing, so
    // the palette travels with the pixels.
    if (bitmap->palette && bitmap->depth <= 8) {
        uint64_t size = (uint64_t{1} << bitmap->depth) * sizeof(uint16_t);
        copy->palette = static_cast<uint16_t*>(Mem_AllocUncharged(size));
        if (copy->palette) Mem_Copy(copy->palette, bitmap->palette, size);
    }
    return copy;
}
