// Dispatch of the drawing primitives: GL mode adds the origin and calls the
// GL renderer; every other mode goes to the software rasteriser, which adds
// the origin and clips itself.
#include <algorithm>
#include <cstdint>

#include "graphics/bitmap/bitmap.h"
#include "graphics/core/color.h"
#include "graphics/device/gfx_device.h"
#include "graphics/gl/gl_device.h"
#include "graphics/gl/gl_quad_batch.h"
#include "graphics/soft/soft_raster.h"

namespace {

// GL drawing other than bitmap rectangles draws the queued quads first, so
// everything reaches the screen in the order it was asked for.
bool IsGL(const GfxDevice* device) {
    // Asking for the mode also flushes on GL, so anything drawn after this check comes after every
    // quad queued so far. A software device has nothing to flush.
    if (device->mode != kDeviceModeGL) return false;
    GLDevice_FlushQuads();
    return true;
}
// Bitmap rectangles on GL are queued (consecutive ones of one bitmap go
// together).
bool QueuesOnGL(const GfxDevice* device) { return device->mode == kDeviceModeGL; }
// Turns caller coordinates into surface coordinates. These are used by the GL calls and by the
// clip tests made here.
int64_t OX(const GfxDevice* device, int64_t x) { return x + device->originX; }
int64_t OY(const GfxDevice* device, int64_t y) { return y + device->originY; }

// A null bitmap, or one with a width or height of 0 or less, counts as no picture.
bool HasSize(const Bitmap* bitmap) { return bitmap && bitmap->width > 0 && bitmap->height > 0; }

// Draws `width` one-pixel lines side by side: moved in x for a steep line,
// else in y, at offsets from -(width >> 1) upwards. Only the copies that can
// cross the clip rectangle on the surface are drawn, so a wide line costs
// what its visible part costs.
void DrawLinesSideBySide(GfxDevice* device, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                         int64_t width) {
    // A 45-degree line is not steep, so its copies move in y.
    bool steep = (x2 > x1 ? x2 - x1 : x1 - x2) < (y2 > y1 ? y2 - y1 : y1 - y2);
    // Width 5 gives offsets -2..2 and width 4 gives -2..1. Width 0 gives lo 0 and hi -1, so the
    // loop has no copy to draw.
    int64_t lo = -(width >> 1);
    int64_t hi = lo + width - 1;
    // The box is the clip rectangle cut to the surface, in surface coordinates. That is why the
    // endpoints are tested with the origin added.
    int64_t boxX0 = std::max<int64_t>(device->clipX, 0);
    int64_t boxY0 = std::max<int64_t>(device->clipY, 0);
    int64_t boxX1 = std::min<int64_t>(int64_t{device->clipX} + device->clipW, device->width);
    int64_t boxY1 = std::min<int64_t>(int64_t{device->clipY} + device->clipH, device->height);
    // Narrows lo and hi in place. A false answer means no copy reaches the box, and the call
    // returns without drawing.
    if (!Soft_LineCopiesInBox(OX(device, x1), OY(device, y1), OX(device, x2), OY(device, y2), steep,
                              boxX0, boxY0, boxX1, boxY1, &lo, &hi))
        return;
    for (int64_t offset = lo; offset <= hi; ++offset) {
        // Each copy goes back through Device_DrawLine with caller coordinates, since that call
        // adds the origin itself. Each coordinate is cut to 32 bits.
        if (steep) {
            Device_DrawLine(device, static_cast<int32_t>(x1 + offset), static_cast<int32_t>(y1),
                            static_cast<int32_t>(x2 + offset), static_cast<int32_t>(y2));
        } else {
            Device_DrawLine(device, static_cast<int32_t>(x1), static_cast<int32_t>(y1 + offset),
                            static_cast<int32_t>(x2), static_cast<int32_t>(y2 + offset));
        }
    }
}

// Runs a draw at origin (0, 0) with GL blending off, restoring both after.
template <class Draw>
void WithoutBlending(GfxDevice* device, Draw draw) {
    // Zeroing the origin makes the wrapped draw's coordinates surface coordinates on either path,
    // and the saved values are put back afterwards.
    int64_t savedX = device->originX;
    int64_t savedY = device->originY;
    device->originX = 0;
    device->originY = 0;
    // The first IsGL flushes quads queued with blending on before blending goes off. The second
    // flushes the quads the draw queued before blending comes back. Each quad is therefore drawn
    // under the blend state it was queued in.
    if (IsGL(device)) GLDevice_SetBlend(0);
    draw();
    if (IsGL(device)) GLDevice_SetBlend(1);
    device->originX = savedX;
    device->originY = savedY;
}

}  // namespace

// ---- Pixels and lines ----

void Device_SetPixel(GfxDevice* device, int32_t x, int32_t y, uint32_t argb) {
    if (!device) return;
    int64_t ax = OX(device, x), ay = OY(device, y);
    // The clip test comes before IsGL, so a pixel outside the clip neither draws nor flushes
    // queued quads.
    if (ax < device->clipX || ax >= device->clipX + device->clipW || ay < device->clipY ||
        ay >= device->clipY + device->clipH) {
        return;
    }
    if (IsGL(device)) {
        GLDevice_SetPixel(ax, ay, argb);
    } else {
        Soft_SetPixel(device, x, y, argb);
    }
}

uint32_t Device_GetPixel(GfxDevice* device, int32_t x, int32_t y) {
    if (!device) return 0;
    // On software, bounds checks are left to Soft_GetPixel. On GL, a point outside the surface
    // reads 0.
    if (!IsGL(device)) return Soft_GetPixel(device, x, y);
    int64_t ax = OX(device, x), ay = OY(device, y);
    // With 240 rows, surface row 0 is GL row 239.
    if (ax < 0 || ay < 0 || ax >= device->width || ay >= device->height) return 0;
    // GL rows count from the bottom; the word read has bytes R, G, B, A.
    return Color_SwapRB(GLDevice_GetPixel(ax, device->height - 1 - ay));
}

void Device_DrawLine(GfxDevice* device, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (!device) return;
    // The GL line takes the device's current pen colour.
    if (IsGL(device)) {
        GLDevice_DrawLine(OX(device, x1), OY(device, y1), OX(device, x2), OY(device, y2),
                          device->penColor);
    } else {
        Soft_DrawLine(device, x1, y1, x2, y2);
    }
}

void Device_DrawThickLine(GfxDevice* device, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                          int32_t width) {
    if (!device) return;
    // Widths of 8 and up, and every software device, draw side-by-side one-pixel lines instead. On
    // GL, each of those lines goes to GLDevice_DrawLine.
    if (IsGL(device) && width < 8) {
        GLDevice_DrawWideLine(OX(device, x1), OY(device, y1), OX(device, x2), OY(device, y2), width,
                              device->penColor);
    } else {
        DrawLinesSideBySide(device, x1, y1, x2, y2, width);
    }
}

void Device_DrawSoftLine(GfxDevice* device, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                         int32_t width, int32_t feather, uint32_t argb) {
    if (!device) return;
    // The soft line's colour comes from argb, not from the pen.
    if (IsGL(device)) {
        GLDevice_DrawSoftLine(OX(device, x1), OY(device, y1), OX(device, x2), OY(device, y2), width,
                              feather, argb);
    } else {
        Soft_DrawSoftLine(device, x1, y1, x2, y2, width, feather, argb);
    }
}

void Device_DrawXorLine(GfxDevice* device, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                        uint32_t argb) {
    if (!device) return;
    // Both paths take the colour from argb.
    if (IsGL(device)) {
        GLDevice_DrawXorLine(OX(device, x1), OY(device, y1), OX(device, x2), OY(device, y2), argb);
    } else {
        Soft_DrawXorLine(device, x1, y1, x2, y2, argb);
    }
}

void Device_DrawRect(GfxDevice* device, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!device) return;
    if (IsGL(device)) {
        GLDevice_DrawRect(OX(device, x), OY(device, y), w, h, device->penColor);
        return;
    }
    // The far corner is worked out in 64 bits and then narrowed back. For example, x 10 with w 20
    // gives right 30. The four lines meet at the corners.
    auto right = static_cast<int32_t>(int64_t{x} + w);
    auto bottom = static_cast<int32_t>(int64_t{y} + h);
    Device_DrawLine(device, x, y, right, y);
    Device_DrawLine(device, right, y, right, bottom);
    Device_DrawLine(device, right, bottom, x, bottom);
    Device_DrawLine(device, x, bottom, x, y);
}

// ---- Fills ----

void Device_ClearRect(GfxDevice* device, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!device) return;
    // The software path clips for itself.
    if (!IsGL(device)) {
        Soft_ClearRect(device, x, y, w, h);
        return;
    }
    // GL clears only the part inside the clip, in surface coordinates. For example, with clip
    // (0,0,320,240) and origin 0, x -5 with w 20 gives left 0 and width 15.
    int64_t left = OX(device, x), top = OY(device, y);
    int64_t right = left + w, bottom = top + h;
    if (left < device->clipX) left = device->clipX;
    if (top < device->clipY) top = device->clipY;
    if (right > device->clipX + device->clipW) right = device->clipX + device->clipW;
    if (bottom > device->clipY + device->clipH) bottom = device->clipY + device->clipH;
    if (right <= left || bottom <= top) return;
    // The device's transparent option goes along with the area.
    GLDevice_ClearRect(left, top, right - left, bottom - top, device->transparent);
}

void Device_FillShape(GfxDevice* device, int32_t x, int32_t y, int32_t w, int32_t h,
                      uint32_t rgb) {
    if (!device) return;
    if (IsGL(device)) {
        // The GL fill always gets alpha 0xFF, while the software fill gets rgb as passed.
        GLDevice_FillRect(OX(device, x), OY(device, y), w, h, rgb | 0xFF000000u);
    } else {
        Soft_FillRect(device, x, y, w, h, rgb);
    }
}

void Device_DrawShapeEx(GfxDevice* device, uint32_t argb, int32_t alpha, int32_t x, int32_t y,
                        int32_t w, int32_t h) {
    if (!device) return;
    if (IsGL(device)) {
        // Both paths get the colour and the separate alpha value.
        GLDevice_FillRectAlpha(OX(device, x), OY(device, y), w, h, argb, alpha);
    } else {
        Soft_FillRectAlpha(device, argb, alpha, x, y, w, h);
    }
}

void Device_DimRect(GfxDevice* device, int32_t alpha, int32_t x, int32_t y, int32_t w,
                    int32_t h) {
    if (!device) return;
    if (IsGL(device)) {
        // GL dims by drawing black over the area at the given alpha.
        GLDevice_FillRectAlpha(OX(device, x), OY(device, y), w, h, 0xFF000000u, alpha);
    } else {
        Soft_DimRect(device, x, y, w, h);
    }
}

void Device_FillPie(GfxDevice* device, int32_t x, int32_t y, int32_t w, int32_t h, int32_t start,
                    int32_t sweep, uint32_t argb) {
    // An empty box or a zero sweep returns before IsGL, so no quads are flushed for it.
    if (!device || w <= 0 || h <= 0 || sweep == 0) return;
    if (IsGL(device)) {
        GLDevice_FillPie(OX(device, x), OY(device, y), w, h, start, sweep, argb);
    } else {
        Soft_FillPie(device, x, y, w, h, start, sweep, argb);
    }
}

int Device_FillQuad(GfxDevice* device, const FillQuadShape* shape, int32_t feather,
                    uint32_t argb) {
    if (!device || !shape) return 1;
    // Refuses a first edge point that is not left of the second, or a negative feather. Every
    // refusal and every GL path answers 1; only the software path answers its own value.
    if (shape->p1.x >= shape->p2.x || feather < 0) return 1;
    if (!IsGL(device)) return Soft_FillQuad(device, shape, feather, argb);
    if (feather > 0) {
        // A feathered shape is the software's picture of it, drawn as a
        // bitmap: the two devices fade its edges alike.
        int64_t px = 0, py = 0;
        // The clip goes in caller coordinates (clip minus origin). px and py are then used as
        // caller coordinates, since Device_DrawBitmap adds the origin.
        Bitmap* picture = Soft_QuadPicture(shape, feather, argb, device->clipX - device->originX,
                                           device->clipY - device->originY, device->clipW,
                                           device->clipH, &px, &py);
        if (!picture) return 1;
        Device_DrawBitmap(device, static_cast<int32_t>(px), static_cast<int32_t>(py), picture, 0,
                          0, static_cast<int32_t>(picture->width),
                          static_cast<int32_t>(picture->height));
        Bitmap_Destroy(picture);
        return 1;
    }
    // The GL renderer gets a moved copy; the caller's record is left alone.
    FillQuadShape moved = *shape;
    // All four corners move by the origin, as every other GL call here does with its position.
    QuadPoint* points[4] = {&moved.p0, &moved.p1, &moved.p2, &moved.p3};
    for (QuadPoint* p : points) {
        p->x += device->originX;
        p->y += device->originY;
    }
    // feather is 0 here.
    GLDevice_FillQuad(&moved, feather, argb);
    return 1;
}

void Device_BlurRect(GfxDevice* device, int32_t x, int32_t y, int32_t w, int32_t h,
                     int32_t radius, int32_t strength) {
    if (!device) return;
    if (IsGL(device)) {
        // GL measures the blur area's bottom from the surface bottom. For example, height 240 with
        // origin 0, y 10 and h 50 give 180.
        GLDevice_BlurRect(OX(device, x), device->height - OY(device, y) - h, w, h, radius, strength);
    } else {
        Soft_BlurRect(device, x, y, w, h, radius, strength);
    }
}

// ---- Bitmaps ----

void Device_DrawBitmap(GfxDevice* device, int32_t x, int32_t y, const Bitmap* bitmap, int32_t sx,
                       int32_t sy, int32_t w, int32_t h) {
    if (!device || !bitmap) return;
    if (QueuesOnGL(device)) {
        // The destination size equals the source size and alpha is full. The call is queued, not
        // flushed.
        GLDevice_DrawBitmapRect(OX(device, x), OY(device, y), w, h, bitmap, sx, sy, w, h, 255);
    } else {
        Soft_DrawBitmap(device, x, y, bitmap, sx, sy, w, h);
    }
}

void Device_DrawBitmapAlpha(GfxDevice* device, int32_t x, int32_t y, const Bitmap* bitmap,
                            int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t alpha) {
    if (!device || !bitmap) return;
    if (QueuesOnGL(device)) {
        // The same queued call as the plain draw, with the caller's alpha in place of 255.
        GLDevice_DrawBitmapRect(OX(device, x), OY(device, y), w, h, bitmap, sx, sy, w, h, alpha);
    } else {
        Soft_DrawBitmapAlpha(device, x, y, bitmap, sx, sy, w, h, alpha);
    }
}

void Device_StretchBitmap(GfxDevice* device, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                          const Bitmap* bitmap, int32_t sx, int32_t sy, int32_t sw, int32_t sh) {
    // A size of 0 or less on either side draws nothing. On GL, the destination and source sizes
    // are passed separately.
    if (!device || !bitmap || dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
    if (QueuesOnGL(device)) {
        GLDevice_DrawBitmapRect(OX(device, dx), OY(device, dy), dw, dh, bitmap, sx, sy, sw, sh, 255);
    } else {
        Soft_StretchBitmap(device, dx, dy, dw, dh, bitmap, sx, sy, sw, sh);
    }
}

void Device_DrawBitmapScaled(GfxDevice* device, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                             const Bitmap* bitmap, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                             int32_t alpha) {
    if (!device || !bitmap || dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
    if (QueuesOnGL(device)) {
        // Like the stretch, with the caller's alpha in place of 255.
        GLDevice_DrawBitmapRect(OX(device, dx), OY(device, dy), dw, dh, bitmap, sx, sy, sw, sh,
                                alpha);
    } else {
        Soft_StretchBitmapAlpha(device, dx, dy, dw, dh, bitmap, sx, sy, sw, sh, alpha);
    }
}

void Device_TileBitmap(GfxDevice* device, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                       const Bitmap* bitmap, int32_t sx, int32_t sy, int32_t tw, int32_t th) {
    if (!device || !bitmap || tw <= 0 || th <= 0) return;
    // Tiles are not queued: IsGL flushes first. A tile size of 0 or less draws nothing.
    if (IsGL(device)) {
        GLDevice_TileBitmap(OX(device, dx), OY(device, dy), dw, dh, bitmap, sx, sy, tw, th, 255);
    } else {
        Soft_TileBitmap(device, dx, dy, dw, dh, bitmap, sx, sy, tw, th);
    }
}

void Device_TileBitmapAlpha(GfxDevice* device, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                            const Bitmap* bitmap, int32_t sx, int32_t sy, int32_t tw, int32_t th,
                            int32_t alpha) {
    if (!device || !bitmap || tw <= 0 || th <= 0) return;
    // The same GL tiling call as above, with the caller's alpha.
    if (IsGL(device)) {
        GLDevice_TileBitmap(OX(device, dx), OY(device, dy), dw, dh, bitmap, sx, sy, tw, th, alpha);
    } else {
        Soft_TileBitmapAlpha(device, dx, dy, dw, dh, bitmap, sx, sy, tw, th, alpha);
    }
}

void Device_DrawBitmapRounded(GfxDevice* device, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                              const Bitmap* bitmap, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                              int32_t rx, int32_t ry, int32_t alpha) {
    if (!device || !bitmap || dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || rx <= 0 || ry <= 0) {
        return;
    }
    // Radii above half the box are cut to it. For example, dw 30 with rx 20 gives rx 15.
    if (rx > dw / 2) rx = dw / 2;
    if (ry > dh / 2) ry = dh / 2;
    if (IsGL(device)) {
        GLDevice_DrawBitmapRounded(OX(device, dx), OY(device, dy), dw, dh, bitmap, sx, sy, sw, sh,
                                   rx, ry, alpha);
    } else {
        Soft_DrawBitmapRounded(device, dx, dy, dw, dh, bitmap, sx, sy, sw, sh, rx, ry, alpha);
    }
}

void Device_DrawBitmapReflection(GfxDevice* device, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                                 const Bitmap* bitmap, int32_t sx, int32_t sy, int32_t sw,
                                 int32_t sh, int32_t alpha, int32_t fade) {
    // Both alpha and fade must be positive, or nothing is drawn.
    if (!device || !bitmap || dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || alpha <= 0 || fade <= 0) {
        return;
    }
    if (IsGL(device)) {
        GLDevice_DrawBitmapReflection(OX(device, dx), OY(device, dy), dw, dh, bitmap, sx, sy, sw, sh,
                                      alpha, fade);
    } else {
        Soft_DrawBitmapReflection(device, dx, dy, dw, dh, bitmap, sx, sy, sw, sh, alpha, fade);
    }
}

void Device_DrawBitmapSector(GfxDevice* device, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                             const Bitmap* bitmap, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                             int32_t start, int32_t sweep, int32_t alpha) {
    if (!device || !bitmap || dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
    // Sweeps run from -359 to 359 degrees, and 0 draws nothing. A full 360 is refused as well.
    if (sweep == 0 || sweep > 359 || sweep < -359) return;
    if (IsGL(device)) {
        GLDevice_DrawBitmapSector(OX(device, dx), OY(device, dy), dw, dh, bitmap, sx, sy, sw, sh,
                                  start, sweep, alpha);
    } else {
        Soft_DrawBitmapSector(device, dx, dy, dw, dh, bitmap, sx, sy, sw, sh, start, sweep, alpha);
    }
}

void Device_DrawBitmapRotated(GfxDevice* device, int32_t x, int32_t y, int32_t w, int32_t h,
                              const Bitmap* bitmap, int32_t angle, uint32_t fit) {
    if (!device || !HasSize(bitmap) || w <= 0 || h <= 0) return;
    if (IsGL(device)) {
        // GL gets only the low 16 bits of fit, while the software path gets all 32.
        GLDevice_DrawBitmapRotated(OX(device, x), OY(device, y), w, h, bitmap, angle, fit & 0xFFFF,
                                   255);
    } else {
        Soft_DrawBitmapRotated(device, x, y, w, h, bitmap, angle, fit);
    }
}

void Device_DrawBitmapRotatedAlpha(GfxDevice* device, int32_t x, int32_t y, int32_t w, int32_t h,
                                   const Bitmap* bitmap, int32_t angle, uint32_t fit,
                                   int32_t alpha) {
    // Same checks and split as the opaque rotation, with the caller's alpha passed to both paths.
    if (!device || !HasSize(bitmap) || w <= 0 || h <= 0) return;
    if (IsGL(device)) {
        GLDevice_DrawBitmapRotated(OX(device, x), OY(device, y), w, h, bitmap, angle, fit & 0xFFFF,
                                   alpha);
    } else {
        Soft_DrawBitmapRotatedAlpha(device, x, y, w, h, bitmap, angle, fit, alpha);
    }
}

void Device_DrawBitmapPerspective(GfxDevice* device, int32_t dx, int32_t dy, int32_t dw,
                                  int32_t dh, const Bitmap* bitmap, int32_t sx, int32_t sw,
                                  int32_t pivotX, int32_t pivotY, int32_t angle, int32_t flags,
                                  int32_t alpha, const Bitmap* background) {
    if (!device || !bitmap || alpha == 0) return;
    // Odd multiples of 90 degrees draw nothing: 270 % 180 is 90, and -90 % 180 is -90.
    if (angle % 180 == 90 || angle % 180 == -90) return;
    if (IsGL(device)) {
        GLDevice_DrawBitmapPerspective(OX(device, dx), OY(device, dy), dw, dh, bitmap, sx, sw,
                                       pivotX, pivotY, angle, flags, alpha);
    } else {
        // The software path gets the alpha's magnitude, widened so that negating the smallest
        // 32-bit value cannot overflow, together with the background bitmap. GL gets the alpha as
        // passed and no background.
        Soft_DrawBitmapPerspective(device, dx, dy, dw, dh, bitmap, sx, sw, pivotX, pivotY, angle,
                                   flags, alpha < 0 ? -static_cast<int64_t>(alpha) : alpha,
                                   background);
    }
}

// ---- No-blend variants ----

void Device_DrawBitmapNoBlend(GfxDevice* device, const Bitmap* bitmap, int32_t dx, int32_t dy,
                              int32_t sx, int32_t sy, int32_t w, int32_t h) {
    if (!device || !bitmap) return;
    // The copy is drawn in surface coordinates with GL blending off. On GL it is still queued, and
    // it is flushed before blending returns.
    WithoutBlending(device, [&] { Device_DrawBitmap(device, dx, dy, bitmap, sx, sy, w, h); });
}

void Device_StretchBitmapNoBlend(GfxDevice* device, const Bitmap* bitmap, int32_t dx, int32_t dy,
                                 int32_t dw, int32_t dh, int32_t sx, int32_t sy, int32_t sw,
                                 int32_t sh) {
    // Only zero sizes are caught here. Negative ones reach Device_StretchBitmap, which refuses
    // them.
    if (!device || !bitmap || dw == 0 || dh == 0 || sw == 0 || sh == 0) return;
    WithoutBlending(device,
                    [&] { Device_StretchBitmap(device, dx, dy, dw, dh, bitmap, sx, sy, sw, sh); });
}

void Device_DrawBitmapRotatedNoBlend(GfxDevice* device, const Bitmap* bitmap, int32_t x, int32_t y,
                                     int32_t w, int32_t h, int32_t angle) {
    if (!device || !bitmap || w == 0 || h == 0) return;
    WithoutBlending(device, [&] {
        if (IsGL(device)) {
            // GL goes through the blended rotation entry with blending now off. Software needs its
            // own store routine, so it repeats the positive-size and picture checks that
            // Device_DrawBitmapRotated would make.
            Device_DrawBitmapRotated(device, x, y, w, h, bitmap, angle, 0x10001);
        } else if (w > 0 && h > 0 && HasSize(bitmap)) {
            // Without blending the samples replace what lies below, alpha
            // and all, as GL writes them.
            Soft_DrawBitmapRotatedStore(device, x, y, w, h, bitmap, angle, 0x10001);
        }
    });
}

void Device_DrawBitmapPerspectiveNoBlend(GfxDevice* device, const Bitmap* bitmap, int32_t dx,
                                         int32_t dy, int32_t dw, int32_t dh, int32_t sx,
                                         int32_t sw, int32_t pivotX, int32_t pivotY,
                                         int32_t angle, int32_t alpha) {
    if (!device || !bitmap || dw == 0 || dh == 0) return;
    WithoutBlending(device, [&] {
        // Goes through the blended perspective entry with blending off and a null background, so
        // the software path gets no background bitmap.
        Device_DrawBitmapPerspective(device, dx, dy, dw, dh, bitmap, sx, sw, pivotX, pivotY, angle,
                                     26, alpha, nullptr);
    });
}
