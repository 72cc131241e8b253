/*
 * Forwards browser calls to the shared WebBrowserEngine and divides pixel rectangles by the stored
 * screen scale; the query, the release and the scale setter use existingInstance, so they never
 * make an engine.
 */
#include "shell/bridge/objc_browser.h"

#include "shell/services/web_browser/web_browser_engine.h"

namespace {

double g_scale = 1;

// The browser with the screen's scale; made on first use.
WebBrowserEngine* Browser() {
    WebBrowserEngine* browser = WebBrowserEngine::sharedInstance();
    // Reapplied on each call, so a scale set before the engine existed still reaches it.
    browser->setScale(g_scale);
    return browser;
}

}  // namespace

void objC_Browser_Create(int64_t x, int64_t y, int64_t width, int64_t height) {
    // With scale 2, a 200-pixel width becomes 100 points.
    Browser()->create(x / g_scale, y / g_scale, width / g_scale, height / g_scale);
}

void objC_Browser_Open(const char* address) {
    Browser()->open(address ? address : "");
}

int objC_Browser_Navigate(const char* command) {
    return Browser()->navigate(command ? command : "") ? 1 : 0;
}

void objC_Browser_Show(int flag) {
    Browser()->show(flag != 0);
}

int objC_Browser_IsRunning() {
    WebBrowserEngine* browser = WebBrowserEngine::existingInstance();
    return browser && browser->isRunning() ? 1 : 0;
}

void objC_Browser_Release() {
    // Nothing to release before a browser was ever made.
    if (WebBrowserEngine* browser = WebBrowserEngine::existingInstance()) browser->browserDel();
}

void objC_Browser_SetScale(double scale) {
    // Zero or negative scales become 1, so the divisions stay finite.
    g_scale = scale > 0 ? scale : 1;
    if (WebBrowserEngine* browser = WebBrowserEngine::existingInstance())
        browser->setScale(g_scale);
}
