/*
 * Tests the JPEG codec's decode and encode entry points against files that libjpeg builds in
 * memory. Encode and ProgressiveWithRepeatedScan turn a Fixture's samples into JPEG bytes, and
 * Flat fills a Fixture with one colour. JpegTest::Write stores the bytes in the test's virtual
 * root and returns the path the codec opens, while Pixel and Near read back the codec's 32-bit
 * bitmaps. Decode tests cover colour spaces, truncation around the whole-file limit, broken
 * headers and the bound on progressive scans. Encode tests compare the codec's output byte for
 * byte with libjpeg's own at the quality the codec should choose, and the last test drives the
 * same codec through the registered component.
 */
#include "graphics/codec/codec_jpeg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>  // after <cstdio>, which it needs

#include "graphics/bitmap/bitmap.h"
#include "platform/base/mem.h"
#include "platform/component/component.h"
#include "support/codec_caller.h"
#include "support/vfs_root.h"

namespace {

// Lets unique_ptr release bitmaps with Bitmap_Destroy, so a decode result is still freed when an
// ASSERT returns from the test early.
struct BitmapDeleter {
    void operator()(Bitmap* b) const { Bitmap_Destroy(b); }
};
using BitmapPtr = std::unique_ptr<Bitmap, BitmapDeleter>;

// ---- JPEG fixtures, written here with the library's own memory destination ----

struct Fixture {
    // By default a fixture is an 8 x 8 RGB picture at quality 100; samples must be filled to width
    // * height * components bytes before encoding.
    int width = 8, height = 8, components = 3;
    J_COLOR_SPACE space = JCS_RGB;
    int quality = 100;
    std::vector<uint8_t> samples;  // width x height x components
};

// Compresses the fixture row by row into a buffer that jpeg_mem_dest allocates and grows, then
// copies it into a string and frees the buffer.
std::string Encode(const Fixture& f) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // The library sets buffer and size when compression finishes, which is why they are read only
    // after jpeg_finish_compress.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = f.width;
    cinfo.image_height = f.height;
    cinfo.input_components = f.components;
    cinfo.in_color_space = f.space;
    // jpeg_set_defaults must follow the input colour space, because it picks the file's colour
    // space and tables from in_color_space.
    jpeg_set_defaults(&cinfo);
    // TRUE forces baseline tables, whose entries are limited to 8-bit values even at low quality.
    jpeg_set_quality(&cinfo, f.quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    for (int y = 0; y < f.height; ++y) {
        // Each row starts width * components bytes after the previous one; for y = 2 in a 16-wide
        // RGB picture that is byte 96. The const_cast is needed only because JSAMPROW is not
        // const; the library only reads the row.
        JSAMPROW row = const_cast<uint8_t*>(f.samples.data()) + y * f.width * f.components;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string out(reinterpret_cast<char*>(buffer), size);
    free(buffer);
    return out;
}

// A progressive file (the library's standard scan script: 10 scans for
// colour) whose last scan is repeated extra times.
std::string ProgressiveWithRepeatedScan(const Fixture& f, int extra) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = f.width;
    cinfo.image_height = f.height;
    cinfo.input_components = f.components;
    cinfo.in_color_space = f.space;
    jpeg_set_defaults(&cinfo);
    // Replaces the sequential scan script that jpeg_set_defaults installed with the standard
    // progressive one, so it must come after that call.
    jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    for (int y = 0; y < f.height; ++y) {
        JSAMPROW row = const_cast<uint8_t*>(f.samples.data()) + y * f.width * f.components;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string file(reinterpret_cast<char*>(buffer), size);
    free(buffer);
    // Entropy-coded data never holds FF DA (an FF there is followed by 00),
    // so the last FF DA starts the last scan, which runs to the EOI marker.
    size_t scan = file.rfind("\xFF\xDA");
    // end is the offset of the file's last two bytes, which the next line checks are the EOI
    // marker.
    size_t end = file.size() - 2;
    EXPECT_EQ(file.substr(end), "\xFF\xD9");
    // The copied scan holds its FF DA marker, its header and its entropy-coded data, so each copy
    // is a complete scan.
    std::string repeated = file.substr(scan, end - scan);
    std::string out = file.substr(0, end);
    // With extra = 3, a colour picture ends up with 13 scans: the 10 of the script plus three
    // repeats of the last one.
    for (int i = 0; i < extra; ++i) out += repeated;
    return out + "\xFF\xD9";
}

// The component count comes from the sample's length, so {77} with JCS_GRAYSCALE gives a
// one-channel picture and four values give CMYK.
Fixture Flat(int width, int height, std::vector<uint8_t> sample, J_COLOR_SPACE space) {
    Fixture f;
    f.width = width;
    f.height = height;
    f.components = static_cast<int>(sample.size());
    f.space = space;
    for (int i = 0; i < width * height; ++i) f.samples.insert(f.samples.end(), sample.begin(), sample.end());
    return f;
}

// Assumes 4 bytes per pixel, as the 32-bit bitmaps the codec returns have, with rows Bitmap_Stride
// bytes apart.
const uint8_t* Pixel(const Bitmap* b, int64_t x, int64_t y) {
    return b->pixels + y * Bitmap_Stride(b) + x * 4;
}

::testing::AssertionResult Near(const uint8_t* p, int r, int g, int b, int tolerance) {
    // Alpha must be exactly 255, since a decoded JPEG is opaque; only the colour channels may
    // drift by the tolerance.
    if (std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance &&
        std::abs(p[2] - b) <= tolerance && p[3] == 255)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << int(p[0]) << "," << int(p[1]) << ","
                                         << int(p[2]) << "," << int(p[3]) << " is not near "
                                         << r << "," << g << "," << b << ",255";
}

class JpegTest : public ::testing::Test {
protected:
    // Writing the same name again replaces the earlier file, which the loops below rely on.
    std::u16string Write(const std::string& name, const std::string& bytes) {
        root_.write(name, bytes);
        return u"ORBITA:\\" + testsupport::Wide(name);
    }
    // Each test gets its own root, so files never pass from one test to the next.
    testsupport::VfsRoot root_;
};

TEST_F(JpegTest, ColourSpacesBecomeRgba) {
    struct Case {
        const char* name;
        std::vector<uint8_t> sample;
        J_COLOR_SPACE space;
        int r, g, b;
    } cases[] = {
        {"rgb", {200, 40, 90}, JCS_RGB, 200, 40, 90},
        {"grey", {77}, JCS_GRAYSCALE, 77, 77, 77},
        // The library marks CMYK files as the common editors write them,
        // with inverted samples: red is C 0 M 100 Y 100 K 0 stored inverted.
        {"cmyk red", {255, 0, 0, 255}, JCS_CMYK, 255, 0, 0},
        {"cmyk half grey", {128, 128, 128, 255}, JCS_CMYK, 128, 128, 128},
        {"cmyk dark blue", {0, 0, 255, 128}, JCS_CMYK, 0, 0, 128},
    };
    for (const Case& c : cases) {
        // A 16 x 8 picture is not square, so swapped width and height would fail the checks below.
        std::u16string path = Write("c.jpg", Encode(Flat(16, 8, c.sample, c.space)));
        BitmapPtr bitmap(JpegCodec_Decode(path.c_str()));
        ASSERT_NE(bitmap, nullptr) << c.name;
        EXPECT_EQ(bitmap->width, 16);
        EXPECT_EQ(bitmap->height, 8);
        EXPECT_EQ(bitmap->depth, 32);
        EXPECT_EQ(bitmap->hasAlpha, 0);
        // A tolerance of 3 allows for the lossy colour conversion, even at quality 100.
        EXPECT_TRUE(Near(Pixel(bitmap.get(), 3, 5), c.r, c.g, c.b, 3)) << c.name;
        if (c.space == JCS_GRAYSCALE) {
            const uint8_t* p = Pixel(bitmap.get(), 0, 0);
            // A grey file must give equal red, green and blue, not just values that are each near
            // 77.
            EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]);
        }
    }
}

TEST_F(JpegTest, TruncatedFilesDecodeWhatTheyHold) {
    // Noise keeps the file large: above the whole-file limit it is streamed.
    // The top rows are one flat colour, to recognise them after decoding.
    Fixture noisy;
    noisy.width = 512;
    noisy.height = 512;
    std::mt19937 random(7);
    // The first 512 * 32 * 3 sample bytes, the top 32 rows, are the flat colour, with i % 3
    // choosing the channel; the rest is noise.
    for (int i = 0; i < noisy.width * noisy.height * 3; ++i) {
        const uint8_t flat[3] = {30, 140, 220};
        noisy.samples.push_back(i < noisy.width * 32 * 3 ? flat[i % 3]
                                                         : static_cast<uint8_t>(random()));
    }
    std::string bytes = Encode(noisy);
    // The margin of 100000 bytes keeps the first cut below, at the limit plus 50000, shorter than
    // the file and still above the limit.
    ASSERT_GT(bytes.size(), static_cast<size_t>(kJpegWholeFileLimit) + 100000);

    // One cut is above the limit and is streamed, the other is under half of it and is read whole.
    // Both lose the lower rows but keep row 10, which lies in the flat band at the start of the
    // data.
    for (size_t keep : {static_cast<size_t>(kJpegWholeFileLimit) + 50000,
                        static_cast<size_t>(kJpegWholeFileLimit) / 2}) {
        std::u16string path = Write("cut.jpg", bytes.substr(0, keep));
        BitmapPtr bitmap(JpegCodec_Decode(path.c_str()));
        ASSERT_NE(bitmap, nullptr) << keep;
        EXPECT_EQ(bitmap->width, 512);
        EXPECT_EQ(bitmap->height, 512);
        EXPECT_TRUE(Near(Pixel(bitmap.get(), 100, 10), 30, 140, 220, 4)) << keep;
    }
    // The whole file, streamed.
    std::u16string path = Write("whole.jpg", bytes);
    BitmapPtr bitmap(JpegCodec_Decode(path.c_str()));
    ASSERT_NE(bitmap, nullptr);
    // The uncut file is also above the limit, so this decode goes through the streaming path from
    // start to end.
    EXPECT_EQ(bitmap->height, 512);
}

TEST_F(JpegTest, BrokenAndOversizedFilesGiveNoImage) {
    std::string good = Encode(Flat(8, 8, {1, 2, 3}, JCS_RGB));
    // The frame header's width sits 5 bytes after its marker FF C0.
    std::string wide = good;
    // After the marker come a two-byte length, one precision byte and a two-byte height, so the
    // width is at sof + 7 and sof + 8, big-endian. For 20000 these bytes are 78 and 32.
    size_t sof = wide.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    wide[sof + 7] = static_cast<char>(20000 >> 8);
    wide[sof + 8] = static_cast<char>(20000 & 0xFF);

    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"signature only", "\xFF\xD8\xFF"},
        {"garbage after the signature", std::string("\xFF\xD8\xFF\xE0", 4) + std::string(300, 'x')},
        {"cut in the header", good.substr(0, 30)},
        {"wider than a bitmap row", wide},
    };
    for (const Case& c : cases) {
        std::u16string path = Write("bad.jpg", c.bytes);
        // Every case must give no bitmap, whether it ends early, holds no frame or is too wide.
        EXPECT_EQ(JpegCodec_Decode(path.c_str()), nullptr) << c.name;
    }
    // A path to a file that does not exist also gives no bitmap.
    EXPECT_EQ(JpegCodec_Decode(u"ORBITA:\\missing.jpg"), nullptr);
}

// A progressive file costs a pass over the picture per scan: up to the scan
// bound it decodes, past it the decode fails cleanly (whole or streamed).
TEST_F(JpegTest, ProgressiveFilesOfTooManyScansAreRefused) {
    const Fixture picture = Flat(16, 16, {200, 40, 40}, JCS_RGB);
    struct Case {
        int extra;
        bool decodes;
    } cases[] = {{0, true}, {kJpegMaxScans - 10, true}, {kJpegMaxScans - 9, false}, {20000, false}};
    for (const Case& c : cases) {
        const std::u16string path = Write("p.jpg", ProgressiveWithRepeatedScan(picture, c.extra));
        // A whole-file limit of 1000 times the constant makes the file be read whole, and 0 makes
        // it be streamed, so both paths meet the same bound.
        for (int64_t whole : {kJpegWholeFileLimit * 1000, int64_t{0}}) {
            BitmapPtr b(JpegCodec_DecodeFile(path.c_str(), whole));
            EXPECT_EQ(b != nullptr, c.decodes) << c.extra << " extra scans, whole " << whole;
            if (b) {
                EXPECT_EQ(b->width, 16);
                // A wider tolerance of 8 covers the default quality that the progressive fixture
                // is encoded at.
                EXPECT_TRUE(Near(Pixel(b.get(), 8, 8), 200, 40, 40, 8));
            }
        }
    }
}

TEST_F(JpegTest, EncodingFollowsTheQualityRule) {
    BitmapPtr bitmap(Bitmap_CreateWithDepth(16, 16, 32));
    for (int64_t y = 0; y < 16; ++y)
        for (int64_t x = 0; x < 16; ++x) {
            // Channels 0 to 2 get the same values, in the same order, as the RGB samples of the
            // fixture below, so equal bytes show that the codec writes them unchanged with
            // libjpeg's default settings.
            uint8_t* p = bitmap->pixels + y * Bitmap_Stride(bitmap.get()) + x * 4;
            p[0] = static_cast<uint8_t>(x * 16);
            p[1] = static_cast<uint8_t>(y * 16);
            p[2] = 99;
            p[3] = 255;
        }
    Fixture same;
    same.width = same.height = 16;
    for (int64_t y = 0; y < 16; ++y)
        for (int64_t x = 0; x < 16; ++x) same.samples.insert(same.samples.end(), {uint8_t(x * 16), uint8_t(y * 16), 99});

    struct Case {
        int given, used;
    } cases[] = {{0, 80}, {101, 80}, {-3, 80}, {1, 1}, {100, 100}, {55, 55}};
    for (const Case& c : cases) {
        // Every case saves over the same out.jpg.
        ASSERT_EQ(JpegCodec_Encode(bitmap.get(), u"ORBITA:\\out.jpg", c.given), 1);
        same.quality = c.used;
        // Byte equality means the codec encodes exactly as Encode does at the expected quality.
        EXPECT_EQ(root_.read("out.jpg"), Encode(same)) << c.given;
    }
    // Nothing but the target is left in the folder.
    int files = 0;
    // Counts every entry except the log's folder; exactly one means that the six saves left no
    // temporary file behind.
    for (const auto& entry : std::filesystem::directory_iterator(root_.path())) {
        if (entry.path().filename() != "module") ++files;  // the log's folder, if any
    }
    EXPECT_EQ(files, 1);
}

TEST_F(JpegTest, TransparentPixelsAreWrittenWhite) {
    // Every pixel has alpha 0, yet the saved file must decode to white, not black.
    BitmapPtr bitmap(Bitmap_CreateWithDepth(8, 8, 32));  // all 0: transparent black
    ASSERT_EQ(JpegCodec_Encode(bitmap.get(), u"ORBITA:\\white.jpg", 90), 1);
    BitmapPtr back(JpegCodec_Decode(u"ORBITA:\\white.jpg"));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(Near(Pixel(back.get(), 4, 4), 255, 255, 255, 2));

    // Scaled saving through the options.
    JpegSaveOptions options{4, 2, kScaleIndependent, 0};
    ASSERT_EQ(JpegCodec_EncodeScaled(bitmap.get(), u"ORBITA:\\small.jpg", &options), 1);
    back.reset(JpegCodec_Decode(u"ORBITA:\\small.jpg"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->width, 4);
    EXPECT_EQ(back->height, 2);
    // With no options, the scaled save reports failure.
    EXPECT_EQ(JpegCodec_EncodeScaled(bitmap.get(), u"ORBITA:\\x.jpg", nullptr), 0);
}

TEST_F(JpegTest, FailedSavesReportAndKeepTheOldFile) {
    BitmapPtr bitmap(Bitmap_CreateWithDepth(8, 8, 32));
    root_.write("keep.jpg", "old");
    // Makes a directory where the target file would be; the save must fail and the directory must
    // survive.
    std::filesystem::create_directory(root_.file("folder.jpg"));
    EXPECT_EQ(JpegCodec_Encode(bitmap.get(), u"ORBITA:\\folder.jpg", 80), 0);
    EXPECT_TRUE(std::filesystem::is_directory(root_.file("folder.jpg")));
    // A path that climbs out of the root is refused.
    EXPECT_EQ(JpegCodec_Encode(bitmap.get(), u"ORBITA:\\..\\outside.jpg", 80), 0);
    EXPECT_EQ(JpegCodec_Encode(nullptr, u"ORBITA:\\keep.jpg", 80), 0);
    BitmapPtr palette(Bitmap_CreateWithDepth(8, 8, 8));
    // An 8-bit bitmap is refused as well; none of the failed saves changed keep.jpg, as the last
    // check shows.
    EXPECT_EQ(JpegCodec_Encode(palette.get(), u"ORBITA:\\keep.jpg", 80), 0);
    EXPECT_EQ(root_.read("keep.jpg"), "old");
}

TEST_F(JpegTest, TheComponentHandsOverItsOneBitmap) {
    ASSERT_EQ(Component_Init(), 1);
    ASSERT_EQ(RegisterCodecJpeg(), 1);
    testsupport::CodecCaller codec(u"CodecJpeg");
    // The .gif name does not stop the codec from claiming the file, which it recognises by its
    // JPEG content.
    Write("photo.gif", Encode(Flat(8, 8, {10, 20, 30}, JCS_RGB)));  // claimed by content
    EXPECT_EQ(codec.CallWithPath(u"types_of_support", u"ORBITA:\\photo.gif").llVal, 1);
    _tagVARIANT answer = codec.CallWithPath(u"open_image", u"ORBITA:\\photo.gif");
    ASSERT_EQ(answer.type, kVarObject);
    // open_image returns the decoded bitmap as an object variant; owner destroys it when the test
    // ends.
    auto* image = static_cast<Bitmap*>(answer.byref);
    ASSERT_NE(image, nullptr);
    BitmapPtr owner(image);
    // Both calls give back the opened bitmap itself with info -1, so MakePixmap can be asked more
    // than once.
    for (int call = 0; call < 2; ++call) {
        Bitmap* frame = nullptr;
        int64_t info = 0;
        EXPECT_EQ(codec.MakePixmap(image, &frame, &info, 0, 0, 0, 3).llVal, 1);
        EXPECT_EQ(frame, image);
        EXPECT_EQ(info, -1);
    }
    EXPECT_EQ(codec.CallWithObject(u"close_image", image).llVal, 1);

    // The six save arguments are the bitmap, the target path, 4, 4, 0 and an int, filled in below.
    std::vector<_tagVARIANT> save(6);
    Variant_SetObject(&save[0], image);
    Variant_SetWStr(&save[1], u"ORBITA:\\saved.jpg");
    Variant_SetLong(&save[2], 4);
    Variant_SetLong(&save[3], 4);
    Variant_SetLong(&save[4], 0);
    Variant_SetInt(&save[5], 1);  // not type 1: quality 0, so 80
    // The two-argument save writes the full picture, and the six-argument save then rewrites the
    // file at 4 pixels wide, which the decode confirms.
    EXPECT_EQ(codec.Call(u"save_file", {save[0], save[1]}).llVal, 1);
    EXPECT_EQ(codec.Call(u"save_file_opt", save).llVal, 1);
    BitmapPtr saved(JpegCodec_Decode(u"ORBITA:\\saved.jpg"));
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->width, 4);
    // Pairs with Component_Init at the start; a failing ASSERT before this point skips it.
    Component_Shutdown();
}

}  // namespace
