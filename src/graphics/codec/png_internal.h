#pragma once
// libpng glue shared by the PNG decoder and encoder.
#include <png.h>

#include "graphics/codec/png_codec.h"

// Reads exactly length bytes, however the source portions them; false when
// it ends or fails first.
bool Png_ReadFully(PngSource* source, uint8_t* data, int64_t length);
// Reads exactly length bytes from the PngSource behind the stream; a short
// read raises a libpng error.
void Png_ReadCallback(png_structp png, png_bytep data, png_size_t length);
// Writes exactly length bytes to the PngStream behind the stream; a short
// write raises a libpng error.
void Png_WriteCallback(png_structp png, png_bytep data, png_size_t length);
// Jumps straight back to the running decode or encode, so that libpng's
// own handler never prints the message.
[[noreturn]] void Png_ErrorCallback(png_structp png, png_const_charp message);
// Drops the warning: nothing of a picture's quirks reaches stderr.
void Png_WarningCallback(png_structp png, png_const_charp message);
// libpng's allocations go through the engine allocator.
png_voidp Png_Malloc(png_structp png, png_alloc_size_t size);
void Png_Free(png_structp png, png_voidp block);
