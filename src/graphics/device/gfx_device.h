#pragma once
// The drawing device: one surface interface under the canvas. A device is an
// OpenGL ES surface (mode 2, the screen) or a software surface of 32-bit
// pixels in memory (mode 1). Every primitive is a plain Device_ function that
// takes the device first, adds the drawing origin and sends the work to the
// GL renderer or to the software rasteriser by the mode.
//
// Coordinates are pixels; x and y of primitives are before the origin is
// added. Colours are ARGB words. The device is main-thread only.
#include <cstdint>

#include "graphics/soft/quad_shape.h"
#include "platform/text/wstr.h"

class AppCharge;

struct Bitmap;
struct PlatformFont;
struct Rect;

enum : uint8_t { kDeviceModeSoftware = 1, kDeviceModeGL = 2 };

struct GfxDevice {
    // Same head as a Bitmap, so a software surface has bitmap layout.
    int64_t width;
    int64_t height;
    uint8_t* pixels;       // software mode: width x height pixels R, G, B, A; null in GL mode
    uint8_t* alphaPlane;   // always null
    uint16_t* palette;     // always null
    uint8_t depth;         // 32
    uint8_t transparent;   // 1: the surface keeps an alpha channel
    uint8_t mode;          // kDeviceModeGL or kDeviceModeSoftware
    uint8_t released;      // 1 while the GL resources are released
    int64_t originX, originY;
    int64_t clipX, clipY, clipW, clipH;
    PlatformFont* font;    // borrowed from the font pool
    uint32_t penColor;
    uint32_t textColor;
    int64_t bendX, bendY, bendW, bendH;  // GL text bend rectangle
    float bendFactor;
};

// ---- State and lifecycle ----
// New device with a surface of the size; null for a negative size or no
// memory for the record. A software surface wider than a bitmap row may be
// (16383 pixels) or taller than 16384 rows is refused.
GfxDevice* Device_Create(int64_t width, int64_t height, int mode);
void Device_AllocSurface(GfxDevice* device);
void Device_Resize(GfxDevice* device, int64_t width, int64_t height);
void Device_Free(GfxDevice* device);
int Device_GetMode(const GfxDevice* device);
int Device_SetOption(GfxDevice* device, int transparent);
int Device_GetOption(const GfxDevice* device);
int Device_GetRenderMode();
void Device_SetOffset(GfxDevice* device, int64_t x, int64_t y);
int Device_GetOffset(const GfxDevice* device, int64_t* x, int64_t* y);
void Device_SetClipRect(GfxDevice* device, int64_t x, int64_t y, int64_t w, int64_t h);
void Device_ResetClipRect(GfxDevice* device);
void Device_SetClipRectRaw(GfxDevice* device, int64_t x, int64_t y, int64_t w, int64_t h);
int Device_GetClipRect(const GfxDevice* device, int64_t* x, int64_t* y, int64_t* w, int64_t* h);
PlatformFont* Device_SetFont(GfxDevice* device, PlatformFont* font);
PlatformFont* Device_GetFont(const GfxDevice* device);
void Device_SetPenColor(GfxDevice* device, uint32_t argb);
void Device_SetTextColor(GfxDevice* device, uint32_t argb);
uint32_t Device_GetPenColor(const GfxDevice* device);
uint32_t Device_GetTextColor(const GfxDevice* device);
void Device_SetTransformParams(GfxDevice* device, int64_t x, int64_t y, int64_t w, int64_t h,
                               float factor);
void* Device_BeginPaint(GfxDevice* device, const Rect* area);
void Device_EndPaint(GfxDevice* device, const Rect* area);
void Device_FlushRect(GfxDevice* device, int64_t x, int64_t y, int64_t w, int64_t h);
// New bitmap in the device's format (GL: no pixel rows; software: rows of
// 0xFF bytes); null for a null device or a side that is not positive.
Bitmap* Bitmap_Create(const GfxDevice* device, int64_t width, int64_t height);
Bitmap* Bitmap_Free(Bitmap* bitmap);
void Device_CopyToBitmap(GfxDevice* device, Bitmap* bitmap, int32_t dx, int32_t dy, int32_t sx,
                         int32_t sy, int32_t w, int32_t h, int flip);
void GLDevice_UploadTexture(GfxDevice* device, Bitmap* bitmap);
void* Device_DrawSurfaceFrame(void* frame);

// ---- Text ----
void Device_DrawText(GfxDevice* device, int32_t x, int32_t y, const WChar* text, int64_t length,
                     int32_t extraWidth);
void Device_PrepareText(GfxDevice* device, int32_t x, int32_t y, const WChar* text,
                        int64_t length, int32_t extraWidth);
// New 8-bit coverage image of the text in the device font (rows of the width
// rounded up to 4 bytes; Mem_Free), or null when there is nothing to render.
// The image is charged to the acting application before it is made, in
// charge, which the caller holds until the image is freed: one that does not
// fit is not made (null), and the text is not drawn.
uint8_t* Device_RenderText(GfxDevice* device, const WChar* text, int64_t length, uint32_t color,
                           int32_t* width, int32_t* height, int32_t extraWidth,
                           AppCharge* charge);
// The widest text picture a part is taken from (a line far past any
// screen); the shell sets the line's pens within it.
constexpr int64_t kTextPictureMaxWidth = int64_t{1} << 30;
// The size of the text's coverage picture in the device font: the measured
// width plus the extra width, and the line height. False when there is
// nothing to render or the picture is wider than kTextPictureMaxWidth or
// taller than 65535 rows.
bool Device_TextPictureSize(GfxDevice* device, const WChar* text, int64_t length,
                            int32_t extraWidth, int64_t* width, int64_t* height);
// The part (x, y, w x h) of the text's coverage picture of width x height
// (Device_TextPictureSize's): an image of its own, rows of w rounded up to
// 4 bytes, pixel for pixel what the whole picture holds there. Only the part
// is made (and charged, in charge, as Device_RenderText's picture is), so
// the part a screen shows of a huge text costs what shows. Null when there
// is nothing to render, the part is empty, not inside the picture or wider
// or taller than 65535, or does not fit.
uint8_t* Device_RenderTextPart(GfxDevice* device, const WChar* text, int64_t length,
                               int64_t width, int64_t height, int64_t x, int64_t y, int64_t w,
                               int64_t h, AppCharge* charge);

// ---- Pixels and lines ----
void Device_SetPixel(GfxDevice* device, int32_t x, int32_t y, uint32_t argb);
uint32_t Device_GetPixel(GfxDevice* device, int32_t x, int32_t y);
void Device_DrawLine(GfxDevice* device, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void Device_DrawThickLine(GfxDevice* device, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                          int32_t width);
void Device_DrawSoftLine(GfxDevice* device, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                         int32_t width, int32_t feather, uint32_t argb);
void Device_DrawXorLine(GfxDevice* device, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                        uint32_t argb);
void Device_DrawRect(GfxDevice* device, int32_t x, int32_t y, int32_t w, int32_t h);

// ---- Fills ----
void Device_ClearRect(GfxDevice* device, int32_t x, int32_t y, int32_t w, int32_t h);
void Device_FillShape(GfxDevice* device, int32_t x, int32_t y, int32_t w, int32_t h,
                      uint32_t rgb);
void Device_DrawShapeEx(GfxDevice* device, uint32_t argb, int32_t alpha, int32_t x, int32_t y,
                        int32_t w, int32_t h);
void Device_DimRect(GfxDevice* device, int32_t alpha, int32_t x, int32_t y, int32_t w, int32_t h);
void Device_FillPie(GfxDevice* device, int32_t x, int32_t y, int32_t w, int32_t h, int32_t start,
                    int32_t sweep, uint32_t argb);
// The shape is read, never changed. 1 when drawn or nothing to draw, 0 when
// the work buffer could not be had (nothing is drawn then).
int Device_FillQuad(GfxDevice* device, const FillQuadShape* shape, int32_t feather,
                    uint32_t argb);
void Device_BlurRect(GfxDevice* device, int32_t x, int32_t y, int32_t w, int32_t h,
                     int32_t radius, int32_t strength);

// ---- Bitmaps ----
void Device_DrawBitmap(GfxDevice* device, int32_t x, int32_t y, const Bitmap* bitmap, int32_t sx,
                       int32_t sy, int32_t w, int32_t h);
void Device_DrawBitmapAlpha(GfxDevice* device, int32_t x, int32_t y, const Bitmap* bitmap,
                            int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t alpha);
void Device_StretchBitmap(GfxDevice* device, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                          const Bitmap* bitmap, int32_t sx, int32_t sy, int32_t sw, int32_t sh);
void Device_DrawBitmapScaled(GfxDevice* device, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                             const Bitmap* bitmap, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                             int32_t alpha);
void Device_TileBitmap(GfxDevice* device, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                       const Bitmap* bitmap, int32_t sx, int32_t sy, int32_t tw, int32_t th);
void Device_TileBitmapAlpha(GfxDevice* device, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                            const Bitmap* bitmap, int32_t sx, int32_t sy, int32_t tw, int32_t th,
                            int32_t alpha);
void Device_DrawBitmapRounded(GfxDevice* device, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                              const Bitmap* bitmap, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                              int32_t rx, int32_t ry, int32_t alpha);
void Device_DrawBitmapReflection(GfxDevice* device, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                                 const Bitmap* bitmap, int32_t sx, int32_t sy, int32_t sw,
                                 int32_t sh, int32_t alpha, int32_t fade);
void Device_DrawBitmapSector(GfxDevice* device, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                             const Bitmap* bitmap, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                             int32_t start, int32_t sweep, int32_t alpha);
void Device_DrawBitmapRotated(GfxDevice* device, int32_t x, int32_t y, int32_t w, int32_t h,
                              const Bitmap* bitmap, int32_t angle, uint32_t fit);
void Device_DrawBitmapRotatedAlpha(GfxDevice* device, int32_t x, int32_t y, int32_t w, int32_t h,
                                   const Bitmap* bitmap, int32_t angle, uint32_t fit,
                                   int32_t alpha);
void Device_DrawBitmapPerspective(GfxDevice* device, int32_t dx, int32_t dy, int32_t dw,
                                  int32_t dh, const Bitmap* bitmap, int32_t sx, int32_t sw,
                                  int32_t pivotX, int32_t pivotY, int32_t angle, int32_t flags,
                                  int32_t alpha, const Bitmap* background);

// No-blend variants: drawn at origin (0, 0) with GL blending off.
void Device_DrawBitmapNoBlend(GfxDevice* device, const Bitmap* bitmap, int32_t dx, int32_t dy,
                              int32_t sx, int32_t sy, int32_t w, int32_t h);
void Device_StretchBitmapNoBlend(GfxDevice* device, const Bitmap* bitmap, int32_t dx, int32_t dy,
                                 int32_t dw, int32_t dh, int32_t sx, int32_t sy, int32_t sw,
                                 int32_t sh);
void Device_DrawBitmapRotatedNoBlend(GfxDevice* device, const Bitmap* bitmap, int32_t x, int32_t y,
                                     int32_t w, int32_t h, int32_t angle);
void Device_DrawBitmapPerspectiveNoBlend(GfxDevice* device, const Bitmap* bitmap, int32_t dx,
                                         int32_t dy, int32_t dw, int32_t dh, int32_t sx,
                                         int32_t sw, int32_t pivotX, int32_t pivotY,
                                         int32_t angle, int32_t alpha);
