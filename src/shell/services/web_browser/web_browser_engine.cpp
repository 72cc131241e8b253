/*
 * Runs the single shared browser object: it makes the web view when one is needed, places it over
 * the canvas with its loading indicator centred on it, and acts as the view's delegate. Outside
 * commands (create, open, navigate, show, browserDel, reset) drive the view. The delegate
 * callbacks report each navigation, allow it only while isRunning_ is set and the policy accepts
 * it, and animate the indicator from load start to finish or failure. willGoBack_ links
 * navigate("goBack") to the next finished blank load, which decides whether that load hides or
 * shows the browser.
 */
#include "shell/services/web_browser/web_browser_engine.h"

#include "components/web_browser/web_browser.h"
#include "platform/base/log.h"
#include "shell/bridge/registered_views.h"
#include "shell/services/web_browser/web_navigation_policy.h"
#include "shell/start/host_state.h"
#include "shell/window/overlay_views.h"
#include "shell/window/zerith_view.h"

namespace {
// The one engine; it is never deleted, so pointers from sharedInstance stay valid for the process.
WebBrowserEngine* g_engine = nullptr;
}  // namespace

WebBrowserEngine* WebBrowserEngine::sharedInstance() {
    // There is no lock: the first call makes the engine and its web view, and later calls return
    // the same object.
    if (!g_engine) g_engine = new WebBrowserEngine();
    return g_engine;
}

// Null until sharedInstance has run, so callers can check for the engine without starting the web
// engine.
WebBrowserEngine* WebBrowserEngine::existingInstance() {
    return g_engine;
}

WebBrowserEngine::WebBrowserEngine() {
    // webView_ may stay null when the web engine cannot start; every later use checks for it, and
    // makeWebView tries again.
    makeWebView();
}

void WebBrowserEngine::makeWebView() {
    // An existing view is kept with its frame and history.
    if (webView_) return;
    webView_ = WpeWebView::make();
    // make returns null when the shared web context cannot start; the indicator is then not
    // re-added either.
    if (!webView_) return;
    // The delegate is set before anything loads, so the first navigation already passes
    // webViewShouldStartLoad.
    webView_->setDelegate(this);
    // A scale set while no view existed still reaches the next view made.
    webView_->setScale(scale_);
    OverlayViews_Add(webView_.get());
    // The indicator stays above the view it belongs to.
    OverlayViews_Remove(&indicatorView_);
    // Adding it again after each new view keeps it after that view in the overlay list.
    OverlayViews_Add(&indicatorView_);
}

void WebBrowserEngine::setScale(double scale) {
    // A non-positive scale falls back to 1: setScale(0) stores 1, and setScale(2) stores 2.
    scale_ = scale > 0 ? scale : 1;
    if (webView_) webView_->setScale(scale_);
    // The view's pixel frame depends on the scale, so the indicator is centred again.
    placeIndicator();
}

void WebBrowserEngine::placeIndicator() {
    if (!webView_) return;
    const OverlayFrame f = webView_->frame();
    // Frame at x 10 with width 300 puts the centre at x 160; y is handled the same way.
    indicatorView_.setCenter(f.x + f.width / 2, f.y + f.height / 2);
    // The indicator follows the view's on-screen state, so hiding the browser hides it too.
    indicatorView_.setOnScreen(webView_->onScreen());
}

void WebBrowserEngine::create(double x, double y, double width, double height) {
    makeWebView();
    if (webView_) {
        // The view lies below a status bar the drawing view leaves room for.
        const ZerithView* view = Bridge_DrawingView();
        // barheight is divided by the scale: a bar of 40 at scale 2 moves the view down 20 points.
        // No drawing view, or a non-positive bar, adds nothing.
        const double bar = view && view->barheight > 0 ? view->barheight / scale_ : 0;
        webView_->setFrame(x, y + bar, width, height);
        placeIndicator();
    }
    // Runs even when no view could be made, so isRunning_ still becomes true.
    show(true);
}

void WebBrowserEngine::open(const std::string& address) {
    makeWebView();
    if (webView_) webView_->loadRequest(address);
    // Cleared so that a blank page reached by this load shows the browser (see
    // webViewDidFinishLoad).
    willGoBack_ = false;
}

bool WebBrowserEngine::navigate(const std::string& command) {
    WpeWebView* view = webView_.get();
    if (command == "goBack") {
        if (!view || !view->canGoBack()) return false;
        // Set before goBack so that the finish of the page gone back to sees it.
        willGoBack_ = true;
        view->goBack();
        return true;
    }
    // The query commands only report state; without a view they return false.
    if (command == "canGoBack") return view && view->canGoBack();
    if (command == "canGoForward") return view && view->canGoForward();
    if (command == "goForward") {
        if (!view || !view->canGoForward()) return false;
        view->goForward();
        return true;
    }
    if (command == "refresh") {
        // Reports true even when there is no view to reload.
        if (view) view->reload();
        return true;
    }
    // Unknown commands, such as "stop", do nothing.
    return false;
}

void WebBrowserEngine::show(bool flag) {
    // The view changes only when flag differs from isRunning_, so a repeated show(true) leaves it
    // as it is.
    if (flag && !isRunning_ && webView_) webView_->setOnScreen(true);
    // Hiding keeps the view's delegate: shown again, it reports and filters
    // its loads as before.
    if (!flag && isRunning_ && webView_) webView_->setOnScreen(false);
    // Set even without a view; webViewShouldStartLoad refuses every load while it is false.
    isRunning_ = flag;
    placeIndicator();
}

void WebBrowserEngine::browserDel() {
    if (!webView_) return;
    webView_->loadHTMLString(" ");
    webView_->setDelegate(nullptr);
    // Taken out of the overlay list before the view is freed, so the list keeps no pointer to it.
    OverlayViews_Remove(webView_.get());
    webView_.reset();
    // No load will finish on this view to stop the indicator, so it is stopped and hidden here.
    indicatorView_.stopAnimating();
    indicatorView_.setOnScreen(false);
}

void WebBrowserEngine::reset() {
    browserDel();
    // Unlike browserDel alone, reset also clears both flags.
    isRunning_ = false;
    willGoBack_ = false;
}

bool WebBrowserEngine::webViewShouldStartLoad(WpeWebView*, const std::string& address) {
    // Every address is logged and reported before any check, so refused ones are reported too.
    Sys_Log(kLogInfo, "webView:shouldStartLoadWithRequest: %s", address.c_str());
    WebBrowser_NotifyUrl(address.c_str(), 0);
    if (!isRunning_) return false;
    if (WebNavigation_Allowed(address, Host_DocumentPath())) return true;
    Sys_Log(kLogWarning, "web view: an address it may not load was refused");
    return false;
}

void WebBrowserEngine::webViewDidStartLoad(WpeWebView*) {
    indicatorView_.startAnimating();
}

void WebBrowserEngine::webViewDidFinishLoad(WpeWebView*, const std::string& address) {
    // willGoBack_ is not cleared here: after goBack it keeps hiding the browser on blank finishes
    // until open or a non-blank finish clears it.
    if (address == "about:blank")
        // Back to the blank start page hides the browser; another blank load shows it.
        show(!willGoBack_);
    else
        willGoBack_ = false;
    // Stopped on every finish that reaches the delegate; WpeWebView never reports a finish for a
    // failed load.
    indicatorView_.stopAnimating();
}

void WebBrowserEngine::webViewDidFailLoad(WpeWebView*) {
    indicatorView_.stopAnimating();
}
