/*
 * Draws bitmaps through the OpenGL ES fixed-function pipeline, turning each shape (strip,
 * rectangle, tile grid, rotated quad, rounded rectangle, reflection, sector) into vertex and
 * texture-coordinate arrays. Most shapes end in DrawTextured. It flushes queued quads, binds the
 * texture, making it if missing, and scales the texture matrix from source pixels to texture
 * space. It turns coordinates over for bottom-up bitmaps, draws, then restores the matrix mode and
 * colour. DrawBitmapRect queues a quad for batching instead, and DrawBitmapRotated sets its own
 * modelview transform with normalised texture coordinates. Rounded and sector shapes are triangle
 * fans mapped onto the source rectangle.
 */
#include "graphics/gl/gl_bitmap_draw.h"

#include <GLES/gl.h>

#include <cmath>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "graphics/gl/gl_device.h"
#include "graphics/gl/gl_quad_batch.h"
#include "graphics/gl/gl_state.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// The texture is a cache of the bitmap's pixels: drawing makes it on first
// use, which is why a bitmap passed for reading may still gain a texture.
Bitmap* Uploadable(const Bitmap* bitmap) { return const_cast<Bitmap*>(bitmap); }

// Binds the bitmap's texture (made when missing); false when there is none.
bool BindBitmap(const Bitmap* bitmap) {
    // Makes the texture on first use; the bitmap record gains a texture id.
    GLDevice_MakeTexture(Uploadable(bitmap));
    if (!bitmap->textureId) return false;
    GLDevice_UseTexturing(true);
    GLDevice_BindTexture(GLDevice_StateCache(), bitmap->textureId);
    // Linear minification smooths bitmaps drawn smaller than their source.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    return true;
}

// A zero texture size means the texture is exactly the bitmap's size; otherwise the texture may be
// larger and coordinates are divided by its own size.
float TextureWidth(const Bitmap* b) {
    return static_cast<float>(b->textureWidth ? b->textureWidth : b->width);
}
float TextureHeight(const Bitmap* b) {
    return static_cast<float>(b->textureHeight ? b->textureHeight : b->height);
}

void SetAlphaColour(int64_t alpha) {
    // A negative alpha darkens: -128 gives grey (0.5, 0.5, 0.5) at full opacity, which the texture
    // is multiplied by.
    if (alpha < 0) {
        float v = static_cast<float>(-alpha) / 255.0f;
        GLDevice_SetColor(GLDevice_StateCache(), v, v, v, 1);
    } else {
        GLDevice_SetColor(GLDevice_StateCache(), 1, 1, 1, static_cast<float>(alpha) / 255.0f);
    }
}

// The core of every bitmap draw: texture coordinates in source pixels.
void DrawTextured(GLenum mode, const float* vertices, const float* texCoords, const float* colors,
                  int64_t count, const Bitmap* bitmap, int64_t alpha) {
    // Alpha 0 draws nothing; any other value, negative included, goes on.
    if (!vertices || !texCoords || !bitmap || alpha == 0 || count <= 0) return;
    // Queued quads are drawn first, so they keep their order under this draw and are not drawn
    // with the texture bound here.
    GLDevice_FlushQuads();
    if (!BindBitmap(bitmap)) return;
    // Turned over for bottom-up bitmaps in a copy: the caller's arrays stay
    // as they were.
    std::vector<float> flipped;
    if (bitmap->bottomUp) {
        flipped.assign(texCoords, texCoords + count * 2);
        const float h = static_cast<float>(bitmap->height);
        // With a bitmap 100 high, source y 20 becomes 80.
        for (int64_t i = 0; i < count; ++i) flipped[i * 2 + 1] = h - flipped[i * 2 + 1];
        texCoords = flipped.data();
    }
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    // Maps source pixels into 0 to 1: with a texture 256 wide, pixel 128 becomes 0.5.
    glScalef(1.0f / TextureWidth(bitmap), 1.0f / TextureHeight(bitmap), 1);
    if (colors) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_FLOAT, 0, colors);
    } else {
        SetAlphaColour(alpha);
    }
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
    glDrawArrays(mode, 0, static_cast<GLsizei>(count));
    // The texture matrix goes back to identity and the mode to modelview, which the other draws
    // expect.
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    if (colors) {
        glDisableClientState(GL_COLOR_ARRAY);
        // GL leaves the current colour undefined after drawing from a colour array, so it is
        // forced back to white rather than set through the state cache.
        GLDevice_ForceWhite();
    } else {
        GLDevice_SetWhite();
    }
}

struct Point {
    float x, y;
};

// Source position of a destination point, mapping the destination
// rectangle linearly onto the source rectangle.
Point ToSource(Point p, int64_t x, int64_t y, int64_t w, int64_t h, int64_t sx, int64_t sy,
               int64_t sw, int64_t sh) {
    // A destination 100 wide at x 10 over a source 50 wide at 0 maps point x 60 to 0 + 50 * 50 /
    // 100 = 25.
    return {static_cast<float>(sx) + (p.x - static_cast<float>(x)) * static_cast<float>(sw) /
                                         static_cast<float>(w),
            static_cast<float>(sy) + (p.y - static_cast<float>(y)) * static_cast<float>(sh) /
                                         static_cast<float>(h)};
}

// Each fan point is its own vertex and, through ToSource, its own texture coordinate, so the
// destination rectangle shows the whole source rectangle.
void DrawFan(const std::vector<Point>& points, int64_t x, int64_t y, int64_t w, int64_t h,
             const Bitmap* bitmap, int64_t sx, int64_t sy, int64_t sw, int64_t sh, int64_t alpha) {
    std::vector<float> v, t;
    v.reserve(points.size() * 2);
    t.reserve(points.size() * 2);
    for (const Point& p : points) {
        Point s = ToSource(p, x, y, w, h, sx, sy, sw, sh);
        v.push_back(p.x);
        v.push_back(p.y);
        t.push_back(s.x);
        t.push_back(s.y);
    }
    DrawTextured(GL_TRIANGLE_FAN, v.data(), t.data(), nullptr, static_cast<int64_t>(points.size()),
                 bitmap, alpha);
}

}  // namespace

void GLDevice_DrawTexturedStrip(const float* vertices, const float* texCoords,
                                const float* colors, int64_t count, const Bitmap* bitmap,
                                int64_t alpha) {
    DrawTextured(GL_TRIANGLE_STRIP, vertices, texCoords, colors, count, bitmap, alpha);
}

void GLDevice_DrawBitmapMesh(const float* vertices, const float* texCoords, int64_t count,
                             const Bitmap* bitmap, int64_t alpha) {
    DrawTextured(GL_TRIANGLE_STRIP, vertices, texCoords, nullptr, count, bitmap, alpha);
}

// Queued: consecutive rectangles of one bitmap at one alpha are drawn together.
void GLDevice_DrawBitmapRect(int64_t x, int64_t y, int64_t w, int64_t h, const Bitmap* bitmap,
                             int64_t sx, int64_t sy, int64_t sw, int64_t sh, int64_t alpha) {
    // Zero sizes or alpha draw nothing; negative sizes are passed on and draw mirrored.
    if (!bitmap || w == 0 || h == 0 || sw == 0 || sh == 0 || alpha == 0) return;
    // The texture is only made here; the batch binds it when the queue is drawn.
    GLDevice_MakeTexture(Uploadable(bitmap));
    if (!bitmap->textureId) return;
    const float l = static_cast<float>(x), t = static_cast<float>(y);
    const float r = static_cast<float>(x + w), b = static_cast<float>(y + h);
    const float sl = static_cast<float>(sx), sr = static_cast<float>(sx + sw);
    float st = static_cast<float>(sy), sb = static_cast<float>(sy + sh);
    // The same turn as in DrawTextured, applied to the two source rows.
    if (bitmap->bottomUp) {
        const float height = static_cast<float>(bitmap->height);
        st = height - st;
        sb = height - sb;
    }
    const float vertices[] = {l, t, r, t, l, b, r, b};
    const float texCoords[] = {sl, st, sr, st, sl, sb, sr, sb};
    // Quads carrying equal state are batched together; the two scale factors do the work of
    // DrawTextured's texture matrix.
    const GLQuadState state{bitmap->textureId, GL_LINEAR, kGLQuadAlpha, alpha,
                            1.0f / TextureWidth(bitmap), 1.0f / TextureHeight(bitmap)};
    GLDevice_QueueQuad(state, vertices, texCoords);
}

void GLDevice_TileBitmap(int64_t x, int64_t y, int64_t w, int64_t h, const Bitmap* bitmap,
                         int64_t sx, int64_t sy, int64_t tw, int64_t th, int64_t alpha) {
    if (!bitmap || w <= 0 || h <= 0 || tw <= 0 || th <= 0 || alpha == 0) return;
    // Whole tiles from (x, y); the last column and row may reach past the
    // rectangle, where the scissor box cuts them. Drawn in batches so a tiny
    // tile over a large area needs no large buffer.
    constexpr size_t kBatchTiles = 1024;
    std::vector<float> v, t;
    v.reserve(kBatchTiles * 12);
    t.reserve(kBatchTiles * 12);
    const float sl = static_cast<float>(sx), st = static_cast<float>(sy);
    const float sr = static_cast<float>(sx + tw), sb = static_cast<float>(sy + th);
    auto flush = [&] {
        if (v.empty()) return;
        DrawTextured(GL_TRIANGLES, v.data(), t.data(), nullptr, static_cast<int64_t>(v.size() / 2),
                     bitmap, alpha);
        v.clear();
        t.clear();
    };
    // Width 100 with tiles 30 wide puts columns at 0, 30, 60 and 90, the last reaching 120.
    for (int64_t top = y; top < y + h; top += th) {
        for (int64_t left = x; left < x + w; left += tw) {
            const float l = static_cast<float>(left), tp = static_cast<float>(top);
            const float r = static_cast<float>(left + tw), b = static_cast<float>(top + th);
            // Two triangles per tile: (l, t), (r, b), (l, b) and (l, t), (r, t), (r, b), with
            // matching source corners.
            const float quad[] = {l, tp, r, b, l, b, l, tp, r, tp, r, b};
            const float tex[] = {sl, st, sr, sb, sl, sb, sl, st, sr, st, sr, sb};
            v.insert(v.end(), quad, quad + 12);
            t.insert(t.end(), tex, tex + 12);
            // 1024 tiles are 12 floats each, so a batch never grows past 12288 floats.
            if (v.size() >= kBatchTiles * 12) flush();
        }
    }
    // Draws the tiles left over after the last full batch.
    flush();
}

void GLDevice_DrawBitmapRotated(int64_t x, int64_t y, int64_t w, int64_t h, const Bitmap* bitmap,
                                int64_t angle, int64_t fit, int64_t alpha) {
    if (!bitmap || w == 0 || h == 0 || bitmap->width <= 0 || bitmap->height <= 0 || alpha == 0) {
        return;
    }
    // The modelview matrix and the bound texture change here, so queued quads are drawn first.
    GLDevice_FlushQuads();
    if (!BindBitmap(bitmap)) return;
    const int64_t iw = bitmap->width, ih = bitmap->height;
    float scaleX = 1, scaleY = 1;
    float left, right, top, bottom;
    // fit 2 stretches a unit square to the rectangle through the scale; 1 and 3 scale the image
    // uniformly; any other value draws the image at its own size.
    if (fit == 2) {
        left = -0.5f;
        right = 0.5f;
        top = -0.5f;
        bottom = 0.5f;
        // The turned image fills the rectangle: after a quarter turn the
        // quad's width lies along the rectangle's height.
        const bool quarter = ((angle % 180) + 180) % 180 == 90;
        scaleX = static_cast<float>(quarter ? h : w);
        scaleY = static_cast<float>(quarter ? w : h);
    } else {
        int64_t sizeW = iw, sizeH = ih;
        if (fit == 1 || fit == 3) {
            // The fit ratio is taken against the turned image; the quad keeps
            // the image's own proportions and is turned afterwards.
            const bool quarter = ((angle % 180) + 180) % 180 == 90;
            const float bw = static_cast<float>(quarter ? ih : iw);
            const float bh = static_cast<float>(quarter ? iw : ih);
            const float rx = static_cast<float>(w) / bw, ry = static_cast<float>(h) / bh;
            // For an image 200 x 100 in a 100 x 100 rectangle at angle 0, rx is 0.5 and ry 1: fit
            // 1 takes 0.5 and draws 100 x 50 inside it, fit 3 takes 1 and draws 200 x 100 over it.
            const float s = fit == 1 ? std::fmin(rx, ry) : std::fmax(rx, ry);
            sizeW = static_cast<int64_t>(s * static_cast<float>(iw));
            sizeH = static_cast<int64_t>(s * static_cast<float>(ih));
        }
        // The quad is centred on the origin; an odd size puts the extra pixel on the right or
        // bottom, so 5 spans -2 to 3.
        left = static_cast<float>(-(sizeW / 2));
        right = static_cast<float>(sizeW - sizeW / 2);
        top = static_cast<float>(-(sizeH / 2));
        bottom = static_cast<float>(sizeH - sizeH / 2);
    }
    // The whole image, in normalised texture coordinates.
    const float umax = bitmap->textureWidth ? static_cast<float>(iw) / bitmap->textureWidth : 1.0f;
    const float vmax = bitmap->textureHeight ? static_cast<float>(ih) / bitmap->textureHeight : 1.0f;
    float vt = 0, vb = vmax;
    if (bitmap->bottomUp) {
        vt = vmax;
        vb = 0;
    }
    const float vertices[] = {left, top, right, top, left, bottom, right, bottom};
    const float texCoords[] = {0, vt, umax, vt, 0, vb, umax, vb};

    glMatrixMode(GL_MODELVIEW);
    // The modelview is replaced outright, not pushed, and is reset to identity after drawing.
    glLoadIdentity();
    glTranslatef(static_cast<float>(x + w / 2), static_cast<float>(y + h / 2), 0);
    // GL applies these to the vertices in reverse: scale first, then rotation about the origin,
    // then the move to the rectangle's centre.
    glRotatef(static_cast<float>(angle), 0, 0, -1);
    glScalef(scaleX, scaleY, 1);
    SetAlphaColour(alpha);
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glLoadIdentity();
    GLDevice_SetWhite();
}

void GLDevice_DrawBitmapRounded(int64_t x, int64_t y, int64_t w, int64_t h, const Bitmap* bitmap,
                                int64_t sx, int64_t sy, int64_t sw, int64_t sh, int64_t rx,
                                int64_t ry, int64_t alpha) {
    if (!bitmap || w == 0 || h == 0 || rx <= 0 || ry <= 0 || alpha == 0) return;
    // The larger radius decides how many segments each corner arc gets.
    const float r = static_cast<float>(rx > ry ? rx : ry);
    // For radius 10, acos(9.6 / 10) is about 0.284 radians, and a quarter turn divided by that is
    // 5.53, so each arc gets 5 segments; the count is clamped to 2 through 18.
    int n = static_cast<int>(std::floor((kPi / 2) / std::acos((r - 0.4f) / r)));
    if (n < 2) n = 2;
    if (n > 18) n = 18;
    const float frx = static_cast<float>(rx), fry = static_cast<float>(ry);
    // Arc centres inset by the radii, in the order top-left, bottom-left, bottom-right, top-right.
    const Point centres[4] = {
        {static_cast<float>(x + rx), static_cast<float>(y + ry)},
        {static_cast<float>(x + rx), static_cast<float>(y + h - ry)},
        {static_cast<float>(x + w - rx), static_cast<float>(y + h - ry)},
        {static_cast<float>(x + w - rx), static_cast<float>(y + ry)},
    };
    std::vector<Point> fan;
    fan.push_back({static_cast<float>(x) + static_cast<float>(w) / 2,
                   static_cast<float>(y) + static_cast<float>(h) / 2});
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k <= n; ++k) {
            const float a = static_cast<float>(i) * kPi / 2 + static_cast<float>(k) * (kPi / 2) / n;
            // On the top-left arc, a = 0 gives the top edge point (cx, cy - ry) and a = pi/2 the
            // left edge point (cx - rx, cy); each next arc starts a quarter turn further on.
            fan.push_back({centres[i].x - frx * std::sin(a), centres[i].y - fry * std::cos(a)});
        }
    }
    // Repeating the first rim point closes the fan.
    fan.push_back(fan[1]);
    DrawFan(fan, x, y, w, h, bitmap, sx, sy, sw, sh, alpha);
}

void GLDevice_DrawBitmapReflection(int64_t x, int64_t y, int64_t w, int64_t h,
                                   const Bitmap* bitmap, int64_t sx, int64_t sy, int64_t sw,
                                   int64_t sh, int64_t alpha, int64_t fade) {
    // Negative alpha or fade draws nothing here, unlike the other draws.
    if (!bitmap || w == 0 || h == 0 || sw == 0 || sh == 0 || alpha <= 0 || fade <= 0) return;
    const float a = static_cast<float>(alpha) / 255.0f;
    float bottomAlpha;
    float sampled = static_cast<float>(sh);
    int64_t drawn = h;
    // A short reflection keeps its height and fades only part way: alpha 255, fade 100 and h 40
    // end at 0.6.
    if (h < fade) {
        bottomAlpha = a * static_cast<float>(fade - h) / static_cast<float>(fade);
    } else {
        // A tall one is cut to fade rows, sampling the same share of the source: h 200, sh 100 and
        // fade 50 sample 25 rows and fade to 0.
        drawn = fade;
        sampled = static_cast<float>(fade) * static_cast<float>(sh) / static_cast<float>(h);
        bottomAlpha = 0;
    }
    const float l = static_cast<float>(x), r = static_cast<float>(x + w);
    const float t = static_cast<float>(y), b = static_cast<float>(y + drawn);
    const float sl = static_cast<float>(sx), sr = static_cast<float>(sx + sw);
    // Upside down: the top row shows the source's bottom edge.
    const float vt = static_cast<float>(sy + sh), vb = vt - sampled;
    const float vertices[] = {l, t, r, t, l, b, r, b};
    const float texCoords[] = {sl, vt, sr, vt, sl, vb, sr, vb};
    // Per-vertex alpha fades from a at the top to bottomAlpha at the bottom; with colours given,
    // alpha itself only gates the draw.
    const float colors[] = {1, 1, 1, a, 1, 1, 1, a, 1, 1, 1, bottomAlpha, 1, 1, 1, bottomAlpha};
    DrawTextured(GL_TRIANGLE_STRIP, vertices, texCoords, colors, 4, bitmap, alpha);
}

void GLDevice_DrawBitmapSector(int64_t x, int64_t y, int64_t w, int64_t h, const Bitmap* bitmap,
                               int64_t sx, int64_t sy, int64_t sw, int64_t sh, int64_t start,
                               int64_t sweep, int64_t alpha) {
    if (!bitmap || w == 0 || h == 0 || sweep == 0 || alpha == 0) return;
    // A negative sweep runs the other way from a new start: start 90 and sweep -30 become start 60
    // and sweep 30.
    if (sweep < 0) {
        start += sweep;
        sweep = -sweep;
    }
    // The start is brought into 0 to 359 so it falls within the first turn of corners.
    start %= 360;
    if (start < 0) start += 360;
    const int64_t end = start + sweep;
    // Corners at their angles (0 up, counter-clockwise): top-right at -d,
    // top-left at d, bottom-left at 180 - d, bottom-right at 180 + d, and so
    // on round again, far enough for any end angle.
    const int64_t d = static_cast<int64_t>(std::atan2(static_cast<double>(w), static_cast<double>(h)) *
                                           180.0 / 3.14159265358979);
    const float l = static_cast<float>(x), t = static_cast<float>(y);
    const float r = static_cast<float>(x + w), b = static_cast<float>(y + h);
    const Point cornerPoints[4] = {{r, t}, {l, t}, {l, b}, {r, b}};
    struct Corner {
        int64_t angle;
        Point p;
    };
    std::vector<Corner> corners;
    // Four turns of corners, in rising angle order, so border and the corner loop work on
    // unwrapped angles.
    for (int turn = 0; turn <= 3; ++turn) {
        const int64_t base = turn * 360;
        corners.push_back({base - d, cornerPoints[0]});
        corners.push_back({base + d, cornerPoints[1]});
        corners.push_back({base + 180 - d, cornerPoints[2]});
        corners.push_back({base + 180 + d, cornerPoints[3]});
    }
    // Interpolates linearly between the two corners whose angles enclose the given angle; in a
    // square, angle 0 lies between -45 and 45 and gives the middle of the top edge.
    auto border = [&](int64_t angle) -> Point {
        for (size_t i = 0; i + 1 < corners.size(); ++i) {
            const Corner& c0 = corners[i];
            const Corner& c1 = corners[i + 1];
            if (angle < c0.angle || angle > c1.angle) continue;
            const float span = static_cast<float>(c1.angle - c0.angle);
            const float f = span > 0 ? static_cast<float>(angle - c0.angle) / span : 0;
            return {c0.p.x + (c1.p.x - c0.p.x) * f, c0.p.y + (c1.p.y - c0.p.y) * f};
        }
        // Only an angle outside every pair of corners reaches this.
        return corners.front().p;
    };
    std::vector<Point> fan;
    fan.push_back({l + static_cast<float>(w) / 2, t + static_cast<float>(h) / 2});
    fan.push_back(border(start));
    // Corners strictly inside the sweep join the fan in rising angle order, between the two border
    // points.
    for (const Corner& c : corners) {
        if (c.angle > start && c.angle < end) fan.push_back(c.p);
    }
    fan.push_back(border(end));
    DrawFan(fan, x, y, w, h, bitmap, sx, sy, sw, sh, alpha);
}
