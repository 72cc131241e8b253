// Clears, rectangle fills, dimming, pies and blur of the software rasteriser.
#include <cmath>

#include "graphics/bitmap/bitmap_effects.h"
#include "graphics/core/color.h"
#include "graphics/soft/soft_raster.h"
#include "graphics/soft/soft_raster_internal.h"

namespace {

// Writes one pixel value over a box with plain stores (the same result as
// doubling a first pixel by copies, without reading back). A box of whole
// surface rows is one run in memory and is written as one.
void FillBox(const GfxDevice* device, const SoftBox& box, uint32_t value) {
    // Rows are device->width pixels apart. An empty box writes nothing.
    if (box.Empty()) return;
    Span_FillRows(Soft_Row(device, box.y0) + box.x0, device->width, value, box.Width(),
                  box.Height());
}

}  // namespace

void Soft_ClearRect(GfxDevice* device, int64_t x, int64_t y, int64_t w, int64_t h) {
    // A transparent surface clears to 0, and any other surface clears to opaque black.
    FillBox(device, Soft_ClipDest(device, x, y, w, h), device->transparent ? 0u : 0xFF000000u);
}

void Soft_FillRect(GfxDevice* device, int64_t x, int64_t y, int64_t w, int64_t h, uint32_t rgb) {
    // Always opaque: the colour's red and blue are swapped into surface order and its alpha is set
    // to 0xFF.
    FillBox(device, Soft_ClipDest(device, x, y, w, h), Color_SwapRB(rgb) | 0xFF000000u);
}

void Soft_FillRectAlpha(GfxDevice* device, uint32_t argb, int64_t alpha, int64_t x, int64_t y,
                        int64_t w, int64_t h) {
    SoftBox box = Soft_ClipDest(device, x, y, w, h);
    if (box.Empty() || alpha <= 0) return;
    // Alpha at or above 256 becomes 255 and fills like an opaque rectangle. With 128, each pixel
    // carries alpha 0x80 and is blended, with one scratch row reused for every row.
    uint32_t a = alpha >= 256 ? 0xFFu : static_cast<uint32_t>(alpha);
    uint32_t pixel = (Color_SwapRB(argb) & 0x00FFFFFFu) | (a << 24);
    if (a == 0xFF) {
        // An opaque blend stores the colour itself, on either kind of surface.
        FillBox(device, box, pixel);
        return;
    }
    auto span = Scratch_Alloc<uint32_t>(box.Width());
    if (!span) return;
    for (int64_t i = 0; i < box.Width(); ++i) span.get()[i] = pixel;
    for (int64_t row = box.y0; row < box.y1; ++row) {
        Soft_PutRow(device, Soft_Row(device, row) + box.x0, span.get(), box.Width(), true);
    }
}

void Soft_DimRect(GfxDevice* device, int64_t x, int64_t y, int64_t w, int64_t h) {
    SoftBox box = Soft_ClipDest(device, x, y, w, h);
    for (int64_t row = box.y0; row < box.y1; ++row) {
        uint32_t* p = Soft_Row(device, row);
        for (int64_t col = box.x0; col < box.x1; ++col) {
            // Halves each colour channel and keeps alpha; the mask stops a bit shifting from one
            // channel into the next, so 0xFF80C0FF becomes 0xFF40607F.
            p[col] = (p[col] & 0xFF000000u) | ((p[col] >> 1) & 0x007F7F7Fu);
        }
    }
}

void Soft_FillPie(GfxDevice* device, int64_t x, int64_t y, int64_t w, int64_t h, int64_t start,
                  int64_t sweep, uint32_t argb) {
    SoftBox box = Soft_ClipDest(device, x, y, w, h);
    if (box.Empty()) return;
    uint32_t color = Color_SwapRB(argb);
    // The ellipse is centred in the unclipped rectangle, in surface coordinates.
    double cx = static_cast<double>(x + device->originX) + w * 0.5;
    double cy = static_cast<double>(y + device->originY) + h * 0.5;
    // A sweep of 360 degrees or more in either direction fills the whole ellipse without the angle
    // test.
    bool partial = sweep <= 359 && sweep >= -359;
    double angle = 0;
    for (int64_t i = box.y0; i < box.y1; ++i) {
        double d = static_cast<double>(i) - cy;
        double q = 1 - d * d / (static_cast<double>(h) * h * 0.25);
        // Rows outside the ellipse have q below 0, and the negated test also skips a NaN q.
        if (!(q >= 0)) continue;
        double half = w * 0.5 * std::sqrt(q);
        // The row's span is rounded to whole pixels and kept within the clipped box.
        int64_t left = SoftMax(box.x0, static_cast<int64_t>(cx - half - 0.5));
        int64_t right = SoftMin(box.x1, static_cast<int64_t>(cx + half + 0.5));
        uint32_t* row = Soft_Row(device, i);
        for (int64_t j = left; j < right; ++j) {
            if (partial) {
                angle = Soft_PixelAngle(cx, cy, j, i, angle);
                if (!Soft_InSector(angle, start, sweep)) continue;
            }
            Soft_Plot(device, row + j, color);
        }
    }
}

void Soft_BlurRect(GfxDevice* device, int64_t x, int64_t y, int64_t w, int64_t h, int64_t radius,
                   int64_t strength) {
    // A radius below 1 does nothing, a radius above 4 becomes 4, and strength is held to 0..100.
    // Radius 7, for example, uses the last table entries: half-width 9 and sigma 4.05.
    if (radius < 1) return;
    if (radius >= 5) radius = 4;
    if (strength < 0) strength = 0;
    if (strength > 100) strength = 100;
    SoftBox box = Soft_ClipDest(device, x, y, w, h);
    if (box.Empty()) return;
    static const int kHalf[4] = {3, 5, 7, 9};
    static const double kSigma[4] = {1.5, 2.35, 3.2, 4.05};
    uint16_t taps[2 * kBlurPadding + 1];
    // Strength goes in as a fraction from 0 to 1.
    int half = Blur_BuildKernel(strength / 100.0, kSigma[radius - 1], kHalf[radius - 1], taps);
    // The whole surface is passed with its row pitch in bytes (4 per pixel), and the blur is
    // limited to the box.
    Blur_Separable(device->pixels, device->width, device->height, device->width * 4, box.x0,
                   box.y0, box.x1, box.y1, taps, half);
}
