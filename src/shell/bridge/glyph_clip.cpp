#include "shell/bridge/glyph_clip.h"

#include FT_OUTLINE_H

#include <algorithm>

namespace shellfont {

namespace {

constexpr int64_t kMaxPiece = 0x4000;

// Where spans land: the box's top-left pixel in the image, and the box.
struct SpanTarget {
    uint8_t* origin;
    int64_t stride;
    int width;
    int height;
};

// The rasteriser counts scanlines upwards from the box's bottom row.
void KeepStronger(int y, int count, const FT_Span* spans, void* user) {
    const auto* target = static_cast<const SpanTarget*>(user);
    const int row = target->height - 1 - y;
    if (row < 0 || row >= target->height) return;
    uint8_t* line = target->origin + static_cast<int64_t>(row) * target->stride;
    for (int i = 0; i < count; ++i) {
        const int from = std::max(0, static_cast<int>(spans[i].x));
        const int to = std::min(target->width, static_cast<int>(spans[i].x) + spans[i].len);
        const uint8_t coverage = spans[i].coverage;
        for (int x = from; x < to; ++x) {
            if (coverage > line[x]) line[x] = coverage;
        }
    }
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
    if (!library || !outline || !image || box.Empty()) return 0;
    // The rasteriser hands spans over with 16-bit signed positions: a larger
    // box is rasterised a piece at a time.
    if (box.x1 - box.x0 > kMaxPiece || box.y1 - box.y0 > kMaxPiece) {
        uint64_t done = 0;
        for (int64_t y = box.y0; y < box.y1; y += kMaxPiece) {
            for (int64_t x = box.x0; x < box.x1; x += kMaxPiece) {
                const PixelBox piece{x, y, std::min(box.x1, x + kMaxPiece),
                                     std::min(box.y1, y + kMaxPiece)};
                done += RenderOutlineClipped(library, outline, originX, baseline, piece, image,
                                             stride);
            }
        }
        return done;
    }
    const int64_t width = box.x1 - box.x0, height = box.y1 - box.y0;
    // Moved by whole pixels, so every pixel keeps the coverage it has at the
    // outline's own place: the box's left column becomes column 0 and its
    // bottom row scanline 0.
    const FT_Pos dx = static_cast<FT_Pos>((originX - box.x0) * 64);
    const FT_Pos dy = static_cast<FT_Pos>((box.y1 - baseline) * 64);
    SpanTarget target{image + box.y0 * stride + box.x0, stride, static_cast<int>(width),
                      static_cast<int>(height)};
    FT_Raster_Params params{};
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = KeepStronger;
    params.user = &target;
    params.clip_box.xMin = 0;
    params.clip_box.yMin = 0;
    params.clip_box.xMax = static_cast<FT_Pos>(width);
    params.clip_box.yMax = static_cast<FT_Pos>(height);
    FT_Outline_Translate(outline, dx, dy);
    FT_Outline_Render(library, outline, &params);
    FT_Outline_Translate(outline, -dx, -dy);
    return box.Area();
}

}  // namespace shellfont
