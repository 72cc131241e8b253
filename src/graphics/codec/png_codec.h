#pragma once
// PNG reading and writing around libpng: how bytes reach the decoder (whole
// in memory or streamed), how decoded rows of every accepted layout become a
// 32-bit bitmap with bytes R, G, B, A, and how a bitmap is written back.
//
// Accepted: palette and grey images of 1, 2, 4 and 8 bits, grey with alpha,
// RGB and RGBA of 8 bits per sample, interlaced or not. Images with 16 bits
// per sample, or larger than the bitmap limits or kPngMaxPixels, are refused.
// Nothing reaches stderr: libpng's warnings are dropped and its errors end
// the running decode or encode with a failure result.
#include <cstdint>

#include "platform/text/wstr.h"

struct Bitmap;

// Files up to this size are read whole and decoded from memory; larger ones
// are streamed so no second copy of a large file is held.
constexpr int64_t kPngWholeFileLimit = 73727;
// Most pixels a decoded image may have (an 8192 x 4096 picture); a small
// file that claims more is refused before its buffers are made.
constexpr int64_t kPngMaxPixels = int64_t{1} << 25;

// A byte stream the decoder reads or the encoder writes; the virtual files
// plug in here. Unused callbacks may be null.
struct PngStream {
    void* user;
    // Up to length bytes into data: the count read, 0 at the end, -1 on error.
    int64_t (*Read)(void* user, void* data, int64_t length);
    // The count written, -1 on error.
    int64_t (*Write)(void* user, const void* data, int64_t length);
    // Total size in bytes, -1 when unknown.
    int64_t (*Size)(void* user);
    // Releases the stream (closes the file); called once by its owner.
    void (*Close)(void* user);
};

// The input of one decode.
struct PngSource {
    PngStream file;          // the open stream while streaming; Read null once read whole
    uint8_t* buffer;         // the whole file in memory, or null
    int64_t size;            // bytes in the file
    int64_t position;        // read position in the buffer
    uint8_t ownsBuffer;      // the buffer is freed with the source
};

// The decoder's output.
struct PngImage {
    int64_t width, height;
    int64_t bitsPerPixel;    // 8 (indexes or grey levels), 24 (RGB) or 32 (RGBA)
    int64_t paletteSize;     // 2^bit depth for 8-bit-per-pixel images, else 0
    int64_t transparency;    // -1 no usable transparency, 0 palette alpha table
    int32_t rowOrder;        // 0: row pointers run bottom-up through the buffer
    int64_t rowBytes;        // ((width * bitsPerPixel + 63) / 64) * 8
    int64_t imageBytes;      // rowBytes * height
    uint8_t* palette;        // paletteSize x (R, G, B), zero past the file's entries
    uint8_t* paletteAlpha;   // paletteSize alphas (0xFF past the file's entries), or null
    uint8_t** rows;          // height pointers, rows[0] the image's top row
    uint8_t* pixels;         // imageBytes
    int32_t chargedApp;      // the application the pixels are charged to
    uint64_t charged;        // while they are held (PngImage_Alloc)
};

// Sources. Each returns null when there is nothing to read.
// Over a stream: read whole (and the stream closed) when its size is at most
// kPngWholeFileLimit and memory allows, else streamed. The source owns the
// stream from here on, also when null is returned.
PngSource* PngSource_FromStream(const PngStream& stream);
// Over a caller's buffer, which must outlive the source.
PngSource* PngSource_FromMemory(const void* data, int64_t size);
// Over a virtual path (real file, package entry or memory file).
PngSource* PngSource_Open(const WChar* path);
// Bytes read; -1 once the memory buffer is exhausted; from a stream as its Read.
int64_t PngSource_Read(PngSource* source, void* data, int64_t length);
void PngSource_Close(PngSource* source);

// Decoding. Each takes the source (closing it) and returns 1 or 0; the
// caller frees the image with PngImage_Free in either case.
int Png_DecodeSource(PngSource* source, PngImage* image);
int Png_Decode(const WChar* path, PngImage* image);
// Buffers for an image whose width, height, bits per pixel and palette size
// are set; 1, or 0 after freeing everything.
int PngImage_Alloc(PngImage* image);
void PngImage_Free(PngImage* image);
// A 32-bit bitmap made from a decoded image (the image is left as it was).
Bitmap* PngImage_ToBitmap(const PngImage* image);

// Bitmaps straight from PNG bytes.
Bitmap* Bitmap_LoadPngStream(const PngStream& stream);
Bitmap* Bitmap_LoadPngMemory(const void* data, int64_t size);

// Encoding: RGBA when the bitmap has alpha, else RGB; 8 bits per sample, no
// interlacing. 32-, 24- and 16-bit bitmaps with pixels can be written.
int Png_EncodeStream(const Bitmap* bitmap, const PngStream& stream);
// Into a new buffer (Mem_Free) of *size bytes; 1 or 0.
int Png_EncodeMemory(const Bitmap* bitmap, uint8_t** data, int64_t* size);
// Into a file by virtual path, through a temporary file renamed over the old
// one: a failed write keeps the old file and returns 0.
int Png_Encode(const Bitmap* bitmap, const WChar* path);

// Row converters: n pixels of 4 bytes R, G, B, A into RGBA or RGB bytes.
void Png_RowRgba(uint8_t* out, const uint8_t* pixels, const uint8_t* alpha, int64_t n);
void Png_RowRgb(uint8_t* out, const uint8_t* pixels, const uint8_t* alpha, int64_t n);
