// fuzz-layer: graphics
// The GIF codec on arbitrary bytes: the screen and image descriptors, the
// frame composition with disposal and interlace, the conversion through the
// colour tables and the restart of animations.
#include <cstddef>
#include <cstdint>

#include "graphics/bitmap/bitmap.h"
#include "graphics/codec/codec_gif.h"
#include "platform/base/mem.h"
#include "platform/files/mem_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    const WChar* name = MemFile_Publish(const_cast<uint8_t*>(data), static_cast<int64_t>(size), 1);
    if (!name) return 0;
    WChar path[32];
    WStr_NCpy(path, name, 31);
    path[31] = 0;
    auto* record = static_cast<GifImage*>(Mem_Calloc(1, sizeof(GifImage)));
    if (record && GifImage_Open(record, path)) {
        // Enough calls to run through a short animation and loop back. Each
        // call makes a picture of the whole screen: a screen near the size
        // bound takes two, so one input stays far inside the run's time
        // limit on a busy machine while small screens still loop.
        const int calls = record->screenWidth * record->screenHeight > (int64_t{1} << 20) ? 2 : 12;
        for (int i = 0; i < calls; ++i) {
            Bitmap* frame = nullptr;
            int64_t info = 0;
            int ok = GifImage_NextFrame(record, &frame, &info);
            if (ok && (!frame || frame->width != record->screenWidth)) __builtin_trap();
            Bitmap_Destroy(frame);
            if (!ok && !record->decoder) break;
        }
    }
    if (record) GifImage_Close(record);
    Mem_Free(record);
    MemFile_Delete(path);
    return 0;
}
