// A bitmap turned about a vertical axis and seen in perspective, drawn as a
// strip of horizontal slices, with an optional fading mirror image below.
#include <cmath>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "graphics/gl/gl_bitmap_draw.h"
#include "graphics/gl/gl_device.h"

namespace {

// Bits of the flags argument. Any combination may be set: right alignment, shrinking the turned
// strip to fit dw, and the mirrored copy below.
enum : int64_t { kRightAligned = 1, kShrinkToWidth = 2, kMirror = 4 };

// One projected vertical edge of the strip. Its x and its top and bottom y are already scaled by
// dh / bitmap height.
struct Edge {
    float x, top, bottom;  // relative to the drawing position, before placement
};

}  // namespace

void GLDevice_DrawBitmapPerspective(int64_t dx, int64_t dy, int64_t dw, int64_t dh,
                                    const Bitmap* bitmap, int64_t sx, int64_t sw, int64_t pivotX,
                                    int64_t pivotY, int64_t angle, int64_t flags, int64_t alpha) {
    // Nothing is drawn for a null or empty bitmap, a zero alpha or a non-positive height. A
    // negative alpha is not rejected here, because it selects darkening further down.
    if (!bitmap || alpha == 0 || dh <= 0 || bitmap->width <= 0 || bitmap->height <= 0) return;
    const int64_t width = bitmap->width;
    const float H = static_cast<float>(bitmap->height);
    // The source column range, cut to the bitmap.
    const int64_t left = sx < 0 ? 0 : (sx > width ? width : sx);
    // The end column is cut to [0, width] like the start. For example, sx 120 and sw 50 on a
    // 100-wide bitmap give left 100 and right 100, and the next line returns.
    const int64_t right = sx + sw < 0 ? 0 : (sx + sw > width ? width : sx + sw);
    if (right <= left) return;

    // The eye sits 1.8 times the visible column count in front of the bitmap. Because the distance
    // scales with the width, the strength of the perspective does not depend on the bitmap's size.
    const float eye = 1.8f * static_cast<float>(right - left);
    const double radians = static_cast<double>(angle) * 3.14159265358979 / 180.0;
    const float c = static_cast<float>(std::cos(radians));
    const float s = static_cast<float>(std::sin(radians));
    const float px = static_cast<float>(pivotX), py = static_cast<float>(pivotY);
    // The vertical scale from bitmap rows to destination pixels, applied to x as well, so the
    // bitmap keeps its aspect ratio.
    float v = static_cast<float>(dh) / H;

    // Projects one source column about the pivot. At angle 0 (c 1, s 0) the depth is eye, x
    // becomes column times v, the top 0 and the bottom dh. Turned 60 degrees, a 100x50 bitmap with
    // dh 100, pivot (50, 25) and eye 180 has its left edge at depth 136.7, giving x 50 and y -15.8
    // to 115.8. Its right edge is at depth 223.3, giving x 150 and y 9.7 to 90.3, so the nearer
    // edge is the taller one.
    auto project = [&](int64_t column, Edge* edge) {
        const float e = static_cast<float>(column) - px;
        const float depth = eye + s * e;
        // This needs s * (column - pivotX) near -eye, which can only happen when the pivot lies at
        // least eye columns away from the column.
        if (depth <= 1e-3f) return false;  // behind the eye: nothing sensible to draw
        edge->x = (px + e * c) * v;
        edge->top = (py - py * eye / depth) * v;
        edge->bottom = (py + eye * (H - py) / depth) * v;
        return true;
    };
    Edge l, r;
    // If either edge is behind the eye, the whole bitmap is skipped.
    if (!project(left, &l) || !project(right, &r)) return;

    // The strip is shrunk only when it is wider than dw. All edge coordinates, heights included,
    // are scaled by the same factor, so the shape keeps its proportions.
    if (flags & kShrinkToWidth) {
        const float turned = std::fabs(r.x - l.x);
        if (turned > static_cast<float>(dw) && turned > 0) {
            const float f = static_cast<float>(dw) / turned;
            for (Edge* e : {&l, &r}) {
                e->x *= f;
                e->top *= f;
                e->bottom *= f;
            }
            v *= f;
        }
    }
    // Right alignment puts the rightmost edge at dx + dw, otherwise the leftmost edge is put at
    // dx. Either edge may be the leftmost, since c turns negative past 90 degrees.
    const float offset = (flags & kRightAligned)
                             ? static_cast<float>(dx + dw) - std::fmax(l.x, r.x)
                             : static_cast<float>(dx) - std::fmin(l.x, r.x);
    const float top = static_cast<float>(dy);

    // Short strips use 6 slices and taller ones 16. Each slice row k contributes its left vertex,
    // then its right one, so the rows zigzag into one triangle strip.
    const int slices = dh < 36 ? 6 : 16;
    // Two vertices per row boundary: 7 rows give 14 vertices for 6 slices, and 17 rows give 34 for
    // 16. Each vertex takes two floats.
    const size_t count = static_cast<size_t>(slices + 1) * 2;
    std::vector<float> vertices(count * 2), texCoords(count * 2);
    const float uL = static_cast<float>(left), uR = static_cast<float>(right);
    // Texture coordinates are in texels: columns left to right across, and rows 0 to H down as f
    // goes from 0 to 1.
    for (int k = 0; k <= slices; ++k) {
        const float f = static_cast<float>(k) / static_cast<float>(slices);
        float* vp = &vertices[static_cast<size_t>(k) * 4];
        float* tp = &texCoords[static_cast<size_t>(k) * 4];
        vp[0] = offset + l.x;
        vp[1] = top + l.top + (l.bottom - l.top) * f;
        vp[2] = offset + r.x;
        vp[3] = top + r.top + (r.bottom - r.top) * f;
        tp[0] = uL;
        tp[1] = H * f;
        tp[2] = uR;
        tp[3] = H * f;
    }
    // A negative alpha darkens; the plain strip takes the alpha as it is.
    if (alpha < 0) {
        // The darkening path passes no per-vertex colours, so the strip is drawn with the negative
        // alpha alone.
        GLDevice_DrawTexturedStrip(vertices.data(), texCoords.data(), nullptr,
                                   static_cast<int64_t>(count), bitmap, alpha);
    } else {
        GLDevice_DrawBitmapMesh(vertices.data(), texCoords.data(), static_cast<int64_t>(count),
                                bitmap, alpha);
    }

    if (!(flags & kMirror)) return;
    // The same shape again directly below, the texture read upwards, fading
    // from half alpha at its top.
    const float grey = alpha < 0 ? static_cast<float>(-alpha) / 255.0f : 1.0f;
    // The mirror's alpha ramp is scaled by the alpha when positive, and by 1 when darkening,
    // because the darkening is carried by the grey level instead.
    const float scale = alpha < 0 ? 1.0f : static_cast<float>(alpha) / 255.0f;
    std::vector<float> colors(count * 4);
    for (int k = 0; k <= slices; ++k) {
        const float f = static_cast<float>(k) / static_cast<float>(slices);
        float* vp = &vertices[static_cast<size_t>(k) * 4];
        float* tp = &texCoords[static_cast<size_t>(k) * 4];
        // The mirror starts one pixel below each edge's bottom and spans that edge's height again.
        vp[1] = top + l.bottom + 1 + (l.bottom - l.top) * f;
        vp[3] = top + r.bottom + 1 + (r.bottom - r.top) * f;
        tp[1] = H * (1 - f);
        tp[3] = H * (1 - f);
        // The mirror fades from half of scale at its top to 0 at f = 5/6, and stays at 0 below
        // that. With alpha 255, the row at f 0.5 gets 0.2.
        float a = (0.5f - 0.6f * f) * scale;
        if (a < 0) a = 0;
        for (int side = 0; side < 2; ++side) {
            float* cp = &colors[static_cast<size_t>(k) * 8 + static_cast<size_t>(side) * 4];
            cp[0] = cp[1] = cp[2] = grey;
            cp[3] = a;
        }
    }
    // Drawn after the main strip with the same vertex and texture arrays, now rewritten for the
    // mirror. The arrays are reused, so the main strip must be submitted before the loop above
    // changes them.
    GLDevice_DrawTexturedStrip(vertices.data(), texCoords.data(), colors.data(),
                               static_cast<int64_t>(count), bitmap, alpha);
}
