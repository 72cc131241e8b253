// The shell's web browser with a real web view (WPE WebKit, headless): pages
// from a loopback server render into the picture composed over the canvas at
// the browser's rectangle, every navigation reaches the page's observer in
// order, a hidden browser refuses loads, and going back to the blank start
// page hides it. Which addresses may load at all is a table of its own.
#include "shell/services/web_browser/web_browser_engine.h"

#include <functional>
#include <string>
#include <vector>

#include "components/component_fixture.h"
#include "components/web_browser/web_browser.h"
#include "platform/port/objc_bridge.h"
#include "shell/bridge/objc_browser.h"
#include "shell/services/web_browser/web_navigation_policy.h"
#include "shell/window/overlay_views.h"
#include "support/fake_geoclue.h"
#include "support/http_route_server.h"
#include "support/temp_root.h"

namespace {

std::vector<std::string> g_reports;

void* RecorderCreate(const WChar*) {
    return Mem_Alloc(1);
}
int RecorderRelease(void* handle) {
    Mem_Free(handle);
    return 1;
}
int RecorderOnMessage(void*, int, _tagDISPPARAMS* params, _tagVARIANT*) {
    const char* address = Params_GetUtf8(params, 0);
    g_reports.push_back(address ? address : "(none)");
    return 1;
}

// Waits for the event (the limit only ends a hang).
bool Until(const std::function<bool()>& done, int timeoutMs = testsupport::kDesktopServiceWaitMs) {
    return testsupport::IterateGLibUntil(
        [](void* data) { return (*static_cast<const std::function<bool()>*>(data))(); },
        const_cast<std::function<bool()>*>(&done), timeoutMs);
}

// The canvas (dark grey) with the shell's views composed over it.
constexpr int kCanvas = 64;
std::vector<uint8_t> Presented() {
    std::vector<uint8_t> rgba(kCanvas * kCanvas * 4, 0);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = rgba[i + 1] = rgba[i + 2] = 40;
        rgba[i + 3] = 255;
    }
    OverlayViews_Compose(rgba.data(), kCanvas, kCanvas);
    return rgba;
}
bool PixelIs(const std::vector<uint8_t>& rgba, int x, int y, int r, int g, int b) {
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * kCanvas + x) * 4];
    auto near = [](int a, int e) { return a >= e - 3 && a <= e + 3; };
    return near(p[0], r) && near(p[1], g) && near(p[2], b);
}

std::string Page(const std::string& colour, const std::string& script = "") {
    return testsupport::HttpRouteServer::Response(
        200,
        "<html><body style='margin:0;background:" + colour + "'>" +
            (script.empty() ? "" : "<script>" + script + "</script>") + "</body></html>",
        "Content-Type: text/html\r\n");
}

class WebBrowserEngineTest : public componenttest::ComponentTest {
protected:
    void SetUp() override {
        ComponentTest::SetUp();
        g_reports.clear();
        WebBrowser_Reset();
        ObjCBridge bridge = ObjC();
        bridge.Browser_Create = objC_Browser_Create;
        bridge.Browser_Open = objC_Browser_Open;
        bridge.Browser_Navigate = objC_Browser_Navigate;
        bridge.Browser_Show = objC_Browser_Show;
        bridge.Browser_IsRunning = objC_Browser_IsRunning;
        bridge.Browser_Release = objC_Browser_Release;
        ObjC_Install(bridge);
        objC_Browser_SetScale(1);
        ASSERT_EQ(RegisterWebBrowserComponent(), 1);
        ASSERT_EQ(Component_Register(u"Recorder", RecorderCreate, RecorderRelease, nullptr, nullptr,
                                     nullptr, RecorderOnMessage, 0, nullptr, nullptr),
                  1);
        ASSERT_TRUE(server_.ok());
        if (!WpeWebView::canStart())
            GTEST_SKIP() << "the WPE web engine (libWPEBackend-fdo-1.0) cannot start here";
        engine_ = WebBrowserEngine::sharedInstance();
    }
    void TearDown() override {
        if (engine_) engine_->reset();
        ComponentTest::TearDown();
    }

    // Makes the page's browser at (8, 8, 32, 32) and a recorder as observer.
    CScript* OpenPage() {
        CScript* page = NewHost();
        EXPECT_EQ(Run(page, R"(
            web = pluginCreate("WebBrowser")
            observer = pluginCreate("Recorder")
            check{{"create", function() return pluginInvoke(web, "Create", 8, 8, 32, 32, 0) end, {1}}}
        )"),
                  "");
        return page;
    }
    std::string Open(CScript* page, const std::string& address) {
        return Eval(page, "pluginInvoke(web, 'OpenUrl', '" + address + "', observer, 9)");
    }
    bool Finished(const std::string& address) {
        return Until([&] {
            return engine_->webView() && engine_->webView()->address() == address &&
                   !engine_->indicatorAnimating();
        });
    }

    testsupport::HttpRouteServer server_;
    WebBrowserEngine* engine_ = nullptr;
};

}  // namespace

TEST_F(WebBrowserEngineTest, APageRendersAtItsRectangleAndItsNavigationsAreReported) {
    // The red page asks for the next one once it has been drawn; the next
    // one has no content, so the red page stays.
    server_.On("/red", [](const testsupport::HttpRouteServer::Request&, int) {
        return Page("#ff0000",
                    "requestAnimationFrame(function() { setTimeout(function() {"
                    " location.href = '/next'; }, 50); });");
    });
    server_.On("/next", [](const testsupport::HttpRouteServer::Request&, int) {
        return testsupport::HttpRouteServer::Response(204, "");
    });
    CScript* page = OpenPage();
    EXPECT_EQ(Open(page, server_.Url("/red")), "1");
    ASSERT_TRUE(Until([] { return PixelIs(Presented(), 24, 24, 255, 0, 0); }))
        << "the red page never showed";
    ASSERT_TRUE(Until([] { return g_reports.size() >= 2; }));
    EXPECT_EQ(g_reports, (std::vector<std::string>{server_.Url("/red"), server_.Url("/next")}));
    // The view covers its rectangle only, and the engine's picture around it.
    const std::vector<uint8_t> shown = Presented();
    EXPECT_TRUE(PixelIs(shown, 8, 8, 255, 0, 0));
    EXPECT_TRUE(PixelIs(shown, 39, 39, 255, 0, 0));
    EXPECT_TRUE(PixelIs(shown, 7, 24, 40, 40, 40));
    EXPECT_TRUE(PixelIs(shown, 40, 24, 40, 40, 40));
    EXPECT_EQ(Eval(page, "pluginInvoke(web, 'IsBrowserRun', 0)"), "1");
}

// A touched page takes the keyboard: typed text and the return key reach
// its form, which the page then sends. A touch outside gives the keyboard
// back to the engine.
TEST_F(WebBrowserEngineTest, ATouchedPageTakesTypedTextAndKeys) {
    server_.On("/form", [](const testsupport::HttpRouteServer::Request&, int) {
        return testsupport::HttpRouteServer::Response(
            200,
            "<html><head><meta charset='utf-8'></head><body style='margin:0'><form action='/typed'>"
            "<input name='q' autofocus onfocus=\"document.title='F'\" style='width:32px;height:32px;border:0'></form></body></html>",
            "Content-Type: text/html\r\n");
    });
    CScript* page = OpenPage();
    EXPECT_EQ(Open(page, server_.Url("/form")), "1");
    ASSERT_TRUE(Finished(server_.Url("/form")));
    // Input reaches a page once it is drawn.
    ASSERT_TRUE(Until([this] { return engine_->webView()->framesShown() > 0; }));
    EXPECT_EQ(OverlayViews_KeyboardView(), nullptr);
    ASSERT_TRUE(OverlayViews_RouteTouch(OverlayTouch::kDown, 20, 20));
    ASSERT_TRUE(OverlayViews_RouteTouch(OverlayTouch::kUp, 20, 20));
    OverlayView* keyboard = OverlayViews_KeyboardView();
    ASSERT_EQ(keyboard, engine_->webView());
    // The field has the page's focus once it is drawn.
    ASSERT_TRUE(Until([this] { return engine_->webView()->title() == "F"; }));
    keyboard->overlayText("go\xC3\xA9");
    keyboard->overlayKey(0xff0d, true, 0);  // Return
    keyboard->overlayKey(0xff0d, false, 0);
    EXPECT_TRUE(Finished(server_.Url("/typed?q=go%C3%A9")))
        << engine_->webView()->address();
    EXPECT_FALSE(OverlayViews_RouteTouch(OverlayTouch::kDown, 2, 2));
    OverlayViews_RouteTouch(OverlayTouch::kUp, 2, 2);
    EXPECT_EQ(OverlayViews_KeyboardView(), nullptr);
}

TEST_F(WebBrowserEngineTest, AHiddenBrowserShowsTheCanvasAndRefusesLoadsUntilShownAgain) {
    server_.On("/green",
               [](const testsupport::HttpRouteServer::Request&, int) { return Page("#00ff00"); });
    server_.On("/blue",
               [](const testsupport::HttpRouteServer::Request&, int) { return Page("#0000ff"); });
    CScript* page = OpenPage();
    EXPECT_EQ(Open(page, server_.Url("/green")), "1");
    ASSERT_TRUE(Until([] { return PixelIs(Presented(), 24, 24, 0, 255, 0); }));

    EXPECT_EQ(Eval(page, "pluginInvoke(web, 'ShowWebBrowser', 0)"), "1");
    EXPECT_EQ(Eval(page, "pluginInvoke(web, 'IsBrowserRun', 0)"), "0");
    EXPECT_TRUE(PixelIs(Presented(), 24, 24, 40, 40, 40));
    g_reports.clear();
    EXPECT_EQ(Open(page, server_.Url("/blue")), "1");
    ASSERT_TRUE(Until([] { return !g_reports.empty(); }));
    EXPECT_EQ(g_reports[0], server_.Url("/blue"));
    EXPECT_EQ(server_.CountOf("/blue"), 0);
    EXPECT_EQ(engine_->webView()->address(), server_.Url("/green"));

    // Shown again, the same view reports and loads as before.
    EXPECT_EQ(Eval(page, "pluginInvoke(web, 'ShowWebBrowser', 1)"), "1");
    EXPECT_TRUE(PixelIs(Presented(), 24, 24, 0, 255, 0));
    g_reports.clear();
    EXPECT_EQ(Open(page, server_.Url("/blue")), "1");
    ASSERT_TRUE(Until([] { return PixelIs(Presented(), 24, 24, 0, 0, 255); }));
    EXPECT_EQ(g_reports, (std::vector<std::string>{server_.Url("/blue")}));
}

TEST_F(WebBrowserEngineTest, GoingBackToTheBlankStartHidesTheBrowser) {
    server_.On("/green",
               [](const testsupport::HttpRouteServer::Request&, int) { return Page("#00ff00"); });
    CScript* page = OpenPage();
    // A blank page loaded on its own keeps the browser shown.
    EXPECT_EQ(Open(page, "about:blank"), "1");
    ASSERT_TRUE(Finished("about:blank"));
    EXPECT_TRUE(engine_->isRunning());
    EXPECT_EQ(Eval(page, "pluginInvoke(web, 'HandleCommandL', 7)"), "0");
    EXPECT_EQ(Eval(page, "pluginInvoke(web, 'HandleCommandL', 5)"), "0");
    EXPECT_FALSE(engine_->willGoBack());

    EXPECT_EQ(Open(page, server_.Url("/green")), "1");
    ASSERT_TRUE(Until([this] {
        return PixelIs(Presented(), 24, 24, 0, 255, 0) && !engine_->indicatorAnimating();
    }));
    EXPECT_EQ(Eval(page, "pluginInvoke(web, 'HandleCommandL', 7)"), "1");
    EXPECT_EQ(Eval(page, "pluginInvoke(web, 'HandleCommandL', 5)"), "1");
    ASSERT_TRUE(Until([this] { return !engine_->isRunning(); }));
    EXPECT_EQ(engine_->webView()->address(), "about:blank");
    EXPECT_EQ(Eval(page, "pluginInvoke(web, 'IsBrowserRun', 0)"), "0");
    EXPECT_EQ(Eval(page, "pluginInvoke(web, 'HandleCommandL', 8)"), "1");

    // Released, the view goes; the next Create makes a new one.
    EXPECT_EQ(Eval(page, "pluginInvoke(web, 'Release')"), "1");
    EXPECT_EQ(engine_->webView(), nullptr);
    EXPECT_EQ(Eval(page, "pluginInvoke(web, 'Create', 0, 0, 16, 16, 0)"), "1");
    ASSERT_NE(engine_->webView(), nullptr);
    EXPECT_EQ(engine_->webView()->address(), "");
}

TEST(WebNavigationPolicyTest, OnlyWebPagesBlankPagesAndFilesInsideTheRootLoad) {
    testsupport::TempRoot root;
    root.write("app/page.html", "<html></html>");
    root.write("outside.html", "<html></html>");
    const std::string app = root.file("app");
    const struct {
        std::string address;
        bool allowed;
    } cases[] = {
        {"http://example.test/", true},
        {"HTTPS://example.test/a?b", true},
        {"about:blank", true},
        {"about:blank#top", true},
        {"about:config", false},
        {"file://" + app + "/page.html", true},
        {"file://" + app + "/../outside.html", false},
        {"file://" + root.file("outside.html"), false},
        {"file://" + app + "/missing.html", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"data:text/html,<p>", false},
        {"ftp://example.test/", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WebNavigation_Allowed(c.address, app), c.allowed) << c.address;
    // Without an application root no file loads.
    EXPECT_FALSE(WebNavigation_Allowed("file://" + app + "/page.html", ""));
}

TEST_F(WebBrowserEngineTest, WhatTheViewCannotShowIsNotDownloaded) {
    server_.On("/green",
               [](const testsupport::HttpRouteServer::Request&, int) { return Page("#00ff00"); });
    server_.On("/file.bin", [](const testsupport::HttpRouteServer::Request&, int) {
        return testsupport::HttpRouteServer::Response(
            200, std::string(4096, 'x'),
            "Content-Type: application/octet-stream\r\n"
            "Content-Disposition: attachment; filename=file.bin\r\n");
    });
    CScript* page = OpenPage();
    EXPECT_EQ(Open(page, server_.Url("/green")), "1");
    ASSERT_TRUE(Until([this] {
        return PixelIs(Presented(), 24, 24, 0, 255, 0) && !engine_->indicatorAnimating();
    }));
    EXPECT_EQ(Open(page, server_.Url("/file.bin")), "1");
    // The page stays as it was: the view shows the address it had again once
    // it has refused the answer (on a busy machine that comes a moment after
    // the request).
    EXPECT_TRUE(Until([this] {
        return server_.CountOf("/file.bin") == 1 && !engine_->indicatorAnimating() &&
               engine_->webView()->address() == server_.Url("/green");
    })) << engine_->webView()->address();
    EXPECT_TRUE(PixelIs(Presented(), 24, 24, 0, 255, 0));
}
