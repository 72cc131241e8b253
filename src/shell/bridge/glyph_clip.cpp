#include "shell/bridge/glyph_clip.h"

#include FT_OUTLINE_H

#include <algorithm>

namespace shellfont {

namespace {

// Where spans land: the image, and the glyph box's bottom-left pixel, from
// which the rasteriser counts its columns rightwards and scanlines upwards.
struct SpanTarget {
    uint8_t* image;
    int64_t stride;
    int64_t left;
    int64_t bottomRow;
    PixelBox box;
};

void KeepStronger(int y, int count, const FT_Span* spans, void* user) {
    const auto* target = static_cast<const SpanTarget*>(user);
    const int64_t row = target->bottomRow - y;
    if (row < target->box.y0 || row >= target->box.y1) return;
    uint8_t* line = target->image + row * target->stride;
    for (int i = 0; i < count; ++i) {
        const int64_t from = std::max(target->box.x0, target->left + spans[i].x);
        const int64_t to = std::min(target->box.x1, target->left + spans[i].x + spans[i].len);
        const uint8_t coverage = spans[i].coverage;
        for (int64_t x = from; x < to; ++x) {
            if (coverage > line[x]) line[x] = coverage;
        }
    }
}

// Rasterises the outline (placed at the glyph box's bottom-left pixel) into
// the part of the image the box covers. FreeType's renderer keeps a fixed
// pool of cells for the rows it works on, and a row of a glyph thousands of
// pixels wide can need more of them than it has (it gives up, drawing
// nothing more): the box is then drawn again in halves, each of whose rows
// holds fewer cells. The coverage of each pixel does not depend on where
// the box is cut, and what was drawn before the renderer gave up is drawn
// again the same.
void RenderWithin(FT_Library library, FT_Outline* outline, SpanTarget* target,
                  const PixelBox& glyph, const PixelBox& box) {
    target->box = box;
    FT_Raster_Params params{};
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = KeepStronger;
    params.user = target;
    params.clip_box.xMin = static_cast<FT_Pos>(box.x0 - glyph.x0);
    params.clip_box.xMax = static_cast<FT_Pos>(box.x1 - glyph.x0);
    params.clip_box.yMin = static_cast<FT_Pos>(glyph.y1 - box.y1);
    params.clip_box.yMax = static_cast<FT_Pos>(glyph.y1 - box.y0);
    if (FT_Outline_Render(library, outline, &params) != FT_Err_Raster_Overflow) return;
    PixelBox first = box, second = box;
    if (box.x1 - box.x0 > 1) {
        first.x1 = second.x0 = box.x0 + (box.x1 - box.x0) / 2;
    } else if (box.y1 - box.y0 > 1) {
        first.y1 = second.y0 = box.y0 + (box.y1 - box.y0) / 2;
    } else {
        return;
    }
    RenderWithin(library, outline, target, glyph, first);
    RenderWithin(library, outline, target, glyph, second);
}

}  // namespace

PixelBox PixelBox::Intersect(const PixelBox& o) const {
    PixelBox r{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    if (r.Empty()) return PixelBox{};
    return r;
}

PixelBox OutlineBox(const FT_Outline& outline, int64_t originX, int64_t baseline) {
    FT_BBox cbox;
    FT_Outline_Get_CBox(&outline, &cbox);
    // Whole pixels around the control box, as the renderer sizes its bitmap.
    return PixelBox{originX + (cbox.xMin >> 6), baseline - ((cbox.yMax + 63) >> 6),
                    originX + ((cbox.xMax + 63) >> 6), baseline - (cbox.yMin >> 6)};
}

uint64_t RenderOutlineClipped(FT_Library library, FT_Outline* outline, int64_t originX,
                              int64_t baseline, const PixelBox& box, uint8_t* image,
                              int64_t stride) {
    if (!library || !outline || !image) return 0;
    const PixelBox glyph = OutlineBox(*outline, originX, baseline);
    const PixelBox shown = glyph.Intersect(box);
    // FreeType renders no glyph wider or taller than this either.
    if (shown.Empty() || glyph.x1 - glyph.x0 > kMaxGlyphSide || glyph.y1 - glyph.y0 > kMaxGlyphSide)
        return 0;
    // Placed as FreeType's own rendering places it, the glyph box's
    // bottom-left pixel at the rasteriser's origin: its arithmetic rounds
    // differently where coordinates are negative, and the coverage must be
    // the same to the last level.
    const FT_Pos dx = static_cast<FT_Pos>((originX - glyph.x0) * 64);
    const FT_Pos dy = static_cast<FT_Pos>((glyph.y1 - baseline) * 64);
    SpanTarget target{image, stride, glyph.x0, glyph.y1 - 1, shown};
    FT_Outline_Translate(outline, dx, dy);
    RenderWithin(library, outline, &target, glyph, shown);
    FT_Outline_Translate(outline, -dx, -dy);
    return shown.Area();
}

}  // namespace shellfont
