#pragma once
// One web view: a WPE WebKit view rendering headless through the fdo
// backend in shared-memory mode. Every frame the web process exports
// becomes the view's picture (opaque RGBA), which the front ends compose
// over the engine's picture at the view's frame while it is on screen; the
// buffer goes back to the web process with a frame complete. Touches on the
// view become pointer clicks, and drags become smooth scrolling; keys and
// typed text reach the page once it was touched.
//
// Its delegate hears of every navigation before it happens (and decides
// whether it may), of loads starting, finishing and failing. Responses the
// view cannot show are refused, so nothing is ever downloaded; TLS errors
// fail the load. Everything runs on the GLib main context of the main thread
// (glib_loop.h), which the frame loop iterates.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shell/window/overlay_views.h"

class WpeWebView;

class WpeWebViewDelegate {
public:
    virtual ~WpeWebViewDelegate() = default;
    // A navigation to the address is about to start: whether it may.
    virtual bool webViewShouldStartLoad(WpeWebView* view, const std::string& address) = 0;
    virtual void webViewDidStartLoad(WpeWebView* view) = 0;
    virtual void webViewDidFinishLoad(WpeWebView* view, const std::string& address) = 0;
    virtual void webViewDidFailLoad(WpeWebView* view) = 0;
};

class WpeWebView : public OverlayView {
public:
    // Where the views of this process keep cookies, storage and their cache
    // (a host folder), set before the first view; none keeps nothing on disk.
    static void setDataFolder(const std::string& folder);
    // Whether the web engine starts here (its backend loads); logged when not.
    static bool canStart();
    // A new view off screen with a frame of 0 x 0, or null when the web
    // engine cannot start here (logged).
    static std::unique_ptr<WpeWebView> make();
    ~WpeWebView() override;
    WpeWebView(const WpeWebView&) = delete;
    WpeWebView& operator=(const WpeWebView&) = delete;

    // Pixels per point; the frame is in points.
    void setScale(double scale);
    void setFrame(double x, double y, double width, double height);
    OverlayFrame frame() const { return overlayFrame(); }
    // Null: no delegate is told anything, and every navigation may happen.
    void setDelegate(WpeWebViewDelegate* delegate) { delegate_ = delegate; }
    WpeWebViewDelegate* delegate() const { return delegate_; }

    // On screen: shown over the canvas, taking touches, rendering.
    void setOnScreen(bool onScreen);
    bool onScreen() const { return onScreen_; }

    void loadRequest(const std::string& address);
    void loadHTMLString(const std::string& html);
    void reload();
    bool canGoBack() const;
    bool canGoForward() const;
    void goBack();
    void goForward();
    // The address shown now (empty before any).
    std::string address() const;
    // The page's title (empty without one).
    std::string title() const;
    // Frames the web process gave so far.
    uint64_t framesShown() const { return serial_; }

    // The shell's view over the canvas.
    bool overlayShown() const override;
    OverlayFrame overlayFrame() const override;
    bool overlayPicture(OverlayPicture* out) override;
    void overlayTouch(OverlayTouch phase, double x, double y) override;
    // Touched, the page takes the keyboard: keys and typed text go to it.
    bool overlayTakesKeys() const override { return true; }
    void overlayKey(uint32_t keysym, bool pressed, uint32_t modifiers) override;
    void overlayText(const char* utf8) override;

    struct Native;

private:
    WpeWebView() = default;
    void applySize();
    void takeFrame(const uint8_t* bgra, int width, int height, int stride);

    friend struct Native;
    std::unique_ptr<Native> native_;
    WpeWebViewDelegate* delegate_ = nullptr;
    double scale_ = 1;
    double x_ = 0, y_ = 0, width_ = 0, height_ = 0;
    bool onScreen_ = false;
    // The last frame as RGBA rows.
    std::vector<uint8_t> picture_;
    int pictureWidth_ = 0;
    int pictureHeight_ = 0;
    uint64_t serial_ = 0;
    // The touch in progress: where it went down and whether it scrolls.
    double downX_ = 0, downY_ = 0, lastX_ = 0, lastY_ = 0;
    bool scrolling_ = false;
};

// The web engine's helper processes of this process that are still running
// (the web and network processes it started).
std::vector<int> WpeWebView_HelperProcesses();
