// The "WebBrowser" component over a stand-in web view: what each method asks
// of the view, the inert table of a non-zero mode, history commands, and the
// reports of addresses reaching the observer of the last "OpenUrl".
#include "components/web_browser/web_browser.h"

#include <string>
#include <vector>

#include "components/component_fixture.h"
#include "platform/port/objc_bridge.h"

namespace {

// What the stand-in view was asked, one line per call.
std::vector<std::string> g_calls;
// The value Browser_Navigate returns. It becomes the answer of history commands that reach the
// view.
int g_navigateAnswer = 0;
// Browser_Create sets this to 1 and Browser_Show sets it to its flag. Browser_IsRunning reads it,
// which is what IsBrowserRun reports.
int g_running = 0;

// Holds a report delivered to the observer: its message number, the address from parameter 0 and
// the value from parameter 1.
struct Report {
    int message;
    std::string address;
    int32_t value;
};
std::vector<Report> g_reports;

void* RecorderCreate(const WChar*) {
    return Mem_Alloc(1);
}
int RecorderRelease(void* handle) {
    Mem_Free(handle);
    return 1;
}
// A null address is recorded as "(none)".
int RecorderOnMessage(void*, int message, _tagDISPPARAMS* params, _tagVARIANT*) {
    const char* address = Params_GetUtf8(params, 0);
    g_reports.push_back({message, address ? address : "(none)", Params_GetInt(params, 1)});
    return 1;
}

class WebBrowserTest : public componenttest::ComponentTest {
protected:
    void SetUp() override {
        ComponentTest::SetUp();
        g_calls.clear();
        g_reports.clear();
        g_navigateAnswer = 0;
        g_running = 0;
        // WebBrowser_Reset clears the stored observer and mode before registration, so reports
        // from an earlier test cannot reach this one.
        WebBrowser_Reset();
        ObjCBridge bridge = ObjC();
        bridge.Browser_Create = [](int64_t x, int64_t y, int64_t w, int64_t h) {
            g_calls.push_back("create " + std::to_string(x) + " " + std::to_string(y) + " " +
                              std::to_string(w) + " " + std::to_string(h));
            g_running = 1;
        };
        bridge.Browser_Open = [](const char* address) {
            g_calls.push_back("open " + std::string(address));
        };
        bridge.Browser_Navigate = [](const char* command) {
            g_calls.push_back("navigate " + std::string(command));
            return g_navigateAnswer;
        };
        bridge.Browser_Show = [](int flag) {
            g_calls.push_back("show " + std::to_string(flag));
            g_running = flag;
        };
        bridge.Browser_IsRunning = [] { return g_running; };
        bridge.Browser_Release = [] { g_calls.push_back("release"); };
        ObjC_Install(bridge);
        ASSERT_EQ(RegisterWebBrowserComponent(), 1);
        ASSERT_EQ(Component_Register(u"Recorder", RecorderCreate, RecorderRelease, nullptr, nullptr,
                                     nullptr, RecorderOnMessage, 0, nullptr, nullptr),
                  1);
    }
};

}  // namespace

// HandleCommandL 9 answers 1 without a view call. HandleCommandL 5 reaches the view as "navigate
// goBack" and answers the stub's 0.
TEST_F(WebBrowserTest, MethodsDriveTheViewAndAddressesReachTheObserver) {
    CScript* page = NewHost();
    EXPECT_EQ(Run(page, R"(
        web = pluginCreate("WebBrowser")
        observer = pluginCreate("Recorder")
        check{
          {"create", function() return pluginInvoke(web, "Create", 1, 2, 30, 40, 0) end, {1}},
          {"running", function() return pluginInvoke(web, "IsBrowserRun", 0) end, {1, nil, n = 2}},
          {"open", function() return pluginInvoke(web, "OpenUrl", "http://a.test/", observer, 77) end, {1}},
          {"unknown command", function() return pluginInvoke(web, "HandleCommandL", 9) end, {1}},
          {"go back without history", function() return pluginInvoke(web, "HandleCommandL", 5) end, {0}},
          {"resolve", function() return pluginInvoke(web, "SetUrlResolve", "a", "b", "c", "d", "e") end, {1}},
          {"download path", function() return pluginInvoke(web, "SetDownloadPath", "x") end, {1}},
          {"set cookie", function() return pluginInvoke(web, "SetCookie", "a", "b") end, {1}},
          {"remove cookie", function() return pluginInvoke(web, "RemoveCookie") end, {1}},
          {"get cookie", function() return pluginInvoke(web, "GetCookie", "a", "") end, {1, ""}},
          {"hide", function() return pluginInvoke(web, "ShowWebBrowser", 0) end, {1}},
          {"not running", function() return pluginInvoke(web, "IsBrowserRun", 0) end, {0, nil, n = 2}},
          {"release", function() return pluginInvoke(web, "Release") end, {1}},
        }
    )"),
              "");
    // The URL resolve, download path and cookie methods answer without asking the view anything.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"create 1 2 30 40", "open http://a.test/",
                                                 "navigate goBack", "show 0", "release"}));

    // Every report goes to the observer stored by OpenUrl, with message 77. The second argument
    // travels as parameter 1, for example 3 for the "next" address.
    WebBrowser_NotifyUrl("http://a.test/", 0);
    WebBrowser_NotifyUrl("http://a.test/next", 3);
    // An address longer than the report buffer is reported by its first bytes.
    const std::string long_address = "http://a.test/" + std::string(2000, 'x');
    WebBrowser_NotifyUrl(long_address.c_str(), 0);
    ASSERT_EQ(g_reports.size(), 3u);
    EXPECT_EQ(g_reports[0].message, 77);
    EXPECT_EQ(g_reports[0].address, "http://a.test/");
    EXPECT_EQ(g_reports[1].address, "http://a.test/next");
    EXPECT_EQ(g_reports[1].value, 3);
    // The long address is cut to its first kWebBrowserReportBytes bytes.
    EXPECT_EQ(g_reports[2].address, long_address.substr(0, kWebBrowserReportBytes));
}

TEST_F(WebBrowserTest, HistoryCommandsSendTheirTexts) {
    CToy* web = Create(u"WebBrowser");
    _tagVARIANT result;
    using componenttest::Long;
    ASSERT_EQ(Call(web, u"Create", {Long(0), Long(0), Long(10), Long(10), Long(0)}, &result), 1);
    g_calls.clear();
    g_navigateAnswer = 1;
    // Commands 4 to 8 map to refresh, goBack, goForward, canGoBack and canGoForward. Commands 3, 9
    // and -1 send nothing but still answer 1, like the forwarded ones, which answer the stub's 1.
    for (int64_t command : {4, 5, 6, 7, 8, 3, 9, -1}) {
        ASSERT_EQ(Call(web, u"HandleCommandL", {Long(command)}, &result), 1);
        EXPECT_EQ(result.llVal, 1) << command;
    }
    EXPECT_EQ(g_calls,
              (std::vector<std::string>{"navigate refresh", "navigate goBack", "navigate goForward",
                                        "navigate canGoBack", "navigate canGoForward"}));
}

// With mode 2, Create answers 0 and makes no view call. OpenUrl, IsBrowserRun, HandleCommandL and
// the cookie setters answer 0, while the rest keep their fixed answer of 1.
TEST_F(WebBrowserTest, ANonZeroModeMakesTheMethodsInert) {
    CScript* page = NewHost();
    EXPECT_EQ(Run(page, R"(
        web = pluginCreate("WebBrowser")
        observer = pluginCreate("Recorder")
        check{
          {"create", function() return pluginInvoke(web, "Create", 0, 0, 10, 10, 2) end, {0}},
          {"open", function() return pluginInvoke(web, "OpenUrl", "http://a.test/", observer, 5) end, {0}},
          {"running", function() return pluginInvoke(web, "IsBrowserRun", 0) end, {0, nil, n = 2}},
          {"command", function() return pluginInvoke(web, "HandleCommandL", 4) end, {0}},
          {"set cookie", function() return pluginInvoke(web, "SetCookie", "a", "b") end, {0}},
          {"remove cookie", function() return pluginInvoke(web, "RemoveCookie") end, {0}},
          {"show", function() return pluginInvoke(web, "ShowWebBrowser", 1) end, {1}},
          {"resolve", function() return pluginInvoke(web, "SetUrlResolve", "a", "b", "c", "d", "e") end, {1}},
          {"download path", function() return pluginInvoke(web, "SetDownloadPath", "x") end, {1}},
          {"get cookie", function() return pluginInvoke(web, "GetCookie", "a", "") end, {1, ""}},
          {"release", function() return pluginInvoke(web, "Release") end, {1}},
        }
    )"),
              "");
    // ShowWebBrowser answered 1, yet not even it reached the view.
    EXPECT_TRUE(g_calls.empty());
    // No "OpenUrl" stored an observer: nothing is reported.
    WebBrowser_NotifyUrl("http://a.test/", 0);
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(WebBrowserTest, AddressesTooLongToLoadAndTooFewArguments) {
    CToy* web = Create(u"WebBrowser");
    CToy* observer = Create(u"Recorder");
    using componenttest::Long;
    using componenttest::Object;
    using componenttest::Wide;
    _tagVARIANT result;
    std::u16string address = u"http://a.test/";
    // The address has 14 prefix characters plus kWebBrowserAddressBytes more, which exceeds the
    // load buffer.
    address.append(static_cast<size_t>(kWebBrowserAddressBytes), u'x');
    ASSERT_EQ(Call(web, u"OpenUrl", {Wide(address.c_str()), Object(observer), Long(1)}, &result),
              1);
    EXPECT_EQ(result.llVal, 1);
    EXPECT_TRUE(g_calls.empty());  // a cut address would name another page

    // Each entry names a method with arguments. The empty g_calls checked afterwards shows that
    // none reached the view.
    ExpectTooFewArgumentsDoNothing(
        web, {{u"Create", {Long(0), Long(0), Long(1), Long(1), Long(0)}},
              {u"OpenUrl", {Wide(u"http://a.test/"), Object(observer), Long(1)}},
              {u"HandleCommandL", {Long(4)}},
              {u"SetUrlResolve", {Wide(u"a"), Wide(u"b"), Wide(u"c"), Wide(u"d"), Wide(u"e")}},
              {u"SetDownloadPath", {Wide(u"a")}},
              {u"ShowWebBrowser", {Long(1)}},
              {u"GetCookie", {Wide(u"a"), Wide(u"")}}});
    // "SetCookie" with one text answers 0 rather than nothing.
    ASSERT_EQ(Call(web, u"SetCookie", {Wide(u"a")}, &result), 1);
    // The result carries a real long 0, so the type is checked as well as the value.
    EXPECT_EQ(result.type, kVarLong);
    EXPECT_EQ(result.llVal, 0);
    EXPECT_TRUE(g_calls.empty());
}
