#pragma once
// "GifPlugin": the GIF image codec component. Frames are composed in 8-bit
// colour indexes on a canvas of the logical screen's size (bounded as every
// decoded picture is) and converted to a 32-bit bitmap once per frame; an animation
// loops for as long as it is asked for frames.
#include <cstdint>

#include "graphics/codec/image_codec.h"

struct Bitmap;
struct FileHandle;
struct GifFileType;
struct ColorMapObject;

// The codec's image handle.
struct GifImage {
    FileHandle* file;
    uint8_t* canvas;       // one index per screen pixel, rows of `row` bytes
    uint8_t* saved;        // the state the next frame is drawn on
    uint8_t* line;         // one canvas row
    GifFileType* decoder;  // null once the image is exhausted or broken
    // The canvas: the logical screen. The file's screen size is kept to
    // recognise the file when an animation starts again.
    int64_t screenWidth, screenHeight;
    int64_t fileScreenWidth, fileScreenHeight;
    int64_t row;           // screen width rounded up to a multiple of 4
    int64_t imagesRead;    // images the current decoder has read
};

// Registers the class "GifPlugin"; 1.
int RegisterGifPlugin();

// 1 with the record ready for frames, 0 (the caller then closes it).
int GifImage_Open(GifImage* record, const WChar* path);
// The decoder's read function.
int GifImage_Read(GifFileType* decoder, uint8_t* buffer, int count);
// The next frame into *bitmap (a new bitmap when it holds none), its delay in
// ms into *frameInfo; 1 or 0. A damaged record or frame answers 0 without a
// bitmap and the next call reads on after it; an image outside the screen is
// passed over the same way.
int GifImage_NextFrame(GifImage* record, Bitmap** bitmap, int64_t* frameInfo);
// The canvas as a 32-bit bitmap; pixels of the transparent index (-1: none)
// become 0 in all four bytes. Indexes beyond the colour table read entry 0.
int GifImage_ToBitmap(GifImage* record, Bitmap** bitmap, int64_t width, int64_t height,
                      int transparent, const ColorMapObject* colors);
// Frees the buffers, closes the decoder and the file; the record stays.
void GifImage_Close(GifImage* record);
