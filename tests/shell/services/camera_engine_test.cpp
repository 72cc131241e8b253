// The camera through GStreamer (a videotestsrc named as the launcher would),
// the photo size rule, the album picker (zenity played by a script, or the
// host's responder) and album saves into the pictures folder.
#include "shell/services/camera_engine.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "platform/port/port_fixed.h"
#include "platform/port/port_request.h"
#include "platform/port/port_services.h"
#include "shell/bridge/objc_device.h"
#include "shell/services/camera_capture.h"
#include "shell/services/photo_file.h"
#include "shell/start/host_state.h"
#include "shell/start/main_thread_queue.h"
#include "support/fake_tools.h"
#include "support/shell_home.h"
#include "support/vfs_root.h"

namespace {

// Holds one "first|second|value1|value2" entry per camera or album answer, in order of arrival;
// SetUp clears it.
std::vector<std::string> g_results;

// Narrows both UTF-16 fields of the answer so the test can compare it as plain text. A cancel
// shows as two empty fields, as in "||0|1".
void OnPicture(CameraRequest*, void*, const CameraResult* r, int64_t) {
    g_results.push_back(testsupport::Narrow(r->first) + "|" + testsupport::Narrow(r->second) + "|" +
                        std::to_string(r->value1) + "|" + std::to_string(r->value2));
}

// Runs the main-thread queue until n answers arrived.
void AwaitResults(size_t n) {
    // Joins the engine first, then drains main-thread tasks until n answers have been recorded;
    // each wait fails the test after 60 s.
    CameraEngine::sharedInstance()->join();
    while (g_results.size() < n) {
        ASSERT_TRUE(MainQueue_WaitForTask(60000)) << "no camera answer";
        MainQueue_Drain();
    }
}

// Width and height from a JPEG's start-of-frame or a PNG's header.
bool ImageSize(const std::string& bytes, int* w, int* h) {
    // Reads a big-endian 16-bit value at byte i.
    auto u16 = [&](size_t i) {
        return (static_cast<unsigned char>(bytes[i]) << 8) |
               static_cast<unsigned char>(bytes[i + 1]);
    };
    // Bytes 1 to 3 of a PNG signature spell PNG. The IHDR width and height are 32-bit values at
    // offsets 16 and 20, so reading at 18 and 22 takes only their low 16 bits.
    if (bytes.size() > 24 && bytes.compare(1, 3, "PNG") == 0) {
        *w = u16(18);
        *h = u16(22);
        return true;
    }
    // Walks JPEG segments from just after the 2-byte start marker. The bound keeps the reads at
    // i+8 inside the data. Any segment that does not begin with 0xFF ends the walk with false.
    for (size_t i = 2; i + 9 < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) != 0xFF) return false;
        unsigned char marker = static_cast<unsigned char>(bytes[i + 1]);
        // In a baseline or progressive start-of-frame, the 2-byte length and 1-byte precision come
        // first, so the height sits at i+5 and the width at i+7.
        if (marker == 0xC0 || marker == 0xC2) {
            *h = u16(i + 5);
            *w = u16(i + 7);
            return true;
        }
        // A segment's length counts its own two length bytes, so the next marker is 2 + length
        // bytes on.
        i += 2 + static_cast<size_t>(u16(i + 2));
    }
    return false;
}

// A 4 x 3 image filled with one colour and encoded as PNG, used wherever a real picture file is
// needed.
std::string SmallPng() {
    Bitmap* b = Bitmap_CreateWithDepth(4, 3, 32);
    Bitmap_Fill(b, 0xFF336699, 0);
    std::string bytes;
    Photo_EncodePng(b, &bytes);
    Bitmap_Destroy(b);
    return bytes;
}

// Succeeds only when GStreamer starts and has the videotestsrc factory; the factory reference
// found is released.
bool HasTestSource() {
    if (!gst_init_check(nullptr, nullptr, nullptr)) return false;
    GstElementFactory* f = gst_element_factory_find("videotestsrc");
    if (f) gst_object_unref(f);
    return f != nullptr;
}

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override { g_results.clear(); }
    // The descriptor carries the target folder, the flags, the callback and, for album picks, how
    // many pictures may be copied.
    CameraRequest* Begin(const char16_t* folder, int64_t flags, int64_t count = 0) {
        CameraDescriptor d{folder, flags, nullptr, OnPicture, count};
        return Camera_Begin(&d);
    }
    testsupport::ShellHome home_;
};

}  // namespace

// The cases pin the rule at its edges. 640x480 stays as it is, 641x481 is reduced, 800x450 is
// kept, and the portrait 500x900 becomes 480x640.
TEST(PhotoSize, LargePhotosBecome640By480) {
    const struct {
        int64_t w, h, tw, th;
    } cases[] = {{3264, 2448, 640, 480}, {800, 450, 800, 450}, {500, 900, 480, 640},
                 {1280, 960, 640, 480},  {640, 480, 640, 480}, {641, 481, 640, 480}};
    for (const auto& c : cases) {
        int64_t w = 0, h = 0;
        Photo_StoredSize(c.w, c.h, &w, &h);
        EXPECT_EQ(w, c.tw) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.th) << c.w << "x" << c.h;
    }
}

TEST(PhotoSize, TallPhotoIsScaledByTheLargerFactorAndCroppedEqually) {
    // Red follows the row, green the column: 500 x 900 -> 480 x 640 at 0.96,
    // 112 rows of the scaled image cut at the top and as many at the bottom.
    Bitmap* photo = Bitmap_CreateWithDepth(500, 900, 32);
    ASSERT_NE(photo, nullptr);
    for (int y = 0; y < 900; ++y)
        for (int x = 0; x < 500; ++x) {
            // The first channel holds the source row scaled to 0..255 and the second the column,
            // so each output pixel shows where it came from.
            uint8_t* p = photo->pixels + y * Bitmap_Stride(photo) + x * 4;
            p[0] = static_cast<uint8_t>(y * 255 / 899);
            p[1] = static_cast<uint8_t>(x * 255 / 499);
            p[2] = 0;
            p[3] = 255;
        }
    Bitmap* out = Photo_ScaleAndCrop(photo, 480, 640);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->width, 480);
    EXPECT_EQ(out->height, 640);
    auto at = [&](int x, int y, int c) { return out->pixels[y * Bitmap_Stride(out) + x * 4 + c]; };
    EXPECT_NEAR(at(240, 0, 0), 33, 2);     // source row ~117 at the top
    EXPECT_NEAR(at(240, 639, 0), 222, 2);  // source row ~782 at the bottom
    EXPECT_NEAR(at(240, 0, 0) + at(240, 639, 0), 255, 2);
    EXPECT_NEAR(at(0, 320, 1), 0, 1);  // no columns cut
    EXPECT_NEAR(at(479, 320, 1), 255, 1);
    Bitmap_Destroy(out);
    Bitmap_Destroy(photo);
}

TEST_F(CameraTest, TestSourceGivesA640By480PhotoInTheRequestFolder) {
    if (!HasTestSource())
        GTEST_SKIP() << "GStreamer's videotestsrc is missing (gstreamer1.0-plugins-base)";
    // One 1280x960 frame, which the stored size rule brings down to 640x480.
    CameraEngine::sharedInstance()->setCameraSource(
        "videotestsrc num-buffers=1 ! video/x-raw,width=1280,height=960");
    EXPECT_EQ(Camera_IsSupported(), 1);
    const struct {
        int64_t flags;
        const char* ext;
    } cases[] = {{1, ".jpg"}, {0, ".png"}};
    for (const auto& c : cases) {
        g_results.clear();
        // The answer names the folder as home_.root()/photos/, while the file itself is read from
        // Documents/File/photos/.
        CameraRequest* request = Begin(u"ORBITA:\\photos\\", c.flags);
        ASSERT_NE(request, nullptr);
        ASSERT_EQ(Camera_Open(request), 1);
        AwaitResults(1);
        std::string folder = home_.root() + "/photos/";
        ASSERT_EQ(g_results[0].compare(0, folder.size() + 1, folder + "|"), 0) << g_results[0];
        std::string name = g_results[0].substr(folder.size() + 1);
        name = name.substr(0, name.find('|'));
        EXPECT_EQ(name.substr(name.size() - 4), c.ext);
        // For these requests both numbers of the answer equal the flags, so the answer ends "|1|1"
        // for JPEG and "|0|0" for PNG.
        EXPECT_EQ(g_results[0].substr(g_results[0].size() - 4),
                  "|" + std::to_string(c.flags) + "|" + std::to_string(c.flags));
        int w = 0, h = 0;
        ASSERT_TRUE(ImageSize(home_.read("Documents/File/photos/" + name), &w, &h));
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 480);
        Camera_Free(request);
    }
}

TEST_F(CameraTest, NoCameraMeansNotSupportedAndACancel) {
    // Only meaningful with no real camera: Open still returns 1, and the answer comes back as a
    // cancel with empty fields.
    if (!CameraCapture_FindDevice().empty()) GTEST_SKIP() << "this machine has a camera";
    EXPECT_EQ(Camera_IsSupported(), 0);
    CameraRequest* request = Begin(nullptr, 1);
    ASSERT_EQ(Camera_Open(request), 1);
    AwaitResults(1);
    EXPECT_EQ(g_results[0], "||0|1");
    // A source that does not exist is a failed capture: a cancel too.
    CameraEngine::sharedInstance()->setCameraSource("no_such_element_here");
    Camera_Open(request);
    AwaitResults(2);
    EXPECT_EQ(g_results[1], "||0|1");
    Camera_Free(request);
}

TEST_F(CameraTest, AlbumPickerCopiesAtMostTheCountOfImages) {
    testsupport::FakeTools tools;
    tools.dir().write("pics/a.png", SmallPng());
    tools.dir().write("pics/note.txt", "not an image");
    tools.dir().write("pics/b.png", SmallPng());
    tools.dir().write("pics/c.png", SmallPng());
    // The fake zenity saves its arguments one per line, exits 1 when a cancel file exists, and
    // otherwise prints four picked paths, one of them a text file.
    tools.add("zenity",
              "printf '%s\\n' \"$@\" > \"$FAKE_TOOLS/args\"\n"
              "[ -f \"$FAKE_TOOLS/cancel\" ] && exit 1\n"
              "printf '%s\\n' \"$FAKE_TOOLS/pics/a.png\" \"$FAKE_TOOLS/pics/note.txt\" "
              "\"$FAKE_TOOLS/pics/b.png\" \"$FAKE_TOOLS/pics/c.png\"");
    Host_SetDesktopWindow(true);
    // With a count of 2, a.png becomes a-1.png because a.png already exists. note.txt is skipped
    // as no image, b.png is copied, and c.png is left out because the count is reached.
    home_.write("Documents/File/pick/a.png", "an older file of that name");
    CameraDescriptor d{u"ORBITA:\\pick\\", 0, nullptr, OnPicture, 2};
    CameraRequest* request = Album_Open(&d);
    ASSERT_NE(request, nullptr);
    EXPECT_TRUE(g_results.empty());  // the frame loop does not wait for the picker
    AwaitResults(2);
    std::string folder = home_.root() + "/pick/";
    EXPECT_EQ(g_results,
              (std::vector<std::string>{folder + "|a-1.png|0|0", folder + "|b.png|0|0"}));
    EXPECT_EQ(home_.read("Documents/File/pick/b.png"), SmallPng());
    EXPECT_EQ(home_.read("Documents/File/pick/a.png"), "an older file of that name");
    EXPECT_FALSE(home_.exists("Documents/File/pick/c.png"));
    EXPECT_NE(tools.dir().read("args").find("--file-selection\n--multiple\n"), std::string::npos);

    // The script now exits 1, which is answered as a cancel with empty fields.
    tools.dir().write("cancel", "");
    g_results.clear();
    CameraRequest* again = Album_Open(&d);
    AwaitResults(1);
    EXPECT_EQ(g_results[0], "||0|0");
    Camera_Free(request);
    Camera_Free(again);
}

// A picture the user picks keeps its name, unless that name is one of the
// files pages may not write: the copy then takes the next free name.
TEST_F(CameraTest, APickedPictureNeverLandsOnAProtectedFile) {
    testsupport::FakeTools tools;
    tools.dir().write("pics/proxy.xml", SmallPng());
    tools.add("zenity", "printf '%s\\n' \"$FAKE_TOOLS/pics/proxy.xml\"");
    Host_SetDesktopWindow(true);
    CameraDescriptor d{u"MODULE:\\", 0, nullptr, OnPicture, 1};
    CameraRequest* request = Album_Open(&d);
    ASSERT_NE(request, nullptr);
    AwaitResults(1);
    ASSERT_EQ(g_results.size(), 1u);
    // proxy.xml is a file pages may not write, so the copy in the MODULE folder takes the next
    // free name, proxy-1.xml.
    EXPECT_NE(g_results[0].find("|proxy-1.xml|"), std::string::npos) << g_results[0];
    EXPECT_FALSE(home_.exists("Documents/File/module/proxy.xml"));
    EXPECT_EQ(home_.read("Documents/File/module/proxy-1.xml"), SmallPng());
    Camera_Free(request);
}

TEST_F(CameraTest, HeadlessAlbumAsksTheResponder) {
    home_.write("elsewhere/x.png", SmallPng());
    std::string picked = home_.file("elsewhere/x.png");
    int askedFor = 0;
    // The responder receives the descriptor's count (3). It answers with one file outside the
    // documents folder, which is copied into pick under its own name.
    CameraEngine::sharedInstance()->setAlbumResponder([&](int count) {
        askedFor = count;
        return AlbumAnswer{true, {picked}};
    });
    CameraDescriptor d{u"ORBITA:\\pick\\", 0, nullptr, OnPicture, 3};
    CameraRequest* request = Album_Open(&d);
    AwaitResults(1);
    EXPECT_EQ(askedFor, 3);
    EXPECT_EQ(g_results[0], home_.root() + "/pick/|x.png|0|0");
    CameraEngine::sharedInstance()->setAlbumResponder(nullptr);
    Album_Open(&d);  // neither a desktop nor a responder: a cancel
    AwaitResults(2);
    EXPECT_EQ(g_results[1], "||0|0");
    Camera_Free(request);
}

TEST_F(CameraTest, AlbumSaveCopiesImagesIntoThePicturesFolder) {
    CameraEngine::sharedInstance()->setPicturesFolder(home_.file("Pictures"));
    home_.write("Documents/File/shot.png", SmallPng());
    home_.write("Documents/File/text.png", "no picture inside");
    home_.write("outside.png", SmallPng());
    EXPECT_EQ(Album_SavePhoto(u"ORBITA:\\shot.png"), 1);
    // The second save of the same name lands beside the first as shot-1.png. A .png without a
    // picture inside returns 0, and so do host paths outside Documents/File, including one reached
    // through "..".
    EXPECT_EQ(Album_SavePhoto(u"ORBITA:\\shot.png"), 1);  // a second copy beside the first
    EXPECT_EQ(Album_SavePhoto(u"ORBITA:\\text.png"), 0);
    EXPECT_EQ(objC_SavePhotoToAlbum(home_.file("outside.png").c_str()), 0);
    EXPECT_EQ(objC_SavePhotoToAlbum((home_.root() + "/../outside.png").c_str()), 0);
    EXPECT_EQ(home_.list("Pictures"), (std::vector<std::string>{"shot-1.png", "shot.png"}));
    EXPECT_EQ(home_.read("Pictures/shot.png"), SmallPng());
}
