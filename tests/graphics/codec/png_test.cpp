/*
 * Checks the PNG codec in both directions against fixtures written directly with libpng. Each
 * Fixture describes a layout; Encode turns it into bytes through WriteFixture, and Decode or
 * Png_DecodeSource reads them back. The tests then compare pixels via At and Rgba, which assume
 * 32-bit pixels with red in the low byte and alpha in the high byte. Further groups cover
 * truncated or damaged input, byte-at-a-time streams and the whole-versus-streamed size boundary
 * of PngSource. The rest covers encoding 32- and 16-bit bitmaps and saving through the virtual
 * file system, including failed saves and paths outside the root.
 */
#include "graphics/codec/png_codec.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "graphics/bitmap/bitmap_pixels.h"
#include "platform/base/mem.h"
#include "platform/files/mem_file.h"
#include "platform/text/str.h"
#include "support/image_compare.h"
#include "support/vfs_root.h"

namespace {

struct BitmapDeleter {
    // Lets BitmapPtr release bitmaps returned by the load and create calls through Bitmap_Destroy.
    void operator()(Bitmap* b) const { Bitmap_Destroy(b); }
};
using BitmapPtr = std::unique_ptr<Bitmap, BitmapDeleter>;

// ---- PNG fixtures, written here with libpng so their layout is explicit ----

struct Fixture {
    int width = 0;
    int height = 0;
    int bitDepth = 8;
    int colorType = PNG_COLOR_TYPE_RGB;
    int interlace = PNG_INTERLACE_NONE;
    // One vector per row, already packed to bitDepth bits per sample. Pack is used for depths
    // below 8.
    std::vector<std::vector<uint8_t>> rows;  // packed as libpng expects
    std::vector<png_color> palette;
    std::vector<uint8_t> trns;
};

// libpng write callback. The io pointer is the std::string passed to png_set_write_fn, and each
// block is appended to it in order.
void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

bool WriteFixture(const Fixture& f, std::string* out, std::vector<png_bytep>* rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports write errors by jumping back here. The structs are then destroyed and false
    // is returned, with out holding whatever was written so far.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, AppendBytes, nullptr);
    png_set_check_for_invalid_index(png, 0);  // fixtures may hold indexes past the palette
    png_set_IHDR(png, info, f.width, f.height, f.bitDepth, f.colorType, f.interlace,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Only palette fixtures fill palette. The greyscale cases clear theirs, since a grey PNG
    // carries no PLTE chunk.
    if (!f.palette.empty()) png_set_PLTE(png, info, f.palette.data(), static_cast<int>(f.palette.size()));
    if (!f.trns.empty()) {
        png_set_tRNS(png, info, f.trns.data(), static_cast<int>(f.trns.size()), nullptr);
    }
    png_write_info(png, info);
    // png_set_swap makes libpng take 16-bit samples low byte first, so 16-bit fixture rows are
    // given in that order.
    if (f.bitDepth == 16) png_set_swap(png);
    png_write_image(png, rows->data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Takes the fixture by value because it hands libpng row pointers into its own copy, which must
// stay alive for the write. A failed write is reported through EXPECT_TRUE rather than stopping
// the test.
std::string Encode(Fixture f) {
    std::string out;
    std::vector<png_bytep> rows;
    for (auto& r : f.rows) rows.push_back(r.data());
    EXPECT_TRUE(WriteFixture(f, &out, &rows));
    return out;
}

// Packs per-pixel values of bitDepth bits, leftmost pixel in the high bits.
std::vector<uint8_t> Pack(const std::vector<int>& values, int bitDepth) {
    // Rounds the row up to whole bytes. For example, 13 one-bit values need 2 bytes.
    std::vector<uint8_t> row((values.size() * bitDepth + 7) / 8, 0);
    for (size_t i = 0; i < values.size(); ++i) {
        size_t bit = i * bitDepth;
        // The shift places value i at its bit offset counted from the high bit. For depth 1 and i
        // = 12, bit = 12, which gives byte 1 and shift 8 - 1 - 4 = 3, that is 0x08.
        row[bit / 8] |= static_cast<uint8_t>(values[i] << (8 - bitDepth - bit % 8));
    }
    return row;
}

BitmapPtr Decode(const std::string& bytes) {
    return BitmapPtr(Bitmap_LoadPngMemory(bytes.data(), static_cast<int64_t>(bytes.size())));
}

uint32_t At(const Bitmap* b, int64_t x, int64_t y) {
    // Finds the row from the bitmap's stride, so it assumes a 32-bit bitmap.
    return PixelRow32(b->pixels, Bitmap_Stride(b), y)[x];
}
uint32_t Rgba(int r, int g, int b, int a = 255) {
    return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) |
           (static_cast<uint32_t>(b) << 16) | (static_cast<uint32_t>(a) << 24);
}

// ---- Decoding every accepted layout ----

TEST(PngDecode, GreyAndPaletteAtEveryDepthBothInterlaces) {
    for (int interlace : {PNG_INTERLACE_NONE, PNG_INTERLACE_ADAM7}) {
        for (int depth : {1, 2, 4, 8}) {
            for (int type : {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_PALETTE}) {
                int levels = 1 << depth;
                Fixture f;
                f.width = 11;
                f.height = 9;
                f.bitDepth = depth;
                f.colorType = type;
                f.interlace = interlace;
                for (int i = 0; i < levels; ++i) {
                    // Entry i is (i * 7, 255 - i, i * 3), narrowed to a byte. At depth 8, entry
                    // 200 gets red 1400 & 255 = 120. This matches the masking in the expected
                    // value below.
                    f.palette.push_back({static_cast<png_byte>(i * 7), static_cast<png_byte>(255 - i),
                                         static_cast<png_byte>(i * 3)});
                }
                if (type == PNG_COLOR_TYPE_GRAY) f.palette.clear();
                std::vector<std::vector<int>> values(9, std::vector<int>(11));
                for (int y = 0; y < 9; ++y) {
                    // Spreads the values over every level. For depth 1, pixel (1, 0) gets 3 % 2 =
                    // 1.
                    for (int x = 0; x < 11; ++x) values[y][x] = (x * 3 + y * 5) % levels;
                    f.rows.push_back(Pack(values[y], depth));
                }
                BitmapPtr b = Decode(Encode(f));
                ASSERT_TRUE(b) << depth << " " << type << " " << interlace;
                EXPECT_EQ(b->width, 11);
                EXPECT_EQ(b->hasAlpha, 0);
                for (int y = 0; y < 9; ++y) {
                    for (int x = 0; x < 11; ++x) {
                        int v = values[y][x];
                        uint32_t expected;
                        if (type == PNG_COLOR_TYPE_GRAY) {
                            // Samples are scaled so the top level is 255. For depth 2, value 1
                            // gives 1 * 255 / 3 = 85.
                            int grey = v * 255 / (levels - 1);  // the grey ramp
                            expected = Rgba(grey, grey, grey);
                        } else {
                            expected = Rgba(v * 7 & 255, (255 - v) & 255, v * 3 & 255);
                        }
                        ASSERT_EQ(At(b.get(), x, y), expected)
                            << "depth " << depth << " type " << type << " at " << x << "," << y;
                    }
                }
            }
        }
    }
}

TEST(PngDecode, RgbRgbaAndGreyAlpha) {
    for (int interlace : {PNG_INTERLACE_NONE, PNG_INTERLACE_ADAM7}) {
        Fixture rgb, rgba, greyAlpha;
        for (Fixture* f : {&rgb, &rgba, &greyAlpha}) {
            f->width = 5;
            f->height = 4;
            f->interlace = interlace;
        }
        rgb.colorType = PNG_COLOR_TYPE_RGB;
        rgba.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        greyAlpha.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
        for (int y = 0; y < 4; ++y) {
            std::vector<uint8_t> r3, r4, r2;
            for (int x = 0; x < 5; ++x) {
                uint8_t a = static_cast<uint8_t>(x * 60);
                r3.insert(r3.end(), {uint8_t(x * 50), uint8_t(y * 60), 7});
                r4.insert(r4.end(), {uint8_t(x * 50), uint8_t(y * 60), 7, a});
                r2.insert(r2.end(), {uint8_t(x * 40 + y), a});
            }
            rgb.rows.push_back(r3);
            rgba.rows.push_back(r4);
            greyAlpha.rows.push_back(r2);
        }
        BitmapPtr b3 = Decode(Encode(rgb));
        BitmapPtr b4 = Decode(Encode(rgba));
        BitmapPtr b2 = Decode(Encode(greyAlpha));
        ASSERT_TRUE(b3 && b4 && b2);
        // b3 at (4, 3) is x * 50 = 200, y * 60 = 180 and blue 7.
        EXPECT_EQ(At(b3.get(), 4, 3), Rgba(200, 180, 7));
        EXPECT_EQ(b3->hasAlpha, 0);
        // b4 at (3, 2) has alpha 3 * 60 = 180.
        EXPECT_EQ(At(b4.get(), 3, 2), Rgba(150, 120, 7, 180));
        EXPECT_EQ(b4->hasAlpha, 1);
        // b2 at (2, 1) has grey 2 * 40 + 1 = 81 in all three channels and alpha 2 * 60 = 120.
        EXPECT_EQ(At(b2.get(), 2, 1), Rgba(81, 81, 81, 120));
        EXPECT_EQ(b2->hasAlpha, 1);
    }
}

TEST(PngDecode, SixteenBitSamplesAreRefused) {
    for (int type : {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                     PNG_COLOR_TYPE_RGB_ALPHA}) {
        Fixture f;
        f.width = 2;
        f.height = 2;
        f.bitDepth = 16;
        f.colorType = type;
        int channels = type == PNG_COLOR_TYPE_GRAY ? 1 : type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : type == PNG_COLOR_TYPE_RGB ? 3 : 4;
        // Each row holds two pixels of channels samples, each sample two bytes wide.
        f.rows.assign(2, std::vector<uint8_t>(2 * channels * 2, 0x80));
        EXPECT_FALSE(Decode(Encode(f))) << type;
    }
}

TEST(PngDecode, OneBitPaletteOfWidth13UnpacksFromTheHighBit) {
    Fixture f;
    f.width = 13;
    f.height = 1;
    f.bitDepth = 1;
    f.colorType = PNG_COLOR_TYPE_PALETTE;
    f.palette = {{0, 0, 0}, {255, 255, 255}};
    // Leftmost pixel in the high bit: 0x80 is pixel 0. 0x08 in the second byte is bit 3, that is
    // pixel 8 + 4 = 12.
    f.rows.push_back({0x80, 0x01 << 3});  // pixel 0 and pixel 12 set
    PngImage image;
    std::string bytes = Encode(f);
    // Decoding to a PngImage shows the raw layout: one-bit indexes widened to one byte per pixel,
    // with the palette kept separate.
    ASSERT_EQ(Png_DecodeSource(PngSource_FromMemory(bytes.data(), static_cast<int64_t>(bytes.size())),
                               &image),
              1);
    EXPECT_EQ(image.bitsPerPixel, 8);
    EXPECT_EQ(image.paletteSize, 2);
    // Thirteen one-byte pixels are padded up to a multiple of 8 bytes, giving 16.
    EXPECT_EQ(image.rowBytes, 16);  // ((13 * 8 + 63) / 64) * 8
    const uint8_t* row = image.rows[0];
    EXPECT_EQ(row[0], 1);
    for (int x = 1; x < 12; ++x) EXPECT_EQ(row[x], 0) << x;
    EXPECT_EQ(row[12], 1);
    PngImage_Free(&image);
}

TEST(PngDecode, PaletteTransparency) {
    Fixture f;
    f.width = 3;
    f.height = 1;
    f.colorType = PNG_COLOR_TYPE_PALETTE;
    f.palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
    f.rows.push_back({0, 1, 2});
    // A tRNS with every entry at 0xFF adds no transparency, so hasAlpha stays 0.
    f.trns = {0xFF, 0xFF, 0xFF};
    BitmapPtr opaque = Decode(Encode(f));
    ASSERT_TRUE(opaque);
    EXPECT_EQ(opaque->hasAlpha, 0);
    f.trns = {0xFF, 0x40};  // shorter than the palette: entry 2 stays opaque
    BitmapPtr translucent = Decode(Encode(f));
    ASSERT_TRUE(translucent);
    EXPECT_EQ(translucent->hasAlpha, 1);
    EXPECT_EQ(At(translucent.get(), 1, 0), Rgba(40, 50, 60, 0x40));
    EXPECT_EQ(At(translucent.get(), 2, 0), Rgba(70, 80, 90, 0xFF));
}

TEST(PngDecode, IndexesPastThePaletteReadNothingOutOfBounds) {
    Fixture f;
    f.width = 4;
    f.height = 1;
    f.colorType = PNG_COLOR_TYPE_PALETTE;
    f.palette = {{1, 2, 3}, {4, 5, 6}};
    f.trns = {0x10};
    f.rows.push_back({0, 1, 200, 255});
    BitmapPtr b = Decode(Encode(f));
    ASSERT_TRUE(b);
    EXPECT_EQ(At(b.get(), 0, 0), Rgba(1, 2, 3, 0x10));
    EXPECT_EQ(At(b.get(), 1, 0), Rgba(4, 5, 6, 0xFF));
    // Out-of-range indexes decode as opaque black rather than reading past the palette or the
    // one-entry tRNS.
    EXPECT_EQ(At(b.get(), 2, 0), Rgba(0, 0, 0, 0xFF));
    EXPECT_EQ(At(b.get(), 3, 0), Rgba(0, 0, 0, 0xFF));
}

TEST(PngDecode, OpaqueAlphaChannelMeansNoAlpha) {
    Fixture f;
    f.width = 2;
    f.height = 1;
    f.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    f.rows.push_back({1, 2, 3, 255, 4, 5, 6, 255});
    BitmapPtr opaque = Decode(Encode(f));
    ASSERT_TRUE(opaque);
    EXPECT_EQ(opaque->hasAlpha, 0);
    // A single alpha of 254 is enough to set hasAlpha.
    f.rows[0][7] = 254;
    BitmapPtr one = Decode(Encode(f));
    EXPECT_EQ(one->hasAlpha, 1);
}

// ---- Bad input ----

std::string SmallRgba() {
    Fixture f;
    f.width = 7;
    f.height = 5;
    f.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    for (int y = 0; y < 5; ++y) {
        std::vector<uint8_t> row;
        for (int x = 0; x < 7; ++x) row.insert(row.end(), {uint8_t(x * 30), uint8_t(y * 40), 9, 200});
        f.rows.push_back(row);
    }
    return Encode(f);
}

TEST(PngBadInput, EveryTruncationFailsCleanly) {
    std::string good = SmallRgba();
    ASSERT_TRUE(Decode(good));
    // The last 12 bytes are the empty IEND chunk (length, type and CRC). Cuts inside it leave a
    // complete image, so only shorter prefixes must fail.
    for (size_t n = 0; n < good.size() - 12; ++n) {  // IEND may be cut: the image is complete
        std::string cut = good.substr(0, n);
        // The empty prefix is passed as a null pointer with length 0.
        EXPECT_FALSE(Bitmap_LoadPngMemory(n ? cut.data() : nullptr, static_cast<int64_t>(n))) << n;
    }
}

TEST(PngBadInput, CorruptDataAndForeignFilesFail) {
    std::string good = SmallRgba();
    std::string notPng = "GIF89a not a png at all";
    EXPECT_FALSE(Decode(notPng));
    std::string flipped = good;
    // Four bytes past the start of the "IDAT" type is the first byte of its data. Flipping it
    // damages the compressed stream and leaves the chunk's CRC wrong.
    flipped[good.find("IDAT") + 8] ^= 0x55;  // compressed data (and its CRC) damaged
    EXPECT_FALSE(Decode(flipped));
    // A header claiming a size beyond the limits is refused before any
    // pixel buffer is made.
    for (uint32_t dims : {0x00100000u, 0x00004000u, 0x00003E80u}) {
        std::string huge = good;
        // The IHDR chunk starts after the 8-byte signature and 4-byte length, so offset 12 holds
        // its type and the 13 data bytes follow.
        std::string ihdr = huge.substr(12, 17);  // "IHDR" + 13 data bytes
        // Writes dims big-endian into both width (bytes 4 to 7) and height (bytes 8 to 11).
        for (int i = 0; i < 8; ++i) ihdr[4 + i] = static_cast<char>(dims >> (24 - (i % 4) * 8));
        huge.replace(12, 17, ihdr);
        // The CRC covers the type and data, so it is recomputed to make only the size wrong. It is
        // stored big-endian at offset 29, right after the data.
        uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(ihdr.data()), 17);
        for (int i = 0; i < 4; ++i) huge[29 + i] = static_cast<char>(crc >> (24 - i * 8));
        EXPECT_FALSE(Decode(huge)) << dims;
    }
}

TEST(PngBadInput, WarningsDoNotReachStderr) {
    std::string png = SmallRgba();
    // An ancillary chunk with a wrong CRC only makes libpng warn.
    std::string chunk("\0\0\0\x04tEXta\0bc\0\0\0\0", 16);
    // Offset 33 is just past the signature and the 25-byte IHDR chunk.
    png.insert(33, chunk);
    testing::internal::CaptureStderr();
    BitmapPtr b = Decode(png);
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(b);
    EXPECT_EQ(printed, "");
    testing::internal::CaptureStderr();
    // A 60-byte prefix is a real error rather than a warning. It must fail, and print nothing
    // either.
    EXPECT_FALSE(Decode(png.substr(0, 60)));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// ---- Sources: whole or streamed ----

struct Trickle {
    std::string bytes;
    size_t at = 0;
    int closed = 0;
};

int64_t TrickleRead(void* user, void* data, int64_t length) {
    auto* t = static_cast<Trickle*>(user);
    if (t->at >= t->bytes.size() || length <= 0) return 0;
    // Copies a single byte whatever length is asked for. This forces the decoder to cope with
    // short reads.
    std::memcpy(data, t->bytes.data() + t->at, 1);  // one byte at a time
    ++t->at;
    return 1;
}
int64_t TrickleSize(void* user) { return static_cast<int64_t>(static_cast<Trickle*>(user)->bytes.size()); }
// Returns -1 so the decoder must read without knowing the total size.
int64_t UnknownSize(void*) { return -1; }
// Counts calls, so the tests can require exactly one close on both success and failure.
void TrickleClose(void* user) { ++static_cast<Trickle*>(user)->closed; }

TEST(PngSource, StreamsOfAnySizeAndShortReads) {
    std::string png = SmallRgba();
    BitmapPtr expected = Decode(png);
    for (auto size : {TrickleSize, UnknownSize}) {
        Trickle t{png};
        PngStream stream{&t, TrickleRead, nullptr, size, TrickleClose};
        BitmapPtr b(Bitmap_LoadPngStream(stream));
        ASSERT_TRUE(b);
        // Both images are 7 by 5 with a stride of 28 bytes (7 * 4).
        EXPECT_TRUE(testsupport::ImagesMatch(b->pixels, 28, expected->pixels, 28, 7, 5, 0));
        EXPECT_EQ(t.closed, 1);
    }
    Trickle empty{""};
    PngStream stream{&empty, TrickleRead, nullptr, TrickleSize, TrickleClose};
    // An empty stream fails but is still closed once.
    EXPECT_FALSE(Bitmap_LoadPngStream(stream));
    EXPECT_EQ(empty.closed, 1);
}

// A PNG padded with a private ancillary chunk to exactly `size` bytes.
std::string PaddedTo(std::string png, size_t size) {
    // Twelve bytes of overhead: length, type and CRC. size must be at least png.size() + 12.
    size_t overhead = 12;
    size_t pad = size - png.size() - overhead;
    std::string chunk;
    for (int i = 0; i < 4; ++i) chunk += static_cast<char>(pad >> (24 - i * 8));
    std::string body = "prVt" + std::string(pad, 'x');
    chunk += body;
    // The CRC covers the type and data, as for any PNG chunk.
    uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    for (int i = 0; i < 4; ++i) chunk += static_cast<char>(crc >> (24 - i * 8));
    png.insert(33, chunk);  // after the header chunk
    return png;
}

using testsupport::Wide;

TEST(PngSource, SmallFilesAreReadWholeLargerOnesStreamed) {
    testsupport::VfsRoot root;
    std::string png = SmallRgba();
    BitmapPtr expected = Decode(png);
    // 73727 and 73728 bytes sit on either side of the limit at which PngSource_Open switches from
    // reading the file whole to streaming it.
    for (size_t size : {size_t{73727}, size_t{73728}}) {
        std::string padded = PaddedTo(png, size);
        ASSERT_EQ(padded.size(), size);
        root.write("pad.png", padded);
        std::u16string path = Wide("ORBITA:\\pad.png");
        PngSource* source = PngSource_Open(path.c_str());
        ASSERT_NE(source, nullptr);
        // A buffer is expected only for the smaller file and a read function only for the larger
        // one. This pins the boundary to one byte.
        EXPECT_EQ(source->buffer != nullptr, size == 73727) << size;
        EXPECT_EQ(source->file.Read != nullptr, size == 73728) << size;
        PngSource_Close(source);
        BitmapPtr b(Bitmap_LoadPng(path.c_str()));
        ASSERT_TRUE(b) << size;
        EXPECT_TRUE(testsupport::ImagesMatch(b->pixels, 28, expected->pixels, 28, 7, 5, 0));
    }
    // Missing files, empty paths and null paths all fail without a bitmap.
    EXPECT_FALSE(Bitmap_LoadFile(u"ORBITA:\\missing.png"));
    EXPECT_FALSE(Bitmap_LoadFile(u""));
    EXPECT_FALSE(Bitmap_LoadFile(nullptr));
    root.write("empty.png", "");
    // An empty file gives no source at all.
    EXPECT_EQ(PngSource_Open(u"ORBITA:\\empty.png"), nullptr);
}

TEST(PngSource, MemoryFilesAndOtherDrives) {
    testsupport::VfsRoot root;
    std::string png = SmallRgba();
    // The returned name works as a path for Bitmap_LoadPng and must be released with
    // MemFile_Delete.
    const WChar* name = MemFile_Publish(png.data(), static_cast<int64_t>(png.size()), 1);
    ASSERT_NE(name, nullptr);
    BitmapPtr fromMemory(Bitmap_LoadPng(name));
    ASSERT_TRUE(fromMemory);
    EXPECT_EQ(fromMemory->width, 7);
    MemFile_Delete(name);
    // The test expects "CACHE:\\" to resolve to the cache2 directory under the root.
    root.write("cache2/pic.png", png);
    BitmapPtr cached(Bitmap_LoadFile(u"CACHE:\\pic.png"));
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->height, 5);
}

// ---- Encoding ----

BitmapPtr Gradient(bool alpha) {
    BitmapPtr b(Bitmap_CreateWithDepth(9, 6, 32));
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 9; ++x) {
            // The stride is 36 bytes (9 * 4). Alpha falls from 255 by 20 per column when alpha is
            // set.
            PixelRow32(b->pixels, 36, y)[x] = Rgba(x * 28, y * 50, 100, alpha ? 255 - x * 20 : 255);
        }
    }
    b->hasAlpha = alpha ? 1 : 0;
    return b;
}

// The colour type byte of an encoded PNG's header.
int ColorTypeOf(const uint8_t* png) { return png[25]; }

TEST(PngEncode, RgbOrRgbaByHasAlphaAndRoundTrips) {
    for (bool alpha : {false, true}) {
        BitmapPtr b = Gradient(alpha);
        uint8_t* data = nullptr;
        int64_t size = 0;
        // On success data is allocated by the encoder and must be released with Mem_Free.
        ASSERT_EQ(Png_EncodeMemory(b.get(), &data, &size), 1);
        EXPECT_EQ(ColorTypeOf(data), alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);
        BitmapPtr back(Bitmap_LoadPngMemory(data, size));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->hasAlpha, alpha ? 1 : 0);
        EXPECT_TRUE(testsupport::ImagesMatch(back->pixels, 36, b->pixels, 36, 9, 6, 0));
        // An independent reader sees the same picture.
        testsupport::TempRoot root;
        root.write("x.png", std::string(reinterpret_cast<char*>(data), static_cast<size_t>(size)));
        testsupport::RgbaImage read;
        std::string error;
        ASSERT_TRUE(testsupport::LoadPngRgba(root.file("x.png"), &read, &error)) << error;
        EXPECT_TRUE(testsupport::ImagesMatch(read.pixels.data(), 36, b->pixels, 36, 9, 6, 0));
        Mem_Free(data);
    }
}

TEST(PngEncode, SixteenBitBitmapsAreWidened) {
    BitmapPtr b(Bitmap_CreateWithDepth(2, 1, 16));
    // In 5-6-5 layout, 0xF800 is full red and 0x07E0 full green.
    StorePixel16(b->pixels, 0, 0xF800);
    StorePixel16(b->pixels, 1, 0x07E0);
    b->alpha[1] = 0x80;
    uint8_t* data = nullptr;
    int64_t size = 0;
    ASSERT_EQ(Png_EncodeMemory(b.get(), &data, &size), 1);
    BitmapPtr back(Bitmap_LoadPngMemory(data, size));
    ASSERT_TRUE(back);
    // Full five-bit red widens to 248 (31 << 3) and full six-bit green to 252 (63 << 2). Pixel 0's
    // alpha entry was never set, and 0 is expected.
    EXPECT_EQ(At(back.get(), 0, 0), Rgba(248, 0, 0, 0));
    EXPECT_EQ(At(back.get(), 1, 0), Rgba(0, 252, 0, 0x80));
    Mem_Free(data);
    BitmapPtr paletted(Bitmap_CreateWithDepth(2, 1, 8));
    // An 8-bit bitmap and a null bitmap are both refused with 0.
    EXPECT_EQ(Png_EncodeMemory(paletted.get(), &data, &size), 0);
    EXPECT_EQ(Png_EncodeMemory(nullptr, &data, &size), 0);
}

TEST(PngSave, ReplacesTheFileAndKeepsItWhenASaveFails) {
    testsupport::VfsRoot root;
    const WChar* path = u"ORBITA:\\shot.png";
    BitmapPtr first = Gradient(false);
    BitmapPtr second = Gradient(true);
    // The second save replaces the first, which the loaded alpha and pixels confirm.
    ASSERT_EQ(Bitmap_SavePng(first.get(), path), 1);
    ASSERT_EQ(Bitmap_SavePng(second.get(), path), 1);
    BitmapPtr read(Bitmap_LoadPng(path));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->hasAlpha, 1);
    EXPECT_TRUE(testsupport::ImagesMatch(read->pixels, 36, second->pixels, 36, 9, 6, 0));
    std::string before = root.read("shot.png");
    // A save that cannot be encoded leaves the old file as it was, and no
    // temporary file behind.
    BitmapPtr paletted(Bitmap_CreateWithDepth(4, 4, 8));
    EXPECT_EQ(Bitmap_SavePng(paletted.get(), path), 0);
    EXPECT_EQ(root.read("shot.png"), before);
    // Only shot.png may remain, so a failed save leaves no temporary file behind.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root.path())) {
        if (entry.is_regular_file()) ++files;
    }
    EXPECT_EQ(files, 1u);
    EXPECT_EQ(Bitmap_SavePng(first.get(), u"ORBITA:\\no\\such\\dir\\x.png"), 0);
    // Paths never leave the application root.
    EXPECT_EQ(Bitmap_SavePng(first.get(), u"ORBITA:\\..\\escaped.png"), 0);
    // Checks that nothing was written beside the root, in its parent directory.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(root.path()).parent_path() / "escaped.png"));
    EXPECT_EQ(Bitmap_SavePng(first.get(), u""), 0);
    EXPECT_EQ(Bitmap_SavePng(nullptr, path), 0);
}

TEST(PngSave, ScaledSave) {
    testsupport::VfsRoot root;
    const WChar* path = u"ORBITA:\\small.png";
    BitmapPtr b = Gradient(false);
    // The saved picture is 3 by 3, as the loaded width and height confirm.
    ASSERT_EQ(Bitmap_SaveScaledPng(b.get(), path, 3, 3, 4), 1);
    BitmapPtr read(Bitmap_LoadPng(path));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->width, 3);
    EXPECT_EQ(read->height, 3);
    EXPECT_EQ(Bitmap_SaveScaledPng(b.get(), u"", 3, 3, 4), 0);
    BitmapPtr noPixels(Bitmap_CreateWithDepth(2, 2, 32));
    Mem_Free(noPixels->pixels);
    noPixels->pixels = nullptr;
    // A bitmap with no pixel buffer is refused. Setting pixels to null after freeing it keeps
    // BitmapDeleter from seeing the freed pointer.
    EXPECT_EQ(Bitmap_SaveScaledPng(noPixels.get(), path, 3, 3, 4), 0);
}

}  // namespace
