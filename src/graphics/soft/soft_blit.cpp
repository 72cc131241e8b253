// One-to-one bitmap draws, tiles and text of the software rasteriser.
#include "graphics/core/app_ledger.h"
#include "graphics/core/color.h"
#include "graphics/soft/soft_raster.h"
#include "graphics/soft/soft_raster_internal.h"
#include "platform/base/mem.h"

namespace {

// Clips a 1:1 draw: the source rectangle to the bitmap and the destination
// to the visible area, moving each by what the other lost. Gives the
// destination box and the source pixel that lands on its top-left corner.
bool ClipBlit(const GfxDevice* device, int64_t x, int64_t y, const Bitmap* bitmap, int64_t sx,
              int64_t sy, int64_t w, int64_t h, SoftBox* box, int64_t* srcX, int64_t* srcY) {
    if (!Soft_Readable(bitmap)) return false;
    Soft_ClipRunStart(&sx, &x, &w);
    Soft_ClipRunStart(&sy, &y, &h);
    w = SoftMin(w, bitmap->width - sx);
    h = SoftMin(h, bitmap->height - sy);
    *box = Soft_ClipDest(device, x, y, w, h);
    if (box->Empty()) return false;
    *srcX = sx + box->x0 - (x + device->originX);
    *srcY = sy + box->y0 - (y + device->originY);
    return true;
}

// Draws rows of a tile pattern anchored at the unclipped destination origin.
// put(dst, src, n) writes one run of tile pixels.
template <class Put>
void Tile(GfxDevice* device, int64_t dx, int64_t dy, int64_t dw, int64_t dh, const Bitmap* bitmap,
          int64_t sx, int64_t sy, int64_t tw, int64_t th, Put put) {
    if (!Soft_Readable(bitmap) || tw <= 0 || th <= 0) return;
    // A tile reaching outside the bitmap is cut to the part inside it.
    int64_t tx0 = SoftMax(sx, 0), ty0 = SoftMax(sy, 0);
    int64_t tx1 = SoftMin(sx + tw, bitmap->width), ty1 = SoftMin(sy + th, bitmap->height);
    if (tx0 >= tx1 || ty0 >= ty1) return;
    sx = tx0;
    sy = ty0;
    tw = tx1 - tx0;
    th = ty1 - ty0;
    SoftBox box = Soft_ClipDest(device, dx, dy, dw, dh);
    if (box.Empty()) return;
    int64_t ax = dx + device->originX;
    int64_t ay = dy + device->originY;
    int64_t firstColumn = (box.x0 - ax) % tw;
    int64_t tileRow = (box.y0 - ay) % th;
    for (int64_t y = box.y0; y < box.y1; ++y) {
        const uint32_t* src = Soft_BitmapRow(bitmap, sy + tileRow) + sx;
        uint32_t* dst = Soft_Row(device, y);
        int64_t x = box.x0;
        int64_t column = firstColumn;
        while (x < box.x1) {
            int64_t n = SoftMin(tw - column, box.x1 - x);
            put(dst + x, src + column, n);
            x += n;
            column = 0;
        }
        if (++tileRow == th) tileRow = 0;
    }
}

}  // namespace

void Soft_DrawBitmap(GfxDevice* device, int64_t x, int64_t y, const Bitmap* bitmap, int64_t sx,
                     int64_t sy, int64_t w, int64_t h) {
    SoftBox box;
    int64_t srcX, srcY;
    if (!ClipBlit(device, x, y, bitmap, sx, sy, w, h, &box, &srcX, &srcY)) return;
    bool blend = bitmap->hasAlpha != 0;
    if (!blend && box.Width() == device->width && bitmap->width == device->width) {
        // Whole rows on both sides: one block copy.
        Soft_PutRow(device, Soft_Row(device, box.y0), Soft_BitmapRow(bitmap, srcY),
                    box.Width() * box.Height(), false);
        return;
    }
    for (int64_t row = 0; row < box.Height(); ++row) {
        Soft_PutRow(device, Soft_Row(device, box.y0 + row) + box.x0,
                    Soft_BitmapRow(bitmap, srcY + row) + srcX, box.Width(), blend);
    }
}

void Soft_DrawBitmapAlpha(GfxDevice* device, int64_t x, int64_t y, const Bitmap* bitmap,
                          int64_t sx, int64_t sy, int64_t w, int64_t h, int64_t alpha) {
    SoftBox box;
    int64_t srcX, srcY;
    if (!ClipBlit(device, x, y, bitmap, sx, sy, w, h, &box, &srcX, &srcY)) return;
    for (int64_t row = 0; row < box.Height(); ++row) {
        Soft_PutRowConst(device, Soft_Row(device, box.y0 + row) + box.x0,
                         Soft_BitmapRow(bitmap, srcY + row) + srcX, box.Width(), alpha);
    }
}

void Soft_TileBitmap(GfxDevice* device, int64_t dx, int64_t dy, int64_t dw, int64_t dh,
                     const Bitmap* bitmap, int64_t sx, int64_t sy, int64_t tw, int64_t th) {
    bool blend = bitmap && bitmap->hasAlpha;
    Tile(device, dx, dy, dw, dh, bitmap, sx, sy, tw, th,
         [&](uint32_t* dst, const uint32_t* src, int64_t n) {
             Soft_PutRow(device, dst, src, n, blend);
         });
}

void Soft_TileBitmapAlpha(GfxDevice* device, int64_t dx, int64_t dy, int64_t dw, int64_t dh,
                          const Bitmap* bitmap, int64_t sx, int64_t sy, int64_t tw, int64_t th,
                          int64_t alpha) {
    Tile(device, dx, dy, dw, dh, bitmap, sx, sy, tw, th,
         [&](uint32_t* dst, const uint32_t* src, int64_t n) {
             Soft_PutRowConst(device, dst, src, n, alpha);
         });
}

void Soft_DrawText(GfxDevice* device, int64_t x, int64_t y, const WChar* text, int64_t length,
                   int64_t extraWidth) {
    int64_t w = 0, h = 0;
    if (!Device_TextPictureSize(device, text, length, static_cast<int32_t>(extraWidth), &w, &h))
        return;
    // Only the part of the picture that shows is made: a line in a huge
    // font is megapixels, of which the surface shows a few rows.
    const SoftBox box = Soft_ClipDest(device, x, y, w, h);
    if (box.Empty()) return;
    const int64_t ax = x + device->originX;
    const int64_t ay = y + device->originY;
    AppCharge charge;  // held while the picture is
    MemPtr<uint8_t> coverage(Device_RenderTextPart(device, text, length, w, h, box.x0 - ax,
                                                   box.y0 - ay, box.Width(), box.Height(),
                                                   &charge));
    if (!coverage) return;
    const int64_t rowBytes = (box.Width() + 3) & ~int64_t{3};
    const uint32_t color = Color_SwapRB(device->textColor);
    for (int64_t row = box.y0; row < box.y1; ++row) {
        const uint8_t* mask = coverage.get() + (row - box.y0) * rowBytes;
        uint32_t* dst = Soft_Row(device, row) + box.x0;
        if (device->transparent) {
            Span_TintMaskAlpha(dst, color, mask, box.Width());
        } else {
            Span_TintMask(dst, color, mask, box.Width());
        }
    }
}
