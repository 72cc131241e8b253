/*
 * Builds small image files in memory for tests and returns each whole file as a std::string. GIFs
 * go through giflib, with the output callback appending to the string and frames written row by
 * row. The PNG goes through the engine's bitmap and PNG encoder, the JPEG through libjpeg's memory
 * destination, and the BMP is written header field by header field. Encoder failures are reported
 * with EXPECT checks, which mark the test failed without stopping it.
 */
#include "support/image_fixtures.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "graphics/bitmap/bitmap.h"
#include "graphics/codec/png_codec.h"
#include "platform/base/mem.h"

namespace testsupport {

namespace {
// giflib's output callback: UserData is the string given to EGifOpen, and returning length tells
// giflib that every byte was taken.
int Append(GifFileType* gif, const GifByteType* data, int length) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
    return length;
}
}  // namespace

GifFrame GifWhole(int width, std::vector<uint8_t> pixels) {
    GifFrame f;
    f.width = width;
    // Integer division: 10 pixels at width 4 give height 2, and the last 2 pixels are never
    // written. width must be nonzero.
    f.height = static_cast<int>(pixels.size()) / width;
    f.pixels = std::move(pixels);
    return f;
}

std::string EncodeGif(const GifSpec& spec) {
    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, Append, &error);
    EXPECT_NE(gif, nullptr);
    std::vector<GifColorType> colors;
    // Colours are read as RGB triples and any trailing one or two bytes are dropped; the default
    // 12 bytes give 4 entries.
    for (size_t i = 0; i + 2 < spec.colors.size(); i += 3)
        colors.push_back({spec.colors[i], spec.colors[i + 1], spec.colors[i + 2]});
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(colors.size()), colors.data());
    // true selects the GIF89 header, which graphic control extensions need.
    EGifSetGifVersion(gif, true);
    EXPECT_EQ(EGifPutScreenDesc(gif, spec.width, spec.height, 8, spec.background, map), GIF_OK);
    for (const GifFrame& f : spec.frames) {
        if (f.control) {
            // Fields in giflib's order: disposal, user-input flag, delay, transparent index, where
            // -1 means no transparent colour.
            GraphicsControlBlock gcb{f.disposal, false, f.delay, f.transparent};
            GifByteType block[4];
            EGifGCBToExtension(&gcb, block);
            EXPECT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block), GIF_OK);
        }
        // No local colour map, so the screen map applies to this frame.
        EXPECT_EQ(EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, nullptr),
                  GIF_OK);
        std::vector<int> order;
        if (f.interlace) {
            // GIF pass order: every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd
            // from 1. For height 5 the order is 0, 4, 2, 1, 3.
            const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = start[pass]; y < f.height; y += step[pass]) order.push_back(y);
        } else {
            for (int y = 0; y < f.height; ++y) order.push_back(y);
        }
        for (int y : order) {
            // pixels must hold width times height indexes for these slices to stay inside it.
            std::vector<GifPixelType> row(f.pixels.begin() + y * f.width,
                                          f.pixels.begin() + (y + 1) * f.width);
            EXPECT_EQ(EGifPutLine(gif, row.data(), f.width), GIF_OK);
        }
    }
    EGifCloseFile(gif, &error);
    // The map is freed only after the file is closed.
    GifFreeMapObject(map);
    return out;
}

std::string EncodeSolidPng(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    Bitmap* bitmap = Bitmap_CreateWithDepth(width, height, 32);
    for (int64_t y = 0; y < height; ++y)
        for (int64_t x = 0; x < width; ++x) {
            // Bytes are stored in R, G, B, A order directly in each row at the bitmap's stride,
            // and hasAlpha is set only when a is below 255.
            uint8_t* p = bitmap->pixels + y * Bitmap_Stride(bitmap) + x * 4;
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = a;
        }
    bitmap->hasAlpha = a != 255;
    uint8_t* data = nullptr;
    int64_t size = 0;
    EXPECT_EQ(Png_EncodeMemory(bitmap, &data, &size), 1);
    std::string out(reinterpret_cast<char*>(data), size);
    Mem_Free(data);
    Bitmap_Destroy(bitmap);
    return out;
}

std::string EncodeSolidJpeg(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    // With libjpeg's standard error manager, an encoding error exits the process.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates buffer and sets size when compression finishes; the buffer is released
    // with free below.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // TRUE forces baseline-compatible quantisation tables.
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row;
    // A single row serves every scanline because all rows are the same colour, which also means
    // the bottom-first row order needs no reversal.
    for (int x = 0; x < width; ++x) row.insert(row.end(), {r, g, b});
    for (int y = 0; y < height; ++y) {
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&cinfo, &line, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string out(reinterpret_cast<char*>(buffer), size);
    free(buffer);
    return out;
}

std::string EncodeSolidBmp(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    // A 24-bit picture, rows bottom first, each padded to four bytes.
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    const uint32_t pixels = static_cast<uint32_t>(rowBytes * height);
    std::string out;
    auto put = [&out](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    out += "BM";
    // File size: a 14-byte file header plus a 40-byte info header make 54, plus the pixel bytes.
    // Width 5 and height 2 give 54 + 32 = 86.
    put(54 + pixels, 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(static_cast<uint32_t>(width), 4);
    // A positive height marks the rows as stored bottom first.
    put(static_cast<uint32_t>(height), 4);
    put(1, 2);
    put(24, 2);
    // 0 means no compression, and the next field is the pixel byte count.
    put(0, 4);
    put(pixels, 4);
    put(2835, 4);
    put(2835, 4);
    // No palette, since 24-bit pixels hold their colours directly.
    put(0, 4);
    put(0, 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // BMP stores each pixel as blue, green, red.
            out += static_cast<char>(b);
            out += static_cast<char>(g);
            out += static_cast<char>(r);
        }
        out.append(static_cast<size_t>(rowBytes - width * 3), '\0');
    }
    return out;
}

}  // namespace testsupport
