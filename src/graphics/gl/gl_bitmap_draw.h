#pragma once
// The textured strips every GL bitmap draw ends in. Vertices are (x, y)
// pairs in device pixels; texture coordinates are source pixels of the
// bitmap (scaled to the texture here, and turned over for bottom-up
// bitmaps); colours are (r, g, b, a) floats per vertex.
#include <cstdint>

struct Bitmap;

// A triangle strip of the bitmap; nothing without vertices, texture
// coordinates or bitmap, or for alpha 0. Without colours the colour is
// (1, 1, 1, alpha / 255), and a negative alpha darkens instead:
// (-alpha / 255, -alpha / 255, -alpha / 255, 1).
void GLDevice_DrawTexturedStrip(const float* vertices, const float* texCoords,
                                const float* colors, int64_t count, const Bitmap* bitmap,
                                int64_t alpha);
// A strip the caller made, without colours (perspective drawing).
void GLDevice_DrawBitmapMesh(const float* vertices, const float* texCoords, int64_t count,
                             const Bitmap* bitmap, int64_t alpha);
