// fuzz-layer: graphics
// SVG files as the codec opens them from the virtual files: the document is
// handed to the SVG worker, which prepares it for the renderer (entities
// expanded, only elements and attributes kept, picture references rewritten
// into inline data: a small PNG beside the document is there to be
// referenced, as "p.png", read by the engine once the worker named it),
// measures and draws it at a small size the first byte picks (with each
// fit), and it is closed again. The preparation alone (the worker's code,
// run in this process with the pictures read here) is also run over the
// text: what it gives must again be a document it accepts, unchanged, with
// no character data left.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_root.h"
#include "graphics/bitmap/bitmap.h"
#include "graphics/codec/codec_svg.h"
#include "platform/base/mem.h"

namespace {

// A 2x2 RGBA PNG.
const unsigned char kPicture[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44,
    0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72,
    0xB6, 0x0D, 0x24, 0x00, 0x00, 0x00, 0x11, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8,
    0xCF, 0xC0, 0xF0, 0x1F, 0x84, 0x19, 0x60, 0x0C, 0x00, 0x47, 0xCA, 0x07, 0xF9, 0x67, 0x59,
    0x6E, 0xB7, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzroot::Install("svg");
    fuzzroot::Write("pictures/p.png", kPicture, sizeof kPicture);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 16)) return 0;
    const int64_t side = 1 + data[0] % 48;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    // The preparation over a terminated text.
    int64_t length = 0;
    char* prepared = SvgCodec_Prepare(text.c_str(), static_cast<int64_t>(text.size()),
                                      u"ORBITA:\\pictures\\", &length);
    if (prepared) {
        if (length <= 0) __builtin_trap();
        // Elements and attributes only: no character data between tags (the
        // writer ends its last line).
        int64_t end = length;
        while (end > 0 && prepared[end - 1] == '\n') --end;
        for (int64_t i = 0; i + 1 < end; ++i)
            if (prepared[i] == '>' && prepared[i + 1] != '<') __builtin_trap();
        int64_t again = 0;
        char* twice = SvgCodec_Prepare(prepared, length, u"ORBITA:\\pictures\\", &again);
        if (!twice || again != length || memcmp(twice, prepared, static_cast<size_t>(length)) != 0)
            __builtin_trap();
        Mem_Free(twice);
        Mem_Free(prepared);
    }

    if (!fuzzroot::Write("pictures/d.svg", text.data(), text.size())) return 0;
    SvgDocument* document = SvgCodec_Open(u"ORBITA:\\pictures\\d.svg");
    if (!document) return 0;
    if (document->width < 1 || document->height < 1) __builtin_trap();
    for (int fit = 0; fit < 4; ++fit) {
        Bitmap* bitmap = SvgCodec_Render(document, side, side + fit, fit);
        if (bitmap && (Bitmap_GetWidth(bitmap) < 1 || Bitmap_GetHeight(bitmap) < 1))
            __builtin_trap();
        if (bitmap && fit == 1 &&
            (Bitmap_GetWidth(bitmap) != side || Bitmap_GetHeight(bitmap) != side + fit))
            __builtin_trap();
        Bitmap_Destroy(bitmap);
    }
    SvgCodec_Close(document);
    return 0;
}
