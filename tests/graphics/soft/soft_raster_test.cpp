#include "graphics/soft/soft_raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "graphics/bitmap/bitmap_pixels.h"
#include "graphics/device/gfx_device.h"
#include "support/image_compare.h"
#include "support/soft_device.h"

namespace {

using testsupport::SoftDevice;

struct BitmapDeleter {
    void operator()(Bitmap* b) const { Bitmap_Destroy(b); }
};
using BitmapPtr = std::unique_ptr<Bitmap, BitmapDeleter>;

// An ARGB word as a pixel in memory (bytes R, G, B, A).
uint32_t Mem(uint32_t argb) {
    return (argb & 0xFF00FF00u) | ((argb >> 16) & 0xFF) | ((argb & 0xFF) << 16);
}

// A bitmap filled from ARGB words, row by row.
BitmapPtr MakeBitmap(int64_t w, int64_t h, std::initializer_list<uint32_t> argb, bool hasAlpha) {
    BitmapPtr b(Bitmap_CreateWithDepth(w, h, 32));
    auto* p = reinterpret_cast<uint32_t*>(b->pixels);
    int64_t i = 0;
    for (uint32_t v : argb) p[i++] = Mem(v);
    b->hasAlpha = hasAlpha ? 1 : 0;
    return b;
}

// A w x h picture with distinct opaque colours, for geometry checks.
BitmapPtr Checker(int64_t w, int64_t h, bool alpha = false) {
    BitmapPtr b(Bitmap_CreateWithDepth(w, h, 32));
    for (int64_t y = 0; y < h; ++y) {
        for (int64_t x = 0; x < w; ++x) {
            uint32_t r = static_cast<uint32_t>(x * 255 / (w > 1 ? w - 1 : 1));
            uint32_t g = static_cast<uint32_t>(y * 255 / (h > 1 ? h - 1 : 1));
            uint32_t bl = ((x / 2 + y / 2) % 2) ? 220 : 30;
            uint32_t a = alpha ? static_cast<uint32_t>(255 - x * 200 / (w > 1 ? w - 1 : 1)) : 255;
            PixelRow32(b->pixels, Bitmap_Stride(b.get()), y)[x] = r | (g << 8) | (bl << 16) | (a << 24);
        }
    }
    b->hasAlpha = alpha ? 1 : 0;
    return b;
}

// ---- Lines ----

TEST(SoftLine, EndPointRule) {
    SoftDevice dev(8, 3);
    Device_SetPenColor(dev, 0xFFFFFFFF);
    Device_DrawLine(dev, 0, 1, 3, 1);
    EXPECT_EQ(dev.argb(0, 1), 0xFFFFFFFFu);
    EXPECT_EQ(dev.argb(2, 1), 0xFFFFFFFFu);
    EXPECT_EQ(dev.argb(3, 1), 0xFF000000u);  // the end point is not written
    // A translucent pen mixes the start point twice.
    SoftDevice dim(8, 1);
    Device_SetPenColor(dim, 0x80FFFFFF);
    Device_DrawLine(dim, 0, 0, 3, 0);
    // One mix: 0 + floor(255 * 128 / 256) = 127; a second: 127 + 64 = 191.
    EXPECT_EQ(dim.argb(1, 0), 0xFF7F7F7Fu);
    EXPECT_EQ(dim.argb(0, 0), 0xFFBFBFBFu);
}

TEST(SoftLine, DiagonalSteepAndClipped) {
    SoftDevice dev(6, 6);
    Device_SetPenColor(dev, 0xFF00FF00);
    Device_DrawLine(dev, 0, 0, 4, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dev.argb(i, i), 0xFF00FF00u) << i;
    EXPECT_EQ(dev.argb(4, 4), 0xFF000000u);
    // Far outside the surface in every direction: no write, no crash.
    Device_DrawLine(dev, -100000, 3, 100000, 3);
    EXPECT_EQ(dev.argb(5, 3), 0xFF00FF00u);
    Device_DrawLine(dev, -5000000, -5000000, -4000000, 9000000);
    Device_SetClipRect(dev, 1, 1, 2, 2);
    Device_SetPenColor(dev, 0xFFFF0000);
    Device_DrawLine(dev, 0, 5, 5, 5);
    EXPECT_EQ(dev.argb(0, 5), 0xFF000000u);
    Device_DrawLine(dev, 0, 1, 5, 1);
    EXPECT_EQ(dev.argb(0, 1), 0xFF000000u);
    EXPECT_EQ(dev.argb(1, 1), 0xFFFF0000u);
    EXPECT_EQ(dev.argb(3, 1), 0xFF000000u);
}

// The line rule walked plot by plot, as a check on the rasteriser, which
// starts its walk where the visible part begins.
std::vector<std::pair<int64_t, int64_t>> WalkLine(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    int64_t dx = std::abs(x2 - x1), dy = std::abs(y2 - y1), n = std::max(dx, dy);
    int64_t sx = (x2 > x1) - (x2 < x1), sy = (y2 > y1) - (y2 < y1);
    int64_t x = x1, y = y1, ex = 0, ey = 0;
    std::vector<std::pair<int64_t, int64_t>> plots;
    for (int64_t i = 0; i <= n; ++i) {
        plots.push_back({x, y});
        ex += dx;
        ey += dy;
        if (ex > n) x += sx, ex -= n;
        if (ey > n) y += sy, ey -= n;
    }
    return plots;
}

TEST(SoftLine, LongLinesMatchTheWalkOnTheVisiblePart) {
    struct Case {
        int64_t x1, y1, x2, y2;
    } cases[] = {{-3000, -1000, 3000, 1200}, {2500, 17, -2500, -9}, {5, -4000, 11, 4000},
                 {40, 3000, 3, -3000},      {-700, 700, 700, -700}, {0, 0, 31, 23}};
    for (const Case& c : cases) {
        SoftDevice dev(32, 24);
        Device_SetPenColor(dev, 0xFFFFFFFF);
        Device_SetClipRect(dev, 2, 3, 27, 19);
        Device_DrawLine(dev, static_cast<int32_t>(c.x1), static_cast<int32_t>(c.y1),
                        static_cast<int32_t>(c.x2), static_cast<int32_t>(c.y2));
        SoftDevice want(32, 24);
        for (auto [x, y] : WalkLine(c.x1, c.y1, c.x2, c.y2)) {
            if (x >= 2 && x < 29 && y >= 3 && y < 22) Device_SetPixel(want, x, y, 0xFFFFFFFF);
        }
        EXPECT_TRUE(testsupport::ImagesMatch(dev.rgba(), dev.stride(), want.rgba(), want.stride(), 32, 24, 0))
            << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
    }
    // A line across the whole 32-bit range draws its visible part at once.
    SoftDevice dev(8, 8);
    Device_SetPenColor(dev, 0xFFFFFFFF);
    Device_DrawLine(dev, -2000000000, 4, 2000000000, 4);
    EXPECT_EQ(dev.argb(7, 4), 0xFFFFFFFFu);
    // So does a line two billion pixels thick: only copies that reach the
    // surface are walked. (7, 0) is the end point of the copy through it.
    Device_DrawThickLine(dev, 0, 0, 7, 7, 2000000000);
    EXPECT_EQ(dev.argb(6, 0), 0xFFFFFFFFu);
    EXPECT_EQ(dev.argb(0, 7), 0xFFFFFFFFu);
    EXPECT_EQ(dev.argb(7, 0), 0xFF000000u);
}

// A wide line drawn copy by copy over every offset, as a check on the
// rasteriser, which draws only the copies that can reach the clip.
void EveryCopy(GfxDevice* dev, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t width) {
    bool steep = std::abs(x2 - x1) < std::abs(y2 - y1);
    for (int64_t offset = -(width >> 1); offset < -(width >> 1) + width; ++offset) {
        if (steep)
            Device_DrawLine(dev, static_cast<int32_t>(x1 + offset), static_cast<int32_t>(y1),
                            static_cast<int32_t>(x2 + offset), static_cast<int32_t>(y2));
        else
            Device_DrawLine(dev, static_cast<int32_t>(x1), static_cast<int32_t>(y1 + offset),
                            static_cast<int32_t>(x2), static_cast<int32_t>(y2 + offset));
    }
}

TEST(SoftLine, WideLinesDrawEveryCopyThatCrossesTheClip) {
    struct Case {
        int64_t x1, y1, x2, y2, width;
    } cases[] = {{-3000, -3000, 3000, 3000, 4001},
                 {-3000, 2900, 3000, -3100, 2500},
                 {5, -4000, 40, 4000, 3001},
                 {-4000, 7, 4000, 30, 999},
                 {10, 10, 20, 14, 7},
                 {30, 2, 4, 20, 64},
                 {-100, 50, 300, 49, 1000},
                 {16, -500, 17, 500, 600}};
    for (const Case& c : cases) {
        SoftDevice dev(32, 24);
        Device_SetPenColor(dev, 0xFFFFFFFF);
        Device_SetOffset(dev, 1, -2);
        Device_SetClipRect(dev, 2, 3, 27, 19);
        Device_DrawThickLine(dev, static_cast<int32_t>(c.x1), static_cast<int32_t>(c.y1),
                             static_cast<int32_t>(c.x2), static_cast<int32_t>(c.y2),
                             static_cast<int32_t>(c.width));
        SoftDevice want(32, 24);
        Device_SetPenColor(want, 0xFFFFFFFF);
        Device_SetOffset(want, 1, -2);
        Device_SetClipRect(want, 2, 3, 27, 19);
        EveryCopy(want, c.x1, c.y1, c.x2, c.y2, c.width);
        EXPECT_TRUE(testsupport::ImagesMatch(dev.rgba(), dev.stride(), want.rgba(), want.stride(),
                                             32, 24, 0))
            << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2 << " width " << c.width;
        // A soft line without feather lays the same copies.
        SoftDevice soft(32, 24);
        Device_SetOffset(soft, 1, -2);
        Device_SetClipRect(soft, 2, 3, 27, 19);
        Device_DrawSoftLine(soft, static_cast<int32_t>(c.x1), static_cast<int32_t>(c.y1),
                            static_cast<int32_t>(c.x2), static_cast<int32_t>(c.y2),
                            static_cast<int32_t>(c.width), 0, 0xFFFFFFFF);
        EXPECT_TRUE(testsupport::ImagesMatch(soft.rgba(), soft.stride(), want.rgba(), want.stride(),
                                             32, 24, 0))
            << "soft " << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
    }
}

TEST(SoftLine, TheCopiesOfAWideLineAreBoundedByTheBoxNotTheWidth) {
    struct Case {
        const char* name;
        int64_t x1, y1, x2, y2;
        bool steep;
        int64_t most;  // copies at most
    } cases[] = {
        {"a diagonal across the 32-bit range", -2000000000, -2000000000, 2000000000, 2000000000,
         false, 32 + 24 + 3},
        {"a steep line", -5, -2000000000, 40, 2000000000, true, 32 + 1 + 3},
        {"a flat line", -2000000000, 7, 2000000000, 9, false, 24 + 1 + 3},
        {"a line whose box misses the surface", -2000000000, 5, -1000000000, 5, false, 0},
    };
    for (const Case& c : cases) {
        int64_t lo = -1000000000, hi = 1000000000;
        bool any = Soft_LineCopiesInBox(c.x1, c.y1, c.x2, c.y2, c.steep, 0, 0, 32, 24, &lo, &hi);
        EXPECT_EQ(any, c.most > 0) << c.name;
        if (any) EXPECT_LE(hi - lo + 1, c.most) << c.name;
    }
    // Two billion pixels wide across the whole 32-bit range: drawn at once,
    // covering the clip.
    SoftDevice dev(32, 24);
    Device_SetPenColor(dev, 0xFFFFFFFF);
    Device_SetClipRect(dev, 2, 3, 27, 19);
    Device_DrawThickLine(dev, -2000000000, -2000000000, 2000000000, 1900000000, 2000000000);
    Device_DrawSoftLine(dev, -2000000000, 1900000000, 2000000000, -2000000000, 2000000000, 3,
                        0xFFFFFFFF);
    for (int y = 3; y < 22; ++y)
        for (int x = 2; x < 29; ++x) ASSERT_EQ(dev.argb(x, y), 0xFFFFFFFFu) << x << "," << y;
    EXPECT_EQ(dev.argb(0, 0), 0xFF000000u);
}

TEST(SoftLine, RectOutlineAndThickLines) {
    SoftDevice dev(12, 12);
    Device_SetPenColor(dev, 0xFFFFFFFF);
    Device_SetOffset(dev, 1, 1);
    Device_DrawRect(dev, 0, 0, 4, 3);
    Device_DrawThickLine(dev, 6, 2, 6, 9, 3);  // steep: copies moved in x, -1 .. +1
    EXPECT_TRUE(testsupport::MatchesReference("graphics/soft_rect_thick.png", dev.rgba(), 12, 12,
                                              dev.stride(), 0));
}

TEST(SoftLine, SoftLineRampsItsEdges) {
    SoftDevice dev(10, 8);
    Device_DrawSoftLine(dev, 0, 4, 10, 4, 5, 2, 0xFFFFFFFF);
    // Lines from y = 2 (offset -2) to y = 6: alphas A/3, 2A/3, A, 2A/3, A/3.
    int expected[] = {85, 170, 255, 170, 85};
    for (int i = 0; i < 5; ++i) {
        uint32_t v = dev.argb(5, 2 + i) & 0xFF;
        EXPECT_EQ(static_cast<int>(v), expected[i] * 255 / 256 + (expected[i] == 255 ? 1 : 0)) << i;
    }
    EXPECT_EQ(Device_GetPenColor(dev), 0xFF000000u);  // restored
}

TEST(SoftLine, XorLineFlipsColourBitsOfOpaquePixels) {
    SoftDevice dev(6, 3);
    dev.Fill(0xFF102030);
    Device_DrawXorLine(dev, 4, 1, 0, 1, 0x00FFFFFF);
    // From the smaller x, 4 pixels: x = 0 .. 3.
    EXPECT_EQ(dev.argb(0, 1), 0xFFEFDFCFu);
    EXPECT_EQ(dev.argb(3, 1), 0xFFEFDFCFu);
    EXPECT_EQ(dev.argb(4, 1), 0xFF102030u);
    Device_DrawXorLine(dev, 0, 1, 4, 1, 0x00FFFFFF);
    EXPECT_EQ(dev.argb(0, 1), 0xFF102030u);
    // A pixel whose alpha is 0 stays as it is.
    SoftDevice clear(3, 1, true);
    Device_DrawXorLine(clear, 0, 0, 2, 0, 0x00FFFFFF);
    EXPECT_EQ(clear.argb(0, 0), 0u);
}

TEST(SoftPixel, SetAndGetThroughOriginAndClip) {
    SoftDevice dev(4, 4);
    Device_SetOffset(dev, 1, 2);
    Device_SetPixel(dev, 0, 0, 0xFF112233);
    EXPECT_EQ(Device_GetPixel(dev, 0, 0), 0xFF112233u);
    EXPECT_EQ(dev.argb(1, 2), 0xFF112233u);
    Device_SetPixel(dev, 1, 0, 0x00FFFFFF);  // alpha 0: nothing
    EXPECT_EQ(dev.argb(2, 2), 0xFF000000u);
    EXPECT_EQ(Device_GetPixel(dev, 10, 10), 0u);
    Device_SetClipRect(dev, 0, 0, 1, 1);
    Device_SetPixel(dev, 0, 0, 0xFFFFFFFF);
    EXPECT_EQ(dev.argb(1, 2), 0xFF112233u);
}

// ---- Fills ----

TEST(SoftFill, ClearFillAndAlphaFill) {
    SoftDevice opaque(5, 4);
    opaque.Fill(0xFF808080);
    Device_ClearRect(opaque, 1, 1, 2, 2);
    EXPECT_EQ(opaque.argb(1, 1), 0xFF000000u);
    SoftDevice transparent(5, 4, true);
    transparent.Fill(0xFF808080);
    Device_ClearRect(transparent, 1, 1, 2, 2);
    EXPECT_EQ(transparent.argb(2, 2), 0u);
    EXPECT_EQ(transparent.argb(3, 2), 0xFF808080u);

    Device_FillShape(opaque, -2, -2, 4, 3, 0x00ABCDEF);
    EXPECT_EQ(opaque.argb(0, 0), 0xFFABCDEFu);
    EXPECT_EQ(opaque.argb(1, 0), 0xFFABCDEFu);
    EXPECT_EQ(opaque.argb(2, 0), 0xFF808080u);

    SoftDevice blend(2, 1);
    Device_DrawShapeEx(blend, 0xFFFFFFFF, 128, 0, 0, 1, 1);
    Device_DrawShapeEx(blend, 0x00FFFFFF, 300, 1, 0, 1, 1);  // 256 and up: opaque
    EXPECT_EQ(blend.argb(0, 0), 0xFF7F7F7Fu);
    EXPECT_EQ(blend.argb(1, 0), 0xFFFFFFFFu);
}

// Rectangle fills on surfaces of many shapes, against a model that works
// one pixel at a time: where a pixel lands (origin, clip, surface edges) and
// what it becomes (plain fills and clears store; alpha fills mix each
// colour byte as d + floor((s - d) * k / 256) with k = alpha, 256 for
// opaque, and build up the alpha of a transparent surface). The surfaces
// include whole-surface runs long enough for the block paths, odd widths
// that start rows at every alignment, single rows and columns.
struct FillModel {
    int64_t width, height;
    bool transparent;
    int64_t originX = 0, originY = 0;
    int64_t clipX0, clipY0, clipX1, clipY1;
    std::vector<uint32_t> pixels;  // memory order, as the surface holds them

    FillModel(int64_t w, int64_t h, bool t)
        : width(w), height(h), transparent(t), clipX0(0), clipY0(0), clipX1(w), clipY1(h) {}

    template <class Paint>
    void Draw(int64_t x, int64_t y, int64_t w, int64_t h, Paint paint) {
        if (w <= 0 || h <= 0) return;
        for (int64_t py = 0; py < height; ++py) {
            for (int64_t px = 0; px < width; ++px) {
                const bool inRect = px >= x + originX && px < x + originX + w &&
                                    py >= y + originY && py < y + originY + h;
                const bool inClip = px >= clipX0 && px < clipX1 && py >= clipY0 && py < clipY1;
                if (inRect && inClip) paint(&pixels[py * width + px]);
            }
        }
    }
    static uint32_t FloorMix(uint32_t d, uint32_t s, uint32_t k) {
        const int64_t diff = (static_cast<int64_t>(s) - static_cast<int64_t>(d)) * k;
        const int64_t step = diff >= 0 ? diff / 256 : -((-diff + 255) / 256);
        return static_cast<uint32_t>(static_cast<int64_t>(d) + step);
    }
    void Fill(int64_t x, int64_t y, int64_t w, int64_t h, uint32_t rgb) {
        Draw(x, y, w, h, [&](uint32_t* p) { *p = Mem(rgb) | 0xFF000000u; });
    }
    void Clear(int64_t x, int64_t y, int64_t w, int64_t h) {
        Draw(x, y, w, h, [&](uint32_t* p) { *p = transparent ? 0u : 0xFF000000u; });
    }
    void FillAlpha(uint32_t argb, int64_t alpha, int64_t x, int64_t y, int64_t w, int64_t h) {
        if (alpha <= 0) return;
        const uint32_t a = alpha >= 255 ? 255 : static_cast<uint32_t>(alpha);
        const uint32_t k = a == 255 ? 256 : a;
        const uint32_t s = Mem(argb);
        Draw(x, y, w, h, [&](uint32_t* p) {
            const uint32_t d = *p;
            uint32_t out = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                out |= FloorMix((d >> shift) & 0xFF, (s >> shift) & 0xFF, k) << shift;
            }
            const uint32_t da = d >> 24;
            const uint32_t outAlpha =
                transparent ? da + k - (((da + 1) * k) >> 8) : (a == 255 ? 255 : da);
            *p = out | (outAlpha << 24);
        });
    }
};

TEST(SoftFill, RectanglesMatchAPixelByPixelModel) {
    struct Surface {
        int64_t w, h;
    };
    // 64 x 64 is exactly the length where whole-surface runs change path;
    // 97 x 61 and 4099 x 2 are past it with odd lengths.
    const Surface surfaces[] = {{1, 1}, {5, 3}, {73, 2}, {1, 40}, {64, 64}, {97, 61}, {4099, 2}};
    for (const Surface& s : surfaces) {
        for (bool transparent : {false, true}) {
            struct Clip {
                int64_t x, y, w, h;
            };
            // Whole surface; all but the last column (rows no longer meet);
            // all but the first row (rows still meet); an inner window.
            const Clip clips[] = {{0, 0, s.w, s.h},
                                  {0, 0, s.w - 1, s.h},
                                  {0, 1, s.w, s.h - 1},
                                  {1, 1, s.w - 2, s.h - 2}};
            for (const Clip& clip : clips) {
                for (int64_t origin : {0, 1}) {
                    SoftDevice dev(s.w, s.h, transparent);
                    FillModel model(s.w, s.h, transparent);
                    auto* surface = reinterpret_cast<uint32_t*>(dev.get()->pixels);
                    for (int64_t i = 0; i < s.w * s.h; ++i) {
                        // Varied colours and alphas, so every kept pixel shows.
                        surface[i] = static_cast<uint32_t>(i * 2654435761u + 0x01234567u);
                    }
                    model.pixels.assign(surface, surface + s.w * s.h);
                    Device_SetClipRect(dev, clip.x, clip.y, clip.w, clip.h);
                    model.clipX0 = std::max<int64_t>(clip.x, 0);
                    model.clipY0 = std::max<int64_t>(clip.y, 0);
                    model.clipX1 = std::max<int64_t>(model.clipX0, std::min(clip.x + clip.w, s.w));
                    model.clipY1 = std::max<int64_t>(model.clipY0, std::min(clip.y + clip.h, s.h));
                    Device_SetOffset(dev, origin, -origin);
                    model.originX = origin;
                    model.originY = -origin;
                    struct Rect {
                        int64_t x, y, w, h;
                    };
                    const int64_t ox = origin, oy = -origin;
                    // In surface coordinates, moved back by the origin below.
                    const Rect rects[] = {
                        {0, 0, s.w, s.h},            // the whole surface
                        {-3, -2, s.w + 7, s.h + 5},  // beyond every edge
                        {0, 1, s.w, s.h - 2},        // whole rows, not all
                        {1, 0, s.w - 1, s.h},        // all rows, not whole
                        {0, 0, s.w - 1, s.h},        // ends one short of the edge
                        {s.w / 2, s.h / 2, 1, 1},    // one pixel
                        {s.w - 1, 0, 1, s.h},        // the last column
                        {0, s.h - 1, s.w, 1},        // the last row
                        {3, 1, s.w - 5, 1},          // odd start and end in a row
                        {s.w, 0, 4, s.h},            // just past the right edge
                        {2, 2, 0, 5},                // empty
                        {2, 2, 5, -1},               // negative
                    };
                    // After every draw the whole surface is compared, so a
                    // pixel a later draw would cover still counts.
                    auto matches = [&](const Rect& r,
                                       const char* op) -> ::testing::AssertionResult {
                        for (int64_t i = 0; i < s.w * s.h; ++i) {
                            if (surface[i] == model.pixels[i]) continue;
                            return ::testing::AssertionFailure()
                                   << op << " on " << s.w << "x" << s.h
                                   << (transparent ? " transparent" : " opaque") << ", clip "
                                   << clip.x << "," << clip.y << " " << clip.w << "x" << clip.h
                                   << ", origin " << origin << ", rect " << r.x << "," << r.y << " "
                                   << r.w << "x" << r.h << ": pixel " << i % s.w << "," << i / s.w
                                   << " is " << std::hex << surface[i] << ", not "
                                   << model.pixels[i];
                        }
                        return ::testing::AssertionSuccess();
                    };
                    uint32_t colour = 0x00103050u;
                    for (const Rect& r : rects) {
                        const int32_t x = static_cast<int32_t>(r.x - ox);
                        const int32_t y = static_cast<int32_t>(r.y - oy);
                        const int32_t w = static_cast<int32_t>(r.w), h = static_cast<int32_t>(r.h);
                        colour = colour * 7 + 0x00251D3Bu;
                        Device_FillShape(dev, x, y, w, h, colour & 0x00FFFFFF);
                        model.Fill(x, y, w, h, colour & 0x00FFFFFF);
                        ASSERT_TRUE(matches(r, "fill"));
                        Device_ClearRect(dev, x + 1, y, w - 1, h);
                        model.Clear(x + 1, y, w - 1, h);
                        ASSERT_TRUE(matches(r, "clear"));
                        for (int64_t alpha : {0, 1, 127, 255, 256, 300}) {
                            const uint32_t argb =
                                (colour * 13 + static_cast<uint32_t>(alpha)) | 0x3F000000u;
                            Device_DrawShapeEx(dev, argb, static_cast<int32_t>(alpha), x, y, w, h);
                            model.FillAlpha(argb, alpha, x, y, w, h);
                            ASSERT_TRUE(matches(r, alpha == 0    ? "alpha 0"
                                                   : alpha < 255 ? "translucent"
                                                                 : "opaque alpha"));
                        }
                    }
                }
            }
        }
    }
}

TEST(SoftFill, DimHalvesColoursWhateverTheAlpha) {
    for (int alpha : {10, 200}) {
        SoftDevice dev(2, 1, true);
        dev.Fill(0x7BC86433);  // A 0x7B, R 200, G 100, B 51
        Device_DimRect(dev, alpha, 0, 0, 1, 1);
        EXPECT_EQ(dev.argb(0, 0), 0x7B643219u) << alpha;
        EXPECT_EQ(dev.argb(1, 0), 0x7BC86433u);
    }
}

TEST(SoftFill, PieQuadrantStartsUpAndTurnsLeft) {
    SoftDevice dev(20, 20);
    Device_FillPie(dev, 0, 0, 20, 20, 0, 90, 0xFFFFFFFF);
    EXPECT_EQ(dev.argb(5, 5), 0xFFFFFFFFu);    // up and left of the centre
    EXPECT_EQ(dev.argb(15, 5), 0xFF000000u);   // up and right
    EXPECT_EQ(dev.argb(5, 15), 0xFF000000u);   // down and left
    EXPECT_EQ(dev.argb(0, 0), 0xFF000000u);    // outside the ellipse
    EXPECT_TRUE(testsupport::MatchesReference("graphics/soft_pie_quadrant.png", dev.rgba(), 20, 20,
                                              dev.stride(), 0));
    // A start outside 0..359 means the same direction.
    SoftDevice same(20, 20);
    Device_FillPie(same, 0, 0, 20, 20, 360, 90, 0xFFFFFFFF);
    EXPECT_TRUE(testsupport::ImagesMatch(same.rgba(), same.stride(), dev.rgba(), dev.stride(), 20, 20, 0));
}

TEST(SoftFill, PiesOfSeveralSweeps) {
    SoftDevice dev(48, 16, true);
    Device_FillPie(dev, 0, 0, 16, 16, 45, 270, 0xFFFF0000);
    Device_FillPie(dev, 16, 0, 16, 12, 90, -120, 0x8000FF00);
    Device_FillPie(dev, 32, 2, 15, 13, 0, 400, 0xFF0000FF);
    Device_FillPie(dev, 32, 0, 16, 16, 0, 0, 0xFFFFFFFF);  // no sweep: nothing
    EXPECT_TRUE(testsupport::MatchesReference("graphics/soft_pies.png", dev.rgba(), 48, 16,
                                              dev.stride(), 0));
}

FillQuadShape Trapezoid() {
    FillQuadShape s{};
    s.p0 = {2, 4};
    s.p1 = {2, 20};
    s.p2 = {30, 16};
    s.p3 = {30, 1};
    s.featherLeft = 1;
    s.featherRight = 1;
    return s;
}

TEST(SoftFill, QuadWithoutFeatherIsFlatAndLeavesTheRecordAlone) {
    SoftDevice dev(32, 24, true);
    FillQuadShape shape = Trapezoid();
    FillQuadShape before = shape;
    EXPECT_EQ(Device_FillQuad(dev, &shape, 0, 0x80FF0000), 1);
    EXPECT_EQ(std::memcmp(&shape, &before, sizeof shape), 0);
    EXPECT_EQ(dev.argb(10, 10), 0x807F0000u);  // blended onto transparent black
    EXPECT_EQ(dev.argb(2, 12), 0x807F0000u);
    EXPECT_EQ(dev.argb(29, 10), 0x807F0000u);
    EXPECT_EQ(dev.argb(30, 10), 0u);  // right side drawn at x - 1
    EXPECT_EQ(dev.argb(10, 1), 0u);
    // Refused shapes: right not right of left, negative feather.
    FillQuadShape flat = shape;
    flat.p2.x = flat.p1.x;
    EXPECT_EQ(Device_FillQuad(dev, &flat, 0, 0xFFFFFFFF), 1);
    EXPECT_EQ(Device_FillQuad(dev, &shape, -1, 0xFFFFFFFF), 1);
    EXPECT_EQ(dev.argb(10, 10), 0x807F0000u);
}

TEST(SoftFill, QuadFeatheredMatchesReference) {
    SoftDevice dev(32, 24, true);
    FillQuadShape shape = Trapezoid();
    Device_SetOffset(dev, 0, 1);
    Device_FillQuad(dev, &shape, 4, 0xFFFFFFFF);
    EXPECT_TRUE(testsupport::MatchesReference("graphics/soft_quad_feather.png", dev.rgba(), 32, 24,
                                              dev.stride(), 0));
    // Huge coordinates: the work bitmap covers only what is visible.
    FillQuadShape huge{};
    huge.p0 = {-2000000000, -2000000000};
    huge.p1 = {-2000000000, 2000000000};
    huge.p2 = {2000000000, 2000000000};
    huge.p3 = {2000000000, -2000000000};
    EXPECT_EQ(Device_FillQuad(dev, &huge, 3, 0xFF00FF00), 1);
    EXPECT_EQ(dev.argb(16, 12), 0xFF00FF00u);
}

TEST(SoftFill, BlurWhiteAtHalfStrengthHalvesBrightness) {
    SoftDevice dev(40, 40);
    dev.Fill(0xFFFFFFFF);
    Device_BlurRect(dev, 10, 10, 20, 20, 2, 50);
    // Far from the surface edges the neighbours are white too: each pass
    // scales by about 0.71, so white becomes about 127.
    EXPECT_NEAR(static_cast<int>(dev.argb(20, 20) & 0xFF), 127, 1);
    EXPECT_EQ(dev.argb(5, 5), 0xFFFFFFFFu);
    // Full strength keeps white white; a zero strength makes the area black.
    dev.Fill(0xFFFFFFFF);
    Device_BlurRect(dev, 10, 10, 20, 20, 4, 100);
    EXPECT_EQ(dev.argb(20, 20), 0xFFFFFFFFu);
    Device_BlurRect(dev, 10, 10, 20, 20, 1, 0);
    EXPECT_EQ(dev.argb(20, 20), 0xFF000000u);
    Device_BlurRect(dev, 0, 0, 40, 40, 0, 100);  // radius 0: nothing
    EXPECT_EQ(dev.argb(5, 5), 0xFFFFFFFFu);
}

TEST(SoftFill, BlurOfAPatternMatchesReference) {
    SoftDevice dev(24, 16);
    BitmapPtr card = Checker(24, 16);
    Device_DrawBitmap(dev, 0, 0, card.get(), 0, 0, 24, 16);
    Device_BlurRect(dev, 2, 2, 20, 12, 3, 100);
    EXPECT_TRUE(testsupport::MatchesReference("graphics/soft_blur.png", dev.rgba(), 24, 16,
                                              dev.stride(), 0));
}

// ---- Bitmap draws ----

TEST(SoftBlit, CopiesOrBlendsByHasAlpha) {
    BitmapPtr src = MakeBitmap(2, 1, {0x80FF0000, 0x00FFFFFF}, true);
    SoftDevice dev(3, 1);
    Device_DrawBitmap(dev, 0, 0, src.get(), 0, 0, 2, 1);
    EXPECT_EQ(dev.argb(0, 0), 0xFF7F0000u);  // floor(255 * 128 / 256)
    EXPECT_EQ(dev.argb(1, 0), 0xFF000000u);
    src->hasAlpha = 0;  // copied as it is, alpha bytes included
    Device_DrawBitmap(dev, 1, 0, src.get(), 0, 0, 2, 1);
    EXPECT_EQ(dev.argb(1, 0), 0x80FF0000u);
    EXPECT_EQ(dev.argb(2, 0), 0x00FFFFFFu);
}

TEST(SoftBlit, SourceAndDestinationAreClipped) {
    BitmapPtr src = Checker(4, 4);
    SoftDevice dev(6, 6);
    // Source rectangle reaching outside the bitmap on all sides, destination
    // partly off the surface: only the overlapping pixels move.
    Device_DrawBitmap(dev, -1, -1, src.get(), -2, -2, 100, 100);
    uint32_t corner = PixelRow32(src->pixels, 16, 0)[0];
    EXPECT_EQ(dev.argb(1, 1), (corner & 0xFF00FF00u) | ((corner >> 16) & 0xFF) | ((corner & 0xFF) << 16));
    EXPECT_EQ(dev.argb(0, 0), 0xFF000000u);
    EXPECT_EQ(dev.argb(5, 5), 0xFF000000u);
    Device_DrawBitmap(dev, 0, 0, src.get(), 4, 4, 2, 2);  // source entirely outside
    Device_DrawBitmapAlpha(dev, 0, 0, src.get(), -9, 0, 3, 3, 128);
    Device_StretchBitmap(dev, 0, 0, 6, 6, src.get(), 10, 10, 4, 4);
    Device_TileBitmap(dev, 0, 0, 6, 6, src.get(), 3, 3, 4, 4);
    Device_DrawBitmapRotated(dev, -3, -3, 12, 12, src.get(), 33, 2);
    Device_DrawBitmapSector(dev, -10, -10, 40, 40, src.get(), -5, -5, 20, 20, 10, 200, 255);
    Device_DrawBitmapReflection(dev, 0, 0, 6, 6, src.get(), 3, 3, 9, 9, 255, 6);
}

TEST(SoftBlit, ConstantAlphaDraw) {
    BitmapPtr src = MakeBitmap(1, 1, {0xFFFFFFFF}, false);
    SoftDevice dev(1, 1, true);
    Device_DrawBitmapAlpha(dev, 0, 0, src.get(), 0, 0, 1, 1, 128);
    // k = 255 * 128 / 256 = 127: colour 126, alpha 0 + 127 - 0 = 127.
    EXPECT_EQ(dev.argb(0, 0), 0x7F7E7E7Eu);
}

TEST(SoftStretch, EndPointsAlign) {
    BitmapPtr src = MakeBitmap(2, 1, {0xFF000000, 0xFFFFFFFF}, false);
    SoftDevice dev(5, 1);
    Device_StretchBitmap(dev, 0, 0, 5, 1, src.get(), 0, 0, 2, 1);
    // Step (2 << 16 - 0x10000) / 4 = 0x4000: fractions 0, 64, 128, 192, then
    // exactly the last source pixel.
    EXPECT_EQ(dev.argb(0, 0), 0xFF000000u);
    EXPECT_EQ(dev.argb(1, 0) & 0xFF, 63u);   // 0 + floor(255 * 64 / 256)
    EXPECT_EQ(dev.argb(2, 0) & 0xFF, 128u);  // weight 129
    EXPECT_EQ(dev.argb(3, 0) & 0xFF, 192u);  // weight 193
    EXPECT_EQ(dev.argb(4, 0), 0xFFFFFFFFu);
}

TEST(SoftStretch, ScaledDrawsMatchReferences) {
    BitmapPtr opaque = Checker(8, 6);
    BitmapPtr translucent = Checker(8, 6, true);
    SoftDevice dev(64, 40);
    dev.Fill(0xFF204060);
    Device_StretchBitmap(dev, 1, 1, 20, 15, opaque.get(), 0, 0, 8, 6);
    Device_StretchBitmap(dev, 22, 1, 5, 4, opaque.get(), 2, 1, 6, 5);
    Device_DrawBitmapScaled(dev, 30, 1, 16, 12, translucent.get(), 0, 0, 8, 6, 200);
    Device_DrawBitmapRounded(dev, 1, 18, 24, 20, opaque.get(), 0, 0, 8, 6, 8, 6, 255);
    Device_DrawBitmapReflection(dev, 28, 18, 16, 20, opaque.get(), 0, 0, 8, 6, 255, 12);
    Device_DrawBitmapSector(dev, 46, 18, 16, 16, opaque.get(), 0, 0, 8, 6, 30, 200, 255);
    EXPECT_TRUE(testsupport::MatchesReference("graphics/soft_stretch.png", dev.rgba(), 64, 40,
                                              dev.stride(), 0));
}

TEST(SoftStretch, ReflectionDrawsOnlyTheFadeRows) {
    BitmapPtr src = MakeBitmap(1, 2, {0xFFFFFFFF, 0xFF000000}, false);
    SoftDevice dev(1, 10, true);
    Device_DrawBitmapReflection(dev, 0, 0, 1, 10, src.get(), 0, 0, 1, 2, 255, 4);
    EXPECT_NE(dev.argb(0, 3), 0u);
    EXPECT_EQ(dev.argb(0, 4), 0u);
    // The first row starts at the last source row (black), mixed with the
    // row above by the fraction of the next step: (65536 - 7281) >> 8 & 255
    // = 227, weight 228; drawn at the full alpha 255 (k = 254).
    uint32_t sample = 228 * 255 / 256;
    EXPECT_EQ(dev.argb(0, 0) & 0xFF, sample * 254 / 256);
    EXPECT_EQ(dev.argb(0, 0) >> 24, 254u);
}

TEST(SoftStretch, RoundedWithZeroRadiusDrawsNothing) {
    BitmapPtr src = Checker(4, 4);
    SoftDevice dev(8, 8);
    Device_DrawBitmapRounded(dev, 0, 0, 8, 8, src.get(), 0, 0, 4, 4, 0, 3, 255);
    EXPECT_EQ(dev.argb(4, 4), 0xFF000000u);
}

TEST(SoftTile, TilesAreCutAtTheRectangleAndAnchoredAtItsCorner) {
    BitmapPtr tile = MakeBitmap(10, 1, {}, false);
    auto* p = reinterpret_cast<uint32_t*>(tile->pixels);
    for (int i = 0; i < 10; ++i) p[i] = Mem(0xFF000000u | static_cast<uint32_t>(i + 1));
    SoftDevice dev(30, 1);
    Device_TileBitmap(dev, 0, 0, 25, 1, tile.get(), 0, 0, 10, 1);
    EXPECT_EQ(dev.argb(24, 0), 0xFF000005u);
    EXPECT_EQ(dev.argb(25, 0), 0xFF000000u);  // 25 pixels, not three whole tiles
    SoftDevice clipped(30, 1);
    Device_SetClipRect(clipped, 13, 0, 10, 1);
    Device_TileBitmap(clipped, 0, 0, 25, 1, tile.get(), 0, 0, 10, 1);
    EXPECT_EQ(clipped.argb(13, 0), 0xFF000004u);  // pattern starts at x = 0, not at the clip
    EXPECT_EQ(clipped.argb(12, 0), 0xFF000000u);
    SoftDevice alpha(30, 1);
    Device_TileBitmapAlpha(alpha, 0, 0, 25, 1, tile.get(), 0, 0, 10, 1, 0);
    EXPECT_EQ(alpha.argb(3, 0), 0xFF000000u);
}

TEST(SoftRotate, FitZeroAngleZeroDrawsCentredAtOwnSize) {
    BitmapPtr src = Checker(4, 2);
    SoftDevice dev(10, 10);
    Device_DrawBitmapRotated(dev, 0, 0, 10, 10, src.get(), 0, 0);
    // Centred: columns 3..6, rows 4..5.
    EXPECT_EQ(dev.argb(2, 4), 0xFF000000u);
    EXPECT_NE(dev.argb(3, 4), 0xFF000000u);
    EXPECT_NE(dev.argb(6, 5), 0xFF000000u);
    EXPECT_EQ(dev.argb(7, 5), 0xFF000000u);
    EXPECT_EQ(dev.argb(4, 3), 0xFF000000u);
    uint32_t first = PixelRow32(src->pixels, 16, 0)[0];
    EXPECT_EQ(Mem(dev.argb(3, 4)), first);
}

TEST(SoftRotate, TurnsAndFitsMatchReference) {
    BitmapPtr src = Checker(12, 8);
    BitmapPtr translucent = Checker(12, 8, true);
    SoftDevice dev(80, 40);
    dev.Fill(0xFF303030);
    Device_DrawBitmapRotated(dev, 0, 0, 20, 20, src.get(), 90, 0);
    Device_DrawBitmapRotated(dev, 20, 0, 20, 20, src.get(), 30, 1);
    Device_DrawBitmapRotated(dev, 40, 0, 20, 20, src.get(), -45, 0x10003);
    Device_DrawBitmapRotated(dev, 60, 0, 20, 20, translucent.get(), 180, 2);
    Device_DrawBitmapRotatedAlpha(dev, 0, 20, 20, 20, src.get(), 15, 1, 128);
    Device_DrawBitmapRotatedNoBlend(dev, src.get(), 20, 20, 20, 20, 270);
    EXPECT_TRUE(testsupport::MatchesReference("graphics/soft_rotate.png", dev.rgba(), 80, 40,
                                              dev.stride(), 0));
}

TEST(SoftPerspective, AngleZeroDrawsTheSourceRangeScaled) {
    BitmapPtr src = Checker(8, 4);
    SoftDevice dev(20, 8);
    // dh / height = 2: the range 2..6 becomes 8 columns, its left side at dx.
    Device_DrawBitmapPerspective(dev, 3, 0, 12, 8, src.get(), 2, 4, 4, 2, 0, 0, 255, nullptr);
    EXPECT_EQ(dev.argb(2, 3), 0xFF000000u);
    EXPECT_EQ(Mem(dev.argb(3, 0)), PixelRow32(src->pixels, 32, 0)[2]);
    EXPECT_EQ(Mem(dev.argb(10, 7)), PixelRow32(src->pixels, 32, 3)[5]);
    EXPECT_EQ(dev.argb(11, 3), 0xFF000000u);
    // Flag 1: the right side at dx + dw.
    SoftDevice right(20, 8);
    Device_DrawBitmapPerspective(right, 3, 0, 12, 8, src.get(), 2, 4, 4, 2, 0, 1, 255, nullptr);
    EXPECT_EQ(right.argb(6, 3), 0xFF000000u);
    EXPECT_EQ(Mem(right.argb(7, 0)), PixelRow32(src->pixels, 32, 0)[2]);
    // Edge-on angles draw nothing.
    SoftDevice none(20, 8);
    for (int angle : {90, 270, -90}) {
        Device_DrawBitmapPerspective(none, 0, 0, 20, 8, src.get(), 0, 8, 4, 2, angle, 0, 255, nullptr);
    }
    EXPECT_EQ(none.argb(4, 4), 0xFF000000u);
}

TEST(SoftPerspective, ExtremeGeometryStaysInBounds) {
    BitmapPtr src = Checker(8, 4);
    SoftDevice dev(16, 16);
    struct Case {
        int32_t dx, dy, dw, dh, sx, sw, px, py, angle, flags;
    } cases[] = {
        {0, 0, 1, 16, 0, 8, 2000000000, 2, 89, 2 | 4},
        {-2000000000, 0, 16, 2000000000, -5, 100, 4, -2000000000, 1, 4},
        {0, 0, 16, 1, 0, 8, -2000000000, 0, 271, 1 | 16},
        {5, 5, 0, 16, 7, 1, 0, 0, 179, 0},
        {0, 0, 16, 16, 9, 8, 4, 2, 30, 0},  // source range beyond the bitmap
    };
    for (const Case& c : cases) {
        Device_DrawBitmapPerspective(dev, c.dx, c.dy, c.dw, c.dh, src.get(), c.sx, c.sw, c.px, c.py,
                                     c.angle, c.flags, 255, src.get());
    }
    SUCCEED();
}

TEST(SoftPerspective, TurnedWithMirrorMatchesReference) {
    BitmapPtr src = Checker(16, 12);
    BitmapPtr background = Checker(48, 40, false);
    SoftDevice dev(48, 40);
    Device_DrawBitmapPerspective(dev, 0, 2, 24, 16, src.get(), 0, 16, 0, 6, 40, 2 | 4, 255,
                                 background.get());
    Device_DrawBitmapPerspective(dev, 24, 2, 24, 16, src.get(), 0, 16, 16, 6, -30, 1 | 16, -160,
                                 nullptr);
    Device_DrawBitmapPerspectiveNoBlend(dev, src.get(), 0, 24, 24, 16, 0, 16, 8, 6, 20, 255);
    EXPECT_TRUE(testsupport::MatchesReference("graphics/soft_perspective.png", dev.rgba(), 48, 40,
                                              dev.stride(), 0));
}

}  // namespace
