// Textures made from bitmaps, rendering into textures, screen copies and
// read-back on a GL device.
#include <GLES/gl.h>
#include <GLES/glext.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "graphics/bitmap/bitmap.h"
#include "graphics/core/app_ledger.h"
#include "graphics/device/gfx_device.h"
#include "graphics/gl/gl_device.h"
#include "graphics/gl/gl_state.h"
#include "graphics/gl/gl_texture.h"
#include "support/gl_device_pair.h"

using testsupport::GLDevicePair;
using testsupport::MakePatternBitmap;

namespace {

constexpr int kW = 64;
constexpr int kH = 40;

uint32_t PixelOf(const Bitmap* b, int64_t x, int64_t y) {
    uint32_t v;
    memcpy(&v, b->pixels + y * Bitmap_Stride(b) + x * 4, 4);
    return v;
}

class GLTextureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pair_.ok()) << pair_.error();
        gl_ = pair_.gl();
        Device_ClearRect(gl_, 0, 0, kW, kH);
    }
    void TearDown() override { GLDevice_ForcePowerOfTwo(-1); }
    // The framebuffer pixel as bytes R, G, B, A in a word, y from the top.
    uint32_t Screen(int x, int y) const { return pair_.context().PixelAt(x, y); }

    GLDevicePair pair_{kW, kH};
    GfxDevice* gl_ = nullptr;
};

TEST_F(GLTextureTest, PowerOfTwoTexturesRepeatTheLastColumnAndRow) {
    GLDevice_ForcePowerOfTwo(1);
    Bitmap* b = MakePatternBitmap(50, 30, false);
    GLDevice_MakeTexture(b);
    ASSERT_NE(b->textureId, 0u);
    EXPECT_EQ(b->textureWidth, 64);
    EXPECT_EQ(b->textureHeight, 32);
    // Drawing the texel column just past the image 1:1 shows column 49;
    // the row just below shows row 29.
    GLDevice_DrawBitmapRect(0, 0, 1, 30, b, 50, 0, 1, 30, 255);
    GLDevice_DrawBitmapRect(2, 0, 50, 1, b, 0, 30, 50, 1, 255);
    for (int y : {0, 13, 29}) EXPECT_EQ(Screen(0, y), PixelOf(b, 49, y)) << y;
    for (int x : {0, 21, 49}) EXPECT_EQ(Screen(2 + x, 0), PixelOf(b, x, 29)) << x;
    // Inside the image a 1:1 draw is exact.
    GLDevice_DrawBitmapRect(10, 10, 20, 10, b, 5, 5, 20, 10, 255);
    EXPECT_EQ(Screen(10, 10), PixelOf(b, 5, 5));
    EXPECT_EQ(Screen(29, 19), PixelOf(b, 24, 14));
    Bitmap_Destroy(b);

    Bitmap* one = MakePatternBitmap(1, 1, false);
    GLDevice_MakeTexture(one);
    EXPECT_EQ(one->textureWidth, 1);
    EXPECT_EQ(one->textureHeight, 1);
    Bitmap_Destroy(one);
}

TEST_F(GLTextureTest, AnySizeTexturesAndDeletion) {
    Bitmap* b = MakePatternBitmap(50, 30, false);
    GLDevice_MakeTexture(b);
    EXPECT_EQ(b->textureWidth, 50);
    EXPECT_EQ(b->textureHeight, 30);
    const uint32_t name = b->textureId;
    GLDevice_MakeTexture(b);  // once per bitmap
    EXPECT_EQ(b->textureId, name);
    GLDevice_DeleteTexture(b);
    EXPECT_EQ(b->textureId, 0u);
    EXPECT_EQ(b->textureWidth, 0);
    EXPECT_FALSE(glIsTexture(name));
    Bitmap_Destroy(b);
}

TEST_F(GLTextureTest, ReadBackIntoANarrowerRegionIsNotSheared) {
    Bitmap* picture = MakePatternBitmap(kW, kH, false);
    Device_DrawBitmap(gl_, 0, 0, picture, 0, 0, kW, kH);
    // A 30 x 12 region from (7, 9) into a 40 x 20 bitmap at (5, 3).
    Bitmap* out = Bitmap_Create(gl_, 40, 20);
    ASSERT_NE(out, nullptr);
    Device_CopyToBitmap(gl_, out, 5, 3, 7, 9, 30, 12, 1);
    ASSERT_NE(out->pixels, nullptr);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 40; ++x) {
            const bool inside = x >= 5 && x < 35 && y >= 3 && y < 15;
            const uint32_t want = inside ? PixelOf(picture, x - 5 + 7, y - 3 + 9) : 0xFFFFFFFFu;
            ASSERT_EQ(PixelOf(out, x, y), want) << x << "," << y;
        }
    }
    EXPECT_EQ(out->bottomUp, 1);  // read back by GL, turned top row first
    Bitmap_Destroy(out);
    Bitmap_Destroy(picture);
}

TEST_F(GLTextureTest, ReadPixelsKeepsTheBitmapStride) {
    Bitmap* picture = MakePatternBitmap(kW, kH, false);
    Device_DrawBitmap(gl_, 0, 0, picture, 0, 0, kW, kH);
    Bitmap* out = MakePatternBitmap(20, 10, false);
    memset(out->pixels, 0, static_cast<size_t>(Bitmap_Stride(out) * 10));
    // A 12 x 6 window region at (3, 4) (rows from the bottom) into a
    // 20-wide bitmap: every row starts at the bitmap's own row start.
    GLDevice_ReadPixels(out, 3, 4, 12, 6);
    EXPECT_EQ(out->bottomUp, 1);
    for (int r = 0; r < 6; ++r) {
        for (int x = 0; x < 12; ++x) {
            ASSERT_EQ(PixelOf(out, x, r), PixelOf(picture, 3 + x, kH - 1 - (4 + r))) << x << "," << r;
        }
        EXPECT_EQ(PixelOf(out, 12, r), 0u);
    }
    Bitmap_Destroy(out);
    Bitmap_Destroy(picture);
}

TEST_F(GLTextureTest, ScreenCopyIntoADeviceSizedBitmapGoesToItsTexture) {
    Bitmap* picture = MakePatternBitmap(kW, kH, false);
    Device_DrawBitmap(gl_, 0, 0, picture, 0, 0, kW, kH);
    Bitmap* frame = Bitmap_Create(gl_, kW, kH);
    Device_CopyToBitmap(gl_, frame, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_NE(frame->textureId, 0u);
    EXPECT_EQ(frame->pixels, nullptr);
    EXPECT_EQ(frame->bottomUp, 1);
    // Drawn back it is upright.
    Device_ClearRect(gl_, 0, 0, kW, kH);
    Device_DrawBitmap(gl_, 0, 0, frame, 0, 0, kW, kH);
    for (int y : {0, 17, kH - 1}) {
        for (int x : {0, 33, kW - 1}) EXPECT_EQ(Screen(x, y), PixelOf(picture, x, y)) << x << "," << y;
    }
    // Another size is read back into pixel rows, bottom row first.
    Bitmap* part = Bitmap_Create(gl_, 10, 4);
    Device_CopyToBitmap(gl_, part, 0, 0, 2, 3, 10, 4, 0);
    ASSERT_NE(part->pixels, nullptr);
    EXPECT_EQ(part->textureId, 0u);
    EXPECT_EQ(PixelOf(part, 0, 0), PixelOf(picture, 2, 6));
    EXPECT_EQ(PixelOf(part, 9, 3), PixelOf(picture, 11, 3));
    Bitmap_Destroy(part);
    Bitmap_Destroy(frame);
    Bitmap_Destroy(picture);
}

TEST_F(GLTextureTest, RenderToTextureNeedsTheShellFramebuffer) {
    Bitmap* target = Bitmap_Create(gl_, kW, kH);
    const uint32_t fb = GLDevice_BeginRenderToTexture(target);
    ASSERT_NE(fb, 0u);
    EXPECT_NE(target->textureId, 0u);
    // Drawing now lands in the texture: red on top, blue below.
    Device_FillShape(gl_, 0, 0, kW, kH / 2, 0xFF0000);
    Device_FillShape(gl_, 0, kH / 2, kW, kH / 2, 0x0000FF);
    GLDevice_EndRenderToTexture(target, fb);
    EXPECT_EQ(target->bottomUp, 1);
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
    EXPECT_EQ(static_cast<uint32_t>(bound), pair_.context().framebuffer());
    // The screen was untouched by the fills and cleared when rendering
    // ended (its alpha stays: the surface is opaque).
    EXPECT_EQ(Screen(5, 5), 0xFF000000u);
    // The texture is opaque and upright when drawn with blending.
    Device_DrawBitmap(gl_, 0, 0, target, 0, 0, kW, kH);
    EXPECT_EQ(Screen(5, 2), 0xFF0000FFu);
    EXPECT_EQ(Screen(5, kH - 2), 0xFFFF0000u);
    Bitmap_Destroy(target);

    // Textures that must be powers of two cannot be rendered into.
    GLDevice_ForcePowerOfTwo(1);
    Bitmap* refused = Bitmap_Create(gl_, kW, kH);
    EXPECT_EQ(GLDevice_BeginRenderToTexture(refused), 0u);
    EXPECT_EQ(refused->textureId, 0u);
    GLDevice_EndRenderToTexture(refused, 0);  // nothing for name 0
    EXPECT_EQ(refused->bottomUp, 0);
    Bitmap_Destroy(refused);
}

TEST_F(GLTextureTest, GetPixelReadsTheFramebuffer) {
    Device_FillShape(gl_, 3, 4, 1, 1, 0x102030);
    EXPECT_EQ(Device_GetPixel(gl_, 3, 4), 0xFF102030u);
    EXPECT_EQ(GLDevice_GetPixel(3, kH - 1 - 4), 0xFF302010u);  // bytes R, G, B, A
}

// A texture is charged to the application acting when it is made, at four
// bytes a texel, and the charge comes back on every path by which a texture
// ends; a texture that does not fit is not made, and its picture draws as
// missing.
class GLTextureCharge : public GLTextureTest {
protected:
    void SetUp() override {
        GLTextureTest::SetUp();
        ceiling_ = AppLedger_Ceiling();
        AppLedger_SetCeiling(uint64_t{1} << 20);
        AppLedger_SetCurrent("texture-charge");
        app_ = AppLedger_Current();
    }
    void TearDown() override {
        AppLedger_SetCurrent(nullptr);
        AppLedger_SetCeiling(ceiling_);
        GLTextureTest::TearDown();
    }
    uint64_t ceiling_ = 0;
    int32_t app_ = 0;
};

TEST_F(GLTextureCharge, EveryWayATextureEndsGivesItsChargeBack) {
    struct Case {
        const char* path;
        // Makes a texture for a new bitmap; the bytes it is charged.
        std::function<Bitmap*()> make;
        uint64_t textureBytes;
        // Ends the texture (and maybe the bitmap); the bitmap left, or null.
        std::function<Bitmap*(Bitmap*)> end;
    };
    auto picture = [] {
        Bitmap* b = MakePatternBitmap(50, 30, false);
        GLDevice_MakeTexture(b);
        return b;
    };
    auto twoPower = [] {
        GLDevice_ForcePowerOfTwo(1);
        Bitmap* b = MakePatternBitmap(50, 30, false);
        GLDevice_MakeTexture(b);
        GLDevice_ForcePowerOfTwo(-1);
        return b;
    };
    auto rendered = [this] {
        Bitmap* b = Bitmap_Create(gl_, kW, kH);
        GLDevice_EndRenderToTexture(b, GLDevice_BeginRenderToTexture(b));
        return b;
    };
    auto copied = [this] {
        Bitmap* b = Bitmap_Create(gl_, kW, kH);
        Device_CopyToBitmap(gl_, b, 0, 0, 0, 0, 0, 0, 0);
        return b;
    };
    auto deleted = [](Bitmap* b) {
        GLDevice_DeleteTexture(b);
        return b;
    };
    auto released = [](Bitmap* b) {
        Bitmap_ReleaseTexture(b);
        return b;
    };
    auto destroyed = [](Bitmap* b) { return Bitmap_Destroy(b); };
    auto turned = [](Bitmap* b) {
        EXPECT_EQ(Bitmap_Rotate(b, 90), 1);
        return b;
    };
    const uint64_t pixels = 50 * 30 * 4;
    const uint64_t screen = kW * kH * 4;
    const Case cases[] = {
        {"picture, texture deleted", picture, pixels, deleted},
        {"picture, texture released", picture, pixels, released},
        {"picture destroyed", picture, pixels, destroyed},
        {"picture turned", picture, pixels, turned},
        {"power-of-two texture destroyed", twoPower, 64 * 32 * 4, destroyed},
        {"rendered into, destroyed", rendered, screen, destroyed},
        {"rendered into, released", rendered, screen, released},
        {"screen copy, destroyed", copied, screen, destroyed},
        {"screen copy, released", copied, screen, released},
    };
    AppLedgerScope acting(app_);
    for (const Case& c : cases) {
        const uint64_t start = AppLedger_Bytes(app_);
        Bitmap* b = c.make();
        ASSERT_NE(b, nullptr) << c.path;
        ASSERT_NE(b->textureId, 0u) << c.path;
        // The planes are charged too, apart from the texture.
        EXPECT_EQ(AppLedger_Bytes(app_) - start, b->charged + c.textureBytes) << c.path;
        const uint64_t planes = b->charged;
        b = c.end(b);
        if (b) {
            EXPECT_EQ(b->textureId, 0u) << c.path;
            EXPECT_EQ(AppLedger_Bytes(app_) - start, b->charged) << c.path;
            Bitmap_Destroy(b);
        } else {
            (void)planes;
        }
        EXPECT_EQ(AppLedger_Bytes(app_), start) << c.path;
    }
}

TEST_F(GLTextureCharge, ATextureThatDoesNotFitIsNotMadeAndThePictureIsMissing) {
    AppLedgerScope acting(app_);
    // 400 x 400 pixels take 640,000 bytes; their texture as many again,
    // past the ceiling of 1 MB.
    Bitmap* big = MakePatternBitmap(400, 400, false);
    ASSERT_NE(big, nullptr);
    const uint64_t held = AppLedger_Bytes(app_);
    Device_ClearRect(gl_, 0, 0, kW, kH);
    const uint32_t cleared = Screen(5, 5);
    Device_DrawBitmap(gl_, 0, 0, big, 0, 0, kW, kH);
    EXPECT_EQ(big->textureId, 0u);
    EXPECT_EQ(AppLedger_Bytes(app_), held);
    EXPECT_EQ(Screen(5, 5), cleared) << "nothing drawn";
    // With the application all but full, a surface can neither be rendered
    // into nor given the screen's copy, as texture or as rows.
    AppCharge rest;
    ASSERT_TRUE(rest.SetFor(app_, AppLedger_Ceiling() - kAppLedgerReserve - held - 1000));
    Bitmap* surface = Bitmap_Create(gl_, kW, kH);
    EXPECT_EQ(GLDevice_BeginRenderToTexture(surface), 0u);
    Device_CopyToBitmap(gl_, surface, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(surface->textureId, 0u);
    Device_CopyToBitmap(gl_, surface, 0, 0, 0, 0, 10, 10, 1);
    EXPECT_EQ(surface->pixels, nullptr);
    Bitmap_Destroy(surface);
    rest.Return();
    EXPECT_EQ(AppLedger_Bytes(app_), held);
    // Once the picture is gone a small one draws.
    Bitmap_Destroy(big);
    Bitmap* small = MakePatternBitmap(kW, kH, false);
    Device_DrawBitmap(gl_, 0, 0, small, 0, 0, kW, kH);
    EXPECT_NE(small->textureId, 0u);
    EXPECT_EQ(Screen(5, 5), PixelOf(small, 5, 5));
    Bitmap_Destroy(small);
    EXPECT_EQ(AppLedger_Bytes(app_), 0u);
}

}  // namespace
