#pragma once
// The SVG library's own drawing of a document in the test's process: what
// the SVG worker's pixels are held against. The text is given to the
// library as it is, composed as the codec composes a picture (on
// transparent white, bytes red, green, blue, alpha).
#include <cstdint>
#include <memory>
#include <string>

#include "graphics/bitmap/bitmap.h"

namespace testsupport {

struct SvgBitmapDeleter {
    void operator()(Bitmap* b) const { Bitmap_Destroy(b); }
};
using SvgBitmap = std::unique_ptr<Bitmap, SvgBitmapDeleter>;

// The document drawn at width x height (its own size when either is 0);
// null when the library does not take it or has no size for it.
SvgBitmap SvgDrawnInProcess(const std::string& text, int64_t width = 0, int64_t height = 0);
// The document's own size as the library measures it (what the SVG worker
// answers a measure with); false when it does not take it or has no size.
bool SvgMeasuredInProcess(const std::string& text, int64_t* width, int64_t* height);
// The pixels of the bitmap that are not fully transparent.
int64_t SvgPaintedPixels(const Bitmap* bitmap);
// Whether two bitmaps are of one size with the same bytes.
bool SvgSamePixels(const Bitmap* a, const Bitmap* b);

}  // namespace testsupport
