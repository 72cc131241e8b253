// The image module's element functions from a page script on real images,
// image editors and free-hand canvases, and on elements of other classes.
#include "graphics/codec/codec_jpeg.h"
#include "script_api/page_fixture.h"
#include "sprites/image/sprite_image.h"
#include "support/image_env.h"

namespace {

using librarytest::PageTest;
using testsupport::ImageEnv;

// Reads the engine-wide failure picture.
struct FailureProbe : CSpriteImage {
    using CSpriteImage::GetFailurePixmap;
};

class ImageElementsTest : public PageTest {
protected:
    void SetUp() override {
        RegisterCodecJpeg();
        world_.write("pic.png", ImageEnv::PatternPng(40, 20));
        world_.write("download/keep.png", "old");
        WritePage("home",
                  "<image name='img' rect='0,0,40,20' src='ORBITA:\\pic.png'/>"
                  "<image-editor name='editor' rect='0,20,80,40' src='ORBITA:\\pic.png'/>"
                  "<canvas name='canvas' rect='0,60,40,40'/>"
                  "<node name='plain'/>");
        ASSERT_EQ(Navigation()->Navigate(Url("home").c_str(), 0, 1), 1);
        home_ = Current();
        ASSERT_NE(home_, nullptr);
    }
    void TearDown() override { CSpriteImage::SetFailureImage(world_.engine(), nullptr); }
    CBaseSprite* home_ = nullptr;
};

TEST_F(ImageElementsTest, FunctionsCheckTheClass) {
    EXPECT_EQ(Run(home_, R"(
        local scene = GetCurScene()
        local img, editor = FindChildSprite(scene, "img"), FindChildSprite(scene, "editor")
        local canvas, plain = FindChildSprite(scene, "canvas"), FindChildSprite(scene, "plain")
        check{
          {"sight clean", function() return SpriteImage_SightClean(img) end, {n = 0}},
          {"sight clean of a node", function() return SpriteImage_SightClean(plain) end, {n = 0}},
          {"refresh keeping the file", function() return SpriteImage_RefreshImage(img, false) end, {n = 0}},
          {"refresh", function() return SpriteImage_RefreshImage(img) end, {n = 0}},
          {"refresh a node", function() return SpriteImage_RefreshImage(plain) end, {n = 0}},
          {"start clip of an image", function() return SpriteImageEditor_StartClip(img) end, {n = 0}},
          {"start clip", function() return SpriteImageEditor_StartClip(editor) end, {n = 0}},
          {"cancel clip", function() return SpriteImageEditor_CancelClip(editor) end, {n = 0}},
          {"rotate", function() return SpriteImageEditor_Rotate(editor, 90) end, {n = 0}},
          {"zoom", function() return SpriteImageEditor_Zoom(editor, 0.5) end, {n = 0}},
          {"save outside", function() return SpriteImageEditor_SaveAsPng(editor, "DOWNLOAD:\\..\\..\\up.png") end, {false}},
          {"save an image", function() return SpriteImageEditor_SaveAsPng(img, "DOWNLOAD:\\img.png") end, {false}},
          {"canvas without drawing", function() return SpriteCanvas_SaveAsPng(canvas, "DOWNLOAD:\\keep.png", true) end, {false}},
          {"canvas of an editor", function() return SpriteCanvas_SaveAsJpeg(editor, "DOWNLOAD:\\c.jpg") end, {false}},
          {"reset canvas", function() return SpriteCanvas_ResetCanvas(canvas) end, {n = 0}},
          {"reset a node", function() return SpriteCanvas_ResetCanvas(plain) end, {n = 0}},
          {"end clip of none", function() return SpriteImageEditor_EndClip(0) end, {n = 0}},
        }
        expect_error("angle is required", function() SpriteImageEditor_Rotate(editor) end, "bad argument #2")
    )"),
              "");
    EXPECT_EQ(world_.read("download/keep.png"), "old");
}

TEST_F(ImageElementsTest, FailurePicture) {
    EXPECT_EQ(Run(home_, "SpriteImage_SetFailure('ORBITA:\\\\pic.png')"), "");
    EXPECT_EQ(Run(home_, "SpriteImage_SetFailure('')"), "");
    EXPECT_EQ(FailureProbe::GetFailurePixmap(world_.engine()), nullptr);
}

}  // namespace
