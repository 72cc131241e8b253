#pragma once
// The shell's web browser behind the "WebBrowser" component: one shared
// object for the life of the process, owning the web view (wpe_web_view.h)
// and its loading indicator, and the web view's delegate.
//
// The view is shown over the canvas while the browser runs (isRunning);
// every navigation is reported to the engine (WebBrowser_NotifyUrl) and
// allowed only while it runs and only to an address the navigation policy
// accepts (web_navigation_policy.h). A view hidden and shown again keeps
// reporting and filtering its loads. Going back to a blank page hides the
// browser; any other blank load shows it. Main thread.
#include <memory>
#include <string>

#include "shell/services/web_browser/activity_indicator.h"
#include "shell/services/web_browser/wpe_web_view.h"

class WebBrowserEngine : public WpeWebViewDelegate {
public:
    // Made on first use (with an off-screen web view), kept for the process.
    static WebBrowserEngine* sharedInstance();
    // The object when it was made, else null (nothing is started).
    static WebBrowserEngine* existingInstance();

    // Makes the web view when there is none, places it (points; below a
    // status bar when the drawing view has one) and shows the browser.
    void create(double x, double y, double width, double height);
    // Loads the address; a load started by going back is over.
    void open(const std::string& address);
    // "goBack", "canGoBack", "canGoForward", "goForward" or "refresh": YES
    // when done (or possible); anything else NO.
    bool navigate(const std::string& command);
    // Shows the browser (puts the view over the canvas) when it is not
    // running, hides it when it is; isRunning follows the flag.
    void show(bool flag);
    // Loads a blank page, drops the delegate and releases the web view;
    // isRunning keeps its value.
    void browserDel();

    bool isRunning() const { return isRunning_; }
    bool willGoBack() const { return willGoBack_; }
    bool indicatorAnimating() const { return indicatorView_.isAnimating(); }
    // Pixels per point of the screen.
    void setScale(double scale);
    // The web view, or null after a release (tests).
    WpeWebView* webView() const { return webView_.get(); }
    // The shell's shutdown: the view goes, nothing runs.
    void reset();

    bool webViewShouldStartLoad(WpeWebView* view, const std::string& address) override;
    void webViewDidStartLoad(WpeWebView* view) override;
    void webViewDidFinishLoad(WpeWebView* view, const std::string& address) override;
    void webViewDidFailLoad(WpeWebView* view) override;

private:
    WebBrowserEngine();
    // A new web view with the settings every view gets, when there is none.
    void makeWebView();
    void placeIndicator();

    std::unique_ptr<WpeWebView> webView_;
    ActivityIndicator indicatorView_;
    bool isRunning_ = false;
    bool willGoBack_ = false;
    double scale_ = 1;
};
