#include "graphics/codec/codec_svg.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>

#include "graphics/bitmap/bitmap.h"
#include "graphics/codec/codec_svg_entities.h"
#include "graphics/codec/codec_svg_text.h"
#include "graphics/codec/svg_library.h"
#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "platform/files/vfs.h"

namespace {

void FreeError(GError* error) {
    if (error) g_error_free(error);
}

// Every document the renderer is given passes here: its text is measured
// first, since the renderer's text layout, once started, cannot be stopped.
RsvgHandle* Parse(const char* data, int64_t length) {
    if (SvgText_Measure(std::string_view(data, static_cast<size_t>(length)), nullptr) !=
        SvgTextVerdict::kWithinBounds)
        return nullptr;
    // Without the SVG libraries the picture fails as a broken one does.
    if (!SvgLibrary_Load()) return nullptr;
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(data),
                                                   static_cast<gsize>(length), &error);
    FreeError(error);
    return handle;
}

// The document's size in whole pixels: its width and height when they are
// absolute lengths, else its view box.
bool DocumentSize(RsvgHandle* handle, int64_t* width, int64_t* height) {
    double w = 0, h = 0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h)) {
        gboolean hasViewBox = FALSE;
        RsvgRectangle viewBox{};
        rsvg_handle_get_intrinsic_dimensions(handle, nullptr, nullptr, nullptr, nullptr,
                                             &hasViewBox, &viewBox);
        if (!hasViewBox) return false;
        w = viewBox.width;
        h = viewBox.height;
    }
    if (!(w >= 0.5 && h >= 0.5 && w < 1e9 && h < 1e9)) return false;
    *width = std::llround(w);
    *height = std::llround(h);
    return true;
}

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
    char* text = nullptr;
    int64_t length = File_ReadAll(path, &text);
    MemPtr<char> hold(text);
    if (length <= 0 || length > kSvgMaxDocumentBytes) return nullptr;

    WChar folder[kVfsPathUnits];
    SvgCodec_Folder(path, folder, kVfsPathUnits);
    int64_t inlinedLength = 0;
    MemPtr<char> inlined(SvgCodec_InlinePictures(text, length, folder, &inlinedLength));
    if (!inlined && inlinedLength < 0) return nullptr;  // beyond what one image may cost
    RsvgHandle* handle = inlined ? Parse(inlined.get(), inlinedLength) : nullptr;
    // Our writer may not keep every construct of a document; the document
    // as written still renders, without the pictures it references. Not
    // one that declares entities: what it draws was counted as expanded
    // here, never as the renderer would expand it.
    if (!handle && !(inlined && SvgEntities_HasSubset(std::string_view(text, length))))
        handle = Parse(text, length);
    if (!handle) return nullptr;
    int64_t width = 0, height = 0;
    auto* document = static_cast<SvgDocument*>(Mem_Calloc(1, sizeof(SvgDocument)));
    if (!document || !DocumentSize(handle, &width, &height)) {
        g_object_unref(handle);
        Mem_Free(document);
        return nullptr;
    }
    document->handle = handle;
    document->width = width;
    document->height = height;
    return document;
}

Bitmap* SvgCodec_Render(SvgDocument* document, int64_t width, int64_t height, int fit) {
    if (!document || !document->handle) return nullptr;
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

    cairo_surface_t* surface = cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, static_cast<int>(targetW), static_cast<int>(targetH));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    uint8_t* pixels = cairo_image_surface_get_data(surface);
    int64_t stride = cairo_image_surface_get_stride(surface);
    if (!pixels) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // Transparent white underneath, as the picture has always been composed on.
    for (int64_t y = 0; y < targetH; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(pixels + y * stride);
        for (int64_t x = 0; x < targetW; ++x) row[x] = 0x00FFFFFFu;
    }
    cairo_surface_mark_dirty(surface);
    cairo_t* cr = cairo_create(surface);
    if (targetW != document->width || targetH != document->height)
        cairo_scale(cr, targetW / docW, targetH / docH);
    RsvgRectangle viewport{0, 0, docW, docH};
    GError* error = nullptr;
    // A document that fails part-way keeps what was drawn before the failure.
    rsvg_handle_render_document(document->handle, cr, &viewport, &error);
    FreeError(error);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    Bitmap* bitmap = nullptr;
    SvgCodec_ToBitmap(&bitmap, pixels, stride, targetW, targetH);
    cairo_surface_destroy(surface);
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
    if (document->handle) g_object_unref(document->handle);
    Mem_Free(document);
}
