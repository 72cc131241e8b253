/*
 * Decodes JPEG files into 32-bit bitmaps and encodes 32-, 24- or 16-bit bitmaps as JPEG files, and
 * exposes both as the methods of the "CodecJpeg" component. A decode allocates one zeroed
 * PixmapJpegAutoClean. DecodeInto fills it, and ReleaseDecode frees whatever it holds, whether the
 * decode returned normally, early, or through the error manager's longjmp. The bitmap is detached
 * from the record only on success. Encoding follows the same pattern with JpegEncodeJob, writing
 * through a replace that is committed only after EncodeInto finishes and aborted otherwise.
 * "open_image" returns the decoded bitmap as the image handle, and "make_pixmap" passes that same
 * pointer to the caller.
 */
#include "graphics/codec/codec_jpeg.h"
#include "graphics/codec/codec_jpeg_internal.h"

#include <jerror.h>

#include "graphics/bitmap/bitmap.h"
#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "platform/files/std_file.h"
#include "platform/files/vfs.h"

namespace {

// Compared with the file's first three bytes by "types_of_support".
constexpr uint8_t kJpegSignature[3] = {0xFF, 0xD8, 0xFF};

// Everything one decode holds; released on every way out, including a
// library error that jumps back to the decode.
struct PixmapJpegAutoClean {
    // Holds the jmp_buf the library jumps back to; cinfo.err points into it, so it must live as
    // long as cinfo.
    JpegError error;
    jpeg_progress_mgr progress;
    jpeg_decompress_struct cinfo;
    // Set only after jpeg_create_decompress, so ReleaseDecode never destroys a struct that was not
    // created; the zeroed record starts it false.
    bool created;
    Bitmap* bitmap;  // null once handed out
    FileHandle* file;
    // The whole-file buffer given to jpeg_mem_src, so it must outlive the decode.
    uint8_t* whole;
    uint8_t* line;
};

// Every field is zero until DecodeInto sets it, because the record comes from Mem_Calloc; a decode
// that stopped at any step reaches here with only what it made.
void ReleaseDecode(PixmapJpegAutoClean* c) {
    if (c->created) jpeg_destroy_decompress(&c->cinfo);
    Mem_Free(c->whole);
    Mem_Free(c->line);
    if (c->file) File_Close(c->file);
    Bitmap_Destroy(c->bitmap);
}

// Loops because File_Read may return fewer bytes than asked. It stops at the first zero or
// negative read and returns the count so far, so a file that shrank after File_GetSize gives a
// shorter buffer, not a failure.
int ReadFully(FileHandle* file, uint8_t* buffer, int64_t size) {
    int64_t got = 0;
    while (got < size) {
        int64_t n = File_Read(file, buffer + got, size - got);
        if (n <= 0) break;
        got += n;
    }
    return static_cast<int>(got);
}

// One decoded scanline into a row of R, G, B, 255.
void ConvertRow(const j_decompress_ptr cinfo, const uint8_t* in, uint8_t* out) {
    // `in` holds output_components bytes per pixel and `out` takes 4 bytes per pixel.
    JDIMENSION width = cinfo->output_width;
    switch (cinfo->out_color_space) {
        case JCS_GRAYSCALE:
            for (JDIMENSION x = 0; x < width; ++x, out += 4) {
                out[0] = out[1] = out[2] = in[x];
                out[3] = 255;
            }
            break;
        case JCS_CMYK: {
            // Files with the Adobe marker store CMYK inverted (as the common
            // image editors write them); without it the samples are plain ink.
            bool inverted = cinfo->saw_Adobe_marker;
            for (JDIMENSION x = 0; x < width; ++x, in += 4, out += 4) {
                // Example: inverted, k sample 200, colour sample 100 gives (100*200+127)/255 = 78;
                // the +127 rounds to the nearest value.
                int k = inverted ? in[3] : 255 - in[3];
                for (int i = 0; i < 3; ++i) {
                    int ink = inverted ? in[i] : 255 - in[i];
                    out[i] = static_cast<uint8_t>((ink * k + 127) / 255);
                }
                out[3] = 255;
            }
            break;
        }
        // Every other output colour space is read as three bytes per pixel.
        default:
            for (JDIMENSION x = 0; x < width; ++x, in += 3, out += 4) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                out[3] = 255;
            }
            break;
    }
}

// Called by the library while it reads the scans of a progressive file:
// past the scan bound the decode fails like one that met damage.
void LimitScans(j_common_ptr common) {
    // The progress hook is shared with compression structs, which have no scan number.
    if (!common->is_decompressor) return;
    auto cinfo = reinterpret_cast<j_decompress_ptr>(common);
    // input_scan_number counts the scans begun, so the 101st scan ends the decode through
    // Jpeg_ErrorExit and DecodeInto's setjmp.
    if (cinfo->input_scan_number > kJpegMaxScans) {
        common->err->msg_code = JERR_BAD_PROGRESSION;
        common->err->error_exit(common);
    }
}

// The decode proper; every resource lives in the record, so a library error
// that lands on the recovery point here leaves nothing behind.
int DecodeInto(PixmapJpegAutoClean* c, const WChar* path, int64_t wholeFileLimit) {
    // Opened into the record before the recovery point, so ReleaseDecode closes it on every way
    // out.
    c->file = File_Open(path, 0);
    if (!c->file) return 0;
    c->cinfo.err = Jpeg_InitError(&c->error);
    // Set after the error manager and before any library call. Each later library failure returns
    // here with 0, and the record already holds whatever was allocated.
    if (setjmp(c->error.jump)) return 0;
    jpeg_create_decompress(&c->cinfo);
    c->created = true;
    // Installed before the header is read, so the scan bound covers the whole input.
    c->progress.progress_monitor = LimitScans;
    c->cinfo.progress = &c->progress;

    int64_t size = File_GetSize(c->file);
    if (size < 0) return 0;
    // With the 0x40000 limit, a 100000-byte file is read into a 100001-byte buffer; a 300000-byte
    // file is streamed through JpegVfsSource_Init.
    if (size <= wholeFileLimit) {
        // The extra byte keeps room for the zero written after the data, even when all `size`
        // bytes arrive or `size` is 0.
        c->whole = static_cast<uint8_t*>(Mem_Alloc(static_cast<uint64_t>(size) + 1));
        if (!c->whole) return 0;
        int got = ReadFully(c->file, c->whole, size);
        c->whole[got] = 0;
        // Uses the bytes actually read, not the reported size.
        jpeg_mem_src(&c->cinfo, c->whole, static_cast<unsigned long>(got));
    } else {
        JpegVfsSource_Init(&c->cinfo, c->file);
    }
    // TRUE requires an image, so a tables-only stream fails through the jump.
    jpeg_read_header(&c->cinfo, TRUE);
    // Widths beyond the bitmap's row limit, and pictures beyond the pixel
    // bound, are refused before anything of their size is made.
    if (!ImageCodec_SizeAllowed(c->cinfo.image_width, c->cinfo.image_height)) return 0;
    c->cinfo.dct_method = JDCT_IFAST;
    c->cinfo.do_fancy_upsampling = FALSE;
    c->cinfo.do_block_smoothing = FALSE;
    // Unscaled output keeps output_width and output_height equal to the sizes that
    // ImageCodec_SizeAllowed accepted.
    c->cinfo.scale_num = c->cinfo.scale_denom = 1;
    jpeg_start_decompress(&c->cinfo);
    int components = c->cinfo.output_components;
    // ConvertRow handles only 1, 3 or 4 bytes per pixel.
    if (components != 1 && components != 3 && components != 4) return 0;
    c->bitmap = Bitmap_CreateWithDepth(c->cinfo.output_width, c->cinfo.output_height, 32);
    // Four bytes per pixel covers the widest input of four components.
    c->line = static_cast<uint8_t*>(Mem_Alloc(uint64_t{c->cinfo.output_width} * 4));
    if (!c->bitmap || !c->line) return 0;
    c->bitmap->hasAlpha = 0;
    int64_t stride = Bitmap_Stride(c->bitmap);
    // The row index is taken before jpeg_read_scanlines, which advances output_scanline.
    while (c->cinfo.output_scanline < c->cinfo.output_height) {
        JDIMENSION y = c->cinfo.output_scanline;
        JSAMPROW row = c->line;
        // A return of 0 rows (suspension) is treated as failure.
        if (jpeg_read_scanlines(&c->cinfo, &row, 1) != 1) return 0;
        ConvertRow(&c->cinfo, c->line, c->bitmap->pixels + y * stride);
    }
    // A library error here also jumps back. The finished bitmap then stays in the record and is
    // destroyed.
    jpeg_finish_decompress(&c->cinfo);
    return 1;
}

// The encode's record, zeroed like the decode's. `created` guards jpeg_destroy_compress, and
// `line` holds one row of RGB bytes.
struct JpegEncodeJob {
    JpegError error;
    jpeg_compress_struct cinfo;
    bool created;
    StdReplace replace;
    uint8_t* line;
};

// One bitmap row into R, G, B bytes; pixels that are fully transparent are
// written white, as a picture without alpha shows them.
void BitmapRowToRgb(const Bitmap* bitmap, int64_t y, uint8_t* out) {
    const uint8_t* in = bitmap->pixels + y * Bitmap_Stride(bitmap);
    const uint8_t* alpha = bitmap->alpha ? bitmap->alpha + y * Bitmap_AlphaStride(bitmap->width)
                                         : nullptr;
    for (int64_t x = 0; x < bitmap->width; ++x, out += 3) {
        if (bitmap->depth == 32) {
            const uint8_t* p = in + x * 4;
            // Only alpha 0 becomes white; a partly transparent pixel keeps its colour unblended.
            bool clear = p[3] == 0;
            out[0] = clear ? 255 : p[0];
            out[1] = clear ? 255 : p[1];
            out[2] = clear ? 255 : p[2];
        } else if (bitmap->depth == 24) {
            const uint8_t* p = in + x * 3;
            out[0] = p[0];
            out[1] = p[1];
            out[2] = p[2];
        } else {
            // A little-endian 5-6-5 word. Example: 0xF800 gives 248, 0, 0; a pixel whose alpha
            // byte is 0 becomes 0xFFFF, which gives 248, 252, 248.
            unsigned v = in[x * 2] | (in[x * 2 + 1] << 8);
            if (alpha && alpha[x] == 0) v = 0xFFFF;
            out[0] = static_cast<uint8_t>((v >> 8) & 0xF8);
            out[1] = static_cast<uint8_t>((v >> 3) & 0xFC);
            out[2] = static_cast<uint8_t>((v << 3) & 0xF8);
        }
    }
}

int EncodeInto(JpegEncodeJob* job, const Bitmap* bitmap, int quality) {
    job->cinfo.err = Jpeg_InitError(&job->error);
    if (setjmp(job->error.jump)) return 0;
    jpeg_create_compress(&job->cinfo);
    job->created = true;
    // Must precede jpeg_start_compress, which calls the destination's init_destination.
    JpegVfsDest_Init(&job->cinfo, &job->replace);
    job->cinfo.image_width = static_cast<JDIMENSION>(bitmap->width);
    job->cinfo.image_height = static_cast<JDIMENSION>(bitmap->height);
    // Always three RGB components whatever the bitmap's depth; BitmapRowToRgb supplies them.
    job->cinfo.input_components = 3;
    job->cinfo.in_color_space = JCS_RGB;
    // Defaults depend on in_color_space, so it is set first.
    jpeg_set_defaults(&job->cinfo);
    // Quality 0 or 150 both use 80. TRUE (force_baseline) keeps the quantization tables in 8-bit
    // values.
    jpeg_set_quality(&job->cinfo, quality >= 1 && quality <= 100 ? quality : kJpegDefaultQuality,
                     TRUE);
    jpeg_start_compress(&job->cinfo, TRUE);
    for (int64_t y = 0; y < bitmap->height; ++y) {
        BitmapRowToRgb(bitmap, y, job->line);
        JSAMPROW row = job->line;
        // DestEmpty always returns TRUE, so the destination never suspends a row.
        jpeg_write_scanlines(&job->cinfo, &row, 1);
    }
    // Flushes the last partial buffer through DestTerm; a write failure there still jumps back.
    jpeg_finish_compress(&job->cinfo);
    return 1;
}

// ---- the component's methods ----

int TypesOfSupport(void*, _tagDISPPARAMS* params, _tagVARIANT* result) {
    bool jpeg = ImageCodec_FileStartsWith(Params_GetWStr(params, 0), kJpegSignature, 3);
    Variant_SetLong(result, jpeg ? 1 : 0);
    return 1;
}

int OpenImage(void*, _tagDISPPARAMS* params, _tagVARIANT* result) {
    // A failed decode sets a null object.
    Variant_SetObject(result, JpegCodec_Decode(Params_GetWStr(params, 0)));
    return 1;
}

// The image handle is the decoded bitmap itself; from here on it belongs to
// whoever asked for the frame.
int MakePixmap(void*, _tagDISPPARAMS* params, _tagVARIANT* result) {
    MakePixmapArgs args = ImageCodec_MakePixmapArgs(params);
    int made = 0;
    if (args.image && args.bitmap) {
        // -1: a single picture with no frame delay.
        if (args.frameInfo) *args.frameInfo = -1;
        *args.bitmap = static_cast<Bitmap*>(args.image);
        made = 1;
    }
    Variant_SetLong(result, made);
    return 1;
}

// Returns 1 and does nothing with the handle, whose bitmap "make_pixmap" passes on.
int CloseImage(void*, _tagDISPPARAMS*, _tagVARIANT* result) {
    Variant_SetLong(result, 1);
    return 1;
}

int SaveFile(void*, _tagDISPPARAMS* params, _tagVARIANT* result) {
    auto* bitmap = static_cast<const Bitmap*>(Params_GetObject(params, 0));
    // Quality 0 selects the default of 80.
    Variant_SetLong(result, JpegCodec_Encode(bitmap, Params_GetWStr(params, 1), 0));
    return 1;
}

int SaveFileOpt(void*, _tagDISPPARAMS* params, _tagVARIANT* result) {
    auto* bitmap = static_cast<const Bitmap*>(Params_GetObject(params, 0));
    // Parameters 2 to 5 are width, height, flags and quality, in JpegSaveOptions' order.
    JpegSaveOptions options{Params_GetLong(params, 2), Params_GetLong(params, 3),
                            Params_GetLong(params, 4), Params_GetLong(params, 5)};
    Variant_SetLong(result, JpegCodec_EncodeScaled(bitmap, Params_GetWStr(params, 1), &options));
    return 1;
}

const ComponentMethod kJpegMethods[] = {
    {u"types_of_support", TypesOfSupport, ImageCodec_NoParamTypes},
    {u"open_image", OpenImage, ImageCodec_NoParamTypes},
    {u"make_pixmap", MakePixmap, ImageCodec_NoParamTypes},
    {u"close_image", CloseImage, ImageCodec_NoParamTypes},
    {u"save_file", SaveFile, ImageCodec_NoParamTypes},
    {u"save_file_opt", SaveFileOpt, ImageCodec_NoParamTypes},
    {nullptr, nullptr, nullptr},
};
IMAGE_CODEC_TABLE_CALLBACKS(Jpeg, kJpegMethods)

}  // namespace

int RegisterCodecJpeg() {
    ImageCodec_Register(u"CodecJpeg", Jpeg_GetIDs, Jpeg_GetTypes, Jpeg_Invoke);
    return 1;
}

Bitmap* JpegCodec_Decode(const WChar* path) {
    return JpegCodec_DecodeFile(path, kJpegWholeFileLimit);
}

Bitmap* JpegCodec_DecodeFile(const WChar* path, int64_t wholeFileLimit) {
    if (!path) return nullptr;
    // Zeroed so that ReleaseDecode sees null pointers and `created` false for every step not
    // reached.
    auto* c = static_cast<PixmapJpegAutoClean*>(Mem_Calloc(1, sizeof(PixmapJpegAutoClean)));
    if (!c) return nullptr;
    Bitmap* bitmap = nullptr;
    if (DecodeInto(c, path, wholeFileLimit)) {
        // Detached before ReleaseDecode, which would otherwise destroy it.
        bitmap = c->bitmap;
        c->bitmap = nullptr;
    }
    ReleaseDecode(c);
    Mem_Free(c);
    return bitmap;
}

int JpegCodec_Encode(const Bitmap* bitmap, const WChar* path, int quality) {
    // Checked before anything is opened or allocated.
    if (!bitmap || !bitmap->pixels || !path || bitmap->width < 1 || bitmap->height < 1) return 0;
    if (bitmap->depth != 32 && bitmap->depth != 24 && bitmap->depth != 16) return 0;
    WChar real[kVfsPathUnits];
    if (!Vfs_ResolvePath(path, real, kVfsPathUnits)) return 0;
    auto* job = static_cast<JpegEncodeJob*>(Mem_Calloc(1, sizeof(JpegEncodeJob)));
    if (!job) return 0;
    // Three bytes per pixel, matching EncodeInto's JCS_RGB rows.
    job->line = static_cast<uint8_t*>(Mem_Alloc(static_cast<uint64_t>(bitmap->width) * 3));
    int ok = 0;
    // Written beside the target and renamed over it only when complete, so a
    // failed save keeps the old file and reports the failure.
    if (job->line && StdFile_BeginReplace(&job->replace, real, true)) {
        ok = EncodeInto(job, bitmap, quality);
        if (ok)
            ok = StdFile_CommitReplace(&job->replace);
        else
            StdFile_AbortReplace(&job->replace);
    }
    // Runs whether EncodeInto finished or returned through its recovery point.
    if (job->created) jpeg_destroy_compress(&job->cinfo);
    Mem_Free(job->line);
    Mem_Free(job);
    return ok;
}

int JpegCodec_EncodeScaled(const Bitmap* bitmap, const WChar* path,
                           const JpegSaveOptions* options) {
    if (!options || !bitmap || !bitmap->pixels || !path) return 0;
    Bitmap* scaled = Bitmap_Scale(bitmap, options->width, options->height,
                                  static_cast<int>(options->flags));
    if (!scaled) return 0;
    // Out-of-range quality becomes 0, which JpegCodec_Encode maps to 80.
    int quality = options->quality >= 1 && options->quality <= 100
                      ? static_cast<int>(options->quality)
                      : 0;
    int ok = JpegCodec_Encode(scaled, path, quality);
    // The scaled copy is destroyed whatever the encode returned.
    Bitmap_Destroy(scaled);
    return ok;
}
