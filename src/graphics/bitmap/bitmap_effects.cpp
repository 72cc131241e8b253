/*
 * Applies in-place photo effects to 32-bit bitmaps, picked by a numeric code in
 * BitmapEffect_Apply: sepia, grey, pencil sketch, overlay multiply, toy camera, two tone-curve
 * looks, warm tone, two Gaussian blurs and a box blur. Most effects run through ForEachPixel,
 * which unpacks R, G and B from the low three bytes, passes them to a lambda and repacks the
 * result while keeping the alpha byte. One OverlaySampler is built per call and maps image
 * coordinates onto the overlay; codes 5 and 6 do nothing without one. Tone effects turn fixed
 * control points into 256-entry lookup tables with Bitmap_BuildCurveTable. The Gaussian blur
 * builds a symmetric kernel and then runs a row pass followed by a column pass through scratch
 * buffers.
 */
#include "graphics/bitmap/bitmap_effects.h"

#include <cmath>

#include "graphics/bitmap/bitmap.h"
#include "graphics/bitmap/bitmap_pixels.h"
#include "graphics/core/scratch.h"
#include "graphics/soft/span.h"
#include "platform/base/mem.h"

namespace {

struct Channels {
    int r, g, b;
};

// R sits in the low byte, G in bits 8..15 and B in bits 16..23; the alpha byte is dropped.
inline Channels Unpack(uint32_t p) {
    return {static_cast<int>(p & 0xFF), static_cast<int>((p >> 8) & 0xFF),
            static_cast<int>((p >> 16) & 0xFF)};
}

inline int Clamp255(int64_t v) { return static_cast<int>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Keeps the pixel's alpha byte and replaces its colour.
inline uint32_t Repack(uint32_t p, int r, int g, int b) {
    // Each channel must be 0..255 so that it stays inside its own byte.
    return (p & 0xFF000000u) | static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) |
           (static_cast<uint32_t>(b) << 16);
}

// Luminance 0.3 R + 0.59 G + 0.11 B, truncated; integer weights keep white
// at exactly 255.
inline int Luminance(const Channels& c) { return (30 * c.r + 59 * c.g + 11 * c.b) / 100; }

// The overlay stretched over the image by nearest sampling in 16.16 steps.
class OverlaySampler {
public:
    // When either bitmap is empty, or the overlay has no 32-bit pixels, overlay_ stays null and
    // Present() is false.
    OverlaySampler(const Bitmap* overlay, int64_t width, int64_t height) {
        if (!overlay || overlay->depth != 32 || !overlay->pixels || width <= 0 || height <= 0 ||
            overlay->width <= 0 || overlay->height <= 0) {
            return;
        }
        overlay_ = overlay;
        stride_ = Bitmap_Stride(overlay);
        // The step is overlay pixels per image pixel in 16.16 form. For example, an overlay 100
        // wide over an image 400 wide gives 100*65536/400 = 16384, so image x = 399 reads overlay
        // column 399*16384>>16 = 99, which is inside the overlay.
        stepX_ = overlay->width * 65536 / width;
        stepY_ = overlay->height * 65536 / height;
    }
    bool Present() const { return overlay_ != nullptr; }
    // Call this only when Present() is true and x, y lie inside the image the sampler was built
    // for.
    Channels At(int64_t x, int64_t y) const {
        return Unpack(PixelRow32(overlay_->pixels, stride_, (y * stepY_) >> 16)[(x * stepX_) >> 16]);
    }

private:
    const Bitmap* overlay_ = nullptr;
    int64_t stride_ = 0;
    int64_t stepX_ = 0;
    int64_t stepY_ = 0;
};

// Runs fn(x, y, channels) -> channels over every pixel.
template <class Fn>
void ForEachPixel(Bitmap* image, Fn fn) {
    int64_t stride = Bitmap_Stride(image);
    for (int64_t y = 0; y < image->height; ++y) {
        uint32_t* row = PixelRow32(image->pixels, stride, y);
        for (int64_t x = 0; x < image->width; ++x) {
            Channels c = fn(x, y, Unpack(row[x]));
            // Writing each pixel back in place is enough, because no effect that goes through here
            // reads its neighbours.
            row[x] = Repack(row[x], c.r, c.g, c.b);
        }
    }
}

// Levels above 127 are scaled down from white and lower levels are scaled up from black. For
// example, l = 200 with high 162 gives 255 - 55*162/255 = 220, and l = 100 with low 348 gives 136.
// The two branches meet near the middle: 173 at l = 127 and 174 at l = 128.
int SepiaLevel(int l, int high, int low) {
    if (l > 127) return static_cast<int>(255.0 - (255 - l) * high / 255.0);
    return static_cast<int>(l * low / 255.0);
}

void Sepia(Bitmap* image, const OverlaySampler& overlay) {
    ForEachPixel(image, [&](int64_t x, int64_t y, Channels c) {
        int l = Luminance(c);
        Channels out{SepiaLevel(l, 162, 348), SepiaLevel(l, 248, 262), SepiaLevel(l, 333, 179)};
        if (overlay.Present()) {
            Channels o = overlay.At(x, y);
            // The overlay can only darken the sepia tone, because each channel keeps the smaller
            // of the two values.
            out = {o.r < out.r ? o.r : out.r, o.g < out.g ? o.g : out.g, o.b < out.b ? o.b : out.b};
        }
        return out;
    });
}

// Each channel divided by the complement of the darkest neighbourhood, which
// turns flat areas white and keeps edges as strokes.
void PencilSketch(Bitmap* image) {
    int64_t w = image->width;
    int64_t h = image->height;
    int64_t stride = Bitmap_Stride(image);
    // If scratch memory cannot be had, the image is left unchanged.
    auto minComplement = Scratch_Alloc<uint32_t>(w * h);
    if (!minComplement) return;
    for (int64_t y = 0; y < h; ++y) {
        for (int64_t x = 0; x < w; ++x) {
            // The whole complemented word is compared, so the alpha byte is compared first, then
            // B, G and R. All three channel bytes therefore come from a single neighbour, the one
            // with the largest pixel word.
            uint32_t best = 0xFFFFFFFFu;
            for (int64_t yy = y - 1; yy <= y + 1; ++yy) {
                if (yy < 0 || yy >= h) continue;
                const uint32_t* row = PixelRow32(image->pixels, stride, yy);
                for (int64_t xx = x - 1; xx <= x + 1; ++xx) {
                    if (xx < 0 || xx >= w) continue;
                    uint32_t c = ~row[xx];
                    if (c < best) best = c;
                }
            }
            minComplement.get()[y * w + x] = best;
        }
    }
    // w8 is the complement of that neighbour's channel, so 255 - w8 is the neighbour's level. For
    // example, a channel of 60 against a neighbour level of 120 gives 60*256/120 = 128. A
    // neighbour level of 0 maps straight to white, which also avoids dividing by zero.
    auto dodge = [](int channel, uint32_t w8) {
        if (w8 == 255) return 255;
        int v = channel * 256 / static_cast<int>(255 - w8);
        return v > 255 ? 255 : v;
    };
    ForEachPixel(image, [&](int64_t x, int64_t y, Channels c) {
        uint32_t m = minComplement.get()[y * w + x];
        return Channels{dodge(c.r, m & 0xFF), dodge(c.g, (m >> 8) & 0xFF), dodge(c.b, (m >> 16) & 0xFF)};
    });
}

struct CurveSet {
    uint8_t r[256], g[256], b[256];
};

// Each array holds count (x, y) pairs, laid out as x0, y0, x1, y1 and so on.
void BuildCurves(CurveSet* set, const int64_t* r, int rn, const int64_t* g, int gn,
                 const int64_t* b, int bn) {
    Bitmap_BuildCurveTable(r, rn, set->r);
    Bitmap_BuildCurveTable(g, gn, set->g);
    Bitmap_BuildCurveTable(b, bn, set->b);
}

// Each channel through its own three-point tone curve.
void ToneCurves(Bitmap* image, const int64_t* r, const int64_t* g, const int64_t* b) {
    CurveSet set;
    // Every tone look passes exactly three control points per channel, so each array has six
    // entries.
    BuildCurves(&set, r, 3, g, 3, b, 3);
    ForEachPixel(image, [&](int64_t, int64_t, Channels c) {
        return Channels{set.r[c.r], set.g[c.g], set.b[c.b]};
    });
}

void ToyCamera(Bitmap* image, const OverlaySampler& overlay) {
    static const int64_t r[] = {0, 0, 137, 118, 255, 255};
    static const int64_t g[] = {0, 0, 64, 54, 175, 194, 255, 255};
    static const int64_t b[] = {0, 0, 59, 64, 203, 189, 255, 255};
    CurveSet set;
    // Red has three points and green and blue have four; the counts must match the array lengths
    // of 6, 8 and 8.
    BuildCurves(&set, r, 3, g, 4, b, 4);
    // Channels are brightened by 10 percent before the lookup. For example, 240 becomes 264, which
    // clamps to 255.
    auto lift = [](int c) { return Clamp255(c * 11 / 10); };
    ForEachPixel(image, [&](int64_t x, int64_t y, Channels c) {
        Channels o = overlay.At(x, y);
        // The curve output is scaled by the overlay channel over 255. For example, overlay 128 and
        // curve value 200 give 100.
        return Channels{o.r * set.r[lift(c.r)] / 255, o.g * set.g[lift(c.g)] / 255,
                        o.b * set.b[lift(c.b)] / 255};
    });
}

void WarmTone(Bitmap* image) {
    ForEachPixel(image, [](int64_t, int64_t, Channels c) {
        int64_t r = c.r, g = c.g, b = c.b;
        // The luma weights add up to 65536, so a grey pixel keeps its level in luma.
        int64_t luma = (13933 * r + 46871 * g + 4732 * b) >> 16;
        int64_t chroma = ((14503 * r - 22218 * g + 7714 * b) * 377) >> 24;
        // A single chroma value is added back to each channel with its own signed weight, held in
        // 23-bit fixed point.
        int64_t r1 = luma + ((24854328 * chroma) >> 23);
        int64_t g1 = luma - ((5857834 * chroma) >> 23);
        int64_t b1 = luma + ((-15162030 * chroma) >> 23);
        int64_t mean = (r1 + g1 + b1) / 3;
        // Saturation raised by 1.4 about the mean.
        auto spread = [mean](int64_t v) { return Clamp255(mean + (v - mean) * 14 / 10); };
        return Channels{spread(r1), spread(g1), spread(b1)};
    });
}

void GaussianBlur(Bitmap* image, int radius, double sigma, double gain) {
    uint16_t taps[2 * kBlurPadding + 1];
    // h is the half-width that Blur_BuildKernel actually produced, and the whole image is blurred
    // as one rectangle.
    int h = Blur_BuildKernel(gain, sigma, radius, taps);
    Blur_Separable(image->pixels, image->width, image->height, Bitmap_Stride(image), 0, 0,
                   image->width, image->height, taps, h);
}

// Running-sum box filter: column sums over the vertical window, a sliding
// sum over them along each row, so the cost does not grow with the radius.
void BoxBlur(Bitmap* image, int radius) {
    int64_t w = image->width;
    int64_t h = image->height;
    int64_t stride = Bitmap_Stride(image);
    if (w <= 0 || h <= 0) return;
    // Every window is read from this untouched copy, because the output rows are overwritten while
    // later windows still need the original pixels. If either allocation fails, the image is left
    // unchanged.
    uint64_t bytes = static_cast<uint64_t>(stride * h);
    MemPtr<uint8_t> source(static_cast<uint8_t*>(Mem_Alloc(bytes)));
    if (!source) return;
    Mem_Copy(source.get(), image->pixels, bytes);
    auto sumBuffer = Scratch_Alloc<int64_t>(w * 3);
    if (!sumBuffer) return;
    int64_t* sums = sumBuffer.get();
    auto addRow = [&](int64_t y, int sign) {
        const uint32_t* row = PixelRow32(source.get(), stride, y);
        for (int64_t x = 0; x < w; ++x) {
            Channels c = Unpack(row[x]);
            sums[x * 3] += sign * c.r;
            sums[x * 3 + 1] += sign * c.g;
            sums[x * 3 + 2] += sign * c.b;
        }
    };
    // Before row 0, the column sums hold rows 0..radius.
    for (int64_t y = 0; y <= radius && y < h; ++y) addRow(y, 1);
    for (int64_t y = 0; y < h; ++y) {
        if (y > 0) {
            // Sliding down one row drops the row that leaves the window at the top and adds the
            // row that enters at the bottom.
            if (y - radius - 1 >= 0) addRow(y - radius - 1, -1);
            if (y + radius < h) addRow(y + radius, 1);
        }
        // This counts the rows actually inside the clipped window. For example, with h = 10,
        // radius 2 and y = 0 it gives min(2, 9) - 0 + 1 = 3.
        int64_t rows = (y + radius < h - 1 ? y + radius : h - 1) - (y - radius > 0 ? y - radius : 0) + 1;
        int64_t r = 0, g = 0, b = 0;
        // The horizontal window over the column sums.
        auto addColumn = [&](int64_t x, int64_t sign) {
            if (x < 0 || x >= w) return;
            r += sign * sums[x * 3];
            g += sign * sums[x * 3 + 1];
            b += sign * sums[x * 3 + 2];
        };
        for (int64_t x = 0; x <= radius; ++x) addColumn(x, 1);
        uint32_t* out = PixelRow32(image->pixels, stride, y);
        for (int64_t x = 0; x < w; ++x) {
            if (x > 0) {
                addColumn(x - radius - 1, -1);
                addColumn(x + radius, 1);
            }
            int64_t cols = (x + radius < w - 1 ? x + radius : w - 1) - (x - radius > 0 ? x - radius : 0) + 1;
            // Dividing by the number of pixels really covered keeps edge pixels at the true
            // average of their neighbours instead of darkening them.
            int64_t count = rows * cols;
            if (count <= 0) {
                out[x] = Repack(out[x], 0, 0, 0);
            } else {
                out[x] = Repack(out[x], static_cast<int>(r / count), static_cast<int>(g / count),
                                static_cast<int>(b / count));
            }
        }
    }
}

}  // namespace

int Blur_BuildKernel(double gain, double sigma, int radius, uint16_t* taps) {
    // The radius is clamped so that half[] and the padded scratch lines are never exceeded.
    if (radius > kBlurPadding) radius = kBlurPadding;
    uint16_t half[kBlurPadding + 1];
    int h = -1;
    for (int i = 0; i <= radius; ++i) {
        // For example, gain 1 and sigma 2.35 give a centre tap of 26651/2.35, which truncates to
        // 11340.
        double v = std::sqrt(gain) * 26651.0 * std::exp(-(i * i) / (2 * sigma * sigma)) / sigma;
        half[i] = static_cast<uint16_t>(v);
        // Taps only shrink as i grows, so the kernel stops at the first zero and h can end up
        // below radius.
        if (half[i] == 0) break;
        h = i;
    }
    for (int i = 0; i <= h; ++i) {
        // The half kernel is mirrored so that taps[h] is the centre tap.
        taps[h - i] = half[i];
        taps[h + i] = half[i];
    }
    return h;
}

int Blur_Separable(uint8_t* pixels, int64_t width, int64_t height, int64_t stride, int64_t x0,
                   int64_t y0, int64_t x1, int64_t y1, const uint16_t* taps, int h) {
    // An empty rectangle counts as success and nothing is touched.
    if (x0 >= x1 || y0 >= y1) return 1;
    int64_t span = x1 - x0;
    // One padded line for the rows; a ring of 2h + 1 saved rows for the
    // columns, because each output row needs the rows around it as they
    // were before it was written.
    int ringRows = h < 0 ? 1 : 2 * h + 1;
    auto line = Scratch_Alloc<uint32_t>(width + 2 * kBlurPadding);
    auto ring = Scratch_Alloc<uint32_t>(span * ringRows);
    auto zeros = Scratch_Alloc<uint32_t>(span);
    if (!line || !ring || !zeros) return 0;
    for (int64_t y = y0; y < y1; ++y) {
        uint32_t* row = PixelRow32(pixels, stride, y);
        // The whole row is copied, so taps near x0 and x1 read the real neighbours outside the
        // rectangle; only the span inside the rectangle is written back.
        Mem_Copy(line.get() + kBlurPadding, row, static_cast<uint64_t>(width * 4));
        Span_Convolve(reinterpret_cast<uint8_t*>(row + x0), line.get() + kBlurPadding + x0, span,
                      taps, h, 4);
    }
    // Vertical pass: output row y takes rows y - h .. y + h of the first
    // pass's result; rows beyond the image are black.
    auto slot = [&](int64_t r) { return ring.get() + ((r % ringRows + ringRows) % ringRows) * span; };
    auto load = [&](int64_t r) {
        if (r >= 0 && r < height) {
            Mem_Copy(slot(r), PixelRow32(pixels, stride, r) + x0, static_cast<uint64_t>(span * 4));
        }
    };
    // Rows y0-h .. y0+h-1 are loaded before the first output row. Each step then adds row y+h,
    // which takes the slot of row y-h-1, a row no longer needed. Row y+h is copied before any
    // output row at or after it is written, so the ring always holds first-pass values.
    for (int64_t r = y0 - h; r < y0 + h; ++r) load(r);
    const uint32_t* taken[2 * kBlurPadding + 1];
    for (int64_t y = y0; y < y1; ++y) {
        load(y + h);
        for (int j = 0; j <= 2 * h; ++j) {
            int64_t r = y - h + j;
            taken[j] = (r >= 0 && r < height) ? slot(r) : zeros.get();
        }
        uint8_t* out = reinterpret_cast<uint8_t*>(PixelRow32(pixels, stride, y) + x0);
        for (int64_t x = 0; x < span; ++x, out += 4) {
            SpanSums sums;
            // taps[j] weights row y-h+j; rows outside the image contribute nothing because they
            // read the zero row.
            for (int j = 0; j <= 2 * h; ++j) sums.Add(taken[j][x], taps[j]);
            sums.Store(out);
        }
    }
    return 1;
}

void BitmapEffect_Apply(Bitmap* image, int code, int boxRadius, const Bitmap* overlay) {
    // Only 32-bit bitmaps that have pixels are processed.
    if (!image || image->depth != 32 || !image->pixels) return;
    OverlaySampler sampler(overlay, image->width, image->height);
    switch (code) {
        case 2:
            Sepia(image, sampler);
            break;
        case 3:
            ForEachPixel(image, [](int64_t, int64_t, Channels c) {
                int l = Luminance(c);
                return Channels{l, l, l};
            });
            break;
        case 4:
            PencilSketch(image);
            break;
        case 5:
            if (!sampler.Present()) break;
            ForEachPixel(image, [&](int64_t x, int64_t y, Channels c) {
                Channels o = sampler.At(x, y);
                return Channels{o.r * c.r / 255, o.g * c.g / 255, o.b * c.b / 255};
            });
            break;
        case 6:
            if (sampler.Present()) ToyCamera(image, sampler);
            break;
        case 7: {  // blue tone
            // Inputs at or beyond the last point's x take that point's y, so each channel ends at
            // (255, 255).
            static const int64_t r[] = {0, 0, 146, 119, 255, 255};
            static const int64_t g[] = {0, 0, 128, 121, 255, 255};
            static const int64_t b[] = {0, 0, 160, 206, 255, 255};
            ToneCurves(image, r, g, b);
            break;
        }
        case 8: {  // red tone
            // Red inputs below 27 map to 0, and blue inputs of 255 map to 226.
            static const int64_t r[] = {27, 0, 89, 94, 222, 255};
            static const int64_t g[] = {0, 21, 76, 63, 255, 255};
            static const int64_t b[] = {0, 0, 32, 50, 255, 226};
            ToneCurves(image, r, g, b);
            break;
        }
        case 9:
            WarmTone(image);
            break;
        case 10:
            GaussianBlur(image, 5, 2.35, 1.0);
            break;
        case 11:
            GaussianBlur(image, 9, 4.05, 0.8);
            break;
        case 12:
            BoxBlur(image, boxRadius);
            break;
        default:
            break;
    }
}
