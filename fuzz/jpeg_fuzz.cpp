// fuzz-layer: graphics
// The JPEG codec on arbitrary bytes, decoded from one whole buffer and again
// through the streaming source over the virtual files; every library error
// must come back through the recovery point with nothing left behind.
#include <cstddef>
#include <cstdint>

#include "graphics/bitmap/bitmap.h"
#include "graphics/codec/codec_jpeg.h"
#include "platform/files/mem_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    const WChar* name = MemFile_Publish(const_cast<uint8_t*>(data), static_cast<int64_t>(size), 1);
    if (!name) return 0;
    WChar path[32];
    WStr_NCpy(path, name, 31);
    path[31] = 0;
    Bitmap* whole = JpegCodec_DecodeFile(path, kJpegWholeFileLimit);
    Bitmap* streamed = JpegCodec_DecodeFile(path, 0);
    // Both roads read the same bytes, so they agree on the size.
    if ((whole == nullptr) != (streamed == nullptr)) __builtin_trap();
    if (whole && (whole->width != streamed->width || whole->height != streamed->height))
        __builtin_trap();
    Bitmap_Destroy(whole);
    Bitmap_Destroy(streamed);
    MemFile_Delete(path);
    return 0;
}
