// PNG decoding into a PngImage, and from there into a 32-bit bitmap.
#include <csetjmp>

#include "graphics/bitmap/bitmap.h"
#include "graphics/codec/png_internal.h"
#include "graphics/core/app_ledger.h"
#include "platform/base/mem.h"

namespace {

// Everything the decode touches after its recovery point lives here, in the
// caller's frame, so a jump back from libpng leaves nothing undefined.
struct DecodeJob {
    PngSource* source;
    PngImage* image;
    png_structp png;
    png_infop info;
    png_infop end;
};

// Unpacks 1-, 2- or 4-bit pixels to one byte each, in place, from the row's
// end backwards; the leftmost pixel is in a byte's highest bits.
void UnpackRow(uint8_t* row, int64_t width, int depth) {
    unsigned mask = (1u << depth) - 1;
    for (int64_t x = width - 1; x >= 0; --x) {
        int64_t bit = x * depth;
        int shift = 8 - depth - static_cast<int>(bit & 7);
        row[x] = static_cast<uint8_t>((row[bit >> 3] >> shift) & mask);
    }
}

void ReadTransparency(DecodeJob* job) {
    PngImage* image = job->image;
    image->transparency = -1;
    png_bytep alpha = nullptr;
    int count = 0;
    png_color_16p key = nullptr;
    if (!png_get_valid(job->png, job->info, PNG_INFO_tRNS)) return;
    if (!png_get_tRNS(job->png, job->info, &alpha, &count, &key) || !alpha || count <= 0) return;
    // Only a palette carries an alpha table; grey and RGB colour keys are not used.
    if (image->paletteSize <= 0) return;
    bool allOpaque = true;
    for (int i = 0; i < count; ++i) allOpaque = allOpaque && alpha[i] == 0xFF;
    if (allOpaque) return;
    // The table covers every index a pixel can hold, so an index past the
    // file's entries reads opaque rather than past the table.
    image->paletteAlpha = static_cast<uint8_t*>(Mem_Alloc(static_cast<uint64_t>(image->paletteSize)));
    if (!image->paletteAlpha) png_error(job->png, "no memory");
    Mem_Set(image->paletteAlpha, 0xFF, static_cast<uint64_t>(image->paletteSize));
    if (count > image->paletteSize) count = static_cast<int>(image->paletteSize);
    Mem_Copy(image->paletteAlpha, alpha, static_cast<uint64_t>(count));
    image->transparency = 0;
}

void ReadPalette(DecodeJob* job, int colorType, int bitDepth) {
    PngImage* image = job->image;
    if (image->paletteSize <= 0) return;
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp entries = nullptr;
        int count = 0;
        if (png_get_PLTE(job->png, job->info, &entries, &count) && entries) {
            if (count > image->paletteSize) count = static_cast<int>(image->paletteSize);
            for (int i = 0; i < count; ++i) {
                image->palette[i * 3] = entries[i].red;
                image->palette[i * 3 + 1] = entries[i].green;
                image->palette[i * 3 + 2] = entries[i].blue;
            }
        }
    } else {
        // A grey ramp from black to white over the image's levels.
        static_assert(sizeof(png_color) == 3, "png_color is three bytes");
        png_build_grayscale_palette(bitDepth, reinterpret_cast<png_colorp>(image->palette));
    }
}

int RunDecode(DecodeJob* job) {
    png_byte signature[8];
    if (!Png_ReadFully(job->source, signature, 8) || png_sig_cmp(signature, 0, 8) != 0) return 0;
    job->png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, Png_ErrorCallback,
                                        Png_WarningCallback, nullptr, Png_Malloc, Png_Free);
    if (!job->png) return 0;
    job->info = png_create_info_struct(job->png);
    job->end = png_create_info_struct(job->png);
    if (!job->info || !job->end) return 0;
    if (setjmp(png_jmpbuf(job->png))) return 0;

    png_set_read_fn(job->png, job->source, Png_ReadCallback);
    png_set_sig_bytes(job->png, 8);
    // Bounds checked by libpng while it reads the header.
    png_set_user_limits(job->png, static_cast<png_uint_32>(kBitmapMaxStride / 4),
                        static_cast<png_uint_32>(kBitmapMaxHeight));
    png_read_info(job->png, job->info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0;
    png_get_IHDR(job->png, job->info, &width, &height, &bitDepth, &colorType, nullptr, nullptr,
                 nullptr);
    if (static_cast<int64_t>(width) * height > kPngMaxPixels) return 0;
    if (bitDepth > 8) return 0;
    PngImage* image = job->image;
    image->width = width;
    image->height = height;
    int64_t bits = png_get_channels(job->png, job->info) * bitDepth;
    if (bits <= 8) {
        if (colorType != PNG_COLOR_TYPE_GRAY && colorType != PNG_COLOR_TYPE_PALETTE) return 0;
        image->bitsPerPixel = 8;
        image->paletteSize = int64_t{1} << bitDepth;
    } else if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(job->png);
        image->bitsPerPixel = 32;
    } else if (colorType == PNG_COLOR_TYPE_RGB || colorType == PNG_COLOR_TYPE_RGB_ALPHA) {
        image->bitsPerPixel = bits;
    } else {
        return 0;
    }
    if (!PngImage_Alloc(image)) png_error(job->png, "no memory");
    ReadTransparency(job);
    png_set_interlace_handling(job->png);
    png_read_update_info(job->png, job->info);
    // libpng's rows must fit the rows made for them.
    if (static_cast<int64_t>(png_get_rowbytes(job->png, job->info)) > image->rowBytes) return 0;
    ReadPalette(job, colorType, bitDepth);
    png_read_image(job->png, image->rows);
    png_read_end(job->png, job->end);
    if (bitDepth < 8 && bits <= 8) {
        for (int64_t y = 0; y < image->height; ++y) UnpackRow(image->rows[y], image->width, bitDepth);
    }
    return 1;
}

}  // namespace

int PngImage_Alloc(PngImage* image) {
    if (!image || image->width < 0 || image->height < 0) return 0;
    image->rowBytes = (image->width * image->bitsPerPixel + 63) / 64 * 8;
    image->imageBytes = image->rowBytes * image->height;
    image->rowOrder = 0;
    // The decoded rows are as large as the picture: they count against the
    // ceiling of the application the picture is decoded for, like the bitmap
    // made from them.
    image->chargedApp = AppLedger_Acting();
    if (!AppLedger_Charge(image->chargedApp, static_cast<uint64_t>(image->imageBytes))) return 0;
    image->charged = static_cast<uint64_t>(image->imageBytes);
    image->pixels =
        static_cast<uint8_t*>(Mem_CallocUncharged(1, static_cast<uint64_t>(image->imageBytes)));
    image->rows = static_cast<uint8_t**>(
        Mem_Calloc(static_cast<uint64_t>(image->height > 0 ? image->height : 1), sizeof(uint8_t*)));
    if (image->paletteSize > 0) {
        image->palette =
            static_cast<uint8_t*>(Mem_Calloc(static_cast<uint64_t>(image->paletteSize), 3));
    }
    if (!image->pixels || !image->rows || (image->paletteSize > 0 && !image->palette)) {
        PngImage_Free(image);
        return 0;
    }
    // Row 0 of the image is the last row of the buffer.
    for (int64_t y = 0; y < image->height; ++y) {
        image->rows[y] = image->pixels + (image->height - 1 - y) * image->rowBytes;
    }
    return 1;
}

void PngImage_Free(PngImage* image) {
    if (!image) return;
    AppLedger_Uncharge(image->chargedApp, image->charged);
    image->charged = 0;
    image->palette = static_cast<uint8_t*>(Mem_Free(image->palette));
    image->paletteAlpha = static_cast<uint8_t*>(Mem_Free(image->paletteAlpha));
    image->rows = static_cast<uint8_t**>(Mem_Free(image->rows));
    image->pixels = static_cast<uint8_t*>(Mem_Free(image->pixels));
}

int Png_DecodeSource(PngSource* source, PngImage* image) {
    if (!image) {
        PngSource_Close(source);
        return 0;
    }
    Mem_Set(image, 0, sizeof(PngImage));
    image->transparency = -1;
    if (!source) return 0;
    DecodeJob job{source, image, nullptr, nullptr, nullptr};
    int ok = RunDecode(&job);
    if (job.png) png_destroy_read_struct(&job.png, &job.info, &job.end);
    PngSource_Close(source);
    return ok;
}

Bitmap* PngImage_ToBitmap(const PngImage* image) {
    if (!image || !image->rows) return nullptr;
    Bitmap* bitmap = Bitmap_CreateWithDepth(image->width, image->height, 32);
    if (!bitmap) return nullptr;
    bitmap->hasAlpha = 0;
    bool translucent = false;
    int64_t stride = Bitmap_Stride(bitmap);
    for (int64_t y = 0; y < image->height; ++y) {
        const uint8_t* in = image->rows[y];
        uint8_t* out = bitmap->pixels + y * stride;
        for (int64_t x = 0; x < image->width; ++x, out += 4) {
            switch (image->bitsPerPixel) {
                case 8: {
                    // The palette holds every index an 8-bit pixel can have.
                    const uint8_t* entry = image->palette + in[x] * 3;
                    out[0] = entry[0];
                    out[1] = entry[1];
                    out[2] = entry[2];
                    out[3] = image->paletteAlpha ? image->paletteAlpha[in[x]] : 0xFF;
                    break;
                }
                case 24:
                    out[0] = in[x * 3];
                    out[1] = in[x * 3 + 1];
                    out[2] = in[x * 3 + 2];
                    out[3] = 0xFF;
                    break;
                default:
                    out[0] = in[x * 4];
                    out[1] = in[x * 4 + 1];
                    out[2] = in[x * 4 + 2];
                    out[3] = in[x * 4 + 3];
                    break;
            }
            translucent = translucent || out[3] != 0xFF;
        }
    }
    bitmap->hasAlpha = translucent ? 1 : 0;
    return bitmap;
}

Bitmap* Bitmap_LoadPngStream(const PngStream& stream) {
    PngImage image;
    Bitmap* bitmap = nullptr;
    if (Png_DecodeSource(PngSource_FromStream(stream), &image)) bitmap = PngImage_ToBitmap(&image);
    PngImage_Free(&image);
    return bitmap;
}

Bitmap* Bitmap_LoadPngMemory(const void* data, int64_t size) {
    PngImage image;
    Bitmap* bitmap = nullptr;
    if (Png_DecodeSource(PngSource_FromMemory(data, size), &image)) bitmap = PngImage_ToBitmap(&image);
    PngImage_Free(&image);
    return bitmap;
}
