#include "graphics/codec/codec_svg.h"

#include "graphics/bitmap/bitmap.h"
#include "graphics/codec/svg_worker_client.h"
#include "graphics/core/app_ledger.h"
#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "platform/files/vfs.h"
#include "platform/text/str.h"

namespace {

static_assert(kCodecMaxPixels <= static_cast<int64_t>(kSvgWireMostPixels),
              "every drawing the codec may ask for passes the worker's bounds");

// ---- the component's methods ----

int TypesOfSupport(void*, _tagDISPPARAMS* params, _tagVARIANT* result) {
    Variant_SetLong(result, ImageCodec_HasExtension(Params_GetWStr(params, 0), u".svg") ? 1 : 0);
    return 1;
}

int OpenImage(void*, _tagDISPPARAMS* params, _tagVARIANT* result) {
    Variant_SetObject(result, SvgCodec_Open(Params_GetWStr(params, 0)));
    return 1;
}

int MakePixmap(void*, _tagDISPPARAMS* params, _tagVARIANT* result) {
    MakePixmapArgs args = ImageCodec_MakePixmapArgs(params);
    // The size applies only when all three arrive as they should.
    bool sized = params && params->count >= 6 && Params_Is(params, 3, kVarInt) &&
                 Params_Is(params, 4, kVarInt) && Params_Is(params, 5, kVarInt);
    if (!sized) args.width = args.height = args.fit = 0;
    Bitmap* bitmap = nullptr;
    if (args.image && args.bitmap)
        bitmap = SvgCodec_Render(static_cast<SvgDocument*>(args.image), args.width, args.height,
                                 args.fit);
    if (bitmap) {
        if (args.frameInfo) *args.frameInfo = -1;
        *args.bitmap = bitmap;
    }
    Variant_SetLong(result, bitmap ? 1 : 0);
    return 1;
}

int CloseImage(void*, _tagDISPPARAMS* params, _tagVARIANT* result) {
    SvgCodec_Close(static_cast<SvgDocument*>(Params_GetObject(params, 0)));
    Variant_SetLong(result, 1);
    return 1;
}

const ComponentMethod kSvgMethods[] = {
    {u"types_of_support", TypesOfSupport, ImageCodec_NoParamTypes},
    {u"open_image", OpenImage, ImageCodec_NoParamTypes},
    {u"make_pixmap", MakePixmap, ImageCodec_NoParamTypes},
    {u"close_image", CloseImage, ImageCodec_NoParamTypes},
    {nullptr, nullptr, nullptr},
};
IMAGE_CODEC_TABLE_CALLBACKS(Svg, kSvgMethods)

}  // namespace

int RegisterSvgPlugin() {
    ImageCodec_Register(u"SvgPlugin", Svg_GetIDs, Svg_GetTypes, Svg_Invoke);
    return 1;
}

SvgDocument* SvgCodec_Open(const WChar* path) {
    if (!path) return nullptr;
    // The document is charged below by its prepared bytes, never by default
    // too (mem.h); what it is prepared from goes before the call returns.
    MemNoCharge counted;
    char* text = nullptr;
    int64_t length = File_ReadAll(path, &text);
    MemPtr<char> hold(text);
    if (length <= 0 || length > kSvgMaxDocumentBytes) return nullptr;

    // A document that ended a worker is not prepared again at every paint.
    const uint64_t key = SvgWorker_Key(text, length);
    {
        MemPtr<char> name(WStr_ToUtf8Dup(path));
        if (SvgWorker_EndedBefore(key, name.get())) return nullptr;
    }
    WChar folder[kVfsPathUnits];
    SvgCodec_Folder(path, folder, kVfsPathUnits);
    int64_t preparedLength = 0;
    MemPtr<char> prepared(SvgCodec_Prepare(text, length, folder, &preparedLength));
    hold.reset();
    if (!prepared || preparedLength <= 0) return nullptr;
    // The document is held for the drawings to come: the application that
    // opens it pays for it.
    const int32_t app = AppLedger_Acting();
    const uint64_t charge = static_cast<uint64_t>(preparedLength) + sizeof(SvgDocument);
    if (!AppLedger_Charge(app, charge)) return nullptr;
    auto* document = static_cast<SvgDocument*>(Mem_Calloc(1, sizeof(SvgDocument)));
    if (!document) {
        AppLedger_Uncharge(app, charge);
        return nullptr;
    }
    document->text = prepared.release();
    document->length = preparedLength;
    document->name = WStr_ToUtf8Dup(path);
    document->key = key;
    document->chargedApp = app;
    document->charged = charge;
    if (SvgWorker_Measure(document->text, document->length, key, document->name,
                          &document->width, &document->height) != SvgWorkerResult::kOk) {
        SvgCodec_Close(document);
        return nullptr;
    }
    return document;
}

Bitmap* SvgCodec_Render(SvgDocument* document, int64_t width, int64_t height, int fit) {
    if (!document || !document->text) return nullptr;
    const double docW = static_cast<double>(document->width);
    const double docH = static_cast<double>(document->height);
    int64_t targetW = document->width, targetH = document->height;
    if (width != 0 && height != 0 && fit != 0) {
        if (fit == kFitCover || fit == kFitContain) {
            double sx = width / docW, sy = height / docH;
            double s = fit == kFitCover ? (sx > sy ? sx : sy) : (sx < sy ? sx : sy);
            double w = docW * s, h = docH * s;
            if (!(w < 1e9 && h < 1e9)) return nullptr;
            targetW = static_cast<int64_t>(w);
            targetH = static_cast<int64_t>(h);
        } else {
            targetW = width;
            targetH = height;
        }
    }
    if (!ImageCodec_SizeAllowed(targetW, targetH)) return nullptr;
    // The pixels are made, and charged to the application, before the
    // drawing is asked for: a drawing that does not fit is never made.
    Bitmap* bitmap = Bitmap_CreateWithDepth(targetW, targetH, 32);
    if (!bitmap) {
        SvgWorker_NoteNoRoom(document->name, targetW, targetH);
        return nullptr;
    }
    if (SvgWorker_Draw(document->text, document->length, document->key, document->name, targetW,
                       targetH, bitmap->pixels, Bitmap_Stride(bitmap)) != SvgWorkerResult::kOk)
        return Bitmap_Destroy(bitmap);
    bitmap->hasAlpha = 0;
    const int64_t stride = Bitmap_Stride(bitmap);
    for (int64_t y = 0; y < targetH && !bitmap->hasAlpha; ++y) {
        const uint8_t* p = bitmap->pixels + y * stride;
        for (int64_t x = 0; x < targetW; ++x)
            if (p[x * 4 + 3] != 255) {
                bitmap->hasAlpha = 1;
                break;
            }
    }
    return bitmap;
}

int SvgCodec_ToBitmap(Bitmap** bitmap, const uint8_t* pixels, int64_t stride, int64_t width,
                      int64_t height) {
    if (!bitmap || !pixels) return 0;
    Bitmap* out = Bitmap_CreateWithDepth(width, height, 32);
    if (!out) return 0;
    int64_t outStride = Bitmap_Stride(out);
    out->hasAlpha = 0;
    for (int64_t y = 0; y < height; ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(pixels + y * stride);
        uint8_t* p = out->pixels + y * outStride;
        for (int64_t x = 0; x < width; ++x, p += 4) {
            uint32_t word = in[x];
            p[0] = static_cast<uint8_t>(word >> 16);
            p[1] = static_cast<uint8_t>(word >> 8);
            p[2] = static_cast<uint8_t>(word);
            p[3] = static_cast<uint8_t>(word >> 24);
            if (p[3] != 255) out->hasAlpha = 1;
        }
    }
    *bitmap = out;
    return 1;
}

void SvgCodec_Close(SvgDocument* document) {
    if (!document) return;
    Mem_Free(document->text);
    Mem_Free(document->name);
    AppLedger_Uncharge(document->chargedApp, document->charged);
    Mem_Free(document);
}
