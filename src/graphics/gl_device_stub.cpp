// Stand-in for the OpenGL ES renderer until it is built: a GL-mode device
// draws nothing, reads back nothing and keeps only its released flag.
#include "graphics/bitmap.h"
#include "graphics/gfx_device.h"
#include "graphics/gl_device.h"

// Records only whether the device was released, stored as 1 for any nonzero value and 0 otherwise;
// a null device is ignored, and nothing else of the device is set up here.
void GLDevice_Init(GfxDevice* device, int released) {
    if (device) device->released = released ? 1 : 0;
}
// Takes the blend setting and keeps no state from it, so later calls see no blending change.
void GLDevice_SetBlend(int) {}

// Makes no texture, so the bitmap's texture fields stay as they were.
void GLDevice_MakeTexture(Bitmap*) {}
// Clears the bitmap's texture name and size to zero without any GL call; a null bitmap is ignored,
// and calling it again leaves the same zeroed fields.
void GLDevice_DeleteTexture(Bitmap* bitmap) {
    if (!bitmap) return;
    bitmap->textureId = 0;
    bitmap->textureWidth = 0;
    bitmap->textureHeight = 0;
}
// Reads back nothing: every pixel answers 0 whatever its position.
uint32_t GLDevice_GetPixel(int64_t, int64_t) { return 0; }
// Copies nothing, so the target bitmap's pixels are left unchanged.
void GLDevice_CopyToBitmap(GfxDevice*, Bitmap*, int64_t, int64_t, int64_t, int64_t, int64_t,
                           int64_t, int) {}

// The clear, fill, blur, pixel, line and rectangle calls below take their arguments and draw
// nothing.
void GLDevice_ClearRect(int64_t, int64_t, int64_t, int64_t, int) {}
void GLDevice_FillRect(int64_t, int64_t, int64_t, int64_t, uint32_t) {}
void GLDevice_FillRectAlpha(int64_t, int64_t, int64_t, int64_t, uint32_t, int64_t) {}
void GLDevice_FillPie(int64_t, int64_t, int64_t, int64_t, int64_t, int64_t, uint32_t) {}
void GLDevice_FillQuad(const FillQuadShape*, int64_t, uint32_t) {}
void GLDevice_BlurRect(int64_t, int64_t, int64_t, int64_t, int64_t, int64_t) {}
void GLDevice_SetPixel(int64_t, int64_t, uint32_t) {}
void GLDevice_DrawLine(int64_t, int64_t, int64_t, int64_t, uint32_t) {}
void GLDevice_DrawWideLine(int64_t, int64_t, int64_t, int64_t, int64_t, uint32_t) {}
void GLDevice_DrawSoftLine(int64_t, int64_t, int64_t, int64_t, int64_t, int64_t, uint32_t) {}
void GLDevice_DrawXorLine(int64_t, int64_t, int64_t, int64_t, uint32_t) {}
void GLDevice_DrawRect(int64_t, int64_t, int64_t, int64_t, uint32_t) {}

// The bitmap drawing calls leave both the bitmap and the screen untouched.
void GLDevice_DrawBitmapRect(int64_t, int64_t, int64_t, int64_t, const Bitmap*, int64_t, int64_t,
                             int64_t, int64_t, int64_t) {}
void GLDevice_TileBitmap(int64_t, int64_t, int64_t, int64_t, const Bitmap*, int64_t, int64_t,
                         int64_t, int64_t, int64_t) {}
void GLDevice_DrawBitmapRotated(int64_t, int64_t, int64_t, int64_t, const Bitmap*, int64_t,
                                int64_t, int64_t) {}
void GLDevice_DrawBitmapRounded(int64_t, int64_t, int64_t, int64_t, const Bitmap*, int64_t,
                                int64_t, int64_t, int64_t, int64_t, int64_t, int64_t) {}
void GLDevice_DrawBitmapReflection(int64_t, int64_t, int64_t, int64_t, const Bitmap*, int64_t,
                                   int64_t, int64_t, int64_t, int64_t, int64_t) {}
void GLDevice_DrawBitmapSector(int64_t, int64_t, int64_t, int64_t, const Bitmap*, int64_t,
                               int64_t, int64_t, int64_t, int64_t, int64_t, int64_t) {}
void GLDevice_DrawBitmapPerspective(int64_t, int64_t, int64_t, int64_t, const Bitmap*, int64_t,
                                    int64_t, int64_t, int64_t, int64_t, int64_t, int64_t) {}

// Text drawing and preparing render no text and touch no texture or cache.
void GLDevice_DrawText(int64_t, int64_t, const WChar*, int64_t, uint32_t, PlatformFont*,
                       GfxDevice*, int64_t) {}
void GLDevice_PrepareText(int64_t, const WChar*, int64_t, uint32_t, PlatformFont*, GfxDevice*,
                          int64_t) {}
