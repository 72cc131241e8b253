/*
 * Shared helpers for image codec components. Registration gives every codec class the same
 * stateless create, release and message callbacks, so a codec's work lives only in its method
 * table. Helpers check a file's leading bytes or its extension, bound a decoded size, and unpack
 * the "make_pixmap" parameters by position. The frame loop's hooks for frames made aside pass
 * straight through to the SVG worker.
 */
#include "graphics/codec/image_codec.h"

#include "graphics/bitmap/bitmap.h"
#include "platform/base/mem.h"
#include "platform/files/file.h"

namespace {
// A codec class has no state of its own: every instance shares this handle.
void* CodecCreate(const WChar*) { return reinterpret_cast<void*>(1); }
// The handle is only the shared constant, so release and messages have nothing to free or change
// and report success.
int CodecRelease(void*) { return 1; }
int CodecOnMessage(void*, int, _tagDISPPARAMS*, _tagVARIANT*) { return 1; }
}  // namespace

int ImageCodec_Register(const WChar* name, ComponentGetIDsOfNamesFn getIDsOfNames,
                        ComponentGetParamTypesFn getParamTypes, ComponentInvokeFn invoke) {
    // Codecs take bitmap and record addresses: only the image loader calls them.
    return Component_Register(name, CodecCreate, CodecRelease, getIDsOfNames, getParamTypes, invoke,
                              CodecOnMessage, kMoldStatic | kMoldCodec | kMoldEngineOnly, name,
                              u"1.0.0");
}

int ImageCodec_NoParamTypes(void*, _tagDISPPARAMS** types, _tagDISPPARAMS** directions,
                            _tagVARIANT* result) {
    // Either out pointer may be null; the result is set to 1 either way.
    if (types) *types = nullptr;
    if (directions) *directions = nullptr;
    Variant_SetLong(result, 1);
    return 1;
}

bool ImageCodec_FileStartsWith(const WChar* path, const void* signature, int64_t length) {
    // The head buffer holds 16 bytes, so a longer signature is refused before the file is opened,
    // as are an empty one and a null path.
    if (!path || length <= 0 || length > 16) return false;
    FileHandle* file = File_Open(path, 0);
    if (!file) return false;
    unsigned char head[16];
    // A short file may need more than one read to fill the head.
    int64_t got = 0;
    while (got < length) {
        int64_t n = File_Read(file, head + got, length - got);
        if (n <= 0) break;
        got += n;
    }
    File_Close(file);
    // A file shorter than the signature, or a failed read, leaves got below length and answers
    // false without comparing.
    return got == length && Mem_Compare(head, signature, static_cast<uint64_t>(length)) == 0;
}

bool ImageCodec_HasExtension(const WChar* path, const WChar* extension) {
    // Only the last dot counts: for "a.svg.png" the text compared is ".png". A null path or one
    // with no dot answers false.
    const WChar* dot = path ? WStr_RChr(path, '.') : nullptr;
    return dot && WStr_ICmp(dot, extension) == 0;
}

bool ImageCodec_SizeAllowed(int64_t width, int64_t height) {
    // The checks run in order, so the product is formed only once both sides are at least 1, the
    // height is within the limit and the width has a positive 32-bit stride. For example, 8192 x
    // 4096 equals kCodecMaxPixels and still passes.
    return width >= 1 && height >= 1 && height <= kBitmapMaxHeight &&
           Bitmap_StrideFor(width, 32) > 0 && width * height <= kCodecMaxPixels;
}

MakePixmapArgs ImageCodec_MakePixmapArgs(const _tagDISPPARAMS* params) {
    MakePixmapArgs args{};
    // Positions 0 to 5 follow the "make_pixmap" row: handle, Bitmap**, frame info, width, height,
    // fit.
    args.image = Params_GetObject(params, 0);
    args.bitmap = static_cast<Bitmap**>(Params_GetObject(params, 1));
    args.frameInfo = static_cast<int64_t*>(Params_GetObject(params, 2));
    args.width = Params_GetInt(params, 3);
    args.height = Params_GetInt(params, 4);
    args.fit = Params_GetInt(params, 5);
    return args;
}

int ImageCodec_PumpAside(bool frameStart) { return SvgWorker_Pump(frameStart); }

bool ImageCodec_WaitAside(ImageCodecStop stop) { return SvgWorker_WaitAny(stop); }

void ImageCodec_StopAside() { SvgWorker_Stop(); }
