// Queued quads: a page drawn with runs of one bitmap or one text drawn
// together gives exactly the pixels of the same page drawn one quad at a
// time, and nothing queued survives another kind of drawing, a clip change or
// a read-back.
#include "graphics/gl/gl_quad_batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "graphics/device/gfx_device.h"
#include "graphics/font/font.h"
#include "graphics/gl/text_texture_cache.h"
#include "support/gl_device_pair.h"
#include "support/test_fonts.h"

namespace {

constexpr int kW = 96;
constexpr int kH = 64;

class GLQuadBatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pair_.ok()) << pair_.error();
        icon_ = testsupport::MakePatternBitmap(12, 10, true);
        other_ = testsupport::MakePatternBitmap(7, 9, false);
        font_ = Font_Create(u"Sans", 10, 0);
        Device_SetFont(pair_.gl(), font_);
    }
    void TearDown() override {
        GLDevice_ReleaseTextTextures();
        Bitmap_Destroy(icon_);
        Bitmap_Destroy(other_);
        Font_Free(font_);
    }

    // A page of runs: icons overlapping each other at two alphas and
    // stretched, another bitmap between them, a clip change and a fill in
    // the middle of a run, and one text repeated in two colours. after runs
    // after every call.
    void DrawPage(const std::function<void()>& after) {
        GfxDevice* d = pair_.gl();
        Device_ClearRect(d, 0, 0, kW, kH);
        Device_FillShape(d, 0, 0, kW, kH, 0x406080);
        for (int i = 0; i < 12; ++i) {
            Device_DrawBitmap(d, i * 7, i % 3, icon_, 0, 0, 12, 10);
            after();
        }
        for (int i = 0; i < 6; ++i) {
            Device_DrawBitmapAlpha(d, i * 9, 14, icon_, 2, 1, 9, 8, 150);
            after();
        }
        Device_DrawBitmap(d, 40, 12, other_, 0, 0, 7, 9);
        after();
        for (int i = 0; i < 5; ++i) {
            Device_StretchBitmap(d, i * 15, 24, 14, 11, icon_, 0, 0, 12, 10);
            after();
            if (i == 2) {
                Device_SetClipRect(d, 10, 0, 60, kH);
                Device_FillShape(d, 30, 30, 8, 8, 0xFF2000);
            }
        }
        Device_ResetClipRect(d);
        for (int i = 0; i < 8; ++i) {
            Device_SetTextColor(d, i < 5 ? 0xFFFFFF : 0xFFCC00);
            Device_DrawText(d, (i % 4) * 24, 38 + (i / 4) * 12, u"Go 12", -1, 0);
            after();
        }
    }

    testsupport::ScopedTestFonts fonts_;
    testsupport::GLDevicePair pair_{kW, kH};
    Bitmap* icon_ = nullptr;
    Bitmap* other_ = nullptr;
    PlatformFont* font_ = nullptr;
};

TEST_F(GLQuadBatchTest, RunsDrawTheSamePixelsAsSingleQuads) {
    int64_t longestRun = 0;
    DrawPage([&] { longestRun = std::max(longestRun, GLDevice_QueuedQuads()); });
    const std::vector<uint8_t> batched = pair_.GLPixels();
    EXPECT_EQ(GLDevice_QueuedQuads(), 0);  // the read-back drew them
    EXPECT_GE(longestRun, 6);              // the runs were drawn together

    DrawPage([] { GLDevice_FlushQuads(); });
    const std::vector<uint8_t> single = pair_.GLPixels();
    ASSERT_EQ(batched.size(), single.size());
    EXPECT_TRUE(batched == single);
}

// Anything else that reaches GL draws the queue first.
TEST_F(GLQuadBatchTest, OtherDrawingClipsAndReadsFlushTheRun) {
    GfxDevice* d = pair_.gl();
    const std::vector<std::function<void()>> others = {
        [&] { Device_FillShape(d, 0, 0, 4, 4, 0x112233); },
        [&] { Device_SetClipRect(d, 0, 0, 50, 50); },
        [&] { Device_GetPixel(d, 1, 1); },
        [&] { Device_DrawBitmapRotated(d, 10, 10, 12, 10, icon_, 90, 0); },
        [&] { Device_ClearRect(d, 0, 0, 8, 8); },
        [&] { Bitmap_ReleaseTexture(icon_); },  // a queued quad's texture goes
    };
    for (size_t i = 0; i < others.size(); ++i) {
        Device_DrawBitmap(d, 0, 0, icon_, 0, 0, 12, 10);
        Device_DrawBitmap(d, 5, 5, icon_, 0, 0, 12, 10);
        EXPECT_EQ(GLDevice_QueuedQuads(), 2) << i;
        others[i]();
        EXPECT_EQ(GLDevice_QueuedQuads(), 0) << i;
        Device_ResetClipRect(d);
    }
    // A new bitmap or a new alpha starts a new run.
    Device_DrawBitmap(d, 0, 0, icon_, 0, 0, 12, 10);
    Device_DrawBitmapAlpha(d, 0, 0, icon_, 0, 0, 12, 10, 100);
    EXPECT_EQ(GLDevice_QueuedQuads(), 1);
    Device_DrawBitmap(d, 0, 0, other_, 0, 0, 7, 9);
    EXPECT_EQ(GLDevice_QueuedQuads(), 1);
    GLDevice_FlushQuads();
}

}  // namespace
