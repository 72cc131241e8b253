/*
 * Wraps one WPE WebKit view that renders off screen. The fdo exportable backend hands each
 * shared-memory frame to takeFrame, which copies it into an RGBA picture that the overlay system
 * reads through overlayPicture. The first view starts the process-wide context once; each view
 * then gets its own ExportTarget, backend and WebKitWebView, and Native turns their policy and
 * load signals into delegate calls. Frame, scale and on-screen state go to the backend as pixel
 * size, device scale and activity state. Overlay keys, text and touches become WPE keyboard,
 * pointer and axis events.
 */
#include "shell/services/web_browser/wpe_web_view.h"

#include <wayland-server.h>
#include <wpe/fdo.h>
#include <wpe/unstable/fdo-shm.h>
#include <wpe/webkit.h>

#include <cmath>
#include <cstring>

#include "platform/base/log.h"
#include "platform/time/clock.h"
#include "shell/services/web_browser/wpe_library.h"

namespace {

// A drag shorter than this (pixels) is still a tap.
constexpr double kTapSlop = 8;

// Read only by SharedContext on the first start, so a folder set after the context exists has no
// effect.
std::string& DataFolder() {
    static std::string folder;
    return folder;
}

// Connected to the shared context, so any download from any view is cancelled as soon as it
// starts.
void RefuseDownload(WebKitWebContext*, WebKitDownload* download, gpointer) {
    Sys_Log(kLogWarning, "web view: a download was refused");
    webkit_download_cancel(download);
}

// The web engine's process-wide part, started with the first view: the
// backend loader, shared memory buffers and one context for every view.
WebKitWebContext* SharedContext() {
    // The lambda runs once and a null result is kept too: after a failure, canStart stays false
    // and make returns null for the process.
    static WebKitWebContext* context = []() -> WebKitWebContext* {
        // Without the web engine's libraries no view is made; the rest runs.
        if (!WpeLibrary_Load()) return nullptr;
        if (!wpe_loader_init("libWPEBackend-fdo-1.0.so.1") || !wpe_fdo_initialize_shm()) {
            Sys_Log(kLogError, "web view: the WPE fdo backend cannot start");
            return nullptr;
        }
        const std::string& folder = DataFolder();
        // An empty folder gives an ephemeral manager that keeps nothing on disk. Otherwise data
        // and cache go under it, e.g. "/srv/app" gives "/srv/app/data" and "/srv/app/cache".
        WebKitWebsiteDataManager* data =
            folder.empty() ? webkit_website_data_manager_new_ephemeral()
                           : WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(
                                 WEBKIT_TYPE_WEBSITE_DATA_MANAGER,
                                 "base-data-directory", (folder + "/data").c_str(),
                                 "base-cache-directory", (folder + "/cache").c_str(), nullptr));
        // Certificates are checked: a page whose certificate fails does not load.
        webkit_website_data_manager_set_tls_errors_policy(data, WEBKIT_TLS_ERRORS_POLICY_FAIL);
        WebKitWebContext* made = webkit_web_context_new_with_website_data_manager(data);
        // This reference is dropped once the context is made; the context itself is never
        // released.
        g_object_unref(data);
        g_signal_connect(made, "download-started", G_CALLBACK(RefuseDownload), nullptr);
        return made;
    }();
    return context;
}

uint32_t EventTime() {
    // Millisecond ticks narrowed to the 32-bit event time WPE takes.
    return Sys_GetTickMs();
}

}  // namespace

// What the exported buffers go to. The web view's backend owns it and
// destroys it (with the exportable) when the web view finally goes, which may
// be after the WpeWebView: the owner is then null and frames are only given
// back.
struct ExportTarget {
    // Cleared by ~WpeWebView; ExportShm checks it before handing over a frame.
    WpeWebView* owner = nullptr;
    wpe_view_backend_exportable_fdo* exportable = nullptr;

    // Passed to webkit_web_view_backend_new as the destroy notify, with the target as its data.
    static void Destroy(gpointer data) {
        auto* target = static_cast<ExportTarget*>(data);
        if (target->exportable) wpe_view_backend_exportable_fdo_destroy(target->exportable);
        delete target;
    }
};

// Per-view WebKit objects; it is the signal data, so each callback reaches the WpeWebView through
// owner.
struct WpeWebView::Native {
    WpeWebView* owner = nullptr;
    ExportTarget* target = nullptr;
    wpe_view_backend_exportable_fdo* exportable = nullptr;
    WebKitWebView* view = nullptr;
    // The load in progress failed: its finish is no finish.
    bool failed = false;

    wpe_view_backend* backend() const {
        return wpe_view_backend_exportable_fdo_get_view_backend(exportable);
    }

    // The data is the ExportTarget registered in make, not a Native.
    static void ExportShm(void* data, wpe_fdo_shm_exported_buffer* buffer) {
        auto* self = static_cast<ExportTarget*>(data);
        wl_shm_buffer* shm = wpe_fdo_shm_exported_buffer_get_shm_buffer(buffer);
        if (shm) {
            wl_shm_buffer_begin_access(shm);
            const uint32_t format = wl_shm_buffer_get_format(shm);
            // Other pixel formats, and frames arriving after the view is gone, are skipped, but
            // the buffer is still released below.
            if (self->owner &&
                (format == WL_SHM_FORMAT_ARGB8888 || format == WL_SHM_FORMAT_XRGB8888))
                self->owner->takeFrame(static_cast<const uint8_t*>(wl_shm_buffer_get_data(shm)),
                                       wl_shm_buffer_get_width(shm), wl_shm_buffer_get_height(shm),
                                       wl_shm_buffer_get_stride(shm));
            wl_shm_buffer_end_access(shm);
        }
        // Releasing the buffer and completing the frame tell the web process it may render the
        // next one.
        wpe_view_backend_exportable_fdo_dispatch_release_shm_exported_buffer(self->exportable,
                                                                             buffer);
        wpe_view_backend_exportable_fdo_dispatch_frame_complete(self->exportable);
    }

    static gboolean DecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer data) {
        auto* self = static_cast<Native*>(data);
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            // What the view cannot show would become a download: refused.
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            // A type the view can show is used; anything else is ignored.
            if (webkit_response_policy_decision_is_mime_type_supported(response))
                webkit_policy_decision_use(decision);
            else
                webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(navigation);
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        // With no request or URI the delegate is asked about "", which the navigation policy
        // refuses.
        const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
        const std::string address = uri ? uri : "";
        WpeWebViewDelegate* delegate = self->owner->delegate_;
        // Without a delegate every navigation is allowed.
        bool allowed = !delegate || delegate->webViewShouldStartLoad(self->owner, address);
        // A page asking for a new window gets none: its address was heard.
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) allowed = false;
        if (allowed)
            webkit_policy_decision_use(decision);
        else
            webkit_policy_decision_ignore(decision);
        // TRUE marks the decision as handled, so WebKit's default policy does not run.
        return TRUE;
    }

    static void LoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<Native*>(data);
        WpeWebViewDelegate* delegate = self->owner->delegate_;
        if (event == WEBKIT_LOAD_STARTED) {
            // A new load clears the failure mark left by the one before.
            self->failed = false;
            if (delegate) delegate->webViewDidStartLoad(self->owner);
        } else if (event == WEBKIT_LOAD_FINISHED && !self->failed) {
            const char* uri = webkit_web_view_get_uri(view);
            if (delegate) delegate->webViewDidFinishLoad(self->owner, uri ? uri : "");
        }
    }

    static gboolean LoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error,
                               gpointer data) {
        auto* self = static_cast<Native*>(data);
        self->failed = true;
        Sys_Log(kLogWarning, "web view: a load failed (%s)", error ? error->message : "");
        if (WpeWebViewDelegate* delegate = self->owner->delegate_)
            delegate->webViewDidFailLoad(self->owner);
        // Handled: no error page replaces what is shown.
        return TRUE;
    }

    // Only logged; the view is not restarted.
    static void ProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer) {
        Sys_Log(kLogError, "web view: the web process ended");
    }
};

void WpeWebView::setDataFolder(const std::string& folder) {
    DataFolder() = folder;
}

// Calling this does the whole one-time context setup if it has not run yet.
bool WpeWebView::canStart() {
    return SharedContext() != nullptr;
}

std::unique_ptr<WpeWebView> WpeWebView::make() {
    WebKitWebContext* context = SharedContext();
    if (!context) return nullptr;
    std::unique_ptr<WpeWebView> view(new WpeWebView());
    view->native_ = std::make_unique<Native>();
    Native* n = view->native_.get();
    n->owner = view.get();
    // Only the shared-memory export slot is set; it is static so it outlives every exportable made
    // with it.
    static const wpe_view_backend_exportable_fdo_client client = {
        nullptr, nullptr, &Native::ExportShm, nullptr, nullptr};
    auto* target = new ExportTarget{view.get(), nullptr};
    // Starts at 1×1; applySize sends the real size once setScale or setFrame runs.
    target->exportable = wpe_view_backend_exportable_fdo_create(&client, target, 1, 1);
    if (!target->exportable) {
        // Nothing else exists yet, so only the target is freed.
        delete target;
        Sys_Log(kLogError, "web view: no view backend");
        return nullptr;
    }
    n->target = target;
    n->exportable = target->exportable;
    // The web view's backend destroys the exportable when the web view goes.
    WebKitWebViewBackend* backend =
        webkit_web_view_backend_new(n->backend(), &ExportTarget::Destroy, target);
    n->view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "backend", backend, "web-context", context, nullptr));
    // Native is the data for all four handlers, and the destructor disconnects them by that same
    // pointer.
    g_signal_connect(n->view, "decide-policy", G_CALLBACK(&Native::DecidePolicy), n);
    g_signal_connect(n->view, "load-changed", G_CALLBACK(&Native::LoadChanged), n);
    g_signal_connect(n->view, "load-failed", G_CALLBACK(&Native::LoadFailed), n);
    g_signal_connect(n->view, "web-process-terminated", G_CALLBACK(&Native::ProcessTerminated), n);
    // in_window is set once; visible and focused follow setOnScreen.
    wpe_view_backend_add_activity_state(n->backend(), wpe_view_activity_state_in_window);
    return view;
}

WpeWebView::~WpeWebView() {
    if (!native_) return;
    // Frames exported after this reach the target but not the freed view.
    if (native_->target) native_->target->owner = nullptr;
    if (native_->view) {
        // Disconnected before the unref, so no callback can reach this Native even if the web view
        // lives on.
        g_signal_handlers_disconnect_by_data(native_->view, native_.get());
        g_object_unref(native_->view);
    }
}

void WpeWebView::setScale(double scale) {
    scale_ = scale > 0 ? scale : 1;
    applySize();
}

void WpeWebView::setFrame(double x, double y, double width, double height) {
    x_ = x;
    y_ = y;
    // Negative sizes become 0; applySize still sends at least one pixel.
    width_ = width > 0 ? width : 0;
    height_ = height > 0 ? height : 0;
    applySize();
}

void WpeWebView::applySize() {
    if (!native_ || !native_->exportable) return;
    wpe_view_backend* backend = native_->backend();
    // The web process renders at the frame's size in pixels (at least one).
    const OverlayFrame f = overlayFrame();
    wpe_view_backend_dispatch_set_device_scale_factor(backend, static_cast<float>(scale_));
    // A frame of 320×240 points at scale 2 becomes size 640×480 with scale factor 2.
    wpe_view_backend_dispatch_set_size(backend, static_cast<uint32_t>(f.width > 0 ? f.width : 1),
                                       static_cast<uint32_t>(f.height > 0 ? f.height : 1));
}

void WpeWebView::setOnScreen(bool onScreen) {
    // Stored before the check, so overlayShown reflects it even without a backend.
    onScreen_ = onScreen;
    if (!native_ || !native_->exportable) return;
    // Visible and focused are added or removed together.
    const uint32_t shown = wpe_view_activity_state_visible | wpe_view_activity_state_focused;
    if (onScreen)
        wpe_view_backend_add_activity_state(native_->backend(), shown);
    else
        wpe_view_backend_remove_activity_state(native_->backend(), shown);
}

void WpeWebView::loadRequest(const std::string& address) {
    // This method and the navigation methods below do nothing without a native view.
    if (native_ && native_->view) webkit_web_view_load_uri(native_->view, address.c_str());
}

void WpeWebView::loadHTMLString(const std::string& html) {
    if (native_ && native_->view) webkit_web_view_load_html(native_->view, html.c_str(), nullptr);
}

void WpeWebView::reload() {
    if (native_ && native_->view) webkit_web_view_reload(native_->view);
}

bool WpeWebView::canGoBack() const {
    return native_ && native_->view && webkit_web_view_can_go_back(native_->view);
}

bool WpeWebView::canGoForward() const {
    return native_ && native_->view && webkit_web_view_can_go_forward(native_->view);
}

void WpeWebView::goBack() {
    if (native_ && native_->view) webkit_web_view_go_back(native_->view);
}

void WpeWebView::goForward() {
    if (native_ && native_->view) webkit_web_view_go_forward(native_->view);
}

std::string WpeWebView::address() const {
    const char* uri = native_ && native_->view ? webkit_web_view_get_uri(native_->view) : nullptr;
    return uri ? uri : "";
}

void WpeWebView::takeFrame(const uint8_t* bgra, int width, int height, int stride) {
    // The stride must hold a full row: a width of 100 needs a stride of at least 400.
    if (!bgra || width <= 0 || height <= 0 || stride < width * 4) return;
    picture_.resize(static_cast<size_t>(width) * height * 4);
    uint8_t* out = picture_.data();
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = bgra + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; ++x, in += 4, out += 4) {
            // Little-endian ARGB words: blue first in memory. The view is
            // opaque, so a premultiplied colour shows as it is.
            out[0] = in[2];
            out[1] = in[1];
            // Memory bytes 10, 20, 30 (blue, green, red) become 30, 20, 10, 255.
            out[2] = in[0];
            out[3] = 255;
        }
    }
    pictureWidth_ = width;
    pictureHeight_ = height;
    // The serial lets the reader tell a new picture from the one it already has.
    ++serial_;
}

bool WpeWebView::overlayShown() const {
    return onScreen_;
}

OverlayFrame WpeWebView::overlayFrame() const {
    // lround rounds halves away from zero: 10.25 at scale 2 is 20.5, which becomes 21.
    auto px = [this](double v) { return static_cast<int>(std::lround(v * scale_)); };
    return {px(x_), px(y_), px(width_), px(height_)};
}

bool WpeWebView::overlayPicture(OverlayPicture* out) {
    // False until the first frame has arrived.
    if (picture_.empty()) return false;
    out->rgba = picture_.data();
    out->width = pictureWidth_;
    out->height = pictureHeight_;
    out->serial = serial_;
    out->fit = OverlayFit::kStretch;
    out->turned = false;
    return true;
}

void WpeWebView::overlayKey(uint32_t keysym, bool pressed, uint32_t modifiers) {
    if (!native_ || !native_->exportable) return;
    uint32_t wpeModifiers = 0;
    if (modifiers & kOverlayShift) wpeModifiers |= wpe_input_keyboard_modifier_shift;
    if (modifiers & kOverlayControl) wpeModifiers |= wpe_input_keyboard_modifier_control;
    if (modifiers & kOverlayAlt) wpeModifiers |= wpe_input_keyboard_modifier_alt;
    // Fields are time, key code, hardware code (0), pressed and modifiers.
    wpe_input_keyboard_event event{EventTime(), keysym, 0, pressed, wpeModifiers};
    wpe_view_backend_dispatch_keyboard_event(native_->backend(), &event);
}

void WpeWebView::overlayText(const char* utf8) {
    if (!native_ || !native_->exportable || !utf8) return;
    // Each character is a key of its own symbol, pressed and released.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p) {
        uint32_t c = *p;
        // The lead byte gives the number of continuation bytes: "é" is C3 A9, so extra is 1, c
        // starts at 0x03, and (0x03<<6)|0x29 gives 0xE9.
        int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        c &= extra == 0 ? 0x7F : extra == 1 ? 0x1F : extra == 2 ? 0x0F : 0x07;
        ++p;
        // Stops at the first byte that is not a continuation byte; that byte is then read as the
        // next character.
        for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i, ++p) c = (c << 6) | (*p & 0x3F);
        const uint32_t keysym = wpe_unicode_to_key_code(c);
        // Characters with no key code are skipped.
        if (!keysym) continue;
        overlayKey(keysym, true, 0);
        overlayKey(keysym, false, 0);
    }
}

void WpeWebView::overlayTouch(OverlayTouch phase, double x, double y) {
    if (!native_ || !native_->exportable) return;
    wpe_view_backend* backend = native_->backend();
    // Truncated toward zero: 12.9 becomes 12.
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    switch (phase) {
        case OverlayTouch::kDown: {
            // Down only moves the pointer; the click is sent on up, if it still counts as a tap.
            downX_ = lastX_ = x;
            downY_ = lastY_ = y;
            scrolling_ = false;
            wpe_input_pointer_event motion{
                wpe_input_pointer_event_type_motion, EventTime(), ix, iy, 0, 0, 0};
            wpe_view_backend_dispatch_pointer_event(backend, &motion);
            break;
        }
        case OverlayTouch::kMove: {
            // From a down at (100,100), a move to (105,106) is about 7.8 away and still a tap; a
            // move to (106,107), about 9.2 away, starts scrolling. Scrolling stays on until the
            // next down or cancel.
            if (!scrolling_ && std::hypot(x - downX_, y - downY_) > kTapSlop) scrolling_ = true;
            if (scrolling_) {
                // A finger dragged upwards scrolls the page down.
                wpe_input_axis_2d_event scroll{};
                scroll.base.type = static_cast<wpe_input_axis_event_type>(
                    wpe_input_axis_event_type_mask_2d | wpe_input_axis_event_type_motion_smooth);
                scroll.base.time = EventTime();
                scroll.base.x = ix;
                scroll.base.y = iy;
                // Each step is the change since the last move: y going from 200 to 180 gives
                // y_axis 20.
                scroll.x_axis = lastX_ - x;
                scroll.y_axis = lastY_ - y;
                wpe_view_backend_dispatch_axis_event(backend, &scroll.base);
            }
            // Updated before scrolling starts too, so the first scroll step counts from the
            // previous move, not from the down.
            lastX_ = x;
            lastY_ = y;
            break;
        }
        case OverlayTouch::kUp: {
            // A drag ends with no click.
            if (scrolling_) break;
            const uint32_t time = EventTime();
            // Press and release carry the same time and point on button 1; the fields are type,
            // time, x, y, button, state and modifiers.
            wpe_input_pointer_event press{wpe_input_pointer_event_type_button, time, ix, iy, 1, 1,
                                          wpe_input_pointer_modifier_button1};
            wpe_view_backend_dispatch_pointer_event(backend, &press);
            wpe_input_pointer_event release{
                wpe_input_pointer_event_type_button, time, ix, iy, 1, 0, 0};
            wpe_view_backend_dispatch_pointer_event(backend, &release);
            break;
        }
        case OverlayTouch::kCancel:
            // Nothing is sent: no button was pressed, because presses happen only on up.
            scrolling_ = false;
            break;
    }
}

std::string WpeWebView::title() const {
    // Empty when there is no view or no title.
    const char* t = native_ && native_->view ? webkit_web_view_get_title(native_->view) : nullptr;
    return t ? t : "";
}
