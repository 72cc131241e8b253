#pragma once
// The photo effects of Bitmap_CopyRegion and the separable Gaussian blur that
// they share with the software rasteriser.
#include <cstdint>

struct Bitmap;

// Longest half kernel of any blur here; scratch lines carry this much zero
// padding on each side so the tap loop never tests an edge.
constexpr int kBlurPadding = 12;

// Fills taps[0 .. 2h] (h = radius, or less where a tap comes out 0) with
// trunc(sqrt(gain) * 26651 * exp(-i^2 / (2 sigma^2)) / sigma) for i = -h .. h
// and returns h; -1 when even the centre tap is 0. taps must hold
// 2 * radius + 1 entries and radius must not exceed kBlurPadding.
int Blur_BuildKernel(double gain, double sigma, int radius, uint16_t* taps);

// Blurs the rectangle [x0, x1) x [y0, y1) of a 32-bit image: first every row,
// then every column, each pixel from its neighbours along the whole row or
// column; beyond the image they count as black. Only R, G and B change.
// Returns 0 when scratch memory cannot be had (nothing is changed then).
int Blur_Separable(uint8_t* pixels, int64_t width, int64_t height, int64_t stride, int64_t x0,
                   int64_t y0, int64_t x1, int64_t y1, const uint16_t* taps, int h);

// Applies effect code 2..12 to a 32-bit bitmap in place; boxRadius is used by
// code 12 only. The overlay, when given and 32-bit, is stretched over the image.
void BitmapEffect_Apply(Bitmap* image, int code, int boxRadius, const Bitmap* overlay);
