#pragma once
// The software rasteriser: every device primitive drawn into the 32-bit
// pixels of a software-mode device (memory bytes R, G, B, A).
//
// Each Soft_ function adds the device origin to its coordinates and writes
// only inside the clip rectangle and the surface; source rectangles are held
// to their bitmap, so no argument makes it read or write outside a buffer.
// A device without pixels or a bitmap that is not 32-bit with pixels draws
// nothing.
#include <cstdint>

#include "graphics/soft/quad_shape.h"
#include "platform/text/wstr.h"

struct Bitmap;
struct GfxDevice;

void Soft_ClearRect(GfxDevice* device, int64_t x, int64_t y, int64_t w, int64_t h);
void Soft_DrawText(GfxDevice* device, int64_t x, int64_t y, const WChar* text, int64_t length,
                   int64_t extraWidth);
void Soft_SetPixel(GfxDevice* device, int64_t x, int64_t y, uint32_t argb);
uint32_t Soft_GetPixel(const GfxDevice* device, int64_t x, int64_t y);
void Soft_DrawLine(GfxDevice* device, int64_t x1, int64_t y1, int64_t x2, int64_t y2);
void Soft_DrawSoftLine(GfxDevice* device, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                       int64_t width, int64_t feather, uint32_t argb);
void Soft_DrawXorLine(GfxDevice* device, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                      uint32_t argb);
// A wide line is drawn as one-pixel copies moved sideways (in x for a steep
// line, else in y) by the offsets *lo to *hi. This narrows them to the
// copies that can cross the box x0 <= x < x1, y0 <= y < y1, following the
// line's slope, so the work is bounded by the box and not by the width.
// Coordinates are those of the box (origin added). False when no copy can.
bool Soft_LineCopiesInBox(int64_t x1, int64_t y1, int64_t x2, int64_t y2, bool steep, int64_t boxX0,
                          int64_t boxY0, int64_t boxX1, int64_t boxY1, int64_t* lo, int64_t* hi);
void Soft_FillRect(GfxDevice* device, int64_t x, int64_t y, int64_t w, int64_t h, uint32_t rgb);
void Soft_FillRectAlpha(GfxDevice* device, uint32_t argb, int64_t alpha, int64_t x, int64_t y,
                        int64_t w, int64_t h);
void Soft_DimRect(GfxDevice* device, int64_t x, int64_t y, int64_t w, int64_t h);
void Soft_FillPie(GfxDevice* device, int64_t x, int64_t y, int64_t w, int64_t h, int64_t start,
                  int64_t sweep, uint32_t argb);
// Reads the shape without changing it; 0 when the work bitmap cannot be had.
int Soft_FillQuad(GfxDevice* device, const FillQuadShape* shape, int64_t feather, uint32_t argb);
// The picture Soft_FillQuad blends, for the part of the shape's box inside
// the clip (shape coordinates), and where it goes; null when nothing of it
// is inside or without memory. The GL device draws a feathered shape from it,
// so both devices feather alike.
Bitmap* Soft_QuadPicture(const FillQuadShape* shape, int64_t feather, uint32_t argb,
                         int64_t clipX, int64_t clipY, int64_t clipW, int64_t clipH, int64_t* x,
                         int64_t* y);
void Soft_BlurRect(GfxDevice* device, int64_t x, int64_t y, int64_t w, int64_t h, int64_t radius,
                   int64_t strength);

void Soft_DrawBitmap(GfxDevice* device, int64_t x, int64_t y, const Bitmap* bitmap, int64_t sx,
                     int64_t sy, int64_t w, int64_t h);
void Soft_DrawBitmapAlpha(GfxDevice* device, int64_t x, int64_t y, const Bitmap* bitmap,
                          int64_t sx, int64_t sy, int64_t w, int64_t h, int64_t alpha);
void Soft_StretchBitmap(GfxDevice* device, int64_t dx, int64_t dy, int64_t dw, int64_t dh,
                        const Bitmap* bitmap, int64_t sx, int64_t sy, int64_t sw, int64_t sh);
void Soft_StretchBitmapAlpha(GfxDevice* device, int64_t dx, int64_t dy, int64_t dw, int64_t dh,
                             const Bitmap* bitmap, int64_t sx, int64_t sy, int64_t sw, int64_t sh,
                             int64_t alpha);
void Soft_TileBitmap(GfxDevice* device, int64_t dx, int64_t dy, int64_t dw, int64_t dh,
                     const Bitmap* bitmap, int64_t sx, int64_t sy, int64_t tw, int64_t th);
void Soft_TileBitmapAlpha(GfxDevice* device, int64_t dx, int64_t dy, int64_t dw, int64_t dh,
                          const Bitmap* bitmap, int64_t sx, int64_t sy, int64_t tw, int64_t th,
                          int64_t alpha);
void Soft_DrawBitmapRounded(GfxDevice* device, int64_t dx, int64_t dy, int64_t dw, int64_t dh,
                            const Bitmap* bitmap, int64_t sx, int64_t sy, int64_t sw, int64_t sh,
                            int64_t rx, int64_t ry, int64_t alpha);
void Soft_DrawBitmapReflection(GfxDevice* device, int64_t dx, int64_t dy, int64_t dw, int64_t dh,
                               const Bitmap* bitmap, int64_t sx, int64_t sy, int64_t sw,
                               int64_t sh, int64_t alpha, int64_t fade);
void Soft_DrawBitmapSector(GfxDevice* device, int64_t dx, int64_t dy, int64_t dw, int64_t dh,
                           const Bitmap* bitmap, int64_t sx, int64_t sy, int64_t sw, int64_t sh,
                           int64_t start, int64_t sweep, int64_t alpha);
void Soft_DrawBitmapRotated(GfxDevice* device, int64_t x, int64_t y, int64_t w, int64_t h,
                            const Bitmap* bitmap, int64_t angle, uint32_t fit);
// The rotated draw storing every sample as it is, alpha included (the
// no-blend draw: what GL writes with blending off).
void Soft_DrawBitmapRotatedStore(GfxDevice* device, int64_t x, int64_t y, int64_t w, int64_t h,
                                 const Bitmap* bitmap, int64_t angle, uint32_t fit);
void Soft_DrawBitmapRotatedAlpha(GfxDevice* device, int64_t x, int64_t y, int64_t w, int64_t h,
                                 const Bitmap* bitmap, int64_t angle, uint32_t fit,
                                 int64_t alpha);
void Soft_DrawBitmapPerspective(GfxDevice* device, int64_t dx, int64_t dy, int64_t dw, int64_t dh,
                                const Bitmap* bitmap, int64_t sx, int64_t sw, int64_t pivotX,
                                int64_t pivotY, int64_t angle, int64_t flags, int64_t alpha,
                                const Bitmap* background);
