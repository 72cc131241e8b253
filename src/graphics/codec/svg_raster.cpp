/*
 * Wraps librsvg and Cairo: SvgRaster_Parse makes a handle, SvgRaster_Size reads its pixel size,
 * and SvgRaster_Draw renders it into a caller's RGBA buffer until SvgRaster_Free drops the handle.
 * Drawing goes through a Cairo surface laid directly over that buffer, then rewrites its words
 * into byte order in place.
 */
#include "graphics/codec/svg_raster.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>

namespace {

void FreeError(GError* error) {
    if (error) g_error_free(error);
}

}  // namespace

// Any parse error is freed and dropped: the caller learns only from a null handle.
_RsvgHandle* SvgRaster_Parse(const char* data, size_t length) {
    GError* error = nullptr;
    RsvgHandle* handle =
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(data), length, &error);
    FreeError(error);
    return handle;
}

void SvgRaster_Free(_RsvgHandle* handle) {
    if (handle) g_object_unref(handle);
}

bool SvgRaster_Size(_RsvgHandle* handle, int64_t* width, int64_t* height) {
    double w = 0, h = 0;
    // With no absolute width and height, the view box's size is used instead.
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h)) {
        gboolean hasViewBox = FALSE;
        RsvgRectangle viewBox{};
        rsvg_handle_get_intrinsic_dimensions(handle, nullptr, nullptr, nullptr, nullptr,
                                             &hasViewBox, &viewBox);
        if (!hasViewBox) return false;
        w = viewBox.width;
        h = viewBox.height;
    }
    // The negated test also refuses NaN; a side of 0.4 is refused, while 0.5 rounds to 1.
    if (!(w >= 0.5 && h >= 0.5 && w < 1e9 && h < 1e9)) return false;
    *width = std::llround(w);
    *height = std::llround(h);
    return true;
}

bool SvgRaster_Draw(_RsvgHandle* handle, int64_t docWidth, int64_t docHeight, int width,
                    int height, uint8_t* rgba) {
    const int stride = width * 4;
    // The surface is built over rgba, so Cairo's row stride must equal the tightly packed width *
    // 4, or rows would land misplaced.
    if (cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width) != stride) return false;
    // Transparent white underneath, as the picture has always been composed on.
    auto* words = reinterpret_cast<uint32_t*>(rgba);
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < count; ++i) words[i] = 0x00FFFFFFu;
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(rgba, CAIRO_FORMAT_ARGB32, width, height, stride);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_t* cr = cairo_create(surface);
    const double docW = static_cast<double>(docWidth), docH = static_cast<double>(docHeight);
    // A 100x50 document drawn at 200x100 is scaled by 2 on both axes, while the viewport stays the
    // document's own size.
    if (width != docWidth || height != docHeight) cairo_scale(cr, width / docW, height / docH);
    RsvgRectangle viewport{0, 0, docW, docH};
    GError* error = nullptr;
    // A render error is freed and ignored, so pixels drawn before it remain.
    rsvg_handle_render_document(handle, cr, &viewport, &error);
    FreeError(error);
    cairo_destroy(cr);
    // Flushed before the buffer is read back as plain memory.
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    // Cairo's native-endian ARGB words become bytes R, G, B, A in place.
    for (size_t i = 0; i < count; ++i) {
        const uint32_t word = words[i];
        uint8_t* p = rgba + i * 4;
        p[0] = static_cast<uint8_t>(word >> 16);
        p[1] = static_cast<uint8_t>(word >> 8);
        p[2] = static_cast<uint8_t>(word);
        p[3] = static_cast<uint8_t>(word >> 24);
    }
    return true;
}
