#pragma once
// The OpenGL ES half of the drawing device: the entry points that the device
// dispatch calls when its mode is 2. Coordinates arrive with the drawing
// origin already added, in device pixels with y growing downwards, except
// where a function says it takes GL window coordinates. Colours are ARGB.
//
// Until the GL renderer is built these are answered by gl_device_stub.cpp,
// which draws nothing and reports failure where a result is asked for.
#include <cstdint>

#include "platform/text/wstr.h"

struct Bitmap;
struct FillQuadShape;
struct GfxDevice;
struct PlatformFont;

// Stores the released flag; in GL mode, flag 1 drops the text textures and
// flag 0 rebuilds the GL state for the device's size.
void GLDevice_Init(GfxDevice* device, int released);
// Blending on (1) or off (0), for the device's no-blend draws.
void GLDevice_SetBlend(int enabled);
void GLDevice_SetScissor(int64_t x, int64_t y, int64_t width, int64_t height);

// Textures of bitmaps.
void GLDevice_MakeTexture(Bitmap* bitmap);
void GLDevice_DeleteTexture(Bitmap* bitmap);
// The framebuffer pixel at GL window coordinates (x, y) as a word whose
// memory bytes are R, G, B, A; 0 when it cannot be read.
uint32_t GLDevice_GetPixel(int64_t x, int64_t y);
// Copies the device region (sx, sy, w, h), already clipped to the device and
// the bitmap, into the bitmap at (dx, dy): with flip set by read-back into
// pixel rows (made when absent, filled with 0xFF) turned top row first;
// without it into the bitmap's texture when the bitmap has the device's size.
void GLDevice_CopyToBitmap(GfxDevice* device, Bitmap* bitmap, int64_t dx, int64_t dy, int64_t sx,
                           int64_t sy, int64_t w, int64_t h, int flip);

// Primitives.
void GLDevice_ClearRect(int64_t x, int64_t y, int64_t w, int64_t h, int transparent);
void GLDevice_FillRect(int64_t x, int64_t y, int64_t w, int64_t h, uint32_t color);
void GLDevice_FillRectAlpha(int64_t x, int64_t y, int64_t w, int64_t h, uint32_t color,
                            int64_t alpha);
void GLDevice_FillPie(int64_t x, int64_t y, int64_t w, int64_t h, int64_t start, int64_t sweep,
                      uint32_t color);
void GLDevice_FillQuad(const FillQuadShape* shape, int64_t feather, uint32_t color);
// x, y are GL window coordinates (rows counted from the bottom).
void GLDevice_BlurRect(int64_t x, int64_t y, int64_t w, int64_t h, int64_t radius,
                       int64_t strength);
void GLDevice_SetPixel(int64_t x, int64_t y, uint32_t color);
void GLDevice_DrawLine(int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint32_t color);
void GLDevice_DrawWideLine(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t width,
                           uint32_t color);
void GLDevice_DrawSoftLine(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t width,
                           int64_t feather, uint32_t color);
void GLDevice_DrawXorLine(int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint32_t color);
void GLDevice_DrawRect(int64_t x, int64_t y, int64_t w, int64_t h, uint32_t color);

void GLDevice_DrawBitmapRect(int64_t x, int64_t y, int64_t w, int64_t h, const Bitmap* bitmap,
                             int64_t sx, int64_t sy, int64_t sw, int64_t sh, int64_t alpha);
void GLDevice_TileBitmap(int64_t x, int64_t y, int64_t w, int64_t h, const Bitmap* bitmap,
                         int64_t sx, int64_t sy, int64_t tw, int64_t th, int64_t alpha);
void GLDevice_DrawBitmapRotated(int64_t x, int64_t y, int64_t w, int64_t h, const Bitmap* bitmap,
                                int64_t angle, int64_t fit, int64_t alpha);
void GLDevice_DrawBitmapRounded(int64_t x, int64_t y, int64_t w, int64_t h, const Bitmap* bitmap,
                                int64_t sx, int64_t sy, int64_t sw, int64_t sh, int64_t rx,
                                int64_t ry, int64_t alpha);
void GLDevice_DrawBitmapReflection(int64_t x, int64_t y, int64_t w, int64_t h,
                                   const Bitmap* bitmap, int64_t sx, int64_t sy, int64_t sw,
                                   int64_t sh, int64_t alpha, int64_t fade);
void GLDevice_DrawBitmapSector(int64_t x, int64_t y, int64_t w, int64_t h, const Bitmap* bitmap,
                               int64_t sx, int64_t sy, int64_t sw, int64_t sh, int64_t start,
                               int64_t sweep, int64_t alpha);
// The perspective strip (6 or 16 slices, optional mirrored copy); a negative
// alpha darkens instead of making transparent.
void GLDevice_DrawBitmapPerspective(int64_t dx, int64_t dy, int64_t dw, int64_t dh,
                                    const Bitmap* bitmap, int64_t sx, int64_t sw, int64_t pivotX,
                                    int64_t pivotY, int64_t angle, int64_t flags, int64_t alpha);

// Text through the text-texture cache: one picture of the text, kept whole
// or made and kept in the part that shows.
void GLDevice_DrawText(int64_t x, int64_t y, const WChar* text, int64_t length, uint32_t color,
                       PlatformFont* font, GfxDevice* device, int64_t extraWidth);
void GLDevice_PrepareText(int64_t x, const WChar* text, int64_t length, uint32_t color,
                          PlatformFont* font, GfxDevice* device, int64_t extraWidth);
