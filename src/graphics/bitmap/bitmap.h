#pragma once
// The engine's one image buffer and the plain functions that create, copy,
// transform, filter, mask and free it.
//
// Rows are padded to 4 bytes. A 32-bit pixel is four bytes R, G, B, A in
// memory; other depths keep alpha in a separate plane whose rows are the width
// rounded up to an even number of bytes. A bitmap handed out by a function
// here belongs to the caller, who frees it with Bitmap_Destroy.
#include <cstdint>

#include "platform/text/wstr.h"

struct Bitmap {
    int64_t width;
    int64_t height;
    uint8_t* pixels;         // rows of Bitmap_Stride bytes; null in a GL surface bitmap
    uint8_t* alpha;          // alpha plane, depths other than 32 only; null = opaque
    uint16_t* palette;       // RGB565 entries, 2^depth of them, depths 1 to 8
    uint8_t depth;           // 32, 24, 16 or 1 to 8 bits per pixel
    uint8_t hasAlpha;        // some pixel may be less than opaque
    uint8_t bottomUp;        // rows (or the texture) hold the image upside down
    uint32_t textureId;      // GL texture holding the image, 0 for none
    uint16_t textureWidth;   // texture image size, 0 for none
    uint16_t textureHeight;
    // The planes' bytes charged to the application the bitmap was made for
    // (Bitmap_ChargePlanes); given back when it is destroyed.
    int32_t chargedApp;
    uint64_t charged;
    // The texture's bytes (what GL allocates for it) charged to the
    // application that was acting when it was made; given back when the
    // texture is deleted.
    int32_t textureApp;
    uint64_t textureCharged;
};

// Widest row a bitmap may have: the stride is a 16-bit quantity, so a 32-bit
// bitmap is at most 16383 pixels wide. Wider requests are refused.
constexpr int64_t kBitmapMaxStride = 65532;
// Tallest bitmap accepted; keeps height x stride far from overflow and bounds
// what a downloaded image can make the engine allocate.
constexpr int64_t kBitmapMaxHeight = 16384;

// Row stride in bytes for a width and depth: ((width * depth + 7) / 8 + 3)
// rounded down to a multiple of 4; -1 when it would exceed kBitmapMaxStride
// or the width is negative.
int64_t Bitmap_StrideFor(int64_t width, int depth);
// The stride of an existing bitmap (0 for null).
int64_t Bitmap_Stride(const Bitmap* bitmap);
// Bytes per row of an alpha plane or mask: the width rounded up to even.
int64_t Bitmap_AlphaStride(int64_t width);

// New bitmap with zeroed pixels (transparent black); depth 0 means 32. Depths
// other than 32 get a zeroed alpha plane. Null for a negative size, a depth
// the record cannot carry, a row wider than kBitmapMaxStride, a height above
// kBitmapMaxHeight or exhausted memory.
Bitmap* Bitmap_CreateWithDepth(int64_t width, int64_t height, int depth);
// Charges the bytes the bitmap's planes take at its present size and depth to
// the acting application (app_ledger.h) before they are allocated, giving
// back what it held: every picture a page makes the engine decode, scale,
// copy or draw into counts against its ceiling. false, and the charge as it
// was, when they do not fit.
bool Bitmap_ChargePlanes(Bitmap* bitmap);
// Charges the bytes of a texture image of width x height (four bytes a
// texel, what GL allocates for it) to the acting application before the
// texture is made or given that size, giving back what the bitmap's texture
// held: a picture a page has drawn through GL counts twice, its pixels and
// its texture. false, and the charge as it was, when they do not fit (the
// texture is then not made, and the picture draws as missing).
bool Bitmap_ChargeTexture(Bitmap* bitmap, int64_t width, int64_t height);
// Gives back the texture's charge: where its texture is deleted.
void Bitmap_ReturnTextureCharge(Bitmap* bitmap);
// Frees pixels, alpha plane, palette and texture, then the record; null-safe.
// Returns null.
Bitmap* Bitmap_Destroy(Bitmap* bitmap);
void Bitmap_ReleaseTexture(Bitmap* bitmap);
int64_t Bitmap_GetWidth(const Bitmap* bitmap);
int64_t Bitmap_GetHeight(const Bitmap* bitmap);

// Recolours palettes and 16-bit pixels; 24- and 32-bit bitmaps are unchanged.
int Bitmap_Colorize(Bitmap* bitmap, uint32_t color);
// Maps the channels of palettes and 16-bit pixels through 256-byte tables
// (null leaves a channel); 24- and 32-bit bitmaps are unchanged.
int Bitmap_ApplyLut(Bitmap* bitmap, const uint8_t* red, const uint8_t* green,
                    const uint8_t* blue);

enum : int { kBitmapFillAlpha = 1, kBitmapFillColor = 2 };
// Fills the planes chosen by flags with an ARGB colour.
int Bitmap_Fill(Bitmap* bitmap, uint32_t argb, int flags);

// Writes an 8-bit mask into the alpha of the covered pixels; mode 0 sets,
// below 0 keeps the minimum, above 0 keeps the maximum. The mask rectangle
// may lie partly outside the bitmap.
int Bitmap_SetAlphaMask(Bitmap* bitmap, int64_t x, int64_t y, const uint8_t* mask,
                        int64_t maskWidth, int64_t maskHeight, int mode);
// New mask (Mem_Free) of the bitmap's alpha, rows of even width.
uint8_t* Bitmap_GetAlphaMask(const Bitmap* bitmap);

// Copy of the pixels and the alpha plane; the palette and texture are not
// copied. A buffer that cannot be had is left absent in the copy.
Bitmap* Bitmap_Clone(const Bitmap* bitmap);

// New bitmap holding a region of the source with an effect applied (codes
// 2 to 12; 1 and 13 upwards copy). Null for a null source, code 0, or an
// origin outside the source.
Bitmap* Bitmap_CopyRegion(const Bitmap* source, int64_t x, int64_t y, int64_t width,
                          int64_t height, uint32_t effect, const Bitmap* overlay);

// Turns the bitmap in place by a multiple of 90 degrees (positive turns
// counterclockwise on screen). 1 when done or nothing to do, 0 for other
// angles, a null bitmap or exhausted memory (the bitmap is then unchanged).
int Bitmap_Rotate(Bitmap* bitmap, int64_t angle);

// Fills a 256-entry tone table from control points (x, y pairs, increasing x).
void Bitmap_BuildCurveTable(const int64_t* points, int64_t count, uint8_t table[256]);

// ---- Scaling and stretching (software) ----
enum : int { kScaleIndependent = 1, kScaleAllowGrow = 2, kScaleKeepSize = 4 };
// New bitmap of the scaled image (bilinear for 32-bit, nearest for 16-bit),
// centred in a transparent-white result. A size outside 1..65535 means the
// source size. Null for other depths or when the result would not fit the
// bitmap limits.
Bitmap* Bitmap_Scale(const Bitmap* bitmap, int64_t width, int64_t height, int flags);
// Stretches the whole source into the destination rectangle at the alpha;
// 0 for null bitmaps, mismatched depths or an empty rectangle, else 1.
int Bitmap_StretchBlit(Bitmap* destination, int64_t x, int64_t y, int64_t w, int64_t h,
                       const Bitmap* source, int alpha);

// ---- Files (PNG) ----
// Null for a null or empty path, else Bitmap_LoadPng.
Bitmap* Bitmap_LoadFile(const WChar* path);
// New 32-bit bitmap decoded from a PNG file, or null.
Bitmap* Bitmap_LoadPng(const WChar* path);
// 1 when the PNG file was written; a failed save keeps any old file.
int Bitmap_SavePng(const Bitmap* bitmap, const WChar* path);
// Saves a scaled copy (Bitmap_Scale) as PNG; 0 for a null or empty path or
// a bitmap without pixels.
int Bitmap_SaveScaledPng(const Bitmap* bitmap, const WChar* path, int64_t width, int64_t height,
                         int flags);
