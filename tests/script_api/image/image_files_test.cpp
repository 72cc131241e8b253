// The file-to-file picture functions from page scripts: cut-scale-turn,
// merge and the system module's scaling, their formats, sizes, bounds and
// where they may write.
#include <filesystem>
#include <string>

#include "graphics/codec/codec_jpeg.h"
#include "platform/component/component.h"
#include "platform/files/vfs.h"
#include "script_api/library_fixture.h"
#include "support/image_compare.h"
#include "support/image_env.h"

namespace {

using librarytest::LibraryTest;
using testsupport::ImageEnv;

// Each test gets a fresh root with the same three source pictures and one script host to call the
// functions from.
class ImageFilesTest : public LibraryTest {
protected:
    void SetUp() override {
        // The base is set up before the component system starts, and TearDown undoes them in the
        // reverse order.
        LibraryTest::SetUp();
        ASSERT_EQ(Component_Init(), 1);
        RegisterCodecJpeg();
        // The 40x20 pattern is the source for clip and scale; the 60x60 and 30x30 solid pictures
        // are the base and overlay for merge.
        root_.write("download/src.png", ImageEnv::PatternPng(40, 20));
        root_.write("download/base.png", ImageEnv::SolidPng(60, 60, 0xFF0000FF));
        root_.write("download/over.png", ImageEnv::SolidPng(30, 30, 0xFFFF0000));
        page_ = NewHost();
    }
    void TearDown() override {
        LibraryTest::TearDown();
        Component_Shutdown();
    }

    // The first bytes of a file below the root.
    std::string Magic(const std::string& relative, size_t n) {
        // A missing file reads as empty, so its magic compares unequal to either signature instead
        // of throwing.
        std::string bytes = root_.exists(relative) ? root_.read(relative) : "";
        // substr clamps to the string's length, so a file shorter than n bytes returns all it has.
        return bytes.substr(0, n);
    }
    // Width and height of a PNG below the root, "WxH".
    std::string PngSize(const std::string& relative) {
        testsupport::RgbaImage image;
        std::string error;
        // On failure the loader's error text is returned in place of a size, so a failed check
        // shows why the file did not load.
        if (!testsupport::LoadPngRgba(root_.file(relative), &image, &error)) return error;
        return std::to_string(image.width) + "x" + std::to_string(image.height);
    }

    CScript* page_ = nullptr;
};

// These are the PNG signature's first four bytes and a JPEG's start-of-image marker.
const char kPng[] = "\x89PNG";
const char kJpeg[] = "\xFF\xD8";

TEST_F(ImageFilesTest, ClipScaleAndTurnIntoFiles) {
    // The arguments are source, target, a format number (1 gives JPEG bytes, 0 PNG, as checked
    // below), then x, y, width and height, an optional scale and an optional angle. Scale 0 and a
    // non-number scale both succeed, while a clip 9000 wide, or 20 wide scaled by 500 (10000), is
    // refused.
    EXPECT_EQ(Run(page_, R"(
        local src = "DOWNLOAD:\\src.png"
        check{
          {"jpeg", function() return ClipImageSaveAsStretchFile(src, "DOWNLOAD:\\c.jpg", 1, 0, 0, 20, 10) end, {true}},
          {"png", function() return ClipImageSaveAsStretchFile(src, "DOWNLOAD:\\c.png", 0, 5, 5, 20, 10) end, {true}},
          {"scaled", function() return ClipImageSaveAsStretchFile(src, "DOWNLOAD:\\s.png", 2, 0, 0, 20, 10, 2) end, {true}},
          {"turned", function() return ClipImageSaveAsStretchFile(src, "DOWNLOAD:\\t.png", 0, 0, 0, 20, 10, 1, 90) end, {true}},
          {"scale 0 keeps the size", function() return ClipImageSaveAsStretchFile(src, "DOWNLOAD:\\z.png", 0, 0, 0, 20, 10, 0) end, {true}},
          {"scale not a number", function() return ClipImageSaveAsStretchFile(src, "DOWNLOAD:\\n.png", 0, 0, 0, 20, 10, "x") end, {true}},
          {"too wide", function() return ClipImageSaveAsStretchFile(src, "DOWNLOAD:\\w.png", 0, 0, 0, 9000, 10) end, {false}},
          {"scaled too wide", function() return ClipImageSaveAsStretchFile(src, "DOWNLOAD:\\w.png", 0, 0, 0, 20, 10, 500) end, {false}},
          {"missing source", function() return ClipImageSaveAsStretchFile("DOWNLOAD:\\none.png", "DOWNLOAD:\\m.png", 0, 0, 0, 2, 2) end, {false}},
          {"climbing target", function() return ClipImageSaveAsStretchFile(src, "DOWNLOAD:\\..\\..\\up.png", 0, 0, 0, 2, 2) end, {false}},
          {"engine's package folder", function() return ClipImageSaveAsStretchFile(src, "ORBITA:\\framework\\cfg.png", 0, 0, 0, 2, 2) end, {false}},
        }
        expect_error("paths are required texts", function() ClipImageSaveAsStretchFile(src, nil, 0) end, "bad argument #2")
    )"),
              "");
    EXPECT_EQ(Magic("download/c.jpg", 2), kJpeg);
    EXPECT_EQ(Magic("download/c.png", 4), kPng);
    EXPECT_EQ(Magic("download/s.png", 4), kPng);
    // An unscaled clip keeps the clip rectangle's size, 20x10.
    EXPECT_EQ(PngSize("download/c.png"), "20x10");
    // The aspect-keeping scaler steps in fixed point and may lose the last row.
    EXPECT_EQ(PngSize("download/s.png").substr(0, 3), "40x");
    // Turning the 20x10 clip by 90 degrees gives 10x20.
    EXPECT_EQ(PngSize("download/t.png"), "10x20");
    // Scale 0 is taken as no scaling, so the file has the clip's 20x10 size.
    EXPECT_EQ(PngSize("download/z.png"), "20x10");
    // Both refused width cases target w.png, so its absence shows that neither wrote anything.
    EXPECT_FALSE(root_.exists("download/w.png"));
    EXPECT_FALSE(root_.exists("up.png"));
}

TEST_F(ImageFilesTest, MergeFitsTheOverlayByDefault) {
    // With only four arguments the overlay is fitted onto the base. The placed case passes 128 and
    // then the rectangle 0,0,10,10, and a 9000 wide rectangle is refused.
    EXPECT_EQ(Run(page_, R"(
        check{
          {"four arguments", function() return MergeImageFile("DOWNLOAD:\\base.png", "DOWNLOAD:\\over.png", "DOWNLOAD:\\m.png", 0) end, {true}},
          {"placed, jpeg", function() return MergeImageFile("DOWNLOAD:\\base.png", "DOWNLOAD:\\over.png", "DOWNLOAD:\\m.jpg", 1, 128, 0, 0, 10, 10) end, {true}},
          {"empty path", function() return MergeImageFile("", "DOWNLOAD:\\over.png", "DOWNLOAD:\\e.png", 0) end, {false}},
          {"too large", function() return MergeImageFile("DOWNLOAD:\\base.png", "DOWNLOAD:\\over.png", "DOWNLOAD:\\e.png", 0, 255, 0, 0, 9000, 10) end, {false}},
          {"missing overlay", function() return MergeImageFile("DOWNLOAD:\\base.png", "DOWNLOAD:\\none.png", "DOWNLOAD:\\e.png", 0) end, {false}},
        }
    )"),
              "");
    EXPECT_EQ(Magic("download/m.jpg", 2), kJpeg);
    // All three refused merges target e.png, so one absence check covers them.
    EXPECT_FALSE(root_.exists("download/e.png"));
    testsupport::RgbaImage merged;
    std::string error;
    ASSERT_TRUE(testsupport::LoadPngRgba(root_.file("download/m.png"), &merged, &error)) << error;
    // The fitted merge must match the stored reference picture pixel for pixel. The row stride
    // passed is width * 4 because LoadPngRgba gives four bytes per pixel.
    EXPECT_TRUE(testsupport::MatchesReference("script_api/merge_fitted.png", merged.pixels.data(),
                                              merged.width, merged.height, merged.width * 4, 0));
}

TEST_F(ImageFilesTest, ScaleToPngAndJpegFiles) {
    // These functions answer 1 or 0, not booleans. The target's extension must match the format in
    // any letter case: .PNG and .JPEG are accepted, while .jpg for PNG, .png for JPEG, and a name
    // with no extension are refused.
    EXPECT_EQ(Run(page_, R"(
        local src = "DOWNLOAD:\\src.png"
        check{
          {"png upper case", function() return ScaleImageAsPng(src, "DOWNLOAD:\\a.PNG", 20, 10, 1) end, {1}},
          {"png to .jpg", function() return ScaleImageAsPng(src, "DOWNLOAD:\\b.jpg", 20, 10) end, {0}},
          {"png without extension", function() return ScaleImageAsPng(src, "DOWNLOAD:\\png", 20, 10) end, {0}},
          {"jpg", function() return ScaleImageAsJpg(src, "DOWNLOAD:\\c.jpg", 20, 10) end, {1}},
          {"jpeg with quality", function() return ScaleImageAsJpg(src, "DOWNLOAD:\\d.JPEG", 10, 5, 0, 50) end, {1}},
          {"jpg to .png", function() return ScaleImageAsJpg(src, "DOWNLOAD:\\e.png", 20, 10) end, {0}},
          {"too large", function() return ScaleImageAsPng(src, "DOWNLOAD:\\f.png", 9000, 10) end, {0}},
          {"missing source", function() return ScaleImageAsPng("DOWNLOAD:\\none.png", "DOWNLOAD:\\g.png", 20, 10) end, {0}},
          {"engine's package folder", function() return ScaleImageAsPng(src, "ORBITA:\\framework\\h.png", 20, 10) end, {0}},
        }
    )"),
              "");
    EXPECT_EQ(Magic("download/a.PNG", 4), kPng);
    // The scaled file has the asked 20x10 size, not the 40x20 of its source.
    EXPECT_EQ(PngSize("download/a.PNG"), "20x10");
    EXPECT_EQ(Magic("download/c.jpg", 2), kJpeg);
    EXPECT_EQ(Magic("download/d.JPEG", 2), kJpeg);
    // A mismatched extension is refused before anything is written, not written under the wrong
    // name.
    EXPECT_FALSE(root_.exists("download/b.jpg"));
    EXPECT_FALSE(root_.exists("download/f.png"));
}

}  // namespace
