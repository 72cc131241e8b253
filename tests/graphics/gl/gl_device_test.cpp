// The same calls on a GL device and a software device of the same size:
// where the two must agree they are compared with each other, where they
// differ by design each is compared with its own reference image.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "graphics/device/gfx_device.h"
#include "graphics/font/font.h"
#include "graphics/soft/quad_shape.h"
#include "support/gl_device_pair.h"
#include "support/test_fonts.h"

using testsupport::GLDevicePair;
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

// ---- Operations that differ by design: one reference per device ----

TEST_F(GLDeviceTest, TilesOverhangOnGLAndAreCutInSoftware) {
    Bitmap* tile = MakePatternBitmap(10, 7, false);
    Clear();
    pair_.Both([&](GfxDevice* d) { Device_TileBitmap(d, 3, 4, 25, 30, tile, 0, 0, 10, 7); });
    EXPECT_TRUE(pair_.MatchReferences("graphics/device_pair/tile", 2));
    // GL draws whole tiles: the third column of tiles reaches x = 32.
    std::vector<uint8_t> gl = pair_.GLPixels();
    EXPECT_EQ(gl[(5 * kW + 32) * 4 + 3], 255);
    EXPECT_EQ(gl[(5 * kW + 33) * 4 + 1], 0);
    Bitmap_Destroy(tile);
}

TEST_F(GLDeviceTest, DimAndThickAndXorLines) {
    Clear();
    pair_.Both([](GfxDevice* d) {
        Device_FillShape(d, 0, 0, kW, kH, 0xC08040);
        Device_DimRect(d, 100, 4, 4, 20, 20);
        Device_SetPenColor(d, 0xFFFFFF);
        Device_DrawThickLine(d, 30, 5, 60, 20, 3);
        Device_DrawXorLine(d, 2, 40, 60, 30, 0x00FFFFFF);
    });
    EXPECT_TRUE(pair_.MatchReferences("graphics/device_pair/dim_lines", 2));
}

TEST_F(GLDeviceTest, ApproximatedShapes) {
    Clear();
    FillQuadShape quad{{34, 24}, {34, 44}, {60, 40}, {60, 28}, 1, 1};
    pair_.Both([&](GfxDevice* d) {
        Device_FillPie(d, 2, 2, 28, 20, 30, 240, 0xFFFF8000);
        Device_FillPie(d, 34, 2, 26, 18, 0, 360, 0x8000C0FF);
        Device_FillQuad(d, &quad, 3, 0xFF40FF40);
        Device_DrawSoftLine(d, 2, 30, 30, 44, 6, 2, 0xFFFFFFFF);
    });
    EXPECT_TRUE(pair_.MatchReferences("graphics/device_pair/shapes", 2));
}

TEST_F(GLDeviceTest, BitmapTransforms) {
    Bitmap* image = MakePatternBitmap(24, 16, false);
    Clear();
    pair_.Both([&](GfxDevice* d) {
        Device_DrawBitmapRotated(d, 2, 2, 20, 20, image, 30, 0x10001);
        Device_DrawBitmapRounded(d, 26, 2, 30, 20, image, 0, 0, 24, 16, 6, 5, 255);
        Device_DrawBitmapSector(d, 2, 26, 20, 20, image, 0, 0, 24, 16, 45, 200, 255);
        Device_DrawBitmapReflection(d, 26, 26, 16, 20, image, 0, 0, 24, 16, 255, 12);
        Device_StretchBitmap(d, 44, 26, 18, 20, image, 0, 0, 24, 16);
    });
    EXPECT_TRUE(pair_.MatchReferences("graphics/device_pair/transforms", 3));
    Bitmap_Destroy(image);
}

TEST_F(GLDeviceTest, PerspectiveAndBlur) {
    Bitmap* image = MakePatternBitmap(24, 24, false);
    Clear();
    pair_.Both([&](GfxDevice* d) {
        Device_DrawBitmapPerspective(d, 2, 2, 28, 24, image, 0, 24, 12, 12, 40, 2 | 4, 255,
                                     nullptr);
        Device_FillShape(d, 36, 10, 20, 20, 0xFFFFFF);
        Device_BlurRect(d, 32, 6, 28, 28, 2, 100);
    });
    EXPECT_TRUE(pair_.MatchReferences("graphics/device_pair/perspective_blur", 3));
    Bitmap_Destroy(image);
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
