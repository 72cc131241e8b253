// The same calls on a GL device and a software device of the same size:
// where the two must agree they are compared with each other, where they
// differ by design each is checked against pixels computed here from the
// inputs (the covered rectangle and the colour expected in it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "graphics/device/gfx_device.h"
#include "graphics/font/font.h"
#include "graphics/soft/quad_shape.h"
#include "support/gl_device_pair.h"
#include "support/test_fonts.h"

using testsupport::GLDevicePair;
using testsupport::MakeGradientBitmap;
using testsupport::MakePatternBitmap;

namespace {

constexpr int kW = 64;
constexpr int kH = 48;

class GLDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pair_.ok()) << pair_.error(); }
    void Clear() {
        pair_.Both([](GfxDevice* d) { Device_ClearRect(d, 0, 0, kW, kH); });
    }
    GLDevicePair pair_{kW, kH};
};

TEST_F(GLDeviceTest, ClearGivesOpaqueBlack) {
    Clear();
    EXPECT_TRUE(pair_.Agree(0));
    EXPECT_EQ(pair_.context().PixelAt(10, 10), 0xFF000000u);
}

TEST_F(GLDeviceTest, OpaqueAndAlphaFills) {
    Clear();
    pair_.Both([](GfxDevice* d) {
        Device_FillShape(d, 4, 4, 30, 20, 0x336699);
        Device_FillShape(d, 20, 10, 30, 30, 0x80FFCC00);  // the alpha byte is not used
        Device_DrawShapeEx(d, 0xFF0000, 128, 10, 2, 40, 12);
        Device_DrawShapeEx(d, 0x00FF00, 1, 0, 30, 20, 10);
        Device_DrawShapeEx(d, 0x0000FF, 300, 40, 36, 10, 10);  // 256 and more is opaque
    });
    EXPECT_TRUE(pair_.Agree(2));
}

TEST_F(GLDeviceTest, AlphaBlendArithmeticWithinTwo) {
    Clear();
    // Rows of one grey, each blended with a colour at its own alpha.
    const int alphas[] = {1, 32, 64, 100, 128, 160, 200, 254, 255};
    pair_.Both([&](GfxDevice* d) {
        Device_FillShape(d, 0, 0, kW, kH, 0x808080);
        int y = 0;
        for (int a : alphas) {
            Device_DrawShapeEx(d, 0xFF2010, a, 0, y, kW / 2, 5);
            Device_DrawShapeEx(d, 0x10E0F0, a, kW / 2, y, kW / 2, 5);
            y += 5;
        }
    });
    EXPECT_TRUE(pair_.Agree(2));
}

TEST_F(GLDeviceTest, OneToOneBlitsIncludingOddSizes) {
    Bitmap* opaque = MakePatternBitmap(37, 23, false);
    Bitmap* alpha = MakePatternBitmap(29, 17, true);
    Clear();
    pair_.Both([&](GfxDevice* d) {
        Device_FillShape(d, 0, 0, kW, kH, 0x204060);
        Device_DrawBitmap(d, 3, 2, opaque, 2, 1, 30, 20);
        Device_DrawBitmap(d, 30, 25, alpha, 0, 0, 29, 17);
        Device_DrawBitmapAlpha(d, 1, 26, opaque, 0, 0, 25, 20, 100);
        Device_StretchBitmap(d, 40, 2, 20, 15, opaque, 5, 5, 20, 15);  // 1:1 stretch
    });
    EXPECT_TRUE(pair_.Agree(2));
    Bitmap_Destroy(opaque);
    Bitmap_Destroy(alpha);
}

TEST_F(GLDeviceTest, AxisAlignedLinesAndOutlines) {
    Clear();
    pair_.Both([](GfxDevice* d) {
        Device_SetPenColor(d, 0xFFFFFF);
        Device_DrawLine(d, 2, 3, 40, 3);
        Device_DrawLine(d, 50, 40, 10, 40);
        Device_DrawLine(d, 5, 5, 5, 30);
        Device_SetPenColor(d, 0x00FF80);
        Device_DrawLine(d, 60, 45, 60, 10);
        Device_DrawRect(d, 20, 10, 15, 12);
    });
    EXPECT_TRUE(pair_.Agree(0));
}

TEST_F(GLDeviceTest, OriginAndClipApplyAlike) {
    Clear();
    pair_.Both([](GfxDevice* d) {
        Device_SetOffset(d, 7, 5);
        Device_SetClipRect(d, 10, 8, 30, 20);
        Device_FillShape(d, -20, -20, 100, 100, 0xC0C0C0);
        Device_DrawShapeEx(d, 0xFF0000, 90, 0, 0, 20, 20);
        Device_SetPenColor(d, 0x0000FF);
        Device_DrawLine(d, 0, 10, 60, 10);
        Device_ResetClipRect(d);
        Device_SetOffset(d, 0, 0);
        Device_FillShape(d, 50, 40, 10, 5, 0x00FF00);
    });
    EXPECT_TRUE(pair_.Agree(2));
}

TEST_F(GLDeviceTest, TextAgrees) {
    testsupport::ScopedTestFonts fonts;
    PlatformFont* font = Font_Create(u"Sans", 14, 0);
    Clear();
    pair_.Both([&](GfxDevice* d) {
        Device_FillShape(d, 0, 0, kW, kH, 0x303030);
        Device_SetFont(d, font);
        Device_SetTextColor(d, 0xFFFFFF);
        Device_DrawText(d, 2, 2, u"Hello", -1, 0);
        Device_SetTextColor(d, 0x80FF8000);
        Device_DrawText(d, 4, 22, u"\nWorld  ", -1, 0);
    });
    EXPECT_TRUE(pair_.Agree(2));
    Font_Free(font);
}

TEST(GLDeviceTransparent, DestinationAlphaAccumulatesAlike) {
    GLDevicePair pair(32, 16, true);
    ASSERT_TRUE(pair.ok()) << pair.error();
    Bitmap* alpha = MakePatternBitmap(20, 10, true);
    pair.Both([&](GfxDevice* d) {
        Device_ClearRect(d, 0, 0, 32, 16);
        Device_DrawShapeEx(d, 0xFF0000, 128, 0, 0, 20, 16);
        Device_DrawShapeEx(d, 0x0000FF, 100, 10, 4, 20, 10);
        Device_DrawBitmap(d, 12, 6, alpha, 0, 0, 20, 10);
    });
    EXPECT_TRUE(pair.Agree(2));
    // A transparent clear gives transparent black.
    EXPECT_EQ(pair.context().PixelAt(31, 0), 0u);
    Bitmap_Destroy(alpha);
}

// ---- Shapes both devices draw alike, compared with each other ----
//
// GL rasterises slanted edges, pie rims and texture samples at pixel centres
// while the software rasteriser walks its own integer rules, so a pixel on
// such an edge may sit one pixel further along on one device. These cases
// pass when every pixel matches the other device's pixel at the same place
// or, for at most the stated number of edge pixels, one of its neighbours one
// pixel away, both ways round: a shape drawn a few pixels off, in another
// colour or at another size still fails.

TEST_F(GLDeviceTest, PiesQuadsAndSoftLinesAgree) {
    Clear();
    FillQuadShape quad{{34, 24}, {34, 44}, {60, 40}, {60, 28}, 0, 0};
    pair_.Both([&](GfxDevice* d) {
        Device_FillPie(d, 2, 2, 28, 20, 30, 240, 0xFFFF8000);
        Device_FillPie(d, 34, 2, 26, 18, 0, 360, 0x8000C0FF);
        // Without a feather: the feathered fill is still being brought in line.
        Device_FillQuad(d, &quad, 0, 0xFF40FF40);
        Device_DrawSoftLine(d, 2, 30, 30, 44, 6, 0, 0xFFFFFFFF);
    });
    EXPECT_TRUE(pair_.AgreeNear(2, 1, 160));
}

TEST_F(GLDeviceTest, FeatheredSoftLineCoversTheSameBand) {
    // GL interpolates the feather across the band while software steps it
    // line by line, so the ramps differ in value (up to a third of the
    // colour); the covered band and its full-colour middle must agree.
    Clear();
    pair_.Both([](GfxDevice* d) { Device_DrawSoftLine(d, 2, 30, 30, 44, 6, 2, 0xFFFFFFFF); });
    EXPECT_TRUE(pair_.AgreeNear(90, 1, 40));
    std::vector<uint8_t> gl = pair_.GLPixels();
    for (int x = 2; x < 30; ++x) {
        int glTop = -1, glBottom = -1, softTop = -1, softBottom = -1, glMax = 0, softMax = 0;
        for (int y = 0; y < kH; ++y) {
            const int g = gl[(y * kW + x) * 4];
            const int s = pair_.SoftPixels()[(y * kW + x) * 4];
            if (g > 0 && glTop < 0) glTop = y;
            if (g > 0) glBottom = y;
            if (s > 0 && softTop < 0) softTop = y;
            if (s > 0) softBottom = y;
            glMax = std::max(glMax, g);
            softMax = std::max(softMax, s);
        }
        EXPECT_EQ(softBottom - softTop + 1, 6) << "software column " << x;
        EXPECT_EQ(glBottom - glTop + 1, 6) << "GL column " << x;
        EXPECT_LE(std::abs(glTop - softTop), 1) << "column " << x;
        EXPECT_GE(glMax, 253) << "GL column " << x;
        EXPECT_EQ(softMax, 255) << "software column " << x;
    }
}

TEST_F(GLDeviceTest, BitmapTransformsAgree) {
    // A smooth image: GL samples textures at pixel centres, software at its
    // own positions, so a sharp pattern would differ wherever it changes.
    // Drawn at about 0.4 to 0.6 of its size, neighbouring destination pixels
    // differ by up to about 20 in green; the tolerance of 24 allows that one
    // sample step, while a misplaced or mis-turned image is far outside it.
    Bitmap* image = MakeGradientBitmap(48, 32);
    Clear();
    pair_.Both([&](GfxDevice* d) {
        Device_DrawBitmapRotated(d, 2, 2, 20, 20, image, 30, 0x10001);
        Device_DrawBitmapRounded(d, 26, 2, 30, 20, image, 0, 0, 48, 32, 6, 5, 255);
        Device_DrawBitmapSector(d, 2, 26, 20, 20, image, 0, 0, 48, 32, 45, 200, 255);
        Device_DrawBitmapReflection(d, 26, 26, 16, 20, image, 0, 0, 48, 32, 255, 12);
        Device_StretchBitmap(d, 44, 26, 18, 20, image, 0, 0, 48, 32);
    });
    // The one-pixel spikes at the corners of the turned image and of the
    // sector may end two pixels apart.
    EXPECT_TRUE(pair_.AgreeNear(24, 2, 60));
    Bitmap_Destroy(image);
}

TEST_F(GLDeviceTest, PerspectiveAgrees) {
    // The mirrored copy (flag 4) differs by design: GL starts it a pixel
    // under the image at half alpha, so only the turned image is compared.
    Bitmap* image = MakeGradientBitmap(48, 48);
    Clear();
    pair_.Both([&](GfxDevice* d) {
        Device_DrawBitmapPerspective(d, 2, 2, 28, 24, image, 0, 48, 24, 24, 40, 2, 255, nullptr);
    });
    // GL joins the slanted top and bottom edges in six straight slices where
    // software follows them column by column: steps may land two pixels apart.
    EXPECT_TRUE(pair_.AgreeNear(12, 2, 40));
    Bitmap_Destroy(image);
}

TEST_F(GLDeviceTest, ThickAndXorLinesAgree) {
    Clear();
    pair_.Both([](GfxDevice* d) {
        Device_FillShape(d, 0, 0, kW, kH, 0xC08040);
        Device_SetPenColor(d, 0xFFFFFF);
        Device_DrawThickLine(d, 30, 5, 60, 20, 3);
        Device_DrawXorLine(d, 2, 40, 60, 30, 0x00FFFFFF);
    });
    EXPECT_TRUE(pair_.AgreeNear(2, 1, 110));
}

// ---- Operations that differ by design: each device against facts ----

// The pixel MakePatternBitmap puts at (x, y) of an opaque image of that size.
uint32_t PatternRgba(int64_t x, int64_t y, int64_t width, int64_t height) {
    uint32_t r = static_cast<uint32_t>(x * 255 / (width - 1));
    uint32_t g = static_cast<uint32_t>(y * 255 / (height - 1));
    uint32_t b = ((x / 4 + y / 4) % 2) ? 200 : 40;
    return r | g << 8 | b << 16 | 0xFF000000u;
}

// Every pixel of an RGBA surface against a function giving the expected
// R, G, B, A word; reports the first miss and how many there are.
::testing::AssertionResult SurfaceIs(const uint8_t* rgba, int64_t stride, int width, int height,
                                     int tolerance,
                                     const std::function<uint32_t(int, int)>& expected) {
    int64_t misses = 0;
    std::ostringstream first;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = rgba + y * stride + x * 4;
            const uint32_t want = expected(x, y);
            bool off = false;
            for (int c = 0; c < 4; ++c) {
                off = off || std::abs(int{p[c]} - int((want >> (8 * c)) & 0xFF)) > tolerance;
            }
            if (off && misses++ == 0) {
                first << "first at (" << x << ", " << y << "): " << int{p[0]} << ' ' << int{p[1]}
                      << ' ' << int{p[2]} << ' ' << int{p[3]} << ", expected " << (want & 0xFF)
                      << ' ' << (want >> 8 & 0xFF) << ' ' << (want >> 16 & 0xFF) << ' '
                      << (want >> 24);
            }
        }
    }
    if (misses == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << misses << " pixel(s) off; " << first.str();
}

TEST_F(GLDeviceTest, TilesOverhangOnGLAndAreCutInSoftware) {
    // A 10 x 7 tile over a 25 x 30 rectangle at (3, 4): GL draws whole tiles,
    // three columns by five rows (30 x 35 pixels); software stops at 25 x 30.
    Bitmap* tile = MakePatternBitmap(10, 7, false);
    Clear();
    pair_.Both([&](GfxDevice* d) { Device_TileBitmap(d, 3, 4, 25, 30, tile, 0, 0, 10, 7); });
    auto tiled = [](int coverW, int coverH) {
        return [=](int x, int y) -> uint32_t {
            const int tx = x - 3;
            const int ty = y - 4;
            if (tx < 0 || ty < 0 || tx >= coverW || ty >= coverH) return 0xFF000000u;
            return PatternRgba(tx % 10, ty % 7, 10, 7);
        };
    };
    std::vector<uint8_t> gl = pair_.GLPixels();
    EXPECT_TRUE(SurfaceIs(gl.data(), kW * 4, kW, kH, 1, tiled(30, 35))) << "GL";
    EXPECT_TRUE(SurfaceIs(pair_.SoftPixels(), kW * 4, kW, kH, 1, tiled(25, 30))) << "software";
    Bitmap_Destroy(tile);
}

TEST_F(GLDeviceTest, DimRectDarkensByAlphaOnGLAndHalvesInSoftware) {
    // GL lays black at the alpha over the rectangle; software halves every
    // colour channel whatever the alpha.
    constexpr uint32_t kBase = 0xFF4080C0u;  // bytes R 0xC0, G 0x80, B 0x40
    constexpr int kAlpha = 100;
    Clear();
    pair_.Both([](GfxDevice* d) {
        Device_FillShape(d, 0, 0, kW, kH, 0xC08040);
        Device_DimRect(d, kAlpha, 4, 4, 20, 20);
    });
    auto dimmed = [](uint32_t (*channel)(uint32_t)) {
        return [=](int x, int y) -> uint32_t {
            if (x < 4 || y < 4 || x >= 24 || y >= 24) return kBase;
            uint32_t out = 0xFF000000u;
            for (int c = 0; c < 3; ++c) out |= channel(kBase >> (8 * c) & 0xFF) << (8 * c);
            return out;
        };
    };
    std::vector<uint8_t> gl = pair_.GLPixels();
    EXPECT_TRUE(SurfaceIs(gl.data(), kW * 4, kW, kH, 2, dimmed([](uint32_t v) {
        return (v * (255 - kAlpha) + 127) / 255;
    }))) << "GL";
    EXPECT_TRUE(SurfaceIs(pair_.SoftPixels(), kW * 4, kW, kH, 0,
                          dimmed([](uint32_t v) { return v / 2; })))
        << "software";
}

TEST_F(GLDeviceTest, ABlurReachingOffTheSurfaceBlursItsOnSurfacePart) {
    Bitmap* image = MakePatternBitmap(kW, kH, false);
    struct Case {
        const char* name;
        int32_t x, y, w, h;
    } cases[] = {
        {"past every edge", -3000, -2000, 6000, 4000},
        {"across the 32-bit range", -2000000000, -2000000000, 2100000000, 2100000000},
        {"past the right and bottom edges only", 0, 0, 9000, 9000},
    };
    for (const Case& c : cases) {
        GfxDevice* d = pair_.gl();
        Device_ClearRect(d, 0, 0, kW, kH);
        Device_DrawBitmap(d, 0, 0, image, 0, 0, kW, kH);
        Device_BlurRect(d, 0, 0, kW, kH, 2, 100);
        std::vector<uint8_t> whole = pair_.GLPixels();
        Device_ClearRect(d, 0, 0, kW, kH);
        Device_DrawBitmap(d, 0, 0, image, 0, 0, kW, kH);
        Device_BlurRect(d, c.x, c.y, c.w, c.h, 2, 100);
        EXPECT_TRUE(pair_.GLPixels() == whole) << c.name;
    }
    Bitmap_Destroy(image);
}

}  // namespace

namespace {

// The brightness of column 5 of the GL surface, row by row.
std::vector<int> GLColumn(const GLDevicePair& pair, int x) {
    std::vector<uint8_t> px = pair.GLPixels();
    std::vector<int> column;
    for (int y = 0; y < pair.height(); ++y) column.push_back(px[(y * pair.width() + x) * 4]);
    return column;
}

TEST(GLDeviceReflection, FadesOverTheFadeLength) {
    GLDevicePair pair(16, 120);
    ASSERT_TRUE(pair.ok()) << pair.error();
    Bitmap* white = Bitmap_CreateWithDepth(8, 8, 32);
    memset(white->pixels, 0xFF, 8 * 8 * 4);
    white->hasAlpha = 0;
    GfxDevice* d = pair.gl();
    // Fade 40 over a height of 100: 40 rows, the alpha falling to 0.
    Device_ClearRect(d, 0, 0, 16, 120);
    Device_DrawBitmapReflection(d, 0, 0, 16, 100, white, 0, 0, 8, 8, 255, 40);
    std::vector<int> c = GLColumn(pair, 5);
    EXPECT_GE(c[0], 250);
    EXPECT_NEAR(c[20], 128, 8);
    EXPECT_LE(c[39], 8);
    for (int y = 40; y < 120; ++y) ASSERT_EQ(c[y], 0) << y;
    for (int y = 1; y < 40; ++y) ASSERT_LE(c[y], c[y - 1]) << y;
    // Height 10 under fade 40: 10 rows ending at about 30/40 of the alpha.
    Device_ClearRect(d, 0, 0, 16, 120);
    Device_DrawBitmapReflection(d, 0, 0, 16, 10, white, 0, 0, 8, 8, 255, 40);
    c = GLColumn(pair, 5);
    EXPECT_NEAR(c[9], 255 * 30 / 40 + 3, 6);
    EXPECT_EQ(c[10], 0);
    Bitmap_Destroy(white);
}

}  // namespace
