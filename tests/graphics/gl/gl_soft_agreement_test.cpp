// Draws that both devices must make alike, compared GL against software
// directly and checked against facts of the picture (the rectangle covered,
// colours at chosen points): a quarter-turned image stretched to its
// rectangle, and a turned draw without blending of an image with alpha.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "graphics/device/gfx_device.h"
#include "graphics/soft/quad_shape.h"
#include "support/gl_device_pair.h"

using testsupport::GLDevicePair;

namespace {

constexpr int kW = 80;
constexpr int kH = 80;

// Smooth ramps (red across, green down, blue steady) so that the two
// devices' sampling differs by little; alpha falls from left to right
// when asked.
Bitmap* MakeRamp(int64_t width, int64_t height, bool withAlpha) {
    Bitmap* bitmap = Bitmap_CreateWithDepth(width, height, 32);
    if (!bitmap) return nullptr;
    const int64_t stride = Bitmap_Stride(bitmap);
    for (int64_t y = 0; y < height; ++y) {
        for (int64_t x = 0; x < width; ++x) {
            uint8_t* p = bitmap->pixels + y * stride + x * 4;
            p[0] = static_cast<uint8_t>(x * 255 / (width - 1));
            p[1] = static_cast<uint8_t>(y * 255 / (height - 1));
            p[2] = 100;
            p[3] = withAlpha ? static_cast<uint8_t>(255 - x * 255 / (width - 1)) : 255;
        }
    }
    bitmap->hasAlpha = withAlpha ? 1 : 0;
    return bitmap;
}

// The bounding box of the pixels that differ from the background.
struct Box {
    int x0 = kW, y0 = kH, x1 = -1, y1 = -1;
};
Box Covered(const uint8_t* rgba, int stride, uint32_t background) {
    Box box;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const uint8_t* p = rgba + y * stride + x * 4;
            const uint32_t rgb = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
            if (rgb == (background & 0xFFFFFF)) continue;
            if (x < box.x0) box.x0 = x;
            if (y < box.y0) box.y0 = y;
            if (x > box.x1) box.x1 = x;
            if (y > box.y1) box.y1 = y;
        }
    }
    return box;
}

class GLSoftAgreementTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pair_.ok()) << pair_.error(); }
    // The largest colour difference between the two devices, a band of a
    // pixel either side of the image's edges left out: there the devices'
    // sampling (GL at pixel centres, the software from pixel corners) may
    // take or leave the image's outermost row.
    int WorstInside(const std::vector<uint8_t>& gl, int x0, int y0, int x1, int y1) const {
        int worst = 0;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const bool near = x >= x0 - 1 && x <= x1 + 1 && y >= y0 - 1 && y <= y1 + 1;
                const bool inner = x > x0 + 1 && x < x1 - 1 && y > y0 + 1 && y < y1 - 1;
                const bool frame = near && !inner;
                if (frame) continue;
                for (int c = 0; c < 3; ++c) {
                    const int d = int(Pixel(gl, true, x, y)[c]) - int(Pixel(gl, false, x, y)[c]);
                    worst = std::max(worst, std::abs(d));
                }
            }
        }
        return worst;
    }
    const uint8_t* Pixel(const std::vector<uint8_t>& gl, bool soft, int x, int y) const {
        return soft ? pair_.SoftPixels() + y * kW * 4 + x * 4 : gl.data() + (y * kW + x) * 4;
    }
    GLDevicePair pair_{kW, kH};
};

}  // namespace

// Fit 2 stretches the turned image to the rectangle: a quarter turn lays the
// image's width along the rectangle's height, and nothing falls outside.
TEST_F(GLSoftAgreementTest, AQuarterTurnedStretchFillsItsRectangleOnBothDevices) {
    Bitmap* image = MakeRamp(32, 24, false);
    for (int angle : {90, 270, -90, 0}) {
        SCOPED_TRACE(angle);
        pair_.Both([&](GfxDevice* d) {
            Device_ClearRect(d, 0, 0, kW, kH);
            Device_DrawBitmapRotated(d, 16, 10, 48, 60, image, angle, 2);
        });
        const std::vector<uint8_t> gl = pair_.GLPixels();
        for (bool soft : {false, true}) {
            SCOPED_TRACE(soft ? "software" : "GL");
            const Box box = Covered(soft ? pair_.SoftPixels() : gl.data(), kW * 4, 0xFF000000);
            EXPECT_NEAR(box.x0, 16, 1);
            EXPECT_NEAR(box.y0, 10, 1);
            EXPECT_NEAR(box.x1, 16 + 48 - 1, 1);
            EXPECT_NEAR(box.y1, 10 + 60 - 1, 1);
            // Turned a quarter one way or the other, the image's left-right
            // ramp (red) runs along the rectangle's height, its top-down ramp
            // (green) across it.
            const uint8_t* top = Pixel(gl, soft, 40, 13);
            const uint8_t* bottom = Pixel(gl, soft, 40, 66);
            const uint8_t* left = Pixel(gl, soft, 19, 40);
            const uint8_t* right = Pixel(gl, soft, 60, 40);
            if (angle == 0) {
                EXPECT_GT(right[0], left[0] + 150);
                EXPECT_GT(bottom[1], top[1] + 150);
            } else {
                EXPECT_GT(std::abs(top[0] - bottom[0]), 150);
                EXPECT_LT(std::abs(left[0] - right[0]), 40);
                EXPECT_GT(std::abs(left[1] - right[1]), 150);
            }
        }
        EXPECT_LE(WorstInside(gl, 16, 10, 63, 69), 10);
    }
    Bitmap_Destroy(image);
}

// Without blending, the samples of an image with alpha replace what lies
// below: the white background shows nowhere under the image, even where
// the image is almost transparent.
TEST_F(GLSoftAgreementTest, ATurnedDrawWithoutBlendingReplacesThePixelsOnBothDevices) {
    Bitmap* image = MakeRamp(32, 24, true);
    pair_.Both([&](GfxDevice* d) {
        Device_FillShape(d, 0, 0, kW, kH, 0xFFFFFF);
        Device_DrawBitmapRotatedNoBlend(d, image, 8, 8, 64, 64, 90);
    });
    const std::vector<uint8_t> gl = pair_.GLPixels();
    for (bool soft : {false, true}) {
        SCOPED_TRACE(soft ? "software" : "GL");
        // The image's right edge (alpha near 0, red 255, blue 100) is at the
        // top or the bottom after the turn; the middle column shows blue 100
        // from the top of the image to its bottom, never the white below.
        int imageRows = 0;
        for (int y = 0; y < kH; ++y) {
            const uint8_t* p = Pixel(gl, soft, 40, y);
            if (p[0] == 255 && p[1] == 255 && p[2] == 255) continue;
            ++imageRows;
            EXPECT_NEAR(p[2], 100, 3) << y;
        }
        EXPECT_GE(imageRows, 40);
    }
    // Colours compared; the alpha the software keeps is no part of what a
    // GL surface without its own alpha shows. The turned image spans
    // x 16..63 and y 8..71 (fit 1 in the 64 x 64 rectangle).
    EXPECT_LE(WorstInside(gl, 16, 8, 63, 71), 10);
    Bitmap_Destroy(image);
}

// A blur spreads a white square alike on both devices, at every radius: as
// far, and centred on the square (it does not move the picture).
TEST_F(GLSoftAgreementTest, BlurRadiusAndPlaceAgree) {
    for (int radius : {1, 2, 3, 4}) {
        SCOPED_TRACE(radius);
        pair_.Both([&](GfxDevice* d) {
            Device_ClearRect(d, 0, 0, kW, kH);
            Device_FillShape(d, 30, 30, 20, 20, 0xFFFFFF);
            Device_BlurRect(d, 10, 10, 60, 60, radius, 100);
        });
        const std::vector<uint8_t> gl = pair_.GLPixels();
        EXPECT_TRUE(pair_.Agree(2));
        for (bool soft : {false, true}) {
            SCOPED_TRACE(soft ? "software" : "GL");
            // Symmetric about the square's centre (39.5, 39.5).
            for (int k = 0; k < 14; ++k) {
                EXPECT_NEAR(Pixel(gl, soft, 30 - k, 40)[0], Pixel(gl, soft, 49 + k, 40)[0], 2);
                EXPECT_NEAR(Pixel(gl, soft, 40, 30 - k)[0], Pixel(gl, soft, 40, 49 + k)[0], 2);
            }
            // White stays white in the middle; the glow reaches about two
            // sigma (1.5 .. 4.05 pixels per radius step) beyond the edge.
            EXPECT_GE(Pixel(gl, soft, 40, 40)[0], 250);
            EXPECT_GT(Pixel(gl, soft, 28, 40)[0], 0);
            EXPECT_EQ(Pixel(gl, soft, 30 - 2 * (3 + 2 * radius), 40)[0], 0);
        }
    }
}

// A blur whose edge cuts through a picture takes the pixels just outside
// its region into the ones inside alike on both devices.
TEST_F(GLSoftAgreementTest, BlurTakesPixelsBeyondItsRegionAlike) {
    for (int radius : {1, 4}) {
        SCOPED_TRACE(radius);
        pair_.Both([&](GfxDevice* d) {
            Device_ClearRect(d, 0, 0, kW, kH);
            Device_FillShape(d, 30, 30, 20, 20, 0xFFFFFF);
            Device_BlurRect(d, 45, 20, 30, 40, radius, 100);
        });
        EXPECT_TRUE(pair_.Agree(2));
    }
}

// A four-point shape with feathered edges fades alike on both devices: full
// colour inside, the background at its very edges, a ramp between.
TEST_F(GLSoftAgreementTest, AFeatheredQuadFadesAlike) {
    FillQuadShape quad{{10, 10}, {10, 70}, {70, 60}, {70, 20}, 1, 1};
    for (int feather : {1, 3, 8}) {
        SCOPED_TRACE(feather);
        pair_.Both([&](GfxDevice* d) {
            Device_FillShape(d, 0, 0, kW, kH, 0x404040);
            Device_FillQuad(d, &quad, feather, 0xFFFFC000);
        });
        EXPECT_TRUE(pair_.Agree(3));
        const std::vector<uint8_t> gl = pair_.GLPixels();
        for (bool soft : {false, true}) {
            SCOPED_TRACE(soft ? "software" : "GL");
            EXPECT_NEAR(Pixel(gl, soft, 40, 40)[0], 255, 2) << "full colour inside";
            EXPECT_NEAR(Pixel(gl, soft, 40, 40)[1], 0xC0, 2);
            EXPECT_EQ(Pixel(gl, soft, 5, 40)[0], 0x40) << "nothing outside";
            // The left side fades in over the feather's width.
            EXPECT_LT(Pixel(gl, soft, 10, 40)[0], 0x60);
            EXPECT_GT(Pixel(gl, soft, 10 + feather + 1, 40)[0], 0xF0);
        }
    }
}
