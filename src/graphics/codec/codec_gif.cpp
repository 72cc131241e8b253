#include "graphics/codec/codec_gif.h"

#include <gif_lib.h>

#include "graphics/bitmap/bitmap.h"
#include "platform/base/mem.h"
#include "platform/files/file.h"

namespace {

constexpr uint8_t kGifSignature[4] = {'G', 'I', 'F', '8'};

void CloseDecoder(GifImage* record) {
    if (!record->decoder) return;
    int error = 0;
    DGifCloseFile(record->decoder, &error);
    record->decoder = nullptr;
}

// A decoder on the record's file, positioned after the screen descriptor;
// false when the file is not a GIF or its screen differs from the first one.
bool OpenDecoder(GifImage* record) {
    int error = 0;
    record->decoder = DGifOpen(record, GifImage_Read, &error);
    if (!record->decoder) return false;
    record->imagesRead = 0;
    return true;
}

// Skips the compressed data of the image whose descriptor was just read,
// so that reading goes on at the next record; false on a library error.
bool SkipImageData(GifFileType* gif) {
    int codeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) return false;
    while (block) {
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return false;
    }
    return true;
}

void ResetCanvas(GifImage* record) {
    int background = record->decoder ? record->decoder->SBackGroundColor : 0;
    int64_t bytes = record->row * record->screenHeight;
    Mem_Set(record->canvas, background & 0xFF, static_cast<uint64_t>(bytes));
    Mem_Copy(record->saved, record->canvas, static_cast<uint64_t>(bytes));
}

struct FrameControl {
    int delay = 10;  // hundredths of a second
    int transparent = -1;
    int disposal = 0;
};

// Reads an extension record; the graphic control block sets the frame's
// control values. False on a library error.
bool ReadExtension(GifImage* record, FrameControl* control) {
    int code = 0;
    GifByteType* data = nullptr;
    if (DGifGetExtension(record->decoder, &code, &data) == GIF_ERROR) return false;
    if (code == GRAPHICS_EXT_FUNC_CODE && data && data[0] == 4) {
        int packed = data[1];
        control->delay = data[2] + 256 * data[3];
        control->transparent = (packed & 1) ? data[4] : -1;
        control->disposal = (packed >> 2) & 7;
    }
    while (data) {
        if (DGifGetExtensionNext(record->decoder, &data) == GIF_ERROR) return false;
    }
    return true;
}

// Reads the image rows into the canvas. False on a library error or an image
// that does not lie inside the screen; such an image's data is passed over,
// so the next frame can still be read.
bool ReadImage(GifImage* record, int transparent) {
    GifFileType* gif = record->decoder;
    if (DGifGetImageDesc(gif) == GIF_ERROR) return false;
    ++record->imagesRead;
    int64_t left = gif->Image.Left, top = gif->Image.Top;
    int64_t width = gif->Image.Width, height = gif->Image.Height;
    if (left < 0 || top < 0 || width < 0 || height < 0 || left + width > record->screenWidth ||
        top + height > record->screenHeight) {
        SkipImageData(gif);
        return false;
    }
    Mem_Copy(record->canvas, record->saved,
             static_cast<uint64_t>(record->row * record->screenHeight));
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    int passes = gif->Image.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        int64_t start = gif->Image.Interlace ? kStart[pass] : 0;
        int64_t step = gif->Image.Interlace ? kStep[pass] : 1;
        for (int64_t y = start; y < height; y += step) {
            if (width > 0 && DGifGetLine(gif, record->line, static_cast<int>(width)) == GIF_ERROR)
                return false;
            uint8_t* out = record->canvas + (top + y) * record->row + left;
            for (int64_t x = 0; x < width; ++x) {
                if (record->line[x] != transparent) out[x] = record->line[x];
            }
        }
    }
    return true;
}

void Dispose(GifImage* record, int disposal) {
    GifFileType* gif = record->decoder;
    if (disposal == 3) return;
    if (disposal == 2) {
        int background = gif->SBackGroundColor & 0xFF;
        for (int64_t y = 0; y < gif->Image.Height; ++y) {
            uint8_t* row = record->saved + (gif->Image.Top + y) * record->row + gif->Image.Left;
            Mem_Set(row, background, static_cast<uint64_t>(gif->Image.Width));
        }
        return;
    }
    Mem_Copy(record->saved, record->canvas,
             static_cast<uint64_t>(record->row * record->screenHeight));
}

// ---- the component's methods ----

int TypesOfSupport(void*, _tagDISPPARAMS* params, _tagVARIANT* result) {
    bool gif = ImageCodec_FileStartsWith(Params_GetWStr(params, 0), kGifSignature, 4);
    Variant_SetLong(result, gif ? 1 : 0);
    return 1;
}

int OpenImage(void*, _tagDISPPARAMS* params, _tagVARIANT* result) {
    auto* record = static_cast<GifImage*>(Mem_Calloc(1, sizeof(GifImage)));
    if (record && !GifImage_Open(record, Params_GetWStr(params, 0))) {
        GifImage_Close(record);
        record = static_cast<GifImage*>(Mem_Free(record));
    }
    Variant_SetObject(result, record);
    return 1;
}

int MakePixmap(void*, _tagDISPPARAMS* params, _tagVARIANT* result) {
    MakePixmapArgs args = ImageCodec_MakePixmapArgs(params);
    int made = 0;
    if (args.image && args.bitmap && args.frameInfo)
        made = GifImage_NextFrame(static_cast<GifImage*>(args.image), args.bitmap, args.frameInfo);
    Variant_SetLong(result, made);
    return 1;
}

int CloseImage(void*, _tagDISPPARAMS* params, _tagVARIANT* result) {
    auto* record = static_cast<GifImage*>(Params_GetObject(params, 0));
    if (record) {
        GifImage_Close(record);
        Mem_Free(record);
    }
    Variant_SetLong(result, 1);
    return 1;
}

const ComponentMethod kGifMethods[] = {
    {u"types_of_support", TypesOfSupport, ImageCodec_NoParamTypes},
    {u"open_image", OpenImage, ImageCodec_NoParamTypes},
    {u"make_pixmap", MakePixmap, ImageCodec_NoParamTypes},
    {u"close_image", CloseImage, ImageCodec_NoParamTypes},
    {nullptr, nullptr, nullptr},
};
IMAGE_CODEC_TABLE_CALLBACKS(Gif, kGifMethods)

}  // namespace

int RegisterGifPlugin() {
    ImageCodec_Register(u"GifPlugin", Gif_GetIDs, Gif_GetTypes, Gif_Invoke);
    return 1;
}

int GifImage_Read(GifFileType* decoder, uint8_t* buffer, int count) {
    auto* record = static_cast<GifImage*>(decoder->UserData);
    if (!record || !record->file) return -1;
    return static_cast<int>(File_Read(record->file, buffer, count));
}

int GifImage_Open(GifImage* record, const WChar* path) {
    if (!record || !path) return 0;
    record->file = File_Open(path, 0);
    if (!record->file || !OpenDecoder(record)) return 0;
    // Sizes in 64 bits and bounded, so a hostile screen size cannot wrap the
    // row arithmetic or make the engine allocate without limit; within the
    // bound the canvas is the whole logical screen, whatever part of it the
    // frames cover.
    record->fileScreenWidth = record->decoder->SWidth;
    record->fileScreenHeight = record->decoder->SHeight;
    if (!ImageCodec_SizeAllowed(record->fileScreenWidth, record->fileScreenHeight)) return 0;
    record->screenWidth = record->fileScreenWidth;
    record->screenHeight = record->fileScreenHeight;
    record->row = (record->screenWidth + 3) & ~int64_t{3};
    uint64_t bytes = static_cast<uint64_t>(record->row * record->screenHeight);
    record->canvas = static_cast<uint8_t*>(Mem_Alloc(bytes));
    record->saved = static_cast<uint8_t*>(Mem_Alloc(bytes));
    record->line = static_cast<uint8_t*>(Mem_Alloc(static_cast<uint64_t>(record->row)));
    if (!record->canvas || !record->saved || !record->line) return 0;
    ResetCanvas(record);
    return 1;
}

int GifImage_NextFrame(GifImage* record, Bitmap** bitmap, int64_t* frameInfo) {
    if (!record || !record->decoder || !bitmap || !frameInfo) return 0;
    FrameControl control;
    bool restarted = false;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        // A damaged record answers 0 and keeps the decoder: the next call
        // reads on from where it stopped.
        if (DGifGetRecordType(record->decoder, &type) == GIF_ERROR) return 0;
        if (type == EXTENSION_RECORD_TYPE) {
            if (!ReadExtension(record, &control)) return 0;
        } else if (type == IMAGE_DESC_RECORD_TYPE) {
            if (!ReadImage(record, control.transparent)) return 0;
            Dispose(record, control.disposal);
            GifFileType* gif = record->decoder;
            const ColorMapObject* colors = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
            if (!GifImage_ToBitmap(record, bitmap, record->screenWidth, record->screenHeight,
                                   control.transparent, colors))
                return 0;
            *frameInfo = control.delay == 0 ? 60 : int64_t{control.delay} * 10;
            return 1;
        } else if (type == TERMINATE_RECORD_TYPE) {
            if (record->imagesRead < 2) {
                // A still image: its one frame has been given.
                CloseDecoder(record);
                File_Close(record->file);
                record->file = nullptr;
                *frameInfo = 0;
                return *bitmap ? 1 : 0;
            }
            // An animation starts again from its first frame, once per call
            // (a file whose frames all fail to read gives nothing, not a
            // loop). A file that no longer reads as the same image ends.
            if (restarted) return 0;
            restarted = true;
            CloseDecoder(record);
            if (!File_Seek(record->file, 0, 0) || !OpenDecoder(record) ||
                record->decoder->SWidth != record->fileScreenWidth ||
                record->decoder->SHeight != record->fileScreenHeight) {
                CloseDecoder(record);
                return 0;
            }
            ResetCanvas(record);
            control = FrameControl();
        }
        // Any other record type is skipped.
    }
}

int GifImage_ToBitmap(GifImage* record, Bitmap** bitmap, int64_t width, int64_t height,
                      int transparent, const ColorMapObject* colors) {
    if (!record || !bitmap) return 0;
    Bitmap* out = *bitmap;
    if (!out) {
        out = Bitmap_CreateWithDepth(width, height, 32);
        if (!out) return 0;
    } else if (out->depth != 32 || out->width != width || out->height != height ||
               !out->pixels) {
        return 0;  // a frame is never written into a bitmap of another shape
    }
    int64_t stride = Bitmap_Stride(out);
    int64_t colorCount = colors && colors->Colors ? colors->ColorCount : 0;
    out->hasAlpha = 0;
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* in = record->canvas + y * record->row;
        uint8_t* pixel = out->pixels + y * stride;
        for (int64_t x = 0; x < width; ++x, pixel += 4) {
            int index = in[x];
            if (index == transparent) {
                pixel[0] = pixel[1] = pixel[2] = pixel[3] = 0;
                out->hasAlpha = 1;
                continue;
            }
            if (index >= colorCount) index = 0;
            if (colorCount > 0) {
                const GifColorType& c = colors->Colors[index];
                pixel[0] = c.Red;
                pixel[1] = c.Green;
                pixel[2] = c.Blue;
            } else {
                pixel[0] = pixel[1] = pixel[2] = 0;  // no colour table at all: black
            }
            pixel[3] = 255;
        }
    }
    *bitmap = out;
    return 1;
}

void GifImage_Close(GifImage* record) {
    if (!record) return;
    record->canvas = static_cast<uint8_t*>(Mem_Free(record->canvas));
    record->saved = static_cast<uint8_t*>(Mem_Free(record->saved));
    record->line = static_cast<uint8_t*>(Mem_Free(record->line));
    CloseDecoder(record);
    if (record->file) File_Close(record->file);
    record->file = nullptr;
}
