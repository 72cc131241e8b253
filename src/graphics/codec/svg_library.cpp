// The entry points into librsvg and cairo of the engine's own libraries,
// bound on first use. The engine draws no page's SVG document in its own
// process (the SVG worker does, svg_worker_client.h); only its tests and
// benchmarks call the renderer here, to hold the worker's pixels against
// the library's own. A process that does not maps none of them, nor the
// text layout, XML and Unicode libraries librsvg is built on.
#include <cairo.h>
#include <librsvg/rsvg.h>

#include "graphics/codec/svg_library.h"
#include "platform/base/lazy_library.h"

namespace {

LazyLibrary g_rsvg("librsvg-2.so.2");
LazyLibrary g_cairo("libcairo.so.2");

}  // namespace

bool SvgLibrary_Load() { return g_rsvg.Load("SVG pictures") && g_cairo.Load("SVG pictures"); }

LAZY_LIBRARY_ENTRY(g_rsvg, RsvgHandle*, rsvg_handle_new_from_data,
                   (const guint8* data, gsize data_len, GError** error), (data, data_len, error))
LAZY_LIBRARY_ENTRY(g_rsvg, gboolean, rsvg_handle_render_document,
                   (RsvgHandle * handle, cairo_t* cr, const RsvgRectangle* viewport,
                    GError** error),
                   (handle, cr, viewport, error))
LAZY_LIBRARY_ENTRY(g_rsvg, gboolean, rsvg_handle_get_intrinsic_size_in_pixels,
                   (RsvgHandle * handle, gdouble* out_width, gdouble* out_height),
                   (handle, out_width, out_height))
LAZY_LIBRARY_ENTRY(g_rsvg, void, rsvg_handle_get_intrinsic_dimensions,
                   (RsvgHandle * handle, gboolean* out_has_width, RsvgLength* out_width,
                    gboolean* out_has_height, RsvgLength* out_height, gboolean* out_has_viewbox,
                    RsvgRectangle* out_viewbox),
                   (handle, out_has_width, out_width, out_has_height, out_height, out_has_viewbox,
                    out_viewbox))

LAZY_LIBRARY_ENTRY(g_cairo, void, cairo_surface_destroy, (cairo_surface_t * surface), (surface))
LAZY_LIBRARY_ENTRY(g_cairo, cairo_status_t, cairo_surface_status, (cairo_surface_t * surface),
                   (surface))
LAZY_LIBRARY_ENTRY(g_cairo, void, cairo_surface_flush, (cairo_surface_t * surface), (surface))
LAZY_LIBRARY_ENTRY(g_cairo, void, cairo_scale, (cairo_t * cr, double sx, double sy), (cr, sx, sy))
LAZY_LIBRARY_ENTRY(g_cairo, void, cairo_destroy, (cairo_t * cr), (cr))
LAZY_LIBRARY_ENTRY(g_cairo, cairo_t*, cairo_create, (cairo_surface_t * target), (target))
LAZY_LIBRARY_ENTRY(g_cairo, cairo_surface_t*, cairo_image_surface_create_for_data,
                   (unsigned char* data, cairo_format_t format, int width, int height, int stride),
                   (data, format, width, height, stride))
LAZY_LIBRARY_ENTRY(g_cairo, int, cairo_format_stride_for_width,
                   (cairo_format_t format, int width), (format, width))
