// fuzz-layer: graphics
// The engine's PNG reader on arbitrary bytes, from memory and streamed, and
// a re-encode of whatever it accepts.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "graphics/bitmap/bitmap.h"
#include "graphics/codec/png_codec.h"
#include "platform/base/mem.h"

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    size_t at;
};

// Odd-sized portions, so the streamed path sees reads split anywhere.
int64_t ReadSome(void* user, void* out, int64_t length) {
    auto* in = static_cast<Input*>(user);
    size_t left = in->size - in->at;
    size_t n = static_cast<size_t>(length) < left ? static_cast<size_t>(length) : left;
    if (n > 7) n = 7;
    std::memcpy(out, in->data + in->at, n);
    in->at += n;
    return static_cast<int64_t>(n);
}

int64_t UnknownSize(void*) { return -1; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bitmap* whole = Bitmap_LoadPngMemory(data, static_cast<int64_t>(size));
    Input input{data, size, 0};
    PngStream stream{&input, ReadSome, nullptr, UnknownSize, nullptr};
    Bitmap* streamed = Bitmap_LoadPngStream(stream);
    // Both roads read the same bytes, so they agree.
    if ((whole == nullptr) != (streamed == nullptr)) __builtin_trap();
    if (whole) {
        uint64_t bytes = static_cast<uint64_t>(Bitmap_Stride(whole) * whole->height);
        if (whole->width != streamed->width || whole->height != streamed->height ||
            Mem_Compare(whole->pixels, streamed->pixels, bytes) != 0) {
            __builtin_trap();
        }
        uint8_t* encoded = nullptr;
        int64_t encodedSize = 0;
        if (Png_EncodeMemory(whole, &encoded, &encodedSize)) {
            Bitmap* again = Bitmap_LoadPngMemory(encoded, encodedSize);
            if (!again || Mem_Compare(again->pixels, whole->pixels, bytes) != 0) __builtin_trap();
            Bitmap_Destroy(again);
            Mem_Free(encoded);
        }
    }
    Bitmap_Destroy(whole);
    Bitmap_Destroy(streamed);
    return 0;
}
