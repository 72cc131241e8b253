#pragma once
// Bitmaps and the GL framebuffer: textures made from pixels, rendering into
// a bitmap's texture, copying the screen into a texture and reading it back.
// GL window coordinates count rows from the bottom.
#include <cstdint>

struct Bitmap;

// Framebuffer name while rendering goes into the bitmap's texture, 0 when
// that is not possible (then the bitmap has no texture).
uint32_t GLDevice_BeginRenderToTexture(Bitmap* bitmap);
// Ends it (nothing for name 0): the texture holds the picture bottom-up.
void GLDevice_EndRenderToTexture(Bitmap* bitmap, uint32_t framebuffer);
// Copies a framebuffer region into the bitmap's texture (32-bit bitmaps).
void GLDevice_CopyScreenToTexture(Bitmap* bitmap, int64_t x, int64_t y, int64_t width,
                                  int64_t height);
// Reads a framebuffer region into the bitmap's pixel rows from row 0, as GL
// gives them (bottom row first), and marks the bitmap bottom-up. A region
// narrower than the bitmap keeps the bitmap's row stride; what does not fit
// the bitmap is left out.
void GLDevice_ReadPixels(Bitmap* bitmap, int64_t x, int64_t y, int64_t width, int64_t height);
