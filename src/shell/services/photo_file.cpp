/*
 * Turns camera photos into stored images: Photo_StoredSize picks a target size, Photo_ScaleAndCrop
 * resamples a 32-bit bitmap to it, and the encoders turn a bitmap into JPEG or PNG bytes held in a
 * std::string. JPEG encoding runs libjpeg with its error handler redirected through setjmp and
 * longjmp, so a library error returns false instead of ending the process. Photo_IsImage only
 * checks leading signature bytes and does not decode anything.
 */
#include "shell/services/photo_file.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "graphics/codec/png_codec.h"
#include "platform/base/mem.h"

namespace {

constexpr int64_t kLongSide = 640;
constexpr int64_t kShortSide = 480;

// Holds the error manager first so that cinfo->err, which points at pub, can be cast back to the
// whole struct to reach the jump buffer.
struct JpegFailure {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

// The library's errors come back here and end the encode; its messages are
// not printed.
void JpegFail(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegFailure*>(cinfo->err)->jump, 1);
}
void JpegQuiet(j_common_ptr) {}

// libjpeg's memory destination hands back a malloc'd block; the encode runs
// with no C++ object alive across the jump.
bool Encode(jpeg_compress_struct* cinfo, JpegFailure* failure, const Bitmap* photo, int quality,
            uint8_t* line, unsigned char** data, unsigned long* size) {
    // setjmp returns 0 on the first pass; when JpegFail jumps here it returns 1, and the encode
    // stops with false while cinfo still needs destroying by the caller.
    if (setjmp(failure->jump)) return false;
    jpeg_create_compress(cinfo);
    jpeg_mem_dest(cinfo, data, size);
    cinfo->image_width = static_cast<JDIMENSION>(photo->width);
    cinfo->image_height = static_cast<JDIMENSION>(photo->height);
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, TRUE);
    jpeg_start_compress(cinfo, TRUE);
    int64_t stride = Bitmap_Stride(photo);
    while (cinfo->next_scanline < cinfo->image_height) {
        const uint8_t* row = photo->pixels + static_cast<int64_t>(cinfo->next_scanline) * stride;
        // Copies the first three of each pixel's four bytes into the RGB line buffer, dropping the
        // fourth, because libjpeg is told to expect three components.
        for (int64_t x = 0; x < photo->width; ++x) std::memcpy(line + x * 3, row + x * 4, 3);
        JSAMPROW rows[1] = {line};
        jpeg_write_scanlines(cinfo, rows, 1);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

}  // namespace

// Example: 1000 x 800 is wider than tall, so the target is 640 x 480; both sides exceed it, giving
// 640 x 480. For 800 x 400 the height is not above 480, so the photo keeps 800 x 400.
void Photo_StoredSize(int64_t w, int64_t h, int64_t* outW, int64_t* outH) {
    int64_t tw = h > w ? kShortSide : kLongSide;
    int64_t th = h > w ? kLongSide : kShortSide;
    bool larger = w > tw && h > th;
    *outW = larger ? tw : w;
    *outH = larger ? th : h;
}

Bitmap* Photo_ScaleAndCrop(const Bitmap* photo, int64_t tw, int64_t th) {
    if (!photo || !photo->pixels || photo->depth != 32 || photo->width < 1 || photo->height < 1)
        return nullptr;
    if (tw == photo->width && th == photo->height) return Bitmap_Clone(photo);
    Bitmap* out = Bitmap_CreateWithDepth(tw, th, 32);
    if (!out) return nullptr;
    const int64_t w = photo->width, h = photo->height;
    double sx = static_cast<double>(tw) / static_cast<double>(w);
    double sy = static_cast<double>(th) / static_cast<double>(h);
    // The larger factor makes the scaled image cover the target in both directions, so only
    // cropping is needed. For 1000 x 800 to 640 x 480, sx is 0.64 and sy is 0.6, so scale is 0.64,
    // the scaled image is 640 x 512, offX is 0 and offY is 16.
    double scale = sx > sy ? sx : sy;
    // The scaled image overhangs the target by this much, half on each side.
    double offX = (static_cast<double>(w) * scale - static_cast<double>(tw)) / 2;
    double offY = (static_cast<double>(h) * scale - static_cast<double>(th)) / 2;
    const int64_t inStride = Bitmap_Stride(photo), outStride = Bitmap_Stride(out);
    for (int64_t y = 0; y < th; ++y) {
        // Maps the centre of the output pixel back into source coordinates; with the example
        // above, row 0 samples at (0 + 16 + 0.5) / 0.64 - 0.5, about 25.28.
        double fy = (static_cast<double>(y) + offY + 0.5) / scale - 0.5;
        if (fy < 0) fy = 0;
        int64_t y0 = static_cast<int64_t>(fy);
        if (y0 > h - 1) y0 = h - 1;
        // On the last source row y1 equals y0, so the second sample never reads past the bitmap.
        int64_t y1 = y0 + 1 < h ? y0 + 1 : h - 1;
        double wy = fy - static_cast<double>(y0);
        uint8_t* dst = out->pixels + y * outStride;
        for (int64_t x = 0; x < tw; ++x) {
            double fx = (static_cast<double>(x) + offX + 0.5) / scale - 0.5;
            if (fx < 0) fx = 0;
            int64_t x0 = static_cast<int64_t>(fx);
            if (x0 > w - 1) x0 = w - 1;
            int64_t x1 = x0 + 1 < w ? x0 + 1 : w - 1;
            double wx = fx - static_cast<double>(x0);
            const uint8_t* a = photo->pixels + y0 * inStride;
            const uint8_t* b = photo->pixels + y1 * inStride;
            for (int c = 0; c < 4; ++c) {
                double top = a[x0 * 4 + c] * (1 - wx) + a[x1 * 4 + c] * wx;
                double bottom = b[x0 * 4 + c] * (1 - wx) + b[x1 * 4 + c] * wx;
                // Blends the four neighbours by their fractional distances for each of the four
                // channels, rounding to the nearest byte.
                dst[x * 4 + c] = static_cast<uint8_t>(top * (1 - wy) + bottom * wy + 0.5);
            }
        }
    }
    return out;
}

bool Photo_EncodeJpeg(const Bitmap* photo, int quality, std::string* out) {
    if (!photo || !photo->pixels || photo->depth != 32 || !out) return false;
    std::vector<uint8_t> line(static_cast<size_t>(photo->width) * 3);
    jpeg_compress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);  // destroyable even when creating it failed
    JpegFailure failure;
    cinfo.err = jpeg_std_error(&failure.pub);
    failure.pub.error_exit = JpegFail;
    failure.pub.output_message = JpegQuiet;
    unsigned char* data = nullptr;
    unsigned long size = 0;
    bool ok = Encode(&cinfo, &failure, photo, quality, line.data(), &data, &size);
    // Runs after both success and failure; the earlier memset keeps this call valid even when
    // creation itself failed.
    jpeg_destroy_compress(&cinfo);
    if (ok && data) out->assign(reinterpret_cast<const char*>(data), size);
    // The memory destination may already have allocated a block before an error, so it is freed on
    // every path once it has been copied.
    std::free(data);
    return ok && data;
}

bool Photo_EncodePng(const Bitmap* photo, std::string* out) {
    uint8_t* data = nullptr;
    int64_t size = 0;
    if (!out || !Png_EncodeMemory(photo, &data, &size) || !data) return false;
    out->assign(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
    // The encoder's buffer is released with Mem_Free after its bytes have been copied into out.
    Mem_Free(data);
    return true;
}

bool Photo_IsImage(const std::string& bytes) {
    static const unsigned char kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    static const unsigned char kJpeg[] = {0xFF, 0xD8, 0xFF};
    auto starts = [&](const unsigned char* sig, size_t n) {
        return bytes.size() >= n && std::memcmp(bytes.data(), sig, n) == 0;
    };
    // Any input shorter than a signature fails that test, including an empty string.
    return starts(kPng, sizeof kPng) || starts(kJpeg, sizeof kJpeg) ||
           bytes.compare(0, 6, "GIF87a") == 0 || bytes.compare(0, 6, "GIF89a") == 0;
}
