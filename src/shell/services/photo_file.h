#pragma once
// Photos the camera stores: the size rule (a photo larger than 640 x 480 in
// both directions, or 480 x 640 when it is taller than wide, is scaled by
// the larger factor and cropped equally on both sides to exactly that size;
// a smaller one is kept), and JPEG or PNG bytes of a 32-bit bitmap.
#include <cstdint>
#include <string>

struct Bitmap;

// The stored size of a photo of w x h.
void Photo_StoredSize(int64_t w, int64_t h, int64_t* outW, int64_t* outH);
// A new 32-bit bitmap of the photo scaled and cropped to tw x th, centred
// (bilinear); a copy when the sizes agree; null without memory.
Bitmap* Photo_ScaleAndCrop(const Bitmap* photo, int64_t tw, int64_t th);
// The encoded bytes of a 32-bit bitmap; false on failure.
bool Photo_EncodeJpeg(const Bitmap* photo, int quality, std::string* out);
bool Photo_EncodePng(const Bitmap* photo, std::string* out);
// Whether the bytes start like a PNG, JPEG or GIF image.
bool Photo_IsImage(const std::string& bytes);
