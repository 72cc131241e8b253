// Rotated and perspective bitmap draws of the software rasteriser.
#include <cmath>

#include "graphics/soft/soft_raster.h"
#include "graphics/soft/soft_raster_internal.h"

namespace {

constexpr double kDegree = M_PI / 180.0;

// The sample at a 16.16 source position: the pixel there, mixed with its
// right, lower and lower-right neighbours where the fraction is above 2.
uint32_t RotatedSample(const Bitmap* bitmap, int64_t X, int64_t Y) {
    // The position is 16.16 fixed point. The integer part picks the pixel, and bits 8..15 give the
    // 0..255 fraction used for mixing.
    int64_t ix = X >> 16;
    int64_t iy = Y >> 16;
    const uint32_t* row = Soft_BitmapRow(bitmap, iy);
    uint32_t sample = row[ix];
    // On the last column or last row there is no right and lower neighbour to read, so the pixel
    // is returned unmixed. This holds even when only one of the two is missing.
    if (ix >= bitmap->width - 1 || iy >= bitmap->height - 1) return sample;
    uint32_t fx = static_cast<uint32_t>(X >> 8) & 0xFF;
    uint32_t fy = static_cast<uint32_t>(Y >> 8) & 0xFF;
    const uint32_t* below = row + bitmap->width;
    // The weight is fx + 1, so it runs from 4 to 256. A fraction of 0..2 is treated as lying
    // exactly on the pixel.
    if (fx > 2) sample = Span_Lerp(sample, row[ix + 1], fx + 1);
    if (fy > 2) {
        uint32_t lower = below[ix];
        if (fx > 2) lower = Span_Lerp(lower, below[ix + 1], fx + 1);
        // The mix along the row is done first, on both rows. The two results are then mixed down
        // by fy.
        sample = Span_Lerp(sample, lower, fy + 1);
    }
    return sample;
}

// Draws the bitmap turned about the rectangle's centre; write(pixel, sample)
// stores one visible sample.
template <class Write>
void DrawRotated(GfxDevice* device, int64_t x, int64_t y, int64_t w, int64_t h,
                 const Bitmap* bitmap, int64_t angle, uint32_t fitWord, Write write) {
    if (!Soft_Readable(bitmap) || w <= 0 || h <= 0) return;
    // Negative angles are brought into 0..359, for example -90 gives -90 + 360 = 270. Angles of
    // 360 or more are left as they are, since cos, sin and the % 180 tests below still hold for
    // them.
    if (angle < 0) angle = angle % 360 + (angle % 360 < 0 ? 360 : 0);
    double bw = static_cast<double>(bitmap->width);
    double bh = static_cast<double>(bitmap->height);
    double mx = 1, my = 1;
    // The low 16 bits pick how the image is scaled, and bit 16 grows the box. mx and my are source
    // pixels per destination pixel. Any fit other than 1, 2 or 3 keeps 1:1.
    int fit = static_cast<int>(fitWord & 0xFFFF);
    if (fit == 2) {
        // The turned image fills the rectangle: a quarter turn lays the
        // image's width along the rectangle's height.
        const bool quarter = angle % 180 == 90;
        mx = (quarter ? bh : bw) / w;
        my = (quarter ? bw : bh) / h;
    } else if (fit == 1 || fit == 3) {
        if (angle % 180 == 90) {
            double t = bw;
            bw = bh;
            bh = t;
        }
        double fy = bh / h;
        double fx = bw / w;
        // With a 200x100 bitmap in a 100x100 rectangle, fx = 2 and fy = 1. Fit 1 takes 2, so the
        // image shows at 100x50 and lies wholly inside the rectangle. Fit 3 takes 1, so it shows
        // at 200x100 and is cropped.
        mx = my = fit == 1 ? (fx > fy ? fx : fy) : (fx < fy ? fx : fy);
    }
    int64_t ax = x + device->originX;
    int64_t ay = y + device->originY;
    // This is the centre, rounded down. For example ax = 10 and w = 5 give 25 / 2 = 12.
    int64_t cx = (ax + ax + w) / 2;
    int64_t cy = (ay + ay + h) / 2;
    SoftBox box;
    if (fitWord & 0x10000) {
        // Grown to the square that holds the turned rectangle's corners.
        int64_t half = static_cast<int64_t>(std::sqrt(w * w / 4.0 + h * h / 4.0) + 0.5);
        // Soft_ClipDest adds the origin itself, so the origin is taken off here first.
        box = Soft_ClipDest(device, cx - half - device->originX, cy - half - device->originY,
                            2 * half, 2 * half);
    } else {
        box = Soft_ClipDest(device, x, y, w, h);
    }
    if (box.Empty()) return;
    double c = std::cos(angle * kDegree);
    double s = std::sin(angle * kDegree);
    // These are the rotation matrix scaled by mx and my, in 16.16. colX and colY are the source
    // step per destination column, and rowX and rowY the step per destination row.
    int64_t colX = static_cast<int64_t>(mx * c * 65536);
    int64_t colY = static_cast<int64_t>(mx * s * 65536);
    int64_t rowX = static_cast<int64_t>(-my * s * 65536);
    int64_t rowY = static_cast<int64_t>(my * c * 65536);
    // The rectangle's centre maps to the bitmap's centre.
    int64_t originX = bitmap->width * 65536 / 2;
    int64_t originY = bitmap->height * 65536 / 2;
    int64_t limitX = bitmap->width * 65536;
    int64_t limitY = bitmap->height * 65536;
    for (int64_t i = box.y0; i < box.y1; ++i) {
        uint32_t* dst = Soft_Row(device, i);
        // Each row's start position is worked out from the row's distance to the centre rather
        // than carried over from the previous row. Only the walk along the row accumulates colX
        // and colY.
        int64_t X = originX + (box.x0 - cx) * colX + (i - cy) * rowX;
        int64_t Y = originY + (box.x0 - cx) * colY + (i - cy) * rowY;
        for (int64_t j = box.x0; j < box.x1; ++j, X += colX, Y += colY) {
            // Positions off the bitmap leave the device pixel as it was. This test also keeps
            // RotatedSample's indices inside the bitmap.
            if (X < 0 || Y < 0 || X >= limitX || Y >= limitY) continue;
            write(dst + j, RotatedSample(bitmap, X, Y));
        }
    }
}

}  // namespace

void Soft_DrawBitmapRotated(GfxDevice* device, int64_t x, int64_t y, int64_t w, int64_t h,
                            const Bitmap* bitmap, int64_t angle, uint32_t fit) {
    // A bitmap without hasAlpha has its samples stored as they are, alpha byte included. Otherwise
    // each sample is plotted by its own alpha.
    bool opaque = bitmap && !bitmap->hasAlpha;
    DrawRotated(device, x, y, w, h, bitmap, angle, fit, [&](uint32_t* pixel, uint32_t sample) {
        if (opaque) {
            *pixel = sample;
        } else {
            Soft_Plot(device, pixel, sample);
        }
    });
}

void Soft_DrawBitmapRotatedStore(GfxDevice* device, int64_t x, int64_t y, int64_t w, int64_t h,
                                 const Bitmap* bitmap, int64_t angle, uint32_t fit) {
    DrawRotated(device, x, y, w, h, bitmap, angle, fit,
                [&](uint32_t* pixel, uint32_t sample) { *pixel = sample; });
}

void Soft_DrawBitmapRotatedAlpha(GfxDevice* device, int64_t x, int64_t y, int64_t w, int64_t h,
                                 const Bitmap* bitmap, int64_t angle, uint32_t fit,
                                 int64_t alpha) {
    // The weight is factor * (sample alpha + 1) >> 8. For example alpha 128 on an opaque sample
    // gives 128 * 256 >> 8 = 128.
    uint32_t factor = static_cast<uint32_t>(alpha) & 0x1FF;
    DrawRotated(device, x, y, w, h, bitmap, angle, fit, [&](uint32_t* pixel, uint32_t sample) {
        Soft_Mix(device, pixel, sample, (factor * ((sample >> 24) + 1)) >> 8);
    });
}

namespace {

// One projected source edge of the perspective draw.
struct ProjectedEdge {
    double x, top, bottom;
};

}  // namespace

void Soft_DrawBitmapPerspective(GfxDevice* device, int64_t dx, int64_t dy, int64_t dw, int64_t dh,
                                const Bitmap* bitmap, int64_t sx, int64_t sw, int64_t pivotX,
                                int64_t pivotY, int64_t angle, int64_t flags, int64_t alpha,
                                const Bitmap* background) {
    if (!Soft_Readable(bitmap) || dh <= 0) return;
    SoftBox area = Soft_VisibleArea(device);
    if (area.Empty()) return;
    // p is the strength, 1..256. For example alpha 255 or -255 gives 256.
    int64_t p = (alpha < 0 ? -alpha : alpha) + 1;
    if (p > 256) p = 256;
    int64_t bw = bitmap->width;
    int64_t bh = bitmap->height;
    // A size of bw + 1 lets an edge sit on bw itself, one past the last column.
    int64_t e0 = Soft_ClampIndex(sx, bw + 1);
    int64_t e1 = Soft_ClampIndex(sx + sw, bw + 1);
    if (e1 <= e0) return;
    double c = std::cos(angle * kDegree);
    double s = std::sin(angle * kDegree);
    if (std::fabs(c) < 1e-9) return;
    // The eye sits 1.8 bitmap widths away. v maps the bitmap's height onto dh.
    double eye = 1.8 * static_cast<double>(bw);
    double v = static_cast<double>(dh) / static_cast<double>(bh);
    double px = static_cast<double>(pivotX);
    double py = static_cast<double>(pivotY);
    ProjectedEdge edges[2];
    for (int i = 0; i < 2; ++i) {
        double e = static_cast<double>(i == 0 ? e0 : e1);
        double depth = eye + s * (e - px);
        // An edge at or behind the eye cannot be projected.
        if (depth <= 1e-9) return;
        // x is foreshortened by the cosine only. top and bottom are pulled toward the pivot row by
        // eye / depth. With s = 0, depth equals eye, so top = 0 and bottom = bh * v, and the edge
        // keeps its full height.
        edges[i] = {(px + (e - px) * c) * v, (py - py * eye / depth) * v,
                    (py + eye * (static_cast<double>(bh) - py) / depth) * v};
    }
    // A negative cosine puts edge 1 on the left, so the two edges are swapped to keep left at or
    // below right.
    if (edges[0].x > edges[1].x) {
        ProjectedEdge t = edges[0];
        edges[0] = edges[1];
        edges[1] = t;
    }
    double left = edges[0].x;
    double right = edges[1].x;
    // Flag 2 scales the whole projection down so that it fits within dw.
    if ((flags & 2) && dw > 0 && right - left > dw) {
        double q = static_cast<double>(dw) / (right - left);
        for (ProjectedEdge& e : edges) e = {e.x * q, e.top * q, e.bottom * q};
        left *= q;
        right *= q;
        v *= q;
    }
    // Source column of the first destination column, and the step per column.
    double u0 = (px + (left / v - px) / c) * 65536;
    double step = 65536 / (v * c);
    // Geometry this far out cannot land on a surface; it is not drawn (and
    // never converted to integers it does not fit).
    const double kFar = 1099511627776.0;  // 2^40
    double extents[] = {right - left, u0, step, edges[0].top, edges[0].bottom, edges[1].top,
                        edges[1].bottom};
    for (double e : extents) {
        if (!(std::fabs(e) < kFar)) return;
    }
    int64_t columns = static_cast<int64_t>(right - left + 0.5);
    if (columns <= 0) return;
    // Flag 1 aligns the drawn columns to the right of dw.
    int64_t startX = ((flags & 1) ? dx + dw - columns : dx) + device->originX;
    int64_t topY = dy + device->originY;
    int64_t u = static_cast<int64_t>(u0);
    int64_t du = static_cast<int64_t>(step);
    bool darken = (flags & 16) != 0;
    bool mirror = (flags & 4) != 0;
    bool hasBackground = Soft_Readable(background);
    // Only the columns that land inside the visible area are walked.
    int64_t firstK = SoftMax(0, area.x0 - startX);
    int64_t endK = SoftMin(columns, area.x1 - startX);
    // The start is computed in 128 bits so that firstK * du cannot overflow. It is rejected when
    // it lies beyond 2^60.
    __int128 first = static_cast<__int128>(u) + static_cast<__int128>(firstK) * du;
    if (first > (int64_t{1} << 60) || first < -(int64_t{1} << 60)) return;
    u = static_cast<int64_t>(first);
    for (int64_t k = firstK; k < endK; ++k, u += du) {
        int64_t col = u >> 16;
        int64_t x = startX + k;
        // Columns whose source column lies outside the bitmap are skipped.
        if (u < 0 || col >= bw) continue;
        // Each column's top and bottom are found by straight interpolation between the two
        // projected edges.
        double t = static_cast<double>(k) / static_cast<double>(columns);
        int64_t y0 = topY + static_cast<int64_t>(edges[0].top + (edges[1].top - edges[0].top) * t);
        int64_t y1 =
            topY + static_cast<int64_t>(edges[0].bottom + (edges[1].bottom - edges[0].bottom) * t);
        int64_t rows = y1 - y0;
        if (rows <= 0) continue;
        // For example bh = 100 and rows = 50 give stepY = 131072, and r = 49 reads row 98. Because
        // r < rows, the row read is always below bh.
        int64_t stepY = bh * 65536 / rows;
        for (int64_t r = SoftMax(0, area.y0 - y0); r < rows && y0 + r < area.y1; ++r) {
            uint32_t src = Soft_BitmapRow(bitmap, (r * stepY) >> 16)[col];
            uint32_t sa = src >> 24;
            // With flag 16, the weight is the source alpha alone and the colour bytes are scaled
            // toward black by p. Otherwise the weight is p * sa >> 8, for example 128 * 255 >> 8 =
            // 127.
            uint32_t weight = darken ? sa : (static_cast<uint32_t>(p) * sa) >> 8;
            if (darken) {
                uint32_t scaled = Span_MixColor(0, src, static_cast<uint32_t>(p));
                src = (src & 0xFF000000u) | scaled;
            }
            uint32_t* pixel = Soft_Row(device, y0 + r) + x;
            // A weight of 255 or more stores the pixel opaque.
            if (weight >= 255) {
                *pixel = src | 0xFF000000u;
            } else {
                Soft_Mix(device, pixel, src, weight);
            }
        }
        if (!mirror) continue;
        // The mirrored copy below the column fades out quadratically.
        int64_t start = (p * 90) >> 7;
        for (int64_t r = SoftMax(0, area.y0 - y1); r < rows && y1 + r < area.y1; ++r) {
            int64_t left2 = rows - r;
            uint32_t ramp = static_cast<uint32_t>(start * left2 * left2 / (rows * rows));
            uint32_t* pixel = Soft_Row(device, y1 + r) + x;
            // Where the background covers the pixel, its pixel is stored first, using the device
            // coordinates as they are. The reflection then mixes over the background rather than
            // over what was on the surface.
            if (hasBackground && x < background->width && y1 + r < background->height) {
                *pixel = Soft_BitmapRow(background, y1 + r)[x];
            }
            // The source rows are read from the bottom up, which mirrors the column.
            uint32_t src = Soft_BitmapRow(bitmap, ((rows - 1 - r) * stepY) >> 16)[col];
            Soft_Mix(device, pixel, src, ((src >> 24) * ramp) >> 8);
        }
    }
}
