#pragma once
// Shared pieces of the software rasteriser: the visible area of a device,
// clipped destination boxes, pixel plotting, row writers and the bilinear
// row sampler behind every stretched draw.
#include <cstdint>

#include "graphics/bitmap/bitmap.h"
#include "graphics/bitmap/bitmap_pixels.h"
#include "graphics/core/scratch.h"
#include "graphics/device/gfx_device.h"
#include "graphics/soft/span.h"

// A half-open box of device pixels [x0, x1) x [y0, y1).
struct SoftBox {
    int64_t x0, y0, x1, y1;
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
    int64_t Width() const { return x1 - x0; }
    int64_t Height() const { return y1 - y0; }
};

inline int64_t SoftMin(int64_t a, int64_t b) { return a < b ? a : b; }
inline int64_t SoftMax(int64_t a, int64_t b) { return a > b ? a : b; }

// Where a software device may write: its clip rectangle within its surface.
// Empty for a device without pixels (a failed allocation).
inline SoftBox Soft_VisibleArea(const GfxDevice* device) {
    if (!device || !device->pixels) return {0, 0, 0, 0};
    SoftBox box{SoftMax(device->clipX, 0), SoftMax(device->clipY, 0),
                SoftMin(device->clipX + device->clipW, device->width),
                SoftMin(device->clipY + device->clipH, device->height)};
    return box;
}

// A rectangle in caller coordinates moved by the origin and clipped.
inline SoftBox Soft_ClipDest(const GfxDevice* device, int64_t x, int64_t y, int64_t w, int64_t h) {
    SoftBox area = Soft_VisibleArea(device);
    if (area.Empty() || w <= 0 || h <= 0) return {0, 0, 0, 0};
    x += device->originX;
    y += device->originY;
    return {SoftMax(x, area.x0), SoftMax(y, area.y0), SoftMin(x + w, area.x1),
            SoftMin(y + h, area.y1)};
}

inline uint32_t* Soft_Row(const GfxDevice* device, int64_t y) {
    return reinterpret_cast<uint32_t*>(device->pixels) + y * device->width;
}

// A bitmap the rasteriser can read: 32-bit with pixel rows and a size.
inline bool Soft_Readable(const Bitmap* bitmap) {
    return bitmap && bitmap->depth == 32 && bitmap->pixels && bitmap->width > 0 &&
           bitmap->height > 0;
}

inline const uint32_t* Soft_BitmapRow(const Bitmap* bitmap, int64_t y) {
    return reinterpret_cast<const uint32_t*>(bitmap->pixels) + y * bitmap->width;
}

// Writes one pixel at device coordinates already known to be visible, the
// way a pen does: alpha 0 nothing, 0xFF stores, otherwise mixes (and builds
// up the alpha on a transparent surface). color is in memory order.
inline void Soft_Plot(const GfxDevice* device, uint32_t* pixel, uint32_t color) {
    uint32_t a = color >> 24;
    if (a == 0) return;
    if (a == 255) {
        *pixel = color;
        return;
    }
    uint32_t d = *pixel;
    uint32_t out = device->transparent ? Span_MixAlpha(d >> 24, a) << 24 : d & 0xFF000000u;
    *pixel = Span_MixColor(d, color, a) | out;
}

// Mixes a colour's bytes into a pixel with weight k (0..256), building up
// the alpha on a transparent surface.
inline void Soft_Mix(const GfxDevice* device, uint32_t* pixel, uint32_t color, uint32_t k) {
    if (k == 0) return;
    uint32_t d = *pixel;
    uint32_t out = device->transparent ? Span_MixAlpha(d >> 24, k) << 24 : d & 0xFF000000u;
    *pixel = Span_MixColor(d, color, k) | out;
}

// A row of source pixels onto the surface: copied, or blended by their own
// alpha when blend is set.
void Soft_PutRow(const GfxDevice* device, uint32_t* dst, const uint32_t* src, int64_t n,
                 bool blend);
// A row blended at a constant alpha.
void Soft_PutRowConst(const GfxDevice* device, uint32_t* dst, const uint32_t* src, int64_t n,
                      int64_t alpha);

// 16.16 step that puts the first destination pixel on the first source
// pixel and the last on the last.
int64_t Soft_StretchStep(int64_t sourceLength, int64_t destLength);

// Bilinear rows from a 32-bit bitmap. Sample positions are 16.16; reads are
// held inside the bitmap, so positions beyond it repeat its edge pixels.
class BilinearSampler {
public:
    explicit BilinearSampler(const Bitmap* bitmap) : bitmap_(bitmap) {}
    // Reserves the work row (one bitmap row); false without memory. Row()
    // must not be called unless this succeeded.
    bool Reserve();
    // n samples of source row `row` mixed with row `nextRow` by fraction f
    // (0..255), at columns x0, x0 + stepX, ...; false (out untouched) when
    // memory for the column plan cannot be had.
    bool Row(int64_t row, int64_t nextRow, int f, int64_t x0, int64_t stepX, int64_t n,
             uint32_t* out);

private:
    // Where each sample's two pixels sit in the work row, and its weight;
    // the same for every row of a draw, so worked out once.
    struct ColumnPlan {
        int64_t x0 = 0, stepX = 0, n = -1;
        int64_t capacity = 0;        // samples the buffers hold
        int64_t lo = 0, count = 0;   // source columns lo .. lo + count - 1
        MemPtr<int32_t> left;        // per sample: its left pixel, from lo
        MemPtr<uint16_t> weights;    // per sample: 256 - w four times, then w four times
    };
    bool Plan(int64_t x0, int64_t stepX, int64_t n);

    const Bitmap* bitmap_;
    MemPtr<uint32_t> work_;
    int64_t capacity_ = 0;
    ColumnPlan plan_;
};

// When a run's start *a lies before 0, moves it to 0 together with the
// matching start *b on the other side, shortening the run by as much.
inline void Soft_ClipRunStart(int64_t* a, int64_t* b, int64_t* length) {
    if (*a >= 0) return;
    *b -= *a;
    *length += *a;
    *a = 0;
}

// Bounds a coordinate to the bitmap's columns or rows.
inline int64_t Soft_ClampIndex(int64_t v, int64_t size) { return v < 0 ? 0 : (v >= size ? size - 1 : v); }

// Angle of a pixel about a centre for sectors and pies: degrees with 0 up,
// growing counterclockwise. On the centre's row, 270 right of it and 90 left
// of it; at the centre itself the previous pixel's angle.
double Soft_PixelAngle(double cx, double cy, int64_t px, int64_t py, double previous);
// Whether an angle lies in the sector from start over sweep (either sign).
bool Soft_InSector(double angle, int64_t start, int64_t sweep);
