// PNG encoding of bitmaps into a stream or a memory buffer.
#include <csetjmp>

#include "graphics/bitmap/bitmap.h"
#include "graphics/bitmap/bitmap_pixels.h"
#include "graphics/codec/png_internal.h"
#include "graphics/core/color.h"
#include "platform/base/mem.h"

namespace {

// State of one encode, kept outside the frame that sets the recovery point.
struct EncodeJob {
    const Bitmap* bitmap;
    const PngStream* stream;
    png_structp png;
    png_infop info;
    // Scratch row of width times four bytes, enough for RGBA or RGB output; Png_EncodeStream frees
    // it after the job, whether RunEncode finished or jumped back.
    uint8_t* row;
};

// One bitmap row as RGB or RGBA bytes, for each depth that can be written.
void ConvertRow(const Bitmap* bitmap, int64_t y, bool withAlpha, uint8_t* out) {
    const uint8_t* in = bitmap->pixels + y * Bitmap_Stride(bitmap);
    int64_t n = bitmap->width;
    // A 32-bit row is copied four bytes per pixel as it stands for RGBA, or with every fourth byte
    // dropped for RGB; both helpers ignore their third argument.
    if (bitmap->depth == 32) {
        if (withAlpha) {
            Png_RowRgba(out, in, nullptr, n);
        } else {
            Png_RowRgb(out, in, nullptr, n);
        }
        return;
    }
    // The alpha plane has one byte per pixel, with rows Bitmap_AlphaStride apart; when there is no
    // plane, every pixel is written as opaque 0xFF.
    const uint8_t* alpha =
        bitmap->alpha ? bitmap->alpha + y * Bitmap_AlphaStride(bitmap->width) : nullptr;
    int channels = withAlpha ? 4 : 3;
    for (int64_t x = 0; x < n; ++x, out += channels) {
        // Only 24- and 16-bit bitmaps reach this loop, since Png_EncodeStream refuses every other
        // depth and 32 returned above; 16-bit pixels are read by LoadPixel16.
        if (bitmap->depth == 24) {
            out[0] = in[x * 3];
            out[1] = in[x * 3 + 1];
            out[2] = in[x * 3 + 2];
        } else {
            // RGB565 fields widened by moving them to the top of a byte.
            int r, g, b;
            Color_Unpack565(LoadPixel16(in, x), &r, &g, &b);
            out[0] = static_cast<uint8_t>(r);
            out[1] = static_cast<uint8_t>(g);
            out[2] = static_cast<uint8_t>(b);
        }
        if (withAlpha) out[3] = alpha ? alpha[x] : 0xFF;
    }
}

int RunEncode(EncodeJob* job) {
    const Bitmap* bitmap = job->bitmap;
    job->png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, Png_ErrorCallback,
                                         Png_WarningCallback, nullptr, Png_Malloc, Png_Free);
    if (!job->png) return 0;
    job->info = png_create_info_struct(job->png);
    if (!job->info) return 0;
    // Allocated before the recovery point and held in the job, so a jump back from libpng still
    // leaves it reachable for freeing.
    job->row = static_cast<uint8_t*>(Mem_Alloc(static_cast<uint64_t>(bitmap->width * 4)));
    if (!job->row) return 0;
    // png_error lands here through Png_ErrorCallback and the encode reports 0; nothing set after
    // this point is needed once that happens.
    if (setjmp(png_jmpbuf(job->png))) return 0;
    png_set_write_fn(job->png, const_cast<PngStream*>(job->stream), Png_WriteCallback, nullptr);
    // A 32-bit bitmap says whether it has alpha; other depths have it when
    // they carry an alpha plane.
    bool withAlpha = bitmap->depth == 32 ? bitmap->hasAlpha != 0 : bitmap->alpha != nullptr;
    // Always eight bits per channel and not interlaced, so each png_write_row below takes one
    // converted row, top to bottom, height times.
    png_set_IHDR(job->png, job->info, static_cast<png_uint_32>(bitmap->width),
                 static_cast<png_uint_32>(bitmap->height), 8,
                 withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(job->png, job->info);
    for (int64_t y = 0; y < bitmap->height; ++y) {
        ConvertRow(bitmap, y, withAlpha, job->row);
        png_write_row(job->png, job->row);
    }
    // Only after the trailing chunks are written does the encode count as done.
    png_write_end(job->png, job->info);
    return 1;
}

struct MemorySink {
    uint8_t* data;
    int64_t size;
    int64_t capacity;
};

// Capacity starts at 4096 and doubles until the write fits: with 4000 bytes held and 200 more,
// 4096 becomes 8192.
int64_t MemoryWrite(void* user, const void* data, int64_t length) {
    auto* sink = static_cast<MemorySink*>(user);
    if (sink->size + length > sink->capacity) {
        int64_t capacity = sink->capacity ? sink->capacity : 4096;
        while (capacity < sink->size + length) capacity *= 2;
        void* grown = Mem_Realloc(sink->data, static_cast<uint64_t>(capacity));
        // -1 makes Png_WriteCallback raise a libpng error, which fails the whole encode.
        if (!grown) return -1;
        sink->data = static_cast<uint8_t*>(grown);
        sink->capacity = capacity;
    }
    Mem_Copy(sink->data + sink->size, data, static_cast<uint64_t>(length));
    sink->size += length;
    return length;
}

}  // namespace

void Png_RowRgba(uint8_t* out, const uint8_t* pixels, const uint8_t*, int64_t n) {
    Mem_Copy(out, pixels, static_cast<uint64_t>(n * 4));
}

void Png_RowRgb(uint8_t* out, const uint8_t* pixels, const uint8_t*, int64_t n) {
    for (int64_t i = 0; i < n; ++i, out += 3, pixels += 4) {
        out[0] = pixels[0];
        out[1] = pixels[1];
        out[2] = pixels[2];
    }
}

int Png_EncodeStream(const Bitmap* bitmap, const PngStream& stream) {
    // A stream without Write cannot be encoded, since Png_WriteCallback calls it without checking.
    if (!bitmap || !bitmap->pixels || !stream.Write) return 0;
    if (bitmap->depth != 32 && bitmap->depth != 24 && bitmap->depth != 16) return 0;
    if (bitmap->width <= 0 || bitmap->height <= 0) return 0;
    EncodeJob job{bitmap, &stream, nullptr, nullptr, nullptr};
    int ok = RunEncode(&job);
    // png_destroy_write_struct releases the info struct along with the write struct.
    if (job.png) png_destroy_write_struct(&job.png, &job.info);
    Mem_Free(job.row);
    return ok;
}

// On success the caller owns *data and frees it; on failure any partial buffer is freed and the
// outputs stay null and zero.
int Png_EncodeMemory(const Bitmap* bitmap, uint8_t** data, int64_t* size) {
    if (!data || !size) return 0;
    *data = nullptr;
    *size = 0;
    MemorySink sink{nullptr, 0, 0};
    PngStream stream{};
    stream.user = &sink;
    stream.Write = MemoryWrite;
    if (!Png_EncodeStream(bitmap, stream)) {
        Mem_Free(sink.data);
        return 0;
    }
    *data = sink.data;
    *size = sink.size;
    return 1;
}
