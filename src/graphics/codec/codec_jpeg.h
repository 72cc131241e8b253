#pragma once
// "CodecJpeg": the JPEG image codec component, and the only codec that also
// writes files ("save_file", "save_file_opt"). Decoding favours speed (fast
// integer DCT, no fancy upsampling, no block smoothing); files up to 256 KB
// are read whole and decoded from memory, larger ones streamed in 4 KB reads.
//
// The library leaves through Jpeg_ErrorExit by longjmp to the decode or
// encode that called it, which then frees what it holds and fails; the
// library's messages are not printed (damaged images are ordinary input).
#include <cstdint>

#include "graphics/codec/image_codec.h"

struct Bitmap;

// Files up to this size are decoded from one whole-file buffer.
constexpr int64_t kJpegWholeFileLimit = 0x40000;
// A progressive file of more scans than this is refused: each scan costs a
// pass over the whole picture, so a small file repeating one scan could hold
// the decoding thread for many seconds. Files of the usual writers have about
// ten.
constexpr int kJpegMaxScans = 100;
// Quality used when none in 1..100 is given.
constexpr int kJpegDefaultQuality = 80;

// Registers the class "CodecJpeg"; 1.
int RegisterCodecJpeg();

// A new 32-bit bitmap (bytes R, G, B, 255), or null.
Bitmap* JpegCodec_Decode(const WChar* path);
// The same, reading files of at most wholeFileLimit bytes whole and larger
// ones through the streaming source.
Bitmap* JpegCodec_DecodeFile(const WChar* path, int64_t wholeFileLimit);
// Writes a 32-, 24- or 16-bit bitmap as a baseline JPEG file at the quality
// (80 when outside 1..100), through a temporary file renamed over the target:
// 1 written, 0 with any old file kept.
int JpegCodec_Encode(const Bitmap* bitmap, const WChar* path, int quality);
struct JpegSaveOptions {
    int64_t width, height, flags, quality;
};
// Encodes a copy scaled by Bitmap_Scale; 0 without options, pixels or path.
int JpegCodec_EncodeScaled(const Bitmap* bitmap, const WChar* path,
                           const JpegSaveOptions* options);
