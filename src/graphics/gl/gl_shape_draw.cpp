// Untextured GL primitives: lines, outlines, fills, pies, soft four-point
// shapes, clearing and single pixels. Every one leaves the GL colour white.
#include <GLES/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "graphics/gl/gl_device.h"
#include "graphics/gl/gl_state.h"
#include "graphics/soft/quad_shape.h"

namespace {

constexpr float kPi = 3.14159265358979f;

float F(int64_t v) { return static_cast<float>(v); }

// One untextured draw in a single colour.
void DrawPlain(GLenum mode, const float* vertices, int count, uint32_t argb) {
    GLDevice_UseTexturing(false);
    GLDevice_SetColorArgb(argb);
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glDrawArrays(mode, 0, count);
    GLDevice_SetWhite();
}

// One untextured draw with a colour per vertex.
void DrawShaded(GLenum mode, const float* vertices, const float* colors, int count) {
    GLDevice_UseTexturing(false);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, 0, colors);
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glDrawArrays(mode, 0, count);
    glDisableClientState(GL_COLOR_ARRAY);
    GLDevice_ForceWhite();
}

struct Rgba {
    float r, g, b, a;
};

Rgba ColourOf(uint32_t argb, float alpha) {
    return {F((argb >> 16) & 0xFF) / 255.0f, F((argb >> 8) & 0xFF) / 255.0f, F(argb & 0xFF) / 255.0f,
            alpha};
}

void Push(std::vector<float>& v, std::vector<float>& c, float x, float y, Rgba colour) {
    v.push_back(x);
    v.push_back(y);
    c.insert(c.end(), {colour.r, colour.g, colour.b, colour.a});
}

void FillQuadRect(int64_t x, int64_t y, int64_t w, int64_t h, uint32_t argb) {
    const float l = F(x), t = F(y), r = F(x + w), b = F(y + h);
    const float vertices[] = {l, t, r, t, l, b, r, b};
    DrawPlain(GL_TRIANGLE_STRIP, vertices, 4, argb);
}

// A GL line with its end points on pixel centres.
void DrawGLLine(int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint32_t color) {
    const float vertices[] = {F(x1) + 0.5f, F(y1) + 0.5f, F(x2) + 0.5f, F(y2) + 0.5f};
    DrawPlain(GL_LINES, vertices, 2, color);
}

}  // namespace

void GLDevice_DrawLine(int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint32_t color) {
    if (x1 == x2 || y1 == y2) {
        // Axis-aligned lines cover exactly the pixels from the first end
        // point up to, not including, the second (one pixel when both are
        // the same), whatever tie rule the driver's line rasteriser has:
        // drawn as a one-pixel-wide rectangle.
        int64_t left = x1, right = x1 + 1, top = y1, bottom = y1 + 1;
        if (x2 > x1) right = x2;
        if (x2 < x1) left = x2 + 1;
        if (y2 > y1) bottom = y2;
        if (y2 < y1) top = y2 + 1;
        FillQuadRect(left, top, right - left, bottom - top, color);
        return;
    }
    DrawGLLine(x1, y1, x2, y2, color);
}

void GLDevice_DrawWideLine(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t width,
                           uint32_t color) {
    glLineWidth(F(width));
    DrawGLLine(x1, y1, x2, y2, color);
    glLineWidth(1);
}

void GLDevice_DrawSoftLine(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t width,
                           int64_t feather, uint32_t color) {
    if (width <= 0) return;
    // The band is offset across the line: along x for steep lines, else y.
    const bool steep = std::llabs(x2 - x1) < std::llabs(y2 - y1);
    const float lo = F(-(width / 2)), hi = F(width - width / 2);
    auto at = [&](int64_t px, int64_t py, float offset, float* out) {
        out[0] = F(px) + (steep ? offset : 0);
        out[1] = F(py) + (steep ? 0 : offset);
    };
    const float a = F(color >> 24) / 255.0f;
    if (feather * 2 > width) feather = (width - 1) / 2;
    if (feather <= 0) {
        float vertices[8];
        at(x1, y1, lo, &vertices[0]);
        at(x2, y2, lo, &vertices[2]);
        at(x1, y1, hi, &vertices[4]);
        at(x2, y2, hi, &vertices[6]);
        DrawPlain(GL_TRIANGLE_STRIP, vertices, 4, color);
        return;
    }
    // Outer edge, inner edge feather pixels in, the other inner edge, the
    // other outer edge; the outer edges at a / (feather + 1).
    const float f = F(feather);
    const float offsets[4] = {lo, lo + f, hi - f, hi};
    const float alphas[4] = {a / (f + 1), a, a, a / (f + 1)};
    float vertices[16];
    float colors[32];
    for (int i = 0; i < 4; ++i) {
        at(x1, y1, offsets[i], &vertices[i * 4]);
        at(x2, y2, offsets[i], &vertices[i * 4 + 2]);
        const Rgba c = ColourOf(color, alphas[i]);
        for (int k = 0; k < 2; ++k) {
            float* cp = &colors[(i * 2 + k) * 4];
            cp[0] = c.r;
            cp[1] = c.g;
            cp[2] = c.b;
            cp[3] = c.a;
        }
    }
    DrawShaded(GL_TRIANGLE_STRIP, vertices, colors, 8);
}

void GLDevice_DrawXorLine(int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint32_t color) {
    glEnable(GL_COLOR_LOGIC_OP);
    glLogicOp(GL_XOR);
    glDisable(GL_BLEND);
    GLDevice_DrawLine(x1, y1, x2, y2, color);
    glDisable(GL_COLOR_LOGIC_OP);
    glEnable(GL_BLEND);
}

void GLDevice_DrawRect(int64_t x, int64_t y, int64_t w, int64_t h, uint32_t color) {
    if (w == 0 || h == 0) return;
    // Four sides, each from its corner up to the next: every outline pixel
    // once, as the software outline draws it.
    GLDevice_DrawLine(x, y, x + w, y, color);
    GLDevice_DrawLine(x + w, y, x + w, y + h, color);
    GLDevice_DrawLine(x + w, y + h, x, y + h, color);
    GLDevice_DrawLine(x, y + h, x, y, color);
}

void GLDevice_FillRect(int64_t x, int64_t y, int64_t w, int64_t h, uint32_t color) {
    if (w == 0 || h == 0) return;
    FillQuadRect(x, y, w, h, color | 0xFF000000u);
}

void GLDevice_FillRectAlpha(int64_t x, int64_t y, int64_t w, int64_t h, uint32_t color,
                            int64_t alpha) {
    if (w == 0 || h == 0 || alpha <= 0) return;
    const uint32_t a = alpha >= 255 ? 0xFFu : static_cast<uint32_t>(alpha);
    FillQuadRect(x, y, w, h, (color & 0xFFFFFFu) | a << 24);
}

void GLDevice_FillPie(int64_t x, int64_t y, int64_t w, int64_t h, int64_t start, int64_t sweep,
                      uint32_t color) {
    if (w <= 0 || h <= 0 || sweep == 0) return;
    const float a0 = F(start) * kPi / 180.0f;
    float turn = F(sweep) * kPi / 180.0f;
    if (std::llabs(sweep) >= 360) turn = 2 * kPi;
    const float hw = F(w) / 2, hh = F(h) / 2;
    const float r = std::fmax(hw, hh);
    const float step = std::fmin(2 * std::acos((r - 0.4f) / r), kPi / 8);
    int n = static_cast<int>(std::floor(std::fabs(turn) / step)) + 2;
    n = std::clamp(n, 4, 72);
    const float cx = F(x) + hw, cy = F(y) + hh;
    std::vector<float> v;
    v.reserve(static_cast<size_t>(n + 2) * 2);
    v.push_back(cx);
    v.push_back(cy);
    // Angle 0 points up; positive angles turn counter-clockwise on screen.
    for (int k = 0; k <= n; ++k) {
        const float a = a0 + F(k) * turn / F(n);
        v.push_back(cx - hw * std::sin(a));
        v.push_back(cy - hh * std::cos(a));
    }
    DrawPlain(GL_TRIANGLE_FAN, v.data(), n + 2, color);
}

void GLDevice_FillQuad(const FillQuadShape* shape, int64_t feather, uint32_t color) {
    if (!shape || shape->p1.x >= shape->p2.x || feather < 0) return;
    const QuadPoint p0 = shape->p0, p1 = shape->p1, p2 = shape->p2, p3 = shape->p3;
    const int64_t a = feather;
    const int64_t width = p2.x - p1.x;
    int64_t gl = shape->featherLeft ? a : 0;
    int64_t gr = shape->featherRight ? a : 0;
    if (gl + gr > width) {
        const int64_t share = gl * width / (gl + gr);
        gr = width - share;
        gl = share;
    }
    // Rounded linear interpolation of an edge's y at x.
    auto edgeY = [](QuadPoint from, QuadPoint to, int64_t x) -> float {
        if (to.x == from.x) return F(from.y);
        return std::round(F(from.y) + F(to.y - from.y) * F(x - from.x) / F(to.x - from.x));
    };
    const float A = F(color >> 24) / 255.0f;
    const Rgba full = ColourOf(color, A), clear = ColourOf(color, 0);
    // The inner band at x: from top + a to bottom - a at full colour, or,
    // where the edges are closer than 2a, collapsed to their middle with
    // the alpha falling off.
    struct Inner {
        float top, bottom;
        Rgba colour;
    };
    auto inner = [&](int64_t x) -> Inner {
        const float top = edgeY(p0, p3, x), bottom = edgeY(p1, p2, x);
        const float fa = F(a);
        if (bottom - top >= 2 * fa) return {top + fa, bottom - fa, full};
        const float middle = (top + bottom) / 2;
        const float alpha = fa > 0 ? A * (bottom - middle) / fa : A;
        return {middle, middle, ColourOf(color, alpha)};
    };
    const int64_t xl = p1.x + gl, xr = p2.x - gr;
    const Inner il = inner(xl), ir = inner(xr);
    std::vector<float> v, c;
    auto strip = [&] {
        DrawShaded(GL_TRIANGLE_STRIP, v.data(), c.data(), static_cast<int>(v.size() / 2));
        v.clear();
        c.clear();
    };
    // A soft side: the column between the side (alpha 0) and the inner band
    // at x, edge to edge, so no corner between the side and the bands is
    // left uncovered.
    auto cap = [&](int64_t side, float sideTop, float sideBottom, int64_t x, const Inner& in) {
        const float top = edgeY(p0, p3, x), bottom = edgeY(p1, p2, x);
        float upper = sideTop + (in.top - top), lower = sideBottom - (bottom - in.bottom);
        if (upper > lower) upper = lower = (sideTop + sideBottom) / 2;
        Push(v, c, F(side), sideTop, clear);
        Push(v, c, F(x), top, clear);
        Push(v, c, F(side), upper, clear);
        Push(v, c, F(x), in.top, in.colour);
        Push(v, c, F(side), lower, clear);
        Push(v, c, F(x), in.bottom, in.colour);
        Push(v, c, F(side), sideBottom, clear);
        Push(v, c, F(x), bottom, clear);
        strip();
    };
    if (shape->featherLeft && gl > 0) cap(p1.x, F(p0.y), F(p1.y), xl, il);
    if (shape->featherRight && gr > 0) cap(p2.x, F(p3.y), F(p2.y), xr, ir);
    if (xr <= xl) return;
    if (a > 0) {
        Push(v, c, F(xl), edgeY(p0, p3, xl), clear);
        Push(v, c, F(xl), il.top, il.colour);
        Push(v, c, F(xr), edgeY(p0, p3, xr), clear);
        Push(v, c, F(xr), ir.top, ir.colour);
        strip();
    }
    Push(v, c, F(xl), il.top, il.colour);
    Push(v, c, F(xl), il.bottom, il.colour);
    Push(v, c, F(xr), ir.top, ir.colour);
    Push(v, c, F(xr), ir.bottom, ir.colour);
    strip();
    if (a > 0) {
        Push(v, c, F(xl), il.bottom, il.colour);
        Push(v, c, F(xl), edgeY(p1, p2, xl), clear);
        Push(v, c, F(xr), ir.bottom, ir.colour);
        Push(v, c, F(xr), edgeY(p1, p2, xr), clear);
        strip();
    }
}

void GLDevice_ClearRect(int64_t x, int64_t y, int64_t w, int64_t h, int transparent) {
    if (w <= 0 || h <= 0) return;
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    FillQuadRect(x, y, w, h, transparent ? 0x00000000u : 0xFF000000u);
    glEnable(GL_BLEND);
    // An opaque surface keeps its alpha: later drawing never changes it.
    if (!transparent) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
}

void GLDevice_SetPixel(int64_t x, int64_t y, uint32_t color) {
    const float vertices[] = {F(x) + 0.5f, F(y) + 0.5f};
    glDisable(GL_BLEND);
    DrawPlain(GL_POINTS, vertices, 1, color);
    glEnable(GL_BLEND);
}
