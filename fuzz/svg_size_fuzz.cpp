// fuzz-layer: graphics
// The size an SVG document's root claims (codec_svg_size.h), read from any
// bytes: the reading stays within them, a claimed size is within bounds,
// and the SVG worker, asked to measure the document (as written, and as the
// codec prepares it, which is what the codec reads the size of), answers
// the size claimed of it whenever it measures it at all.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_root.h"
#include "graphics/codec/codec_svg.h"
#include "graphics/codec/codec_svg_size.h"
#include "graphics/codec/svg_worker_client.h"
#include "platform/base/mem.h"

namespace {

// The worker's measure, when it gives one, is the claim.
void CheckMeasure(const char* text, int64_t length, int64_t width, int64_t height) {
    int64_t w = 0, h = 0;
    const SvgWorkerResult measured =
        SvgWorker_Measure(text, length, SvgWorker_Key(text, length), "fuzz", &w, &h);
    if (measured == SvgWorkerResult::kOk && (w != width || h != height)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzroot::Install("svg_size");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 17)) return 0;
    // A copy of exactly the input's bytes, so that reading past them is seen.
    std::vector<char> text(data, data + size);
    const auto length = static_cast<int64_t>(size);
    int64_t width = 0, height = 0;
    const bool claimed =
        SvgCodec_RootSize(text.empty() ? nullptr : text.data(), length, &width, &height);
    if (claimed) {
        if (width < 1 || height < 1 || width > kSvgRootMostSide || height > kSvgRootMostSide)
            __builtin_trap();
        CheckMeasure(text.data(), length, width, height);
    }
    // The codec reads the size of the text it prepared: a claim there is
    // held against the worker too, and agrees with the text's own.
    int64_t preparedLength = 0;
    char* prepared = SvgCodec_Prepare(text.data(), length, u"ORBITA:\\", &preparedLength);
    if (!prepared) return 0;
    int64_t w = 0, h = 0;
    if (SvgCodec_RootSize(prepared, preparedLength, &w, &h)) {
        if (claimed && (w != width || h != height)) __builtin_trap();
        CheckMeasure(prepared, preparedLength, w, h);
    }
    Mem_Free(prepared);
    return 0;
}
