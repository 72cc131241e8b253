#pragma once
// A glyph's outline rasterised only where it meets a box of a coverage
// image: a glyph of a huge font is megabytes of coverage, and a text picture
// cut to what a screen shows needs a few rows of it. The rasteriser walks
// the outline within the box's rows alone, so the cost follows the box, not
// the glyph.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>

namespace shellfont {

// A box of image pixels, [x0, x1) x [y0, y1), rows counted downwards.
struct PixelBox {
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
    uint64_t Area() const {
        return Empty() ? 0 : static_cast<uint64_t>(x1 - x0) * static_cast<uint64_t>(y1 - y0);
    }
    bool Meets(const PixelBox& o) const {
        return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1;
    }
    bool Inside(const PixelBox& o) const {
        return x0 >= o.x0 && y0 >= o.y0 && x1 <= o.x1 && y1 <= o.y1;
    }
    PixelBox Intersect(const PixelBox& o) const;
};

// The widest and tallest glyph rasterised, as for FreeType's own rendering:
// the rasteriser hands spans over with 16-bit signed positions.
constexpr int64_t kMaxGlyphSide = 0x7FFF;

// The pixels the outline's control box covers with its origin at
// (originX, baseline) of an image: what FreeType's rendering of it spans.
PixelBox OutlineBox(const FT_Outline& outline, int64_t originX, int64_t baseline);

// Rasterises the outline, its origin at (originX, baseline) of the image
// (rows of stride bytes, top row first), into the box of the image alone,
// with the coverage FreeType's own rendering gives each pixel; where the
// image already has ink the stronger coverage stays. The outline is left as
// it was. Answers the pixels rasterised (the area of the box the glyph
// meets); 0 for a glyph wider or taller than kMaxGlyphSide (not drawn). The
// box must lie inside the image.
uint64_t RenderOutlineClipped(FT_Library library, FT_Outline* outline, int64_t originX,
                              int64_t baseline, const PixelBox& box, uint8_t* image,
                              int64_t stride);

}  // namespace shellfont
