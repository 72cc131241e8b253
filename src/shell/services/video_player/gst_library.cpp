// The GStreamer entry points of the movie player and the camera, bound on
// first use: a process that plays no movie and opens no camera never loads
// GStreamer (nor its plugin registry).
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include "platform/base/lazy_library.h"
#include "shell/services/video_player/gst_library.h"

namespace {

// One handle per shared library, each named by its soname. GstLibrary_Load and every entry below
// go through these three objects, so the entries of one library share one load.
LazyLibrary g_gst("libgstreamer-1.0.so.0");
// Holds the app sink's functions, which are kept apart from the core library's functions.
LazyLibrary g_gst_app("libgstapp-1.0.so.0");
// Holds only gst_video_info_from_caps, which the frame callback uses to read a sample's width,
// height and stride.
LazyLibrary g_gst_video("libgstvideo-1.0.so.0");

}  // namespace

// The feature string is only passed on to each library's Load, so that a failure can name who
// needed GStreamer.
bool GstLibrary_Load(const char* feature) {
    // The && stops at the first library that fails to load, so the libraries after it are not
    // tried and the call returns false.
    return g_gst.Load(feature) && g_gst_app.Load(feature) && g_gst_video.Load(feature);
}

// Each entry gives the handle that resolves it, the return type, the parameter list, and the
// argument list it forwards, so callers use these names as plain GStreamer calls. Some entries
// serve header macros rather than direct calls. GST_BIN and GST_APP_SINK are checked casts that
// call gst_bin_get_type and gst_app_sink_get_type. gst_caps_unref and gst_sample_unref are header
// inlines that end in gst_mini_object_unref. Because only fixed argument lists can be forwarded,
// variadic functions such as gst_bin_add_many have no entry. A function added here must be placed
// under the handle of the library that exports it.
LAZY_LIBRARY_ENTRY(g_gst, gboolean, gst_bin_add, (GstBin * bin, GstElement* element),
                   (bin, element))
LAZY_LIBRARY_ENTRY(g_gst, GstElement*, gst_bin_get_by_name, (GstBin * bin, const gchar* name),
                   (bin, name))
LAZY_LIBRARY_ENTRY(g_gst, GType, gst_bin_get_type, (), ())
LAZY_LIBRARY_ENTRY(g_gst, GstElement*, gst_bin_new, (const gchar* name), (name))
LAZY_LIBRARY_ENTRY(g_gst, gboolean, gst_buffer_map,
                   (GstBuffer * buffer, GstMapInfo* info, GstMapFlags flags), (buffer, info, flags))
LAZY_LIBRARY_ENTRY(g_gst, void, gst_buffer_unmap, (GstBuffer * buffer, GstMapInfo* info),
                   (buffer, info))
LAZY_LIBRARY_ENTRY(g_gst, guint, gst_bus_add_watch,
                   (GstBus * bus, GstBusFunc func, gpointer user_data), (bus, func, user_data))
LAZY_LIBRARY_ENTRY(g_gst, GstMessage*, gst_bus_timed_pop_filtered,
                   (GstBus * bus, GstClockTime timeout, GstMessageType types),
                   (bus, timeout, types))
LAZY_LIBRARY_ENTRY(g_gst, GstStructure*, gst_caps_get_structure, (const GstCaps* caps, guint index),
                   (caps, index))
LAZY_LIBRARY_ENTRY(g_gst, GstCaps*, gst_caps_from_string, (const gchar* string), (string))
LAZY_LIBRARY_ENTRY(g_gst, gboolean, gst_element_add_pad, (GstElement * element, GstPad* pad),
                   (element, pad))
LAZY_LIBRARY_ENTRY(g_gst, GstElementFactory*, gst_element_factory_find, (const gchar* name), (name))
LAZY_LIBRARY_ENTRY(g_gst, GstElement*, gst_element_factory_make,
                   (const gchar* factoryname, const gchar* name), (factoryname, name))
LAZY_LIBRARY_ENTRY(g_gst, GstBus*, gst_element_get_bus, (GstElement * element), (element))
LAZY_LIBRARY_ENTRY(g_gst, GstPad*, gst_element_get_static_pad,
                   (GstElement * element, const gchar* name), (element, name))
LAZY_LIBRARY_ENTRY(g_gst, gboolean, gst_element_link, (GstElement * src, GstElement* dest),
                   (src, dest))
LAZY_LIBRARY_ENTRY(g_gst, gboolean, gst_element_query_duration,
                   (GstElement * element, GstFormat format, gint64* duration),
                   (element, format, duration))
LAZY_LIBRARY_ENTRY(g_gst, gboolean, gst_element_query_position,
                   (GstElement * element, GstFormat format, gint64* cur), (element, format, cur))
LAZY_LIBRARY_ENTRY(g_gst, gboolean, gst_element_seek_simple,
                   (GstElement * element, GstFormat format, GstSeekFlags seek_flags,
                    gint64 seek_pos),
                   (element, format, seek_flags, seek_pos))
LAZY_LIBRARY_ENTRY(g_gst, GstStateChangeReturn, gst_element_set_state,
                   (GstElement * element, GstState state), (element, state))
LAZY_LIBRARY_ENTRY(g_gst, gchar*, gst_filename_to_uri, (const gchar* filename, GError** error),
                   (filename, error))
LAZY_LIBRARY_ENTRY(g_gst, GstPad*, gst_ghost_pad_new, (const gchar* name, GstPad* target),
                   (name, target))
LAZY_LIBRARY_ENTRY(g_gst, gboolean, gst_init_check, (int* argc, char** argv[], GError** error),
                   (argc, argv, error))
LAZY_LIBRARY_ENTRY(g_gst, void, gst_message_parse_error,
                   (GstMessage * message, GError** gerror, gchar** debug), (message, gerror, debug))
LAZY_LIBRARY_ENTRY(g_gst, void, gst_mini_object_unref, (GstMiniObject * mini_object), (mini_object))
LAZY_LIBRARY_ENTRY(g_gst, void, gst_object_unref, (gpointer object), (object))
LAZY_LIBRARY_ENTRY(g_gst, GstElement*, gst_parse_launch,
                   (const gchar* pipeline_description, GError** error),
                   (pipeline_description, error))
LAZY_LIBRARY_ENTRY(g_gst, GstBuffer*, gst_sample_get_buffer, (GstSample * sample), (sample))
LAZY_LIBRARY_ENTRY(g_gst, GstCaps*, gst_sample_get_caps, (GstSample * sample), (sample))
LAZY_LIBRARY_ENTRY(g_gst, gboolean, gst_structure_get_int,
                   (const GstStructure* structure, const gchar* fieldname, gint* value),
                   (structure, fieldname, value))

LAZY_LIBRARY_ENTRY(g_gst_app, GType, gst_app_sink_get_type, (), ())
LAZY_LIBRARY_ENTRY(g_gst_app, GstSample*, gst_app_sink_pull_sample, (GstAppSink * appsink),
                   (appsink))
LAZY_LIBRARY_ENTRY(g_gst_app, void, gst_app_sink_set_callbacks,
                   (GstAppSink * appsink, GstAppSinkCallbacks* callbacks, gpointer user_data,
                    GDestroyNotify notify),
                   (appsink, callbacks, user_data, notify))
LAZY_LIBRARY_ENTRY(g_gst_app, void, gst_app_sink_set_caps,
                   (GstAppSink * appsink, const GstCaps* caps), (appsink, caps))
LAZY_LIBRARY_ENTRY(g_gst_app, void, gst_app_sink_set_drop, (GstAppSink * appsink, gboolean drop),
                   (appsink, drop))
LAZY_LIBRARY_ENTRY(g_gst_app, void, gst_app_sink_set_max_buffers, (GstAppSink * appsink, guint max),
                   (appsink, max))
LAZY_LIBRARY_ENTRY(g_gst_app, GstSample*, gst_app_sink_try_pull_sample,
                   (GstAppSink * appsink, GstClockTime timeout), (appsink, timeout))

LAZY_LIBRARY_ENTRY(g_gst_video, gboolean, gst_video_info_from_caps,
                   (GstVideoInfo * info, const GstCaps* caps), (info, caps))
