// The image module's element functions from a page script on real images,
// image editors and free-hand canvases, and on elements of other classes.
#include <memory>
#include <string>

#include "graphics/canvas/canvas.h"
#include "graphics/codec/codec_jpeg.h"
#include "graphics/core/engine_state.h"
#include "graphics/device/gfx_device.h"
#include "graphics/pixmap/pixmap_pool.h"
#include "script_api/page_fixture.h"
#include "sprites/image/sprite_image.h"
#include "support/image_compare.h"
#include "support/image_env.h"

namespace {

using librarytest::PageTest;
using testsupport::ImageEnv;

// Reads the engine-wide failure picture.
struct FailureProbe : CSpriteImage {
    using CSpriteImage::GetFailurePixmap;
};

// Constructed before PageTest and destroyed after it, because base classes are built in the order
// listed on ImageElementsTest and torn down in reverse. So the pool outlives every page element
// that may still hold its pictures.
struct PictureCache {
    // pool is only set in SetUp, so if SetUp stops before the allocation it stays null and this
    // delete does nothing.
    ~PictureCache() { delete pool; }
    CPixmapPool* pool = nullptr;
};

// PictureCache must stay the first base: swapping the order would delete the pool while the page
// world built by PageTest still exists.
class ImageElementsTest : public PictureCache, public PageTest {
protected:
    void SetUp() override {
        // The codec is registered before the page loads. The JPEG save further down must still
        // fail, and the test then checks that no c.jpg reached the disk.
        RegisterCodecJpeg();
        // The engine only gets a pointer; the pool is deleted by PictureCache, not through the
        // engine.
        pool = new CPixmapPool(nullptr);
        world_.engine()->m_pixmapPool = pool;
        // The 40x20 source is what the sizes checked below come from: 40x20 saved flat, 20x40
        // after a 90 degree turn.
        world_.write("pic.png", ImageEnv::PatternPng(40, 20));
        // keep.png holds the text "old", so a canvas save that is refused can be told apart from
        // one that overwrote the file.
        world_.write("download/keep.png", "old");
        // The four elements are one of each kind the script calls on: an image, an image editor, a
        // free-hand canvas and a node of another class.
        WritePage("home",
                  "<image name='img' rect='0,0,40,20' src='ORBITA:\\pic.png'/>"
                  "<image-editor name='editor' rect='0,20,80,40' src='ORBITA:\\pic.png'/>"
                  "<canvas name='canvas' rect='0,60,40,40'/>"
                  "<node name='plain'/>");
        ASSERT_EQ(Navigation()->Navigate(Url("home").c_str(), 0, 1), 1);
        home_ = Current();
        ASSERT_NE(home_, nullptr);
        // One paint loads the pictures.
        screen_ = std::make_unique<CCanvas>(world_.engine());
        ASSERT_EQ(screen_->Create(480, 800, kDeviceModeSoftware), 1);
        // The engine is pointed at this canvas for the test's length; TearDown clears the pointer
        // because screen_ is destroyed with the fixture.
        world_.engine()->m_canvas = screen_.get();
        screen_->m_alpha = 255;
        CBaseSprite::DrawThroughProtocol(home_, screen_.get());
    }
    void TearDown() override {
        // This is reset before screen_ goes, so the engine holds no pointer to a destroyed canvas.
        world_.engine()->m_canvas = nullptr;
        // The failure picture lives on the engine, not the page, so FailurePicture's setting is
        // cleared here to keep it from leaking into later tests.
        CSpriteImage::SetFailureImage(world_.engine(), nullptr);
    }
    CBaseSprite* home_ = nullptr;
    std::unique_ptr<CCanvas> screen_;
};

// What the functions do is seen in what the elements then save: a turned
// editor saves its picture turned, a cancelled clip leaves it whole, and a
// call on an element of another class changes nothing of it.
TEST_F(ImageElementsTest, EditorsTurnAndSaveWhatTheyShow) {
    // Run returns the script's error text, so an empty string means every expect and check inside
    // passed.
    EXPECT_EQ(Run(home_, R"(
        local scene = GetCurScene()
        local img, editor = FindChildSprite(scene, "img"), FindChildSprite(scene, "editor")
        local canvas, plain = FindChildSprite(scene, "canvas"), FindChildSprite(scene, "plain")
        expect("saved as it was", SpriteImageEditor_SaveAsPng(editor, "DOWNLOAD:\\flat.png"), true)
        SpriteImageEditor_StartClip(editor)
        SpriteImageEditor_CancelClip(editor)
        SpriteImageEditor_Rotate(editor, 90)
        expect("saved turned", SpriteImageEditor_SaveAsPng(editor, "DOWNLOAD:\\turned.png"), true)
        -- Calls on elements of other classes: nothing happens to them.
        SpriteImageEditor_Rotate(img, 90)
        SpriteImageEditor_StartClip(img)
        SpriteImage_SightClean(plain)
        SpriteImage_RefreshImage(plain)
        SpriteCanvas_ResetCanvas(plain)
        SpriteImageEditor_EndClip(0)
        check{
          {"save outside", function() return SpriteImageEditor_SaveAsPng(editor, "DOWNLOAD:\\..\\..\\up.png") end, {false}},
          {"save an image", function() return SpriteImageEditor_SaveAsPng(img, "DOWNLOAD:\\img.png") end, {false}},
          {"canvas without drawing", function() return SpriteCanvas_SaveAsPng(canvas, "DOWNLOAD:\\keep.png", true) end, {false}},
          {"canvas of an editor", function() return SpriteCanvas_SaveAsJpeg(editor, "DOWNLOAD:\\c.jpg") end, {false}},
        }
        expect_error("angle is required", function() SpriteImageEditor_Rotate(editor) end, "bad argument #2")
    )"),
              "");
    // This returns "none" for a missing or unreadable file, so a save that never happened fails
    // the size check instead of aborting the test.
    auto size = [&](const std::string& relative) {
        testsupport::RgbaImage image;
        std::string error;
        if (!testsupport::LoadPngRgba(world_.file(relative), &image, &error)) return std::string("none");
        return std::to_string(image.width) + "x" + std::to_string(image.height);
    };
    EXPECT_EQ(size("download/flat.png"), "40x20");
    // A 90 degree turn swaps the sides: the 40x20 picture is saved as 20x40.
    EXPECT_EQ(size("download/turned.png"), "20x40");
    // None of the refused saves may leave a file: the image's save, the editor's JPEG canvas save,
    // and up.png at the world's top level.
    for (const char* never : {"download/img.png", "download/c.jpg", "up.png"})
        EXPECT_FALSE(world_.exists(never)) << never;
    // The canvas was never drawn on, so its save is refused and the earlier file keeps its
    // contents even though the third argument is true.
    EXPECT_EQ(world_.read("download/keep.png"), "old");
    // The image element still shows its picture unturned.
    auto* img = static_cast<CSpriteImage*>(home_->FindChildByName("img", nullptr, 1));
    ASSERT_NE(img, nullptr);
    CanvasRect source;
    // GetPixmap fills source with the part of the picture shown. It is still 40x20, so the Rotate
    // and StartClip calls on the plain image changed nothing.
    CPixmap* pixmap = img->GetPixmap(&source);
    ASSERT_NE(pixmap, nullptr);
    EXPECT_EQ(source.w, 40);
    EXPECT_EQ(source.h, 20);
}

TEST_F(ImageElementsTest, FailurePicture) {
    // A real path is set first, so the later empty path has to clear an existing failure picture,
    // not just leave an unset one alone.
    EXPECT_EQ(Run(home_, "SpriteImage_SetFailure('ORBITA:\\\\pic.png')"), "");
    EXPECT_EQ(Run(home_, "SpriteImage_SetFailure('')"), "");
    EXPECT_EQ(FailureProbe::GetFailurePixmap(world_.engine()), nullptr);
}

}  // namespace
