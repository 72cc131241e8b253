// The image's drawing styles, each as a small reference image on the
// software device and on GL, plus the rules that need no picture to see:
// body alpha, nine-piece frames that cannot fit, and the zoom box.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "graphics/canvas/canvas.h"
#include "graphics/codec/png_codec.h"
#include "graphics/device/gfx_device.h"
#include "graphics/gl/gl_state.h"
#include "graphics/pixmap/pixmap_pool.h"
#include "platform/base/mem.h"
#include "sprites/image/sprite_image.h"
#include "support/gl_context.h"
#include "support/image_compare.h"
#include "support/image_env.h"

namespace {

using testsupport::ImageEnv;

// The canvas is 64 x 48 pixels; every reference image is compared at this size, and each image
// drawn sits at (12, 9), 40 x 30, inside it.
constexpr int kW = 64;
constexpr int kH = 48;

// Each style becomes a reference file named "sprites/image_<name>" with "_gl.png" or "_soft.png"
// appended; its attributes are set in order before "src", so the picture is always named last.
struct Style {
    const char* name;  // reference name
    // attribute, value pairs applied to the image
    std::vector<std::pair<const char*, const char*>> attributes;
    const char* picture;  // file below MODULE:\app\ (see Pictures)
};

// The test parameter is the device mode, so every test runs once on the software device and once
// on a headless GL context.
class ImageDraw : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        mode = GetParam();
        if (mode == kDeviceModeGL) {
            gl = std::make_unique<testsupport::HeadlessGL>(kW, kH);
            // Without a working GL context, the GL run is skipped rather than failed, and the rest
            // of set-up is not done.
            if (!gl->ok()) GTEST_SKIP() << gl->error();
            // The default framebuffer is set before the canvas is created, so a GL canvas draws
            // into the headless context that Pixels() later reads back.
            GLDevice_SetDefaultFramebuffer(gl->framebuffer());
        }
        env.state.m_screenRect = CanvasRect{0, 0, kW, kH};
        canvas = std::make_unique<CCanvas>(&env.state);
        ASSERT_EQ(canvas->Create(kW, kH, mode), 1);
        env.state.m_canvas = canvas.get();
        // The page is the root that Draw() paints; every image made by Make() is its child.
        page = new CBaseSprite(&env.state);
        page->AllocHandlerSlots();
        page->m_flags2 |= kSpritePageRoot;
        page->m_rect = CanvasRect{0, 0, kW, kH};
        env.state.m_pageRoot = page;
        // The pattern picture (24 x 20) is smaller than the 40 x 30 image box and "big" (60 x 50)
        // is larger, so "center" and "center_crop" show the two sides of centring. The tile
        // picture (12 x 10) repeats several times across the box.
        env.Put(u"MODULE:\\app\\pattern.png", ImageEnv::PatternPng(24, 20));
        env.Put(u"MODULE:\\app\\big.png", ImageEnv::PatternPng(60, 50));
        env.Put(u"MODULE:\\app\\tile.png", ImageEnv::PatternPng(12, 10));
        env.Put(u"MODULE:\\app\\frame.png", Frame());
    }
    void TearDown() override {
        // The state stops pointing at the page and canvas before they are freed.
        env.state.m_pageRoot = nullptr;
        env.state.m_canvas = nullptr;
        delete page;
        // Textures go while their context lives.
        env.state.m_pixmapPool->Clear();
        canvas.reset();
        gl.reset();
    }

    // A 24 x 20 frame: a 6-pixel border of blue with red corners around a
    // green middle, so every piece shows where it went.
    static std::string Frame() {
        // Writes each 32-bit pixel byte by byte at its row stride. Columns 0-5 and 18-23 are edge
        // columns and rows 0-4 and 15-19 are edge rows, which matches the "6,5,6,5" nine-piece
        // values in kStyles. For example, (3, 10) lies in an edge column but not an edge row, so
        // only byte 2 is bright: 3 + 10 = 13 is not a multiple of 3, so it gets 230.
        Bitmap* b = Bitmap_CreateWithDepth(24, 20, 32);
        for (int64_t y = 0; y < 20; ++y)
            for (int64_t x = 0; x < 24; ++x) {
                uint8_t* p = b->pixels + y * Bitmap_Stride(b) + x * 4;
                const bool edgeX = x < 6 || x >= 18, edgeY = y < 5 || y >= 15;
                // Every third diagonal is dimmer, which gives the border and middle a texture, so
                // a stretched piece and a tiled piece draw differently.
                const bool dot = (x + y) % 3 == 0;
                p[0] = edgeX && edgeY ? 230 : 20;
                p[1] = !edgeX && !edgeY ? (dot ? 120 : 220) : 20;
                p[2] = edgeX != edgeY ? (dot ? 120 : 230) : 20;
                p[3] = 255;
            }
        uint8_t* data = nullptr;
        int64_t size = 0;
        // A return of 1 means success. The encoded bytes are copied into the string before the
        // buffer is released with Mem_Free.
        EXPECT_EQ(Png_EncodeMemory(b, &data, &size), 1);
        std::string out(reinterpret_cast<char*>(data), static_cast<size_t>(size));
        Mem_Free(data);
        Bitmap_Destroy(b);
        return out;
    }

    CSpriteImage* Make(const Style& style) {
        auto* image = static_cast<CSpriteImage*>(CSpriteImage::Create(&env.state));
        // The rectangle is in page coordinates and is set before the image joins the page.
        image->m_rect = CanvasRect{12, 9, 40, 30};
        page->AddChild(image);
        // Each style attribute must be accepted. The result of setting "src" is not checked,
        // because whether the picture loads is judged by the reference image.
        for (const auto& a : style.attributes) EXPECT_TRUE(image->SetProperty(a.first, a.second, 0));
        const std::string src = std::string("file://") + style.picture;
        image->SetProperty("src", src.c_str(), 0);
        return image;
    }
    // The page over a grey background, with the canvas alpha an ancestor
    // would have left.
    void Draw(int64_t canvasAlpha = 255) {
        // Alpha is forced to 255 for the clear and the grey fill, so the background is opaque
        // whatever canvasAlpha is. Only the page's own drawing sees the ancestor's alpha.
        canvas->m_alpha = 255;
        canvas->ClearRect(0, 0, kW, kH);
        canvas->FillRect(0, 0, kW, kH, 0xFF303030);
        canvas->m_alpha = canvasAlpha;
        page->OnDraw(canvas.get());
    }
    std::vector<uint8_t> Pixels() const {
        // GL reads the framebuffer back as RGBA. The software device's pixels are copied on the
        // assumption that rows are packed at kW * 4 bytes.
        if (gl) return gl->ReadRGBA();
        const GfxDevice* d = canvas->GetDevice();
        return std::vector<uint8_t>(d->pixels, d->pixels + kW * kH * 4);
    }
    ::testing::AssertionResult Matches(const std::string& name) const {
        const std::vector<uint8_t> pixels = Pixels();
        // The name selects the device's own reference. GL allows a difference of 2 per channel,
        // while the software device must match exactly.
        const std::string ref =
            "sprites/image_" + name + (mode == kDeviceModeGL ? "_gl.png" : "_soft.png");
        return testsupport::MatchesReference(ref, pixels.data(), kW, kH, kW * 4,
                                             mode == kDeviceModeGL ? 2 : 0);
    }

    int mode = kDeviceModeSoftware;
    ImageEnv env;
    std::unique_ptr<testsupport::HeadlessGL> gl;
    std::unique_ptr<CCanvas> canvas;
    CBaseSprite* page = nullptr;
};

// "center" and "center_crop" differ only in the picture used. "sudoku_auto" and "sudoku_tile"
// share the frame and its border sizes, and "rotate_maxsize" checks that rotation and a style
// combine.
const Style kStyles[] = {
    {"normal", {}, "pattern.png"},
    {"maxsize", {{"style", "maxsize"}}, "pattern.png"},
    {"autosize", {{"style", "autosize"}}, "pattern.png"},
    {"minsize", {{"style", "minsize"}}, "pattern.png"},
    {"tile", {{"style", "tile"}}, "tile.png"},
    {"center", {{"style", "center"}}, "pattern.png"},
    {"center_crop", {{"style", "center"}}, "big.png"},
    {"sudoku_auto", {{"style", "sudoku-auto"}, {"sudoku", "6,5,6,5"}}, "frame.png"},
    {"sudoku_tile", {{"style", "sudoku-tile"}, {"sudoku", "6,5,6,5"}}, "frame.png"},
    {"rotate", {{"rotate", "30"}}, "pattern.png"},
    {"rotate_maxsize", {{"style", "maxsize"}, {"rotate", "90"}}, "pattern.png"},
    {"reflection", {{"inverteffect", "200,10"}}, "pattern.png"},
    {"corner", {{"style", "autosize"}, {"corner", "8,8"}}, "pattern.png"},
    {"alpha", {{"alpha", "128"}}, "pattern.png"},
    {"src_rect", {{"style", "autosize"}, {"src_rect", "0,0,50,50"}}, "pattern.png"},
};

TEST_P(ImageDraw, EachStyleMatchesItsReference) {
    for (const Style& style : kStyles) {
        // Only one image is on the page at a time, so each reference shows only that style.
        page->RemoveAllChildren();
        Make(style);
        Draw();
        // The style name in the failure message tells which style failed, because every style runs
        // in this one test.
        EXPECT_TRUE(Matches(style.name)) << style.name;
    }
}

// Each case leaves no room for the pieces. With "30,5,30,5", the sides add to 60, more than the
// 40-pixel-wide box. With "6,20,6,20", 40 is more than the 30-pixel height. With "12,5,12,5", 24
// equals the frame's width, leaving no middle column. The last case has a negative side.
TEST_P(ImageDraw, ANinePieceFrameThatCannotFitIsDrawnWhole) {
    struct Case {
        const char* sudoku;
    } cases[] = {{"30,5,30,5"}, {"6,20,6,20"}, {"12,5,12,5"}, {"-3,5,6,5"}};
    // The style first sets "0,0,0,0", then each case overwrites it. Every case must look the same
    // as that all-zero frame, which is drawn whole.
    Style whole{"sudoku_whole", {{"style", "sudoku-auto"}, {"sudoku", "0,0,0,0"}}, "frame.png"};
    for (const Case& c : cases) {
        page->RemoveAllChildren();
        CSpriteImage* image = Make(whole);
        image->SetProperty("sudoku", c.sudoku, 0);
        Draw();
        EXPECT_TRUE(Matches("sudoku_whole")) << c.sudoku;
    }
}

TEST_P(ImageDraw, BodyAlphaStandsInForTheCanvasAlpha) {
    Style plain{"alpha", {{"alpha", "128"}}, "pattern.png"};
    Make(plain);
    page->m_firstChild->SetProperty("bodyalpha", "255", 0);
    // A canvas alpha of 40 stands for the alpha a parent would have left on the canvas.
    Draw(40);  // an ancestor's body alpha
    // A body alpha of 255 must give the same picture as the "alpha" style drawn at full canvas
    // alpha.
    EXPECT_TRUE(Matches("alpha")) << "255 undoes the ancestor's alpha";
    // The image's drawing must put back the canvas alpha it replaced.
    EXPECT_EQ(canvas->m_alpha, 40) << "put back afterwards";
    // 0 leaves the canvas alpha as it is: the same as a body alpha of 40.
    page->m_firstChild->SetProperty("bodyalpha", "0", 0);
    Draw(40);
    const std::vector<uint8_t> inherited = Pixels();
    page->m_firstChild->SetProperty("bodyalpha", "40", 0);
    Draw();
    const std::vector<uint8_t> own = Pixels();
    // Two different paths must give identical pixels (tolerance 0): body alpha 0 under canvas
    // alpha 40, and body alpha 40 under canvas alpha 255.
    EXPECT_TRUE(testsupport::ImagesMatch(inherited.data(), kW * 4, own.data(), kW * 4, kW, kH, 0));
}

TEST_P(ImageDraw, AnimateToGrowsTheZoomBoxInThreeStepsThenShrinksBack) {
    // The attributes are "maxsize", so the image drawn after shrinking back is compared with the
    // "maxsize" reference.
    Style centred{"center", {{"style", "maxsize"}}, "pattern.png"};
    CSpriteImage* image = Make(centred);
    Draw();
    // The target box is 60 x 45 at (0, 0).
    const int64_t grow[4] = {0, 0, 60, 45};
    env.pauses.clear();
    // With the second argument 0, the call succeeds but no zoom box is set.
    EXPECT_EQ(image->SetProperty_AnimateTo(grow, 0), 1);
    EXPECT_FALSE(image->HasZoomBox()) << "only scripts run it";
    EXPECT_EQ(image->SetProperty_AnimateTo(grow, 1), 1);
    // A run records three pauses of 30 ms each in the environment.
    EXPECT_EQ(env.pauses, (std::vector<int64_t>{30, 30, 30}));
    EXPECT_TRUE(image->m_flags & kSpriteFlagFrame);
    // The box is centred on the 40 x 30 element: (40 - 60) / 2 = -10 and (30 - 45) / 2 = -7.5,
    // which is stored as -7.
    EXPECT_EQ(image->m_zoomBox[0], -10);
    EXPECT_EQ(image->m_zoomBox[1], -7);
    EXPECT_EQ(image->m_zoomBox[2], 60);
    EXPECT_EQ(image->m_zoomBox[3], 45);
    Draw();
    EXPECT_TRUE(Matches("zoom_box"));
    const int64_t back[4] = {0, 0, 20, 20};
    env.pauses.clear();
    // Shrinking to 20 x 20 also takes three steps and ends with no zoom box, so the image draws as
    // plain maxsize again.
    image->SetProperty_AnimateTo(back, 1);
    EXPECT_FALSE(image->HasZoomBox());
    EXPECT_EQ(env.pauses.size(), 3u);
    Draw();
    EXPECT_TRUE(Matches("maxsize"));
}

INSTANTIATE_TEST_SUITE_P(Devices, ImageDraw,
                         ::testing::Values(static_cast<int>(kDeviceModeSoftware),
                                           static_cast<int>(kDeviceModeGL)),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // These names become the test-name suffixes "GL" and "Soft".
                             return info.param == kDeviceModeGL ? std::string("GL")
                                                                : std::string("Soft");
                         });

}  // namespace
