// fuzz-layer: graphics
// The size an SVG document's root claims (codec_svg_size.h), read from any
// bytes: the reading stays within them, a claimed size is within bounds,
// and the SVG worker, asked to measure the document, answers the size
// claimed whenever it measures it at all. (That the text as the codec
// prepares it claims the same is held by the unit tests.)
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_root.h"
#include "graphics/codec/codec_svg_size.h"
#include "graphics/codec/svg_worker_client.h"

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
    return 0;
}
