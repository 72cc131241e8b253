// The web view's entry points into WPE WebKit, its fdo backend, libwpe and
// the Wayland server library, bound on first use: the web engine is the
// largest library the launcher calls, and a process that opens no web view
// never loads it.
#include <wayland-server.h>
#include <wpe/fdo.h>
#include <wpe/unstable/fdo-shm.h>
#include <wpe/webkit.h>

#include "platform/base/lazy_library.h"
#include "shell/services/web_browser/wpe_library.h"

namespace {

// Each name is a full soname with its major version. The fdo backend's name matches the string
// wpe_web_view.cpp passes to wpe_loader_init, so the loader and this binding use the same library.
LazyLibrary g_webkit("libWPEWebKit-1.1.so.0");
LazyLibrary g_wpe_fdo("libWPEBackend-fdo-1.0.so.1");
LazyLibrary g_wpe("libwpe-1.0.so.1");
LazyLibrary g_wayland_server("libwayland-server.so.0");

}  // namespace

// The && chain stops at the first library that fails, so later ones are not tried; true only when
// all four load. Its caller in wpe_web_view.cpp runs inside a function-local static initialiser,
// so on that path it runs once per process, and a failure is not retried there.
bool WpeLibrary_Load() {
    // The same feature text goes to each Load; it names what the libraries are needed for.
    const char* feature = "the web view";
    return g_webkit.Load(feature) && g_wpe_fdo.Load(feature) && g_wpe.Load(feature) &&
           g_wayland_server.Load(feature);
}

// The entries are grouped by the library given first. Each gives a return type, a function name,
// the parameter list with types, and the argument list passed on, matching the declarations in the
// WPE, fdo and Wayland headers included above. Each function wpe_web_view.cpp calls from WebKit,
// the fdo backend, libwpe or the Wayland server library appears here. The *_get_type entries are
// what the WEBKIT_TYPE_ and cast macros used there call. GLib calls such as g_object_new and
// g_signal_connect are not listed and are used directly.
LAZY_LIBRARY_ENTRY(g_webkit, void, webkit_download_cancel, (WebKitDownload * download), (download))
LAZY_LIBRARY_ENTRY(g_webkit, WebKitURIRequest*, webkit_navigation_action_get_request,
                   (WebKitNavigationAction * navigation), (navigation))
LAZY_LIBRARY_ENTRY(g_webkit, WebKitNavigationAction*,
                   webkit_navigation_policy_decision_get_navigation_action,
                   (WebKitNavigationPolicyDecision * decision), (decision))
LAZY_LIBRARY_ENTRY(g_webkit, GType, webkit_navigation_policy_decision_get_type, (), ())
LAZY_LIBRARY_ENTRY(g_webkit, void, webkit_policy_decision_ignore, (WebKitPolicyDecision * decision),
                   (decision))
LAZY_LIBRARY_ENTRY(g_webkit, void, webkit_policy_decision_use, (WebKitPolicyDecision * decision),
                   (decision))
LAZY_LIBRARY_ENTRY(g_webkit, GType, webkit_response_policy_decision_get_type, (), ())
LAZY_LIBRARY_ENTRY(g_webkit, gboolean, webkit_response_policy_decision_is_mime_type_supported,
                   (WebKitResponsePolicyDecision * decision), (decision))
LAZY_LIBRARY_ENTRY(g_webkit, const gchar*, webkit_uri_request_get_uri, (WebKitURIRequest * request),
                   (request))
LAZY_LIBRARY_ENTRY(g_webkit, WebKitWebContext*, webkit_web_context_new_with_website_data_manager,
                   (WebKitWebsiteDataManager * manager), (manager))
LAZY_LIBRARY_ENTRY(g_webkit, WebKitWebViewBackend*, webkit_web_view_backend_new,
                   (struct wpe_view_backend * backend, GDestroyNotify notify, gpointer user_data),
                   (backend, notify, user_data))
LAZY_LIBRARY_ENTRY(g_webkit, gboolean, webkit_web_view_can_go_back, (WebKitWebView * web_view),
                   (web_view))
LAZY_LIBRARY_ENTRY(g_webkit, gboolean, webkit_web_view_can_go_forward, (WebKitWebView * web_view),
                   (web_view))
LAZY_LIBRARY_ENTRY(g_webkit, const gchar*, webkit_web_view_get_title, (WebKitWebView * web_view),
                   (web_view))
LAZY_LIBRARY_ENTRY(g_webkit, GType, webkit_web_view_get_type, (), ())
LAZY_LIBRARY_ENTRY(g_webkit, const gchar*, webkit_web_view_get_uri, (WebKitWebView * web_view),
                   (web_view))
LAZY_LIBRARY_ENTRY(g_webkit, void, webkit_web_view_go_back, (WebKitWebView * web_view), (web_view))
LAZY_LIBRARY_ENTRY(g_webkit, void, webkit_web_view_go_forward, (WebKitWebView * web_view),
                   (web_view))
LAZY_LIBRARY_ENTRY(g_webkit, void, webkit_web_view_load_html,
                   (WebKitWebView * web_view, const gchar* content, const gchar* base_uri),
                   (web_view, content, base_uri))
LAZY_LIBRARY_ENTRY(g_webkit, void, webkit_web_view_load_uri,
                   (WebKitWebView * web_view, const gchar* uri), (web_view, uri))
LAZY_LIBRARY_ENTRY(g_webkit, void, webkit_web_view_reload, (WebKitWebView * web_view), (web_view))
LAZY_LIBRARY_ENTRY(g_webkit, GType, webkit_website_data_manager_get_type, (), ())
LAZY_LIBRARY_ENTRY(g_webkit, WebKitWebsiteDataManager*, webkit_website_data_manager_new_ephemeral,
                   (), ())
LAZY_LIBRARY_ENTRY(g_webkit, void, webkit_website_data_manager_set_tls_errors_policy,
                   (WebKitWebsiteDataManager * manager, WebKitTLSErrorsPolicy policy),
                   (manager, policy))

LAZY_LIBRARY_ENTRY(g_wpe_fdo, bool, wpe_fdo_initialize_shm, (), ())
LAZY_LIBRARY_ENTRY(g_wpe_fdo, struct wl_shm_buffer*, wpe_fdo_shm_exported_buffer_get_shm_buffer,
                   (struct wpe_fdo_shm_exported_buffer * buffer), (buffer))
LAZY_LIBRARY_ENTRY(g_wpe_fdo, struct wpe_view_backend_exportable_fdo*,
                   wpe_view_backend_exportable_fdo_create,
                   (const struct wpe_view_backend_exportable_fdo_client* client, void* data,
                    uint32_t width, uint32_t height),
                   (client, data, width, height))
LAZY_LIBRARY_ENTRY(g_wpe_fdo, void, wpe_view_backend_exportable_fdo_destroy,
                   (struct wpe_view_backend_exportable_fdo * exportable), (exportable))
LAZY_LIBRARY_ENTRY(g_wpe_fdo, struct wpe_view_backend*,
                   wpe_view_backend_exportable_fdo_get_view_backend,
                   (struct wpe_view_backend_exportable_fdo * exportable), (exportable))
LAZY_LIBRARY_ENTRY(g_wpe_fdo, void, wpe_view_backend_exportable_fdo_dispatch_frame_complete,
                   (struct wpe_view_backend_exportable_fdo * exportable), (exportable))
LAZY_LIBRARY_ENTRY(g_wpe_fdo, void,
                   wpe_view_backend_exportable_fdo_dispatch_release_shm_exported_buffer,
                   (struct wpe_view_backend_exportable_fdo * exportable,
                    struct wpe_fdo_shm_exported_buffer* buffer),
                   (exportable, buffer))

LAZY_LIBRARY_ENTRY(g_wpe, bool, wpe_loader_init, (const char* impl_library_name),
                   (impl_library_name))
LAZY_LIBRARY_ENTRY(g_wpe, uint32_t, wpe_unicode_to_key_code, (uint32_t code), (code))
LAZY_LIBRARY_ENTRY(g_wpe, void, wpe_view_backend_add_activity_state,
                   (struct wpe_view_backend * backend, uint32_t state), (backend, state))
LAZY_LIBRARY_ENTRY(g_wpe, void, wpe_view_backend_remove_activity_state,
                   (struct wpe_view_backend * backend, uint32_t state), (backend, state))
LAZY_LIBRARY_ENTRY(g_wpe, void, wpe_view_backend_dispatch_axis_event,
                   (struct wpe_view_backend * backend, struct wpe_input_axis_event* event),
                   (backend, event))
LAZY_LIBRARY_ENTRY(g_wpe, void, wpe_view_backend_dispatch_keyboard_event,
                   (struct wpe_view_backend * backend, struct wpe_input_keyboard_event* event),
                   (backend, event))
LAZY_LIBRARY_ENTRY(g_wpe, void, wpe_view_backend_dispatch_pointer_event,
                   (struct wpe_view_backend * backend, struct wpe_input_pointer_event* event),
                   (backend, event))
LAZY_LIBRARY_ENTRY(g_wpe, void, wpe_view_backend_dispatch_set_device_scale_factor,
                   (struct wpe_view_backend * backend, float scale), (backend, scale))
LAZY_LIBRARY_ENTRY(g_wpe, void, wpe_view_backend_dispatch_set_size,
                   (struct wpe_view_backend * backend, uint32_t width, uint32_t height),
                   (backend, width, height))

LAZY_LIBRARY_ENTRY(g_wayland_server, void, wl_shm_buffer_begin_access,
                   (struct wl_shm_buffer * buffer), (buffer))
LAZY_LIBRARY_ENTRY(g_wayland_server, void, wl_shm_buffer_end_access,
                   (struct wl_shm_buffer * buffer), (buffer))
LAZY_LIBRARY_ENTRY(g_wayland_server, void*, wl_shm_buffer_get_data, (struct wl_shm_buffer * buffer),
                   (buffer))
LAZY_LIBRARY_ENTRY(g_wayland_server, uint32_t, wl_shm_buffer_get_format,
                   (struct wl_shm_buffer * buffer), (buffer))
LAZY_LIBRARY_ENTRY(g_wayland_server, int32_t, wl_shm_buffer_get_height,
                   (struct wl_shm_buffer * buffer), (buffer))
LAZY_LIBRARY_ENTRY(g_wayland_server, int32_t, wl_shm_buffer_get_stride,
                   (struct wl_shm_buffer * buffer), (buffer))
LAZY_LIBRARY_ENTRY(g_wayland_server, int32_t, wl_shm_buffer_get_width,
                   (struct wl_shm_buffer * buffer), (buffer))
