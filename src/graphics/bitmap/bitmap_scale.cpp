// Scaling a bitmap into a new one and stretch-blending one bitmap into
// another, for the image cache and the codecs.
#include "graphics/bitmap/bitmap.h"
#include "graphics/soft/soft_raster_internal.h"

namespace {

// The source pixel nearest a 16.16 position.
int64_t NearestIndex(int64_t position) { return (position + 0x8000) >> 16; }

// The step between neighbouring output samples in 16.16, set so the first sample falls on source
// pixel 0 and the last on pixel sourceLength - 1; lengths 1 and 2 both divide by 1. Source 5 to
// length 3: 4 * 65536 / 2 = 131072 (2.0), sampling pixels 0, 2 and 4. A one-pixel source gives 0.
int64_t ScaleStep(int64_t sourceLength, int64_t length) {
    return (sourceLength * 65536 - 0x10000) / (length - 1 > 1 ? length - 1 : 1);
}

// How many samples fit before passing the last source pixel, never more than length; step 0 keeps
// length. Source 51 at step 131072: 50 * 65536 / 131072 + 1 = 26.
int64_t ScaledLength(int64_t sourceLength, int64_t length, int64_t step) {
    if (step == 0) return length;
    return SoftMin(length, (sourceLength * 65536 - 0x10000) / step + 1);
}

// Nearest-pixel scaling of a 16-bit bitmap and its alpha plane.
void ScaleNearest16(const Bitmap* source, Bitmap* result, int64_t offsetX, int64_t offsetY,
                    int64_t width, int64_t height, int64_t kx, int64_t ky) {
    int64_t inStride = Bitmap_Stride(source);
    int64_t outStride = Bitmap_Stride(result);
    int64_t inAlpha = Bitmap_AlphaStride(source->width);
    int64_t outAlpha = Bitmap_AlphaStride(result->width);
    // Result pixel (offsetX + c, offsetY + r) copies source pixel (c * kx, r * ky), rounded half
    // up and held inside the source; 0x18000 (1.5) picks pixel 2.
    for (int64_t r = 0; r < height; ++r) {
        int64_t sy = Soft_ClampIndex(NearestIndex(r * ky), source->height);
        const uint8_t* in = source->pixels + sy * inStride;
        uint8_t* out = result->pixels + (offsetY + r) * outStride;
        for (int64_t c = 0; c < width; ++c) {
            int64_t sx = Soft_ClampIndex(NearestIndex(c * kx), source->width);
            StorePixel16(out, offsetX + c, LoadPixel16(in, sx));
            // A result plane with no source plane gets 0xFF per written pixel; with no result
            // plane nothing is written.
            if (source->alpha && result->alpha) {
                result->alpha[(offsetY + r) * outAlpha + offsetX + c] = source->alpha[sy * inAlpha + sx];
            } else if (result->alpha) {
                result->alpha[(offsetY + r) * outAlpha + offsetX + c] = 0xFF;
            }
        }
    }
}

}  // namespace

Bitmap* Bitmap_Scale(const Bitmap* bitmap, int64_t width, int64_t height, int flags) {
    if (!bitmap || !bitmap->pixels || bitmap->width <= 0 || bitmap->height <= 0) return nullptr;
    if (bitmap->depth != 32 && bitmap->depth != 16) return nullptr;
    // Sizes outside 1..65535 fall back to the source's own; without kScaleAllowGrow neither side
    // may exceed the source.
    if (width < 1 || width > 65535) width = bitmap->width;
    if (height < 1 || height > 65535) height = bitmap->height;
    if (!(flags & kScaleAllowGrow)) {
        width = SoftMin(width, bitmap->width);
        height = SoftMin(height, bitmap->height);
    }
    int64_t ky = ScaleStep(bitmap->height, height);
    int64_t kx = ScaleStep(bitmap->width, width);
    // Both axes take the larger step unless kScaleIndependent, keeping the aspect ratio inside the
    // asked box. Source 101 x 51 asked 51 x 51: kx = 131072 and ky = 65536 both become 131072, so
    // the scaled image is 51 x 26.
    if (!(flags & kScaleIndependent)) kx = ky = SoftMax(kx, ky);
    int64_t scaledW = ScaledLength(bitmap->width, width, kx);
    int64_t scaledH = ScaledLength(bitmap->height, height, ky);
    // With either flag the result keeps the asked size and the scaled image is centred over the
    // fill; above, offsetY = (51 - 26) >> 1 = 12. Otherwise the result is the scaled size.
    bool keep = (flags & (kScaleIndependent | kScaleKeepSize)) != 0;
    int64_t resultW = keep ? width : scaledW;
    int64_t resultH = keep ? height : scaledH;
    // A result beyond the bitmap limits is refused here, whoever asked.
    Bitmap* result = Bitmap_CreateWithDepth(resultW, resultH, bitmap->depth);
    if (!result) return nullptr;
    Bitmap_Fill(result, 0x00FFFFFF, kBitmapFillAlpha | kBitmapFillColor);
    result->hasAlpha = (bitmap->hasAlpha || resultW > scaledW || resultH > scaledH) ? 1 : 0;
    int64_t offsetX = (resultW - scaledW) >> 1;
    int64_t offsetY = (resultH - scaledH) >> 1;
    if (bitmap->depth == 16) {
        ScaleNearest16(bitmap, result, offsetX, offsetY, scaledW, scaledH, kx, ky);
        return result;
    }
    // Each row blends source rows Y >> 16 and the next by the 8-bit fraction (Y >> 8) & 0xFF. A
    // failed Reserve or Row answers Bitmap_Destroy's result.
    BilinearSampler sampler(bitmap);
    if (!sampler.Reserve()) return Bitmap_Destroy(result);
    int64_t stride = Bitmap_Stride(result);
    for (int64_t r = 0; r < scaledH; ++r) {
        int64_t Y = r * ky;
        uint32_t* out = PixelRow32(result->pixels, stride, offsetY + r) + offsetX;
        if (!sampler.Row(Y >> 16, (Y >> 16) + 1, static_cast<int>((Y >> 8) & 0xFF), 0, kx, scaledW,
                         out)) {
            return Bitmap_Destroy(result);
        }
    }
    return result;
}

int Bitmap_StretchBlit(Bitmap* destination, int64_t x, int64_t y, int64_t w, int64_t h,
                       const Bitmap* source, int alpha) {
    if (!destination || !source || !destination->pixels || !source->pixels) return 0;
    if (source->width <= 0 || source->height <= 0) return 0;
    if (destination->depth != source->depth || (source->depth != 32 && source->depth != 16)) {
        return 0;
    }
    // Negative x or y move to 0 without skipping source pixels, so the source is shifted, not
    // cropped. A negative or too large w or h runs to the destination's edge.
    x = SoftMax(x, 0);
    y = SoftMax(y, 0);
    if (w < 0 || w > destination->width - x) w = destination->width - x;
    if (h < 0 || h > destination->height - y) h = destination->height - y;
    if (w <= 0 || h <= 0) return 0;
    int64_t stepX = Soft_StretchStep(source->width, w);
    int64_t stepY = Soft_StretchStep(source->height, h);
    int64_t stride = Bitmap_Stride(destination);
    // Each row is sampled bilinearly into a scratch row of w pixels, then blended at the constant
    // alpha; Span_BlendConstAlpha is used when destination->hasAlpha is set.
    if (source->depth == 32) {
        BilinearSampler sampler(source);
        auto row = Scratch_Alloc<uint32_t>(w);
        if (!row || !sampler.Reserve()) return 0;
        for (int64_t r = 0; r < h; ++r) {
            int64_t Y = r * stepY;
            if (!sampler.Row(Y >> 16, (Y >> 16) + 1, static_cast<int>((Y >> 8) & 0xFF), 0, stepX, w,
                             row.get())) {
                return 0;
            }
            uint32_t* out = PixelRow32(destination->pixels, stride, y + r) + x;
            if (destination->hasAlpha) {
                Span_BlendConstAlpha(out, row.get(), w, alpha);
            } else {
                Span_BlendConst(out, row.get(), w, alpha);
            }
        }
        return 1;
    }
    // 16-bit: nearest pixels mixed in RGB565 at alpha / 8 of 32, and by the
    // source's alpha plane where it has one.
    int64_t inStride = Bitmap_Stride(source);
    int64_t inAlpha = Bitmap_AlphaStride(source->width);
    // Alpha 255 gives weight 31, so the destination keeps at least 1/32; alpha below 8 gives 0 and
    // leaves it unchanged.
    uint32_t weight = (static_cast<uint32_t>(alpha) & 0xFF) >> 3;
    for (int64_t r = 0; r < h; ++r) {
        int64_t sy = Soft_ClampIndex(NearestIndex(r * stepY), source->height);
        const uint8_t* in = source->pixels + sy * inStride;
        uint8_t* out = destination->pixels + (y + r) * stride;
        for (int64_t c = 0; c < w; ++c) {
            int64_t sx = Soft_ClampIndex(NearestIndex(c * stepX), source->width);
            uint32_t k = weight;
            // A plane value a scales the weight by (a + 1) / 256: 255 keeps it, 0 zeroes it.
            if (source->alpha) k = (k * (source->alpha[sy * inAlpha + sx] + 1u)) >> 8;
            uint32_t s = LoadPixel16(in, sx);
            uint32_t d = LoadPixel16(out, x + c);
            // Weights sum to 32, so each 5-, 6- or 5-bit channel stays in range; k = 16, d = 0, s
            // = 31 gives 15.
            auto mix = [k](uint32_t dv, uint32_t sv) { return (dv * (32 - k) + sv * k) >> 5; };
            uint32_t red = mix(d >> 11, s >> 11);
            uint32_t green = mix((d >> 5) & 0x3F, (s >> 5) & 0x3F);
            uint32_t blue = mix(d & 0x1F, s & 0x1F);
            StorePixel16(out, x + c, static_cast<uint16_t>((red << 11) | (green << 5) | blue));
        }
    }
    return 1;
}
