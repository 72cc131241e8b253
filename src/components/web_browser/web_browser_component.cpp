/*
 * Serves the "WebBrowser" methods against a per-instance BrowserHandle, calling the shell's view
 * through the bridge's Browser_ entries. Create records the mode, and Working lets a method act
 * only while the mode is 0. OpenUrl also saves the observer and event id that WebBrowser_NotifyUrl
 * later reads from the file-wide g_report.
 */
#include "components/common/feature_component.h"
#include "components/web_browser/web_browser.h"
#include "platform/base/log.h"
#include "platform/base/mem.h"
#include "platform/port/objc_bridge.h"
#include "platform/text/str.h"

namespace {

// One per class while any instance lives.
struct BrowserHandle {
    // The fifth argument of the last Create; Working treats only 0 as live.
    int32_t mode;
    void* native;  // never set on this platform
};

// Who hears of the addresses, from the last "OpenUrl".
struct Report {
    CToy* observer = nullptr;
    int32_t eventId = 0;
    // One byte more than the longest report, for the terminator.
    char buffer[kWebBrowserReportBytes + 1] = {};
};
Report g_report;

// A null handle counts as not working.
bool Working(void* handle) {
    auto* browser = static_cast<BrowserHandle*>(handle);
    return browser && browser->mode == 0;
}

void SetLong(_tagVARIANT* result, int64_t value) {
    if (result) Variant_SetLong(result, value);
}

void* Create(const WChar*) {
    // The handle is zeroed, so its mode is 0 and the methods work even before "Create" is called.
    return Mem_Calloc(1, sizeof(BrowserHandle));
}

int Release(void* handle) {
    // Runs when the instance goes, whatever the mode was; the handle is freed after the view is
    // released.
    ObjC().Browser_Release();
    Mem_Free(handle);
    return 1;
}

int CreateView(void* handle, _tagDISPPARAMS* p, _tagVARIANT* result) {
    auto* browser = static_cast<BrowserHandle*>(handle);
    if (!browser) return 1;
    // The mode is stored before it is tested, so a later Create with 0 brings an inert handle back
    // to life.
    browser->mode = static_cast<int32_t>(Params_GetLong(p, 4));
    if (browser->mode != 0) {
        SetLong(result, 0);
        return 1;
    }
    ObjC().Browser_Create(Params_GetLong(p, 0), Params_GetLong(p, 1), Params_GetLong(p, 2),
                          Params_GetLong(p, 3));
    SetLong(result, 1);
    return 1;
}

int ReleaseView(void* handle, _tagDISPPARAMS*, _tagVARIANT* result) {
    if (Working(handle)) ObjC().Browser_Release();
    SetLong(result, 1);
    return 1;
}

int OpenUrl(void* handle, _tagDISPPARAMS* p, _tagVARIANT* result) {
    if (!Working(handle)) {
        SetLong(result, 0);
        return 1;
    }
    // The observer and event id are replaced before the length check, so even an address that is
    // too long changes who hears later reports.
    g_report.observer = static_cast<CToy*>(Params_GetObject(p, 1));
    g_report.eventId = Params_GetInt(p, 2);
    const WChar* address = Params_GetWStr(p, 0);
    // A missing address becomes "", which is short enough to load.
    char* text = WStr_ToUtf8Dup(address ? address : u"");
    if (text && Str_Len(text) <= kWebBrowserAddressBytes)
        ObjC().Browser_Open(text);
    else
        Sys_Log(kLogWarning, "WebBrowser: an address too long to load");
    Mem_Free(text);
    SetLong(result, 1);
    return 1;
}

int IsBrowserRun(void* handle, _tagDISPPARAMS*, _tagVARIANT* result) {
    SetLong(result, Working(handle) && ObjC().Browser_IsRunning() ? 1 : 0);
    return 1;
}

int HandleCommandL(void* handle, _tagDISPPARAMS* p, _tagVARIANT* result) {
    if (!Working(handle)) {
        SetLong(result, 0);
        return 1;
    }
    static const char* const kCommands[] = {"refresh", "goBack", "goForward", "canGoBack",
                                            "canGoForward"};
    const int64_t command = Params_GetLong(p, 0);
    // Commands outside 4 to 8 do nothing and answer 1. Inside the range, the command minus 4
    // indexes kCommands; for example, 6 picks "goForward".
    if (command < 4 || command > 8) {
        SetLong(result, 1);
        return 1;
    }
    SetLong(result, ObjC().Browser_Navigate(kCommands[command - 4]) ? 1 : 0);
    return 1;
}

int AnswerOne(void*, _tagDISPPARAMS*, _tagVARIANT* result) {
    SetLong(result, 1);
    return 1;
}

int ShowWebBrowser(void* handle, _tagDISPPARAMS* p, _tagVARIANT* result) {
    // Any nonzero flag is passed as 1.
    if (Working(handle)) ObjC().Browser_Show(Params_GetInt(p, 0) != 0 ? 1 : 0);
    SetLong(result, 1);
    return 1;
}

// Cookies are the web view's own: these keep their rows and change nothing.
int SetCookie(void* handle, _tagDISPPARAMS* p, _tagVARIANT* result) {
    // Answers 0 when the handle is inert or fewer than two texts were given.
    SetLong(result, Working(handle) && Feature_ArgCount(p) >= 2 ? 1 : 0);
    return 1;
}

int RemoveCookie(void* handle, _tagDISPPARAMS*, _tagVARIANT* result) {
    SetLong(result, Working(handle) ? 1 : 0);
    return 1;
}

int GetCookie(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    // The handle is not checked; the second argument is always given an empty text.
    Variant_SetWStr(&p->values[1], nullptr);
    SetLong(result, 1);
    return 1;
}

const ComponentMethod kTable[] = {
    {u"Create", CreateView, nullptr},
    {u"Release", ReleaseView, nullptr},
    {u"OpenUrl", OpenUrl, nullptr},
    {u"IsBrowserRun", IsBrowserRun, nullptr},
    {u"HandleCommandL", HandleCommandL, nullptr},
    {u"SetUrlResolve", AnswerOne, nullptr},
    {u"SetDownloadPath", AnswerOne, nullptr},
    {u"ShowWebBrowser", ShowWebBrowser, nullptr},
    {u"SetCookie", SetCookie, nullptr},
    {u"RemoveCookie", RemoveCookie, nullptr},
    {u"GetCookie", GetCookie, nullptr},
    {nullptr, nullptr, nullptr},
};
// The rows follow kTable order, Create through GetCookie.
const FeatureSignature kSignatures[] = {
    {"11111", 5},
    {"", 0},
    {"562", 3},
    {"2", 0, "o"},
    {"1", 1},
    {"55555", 5},
    {"5", 1},
    {"2", 1},
    // Fewer than two texts answer 0 rather than nothing.
    {"55", 0},
    {"", 0},
    {"55", 2, "io"},
};
const FeatureMethods kMethods = Feature_Methods(kTable, kSignatures);

}  // namespace

int RegisterWebBrowserComponent() {
    // Create and Release here make and free the BrowserHandle of each instance.
    return Feature_Register<kMethods>(u"WebBrowser", Create, Release, u"WebBrowser", u"1.0.0");
}

void WebBrowser_NotifyUrl(const char* address, int32_t value) {
    // Nothing is sent until an OpenUrl has named an observer with a nonzero event id.
    if (!g_report.observer || g_report.eventId == 0) return;
    // A longer address is reported by its first bytes, as many as fit.
    const int64_t length = address ? Str_Len(address) : 0;
    // The copy is capped at 1023 bytes. A 1500-byte address sends its first 1023 bytes; a null
    // address sends "".
    const int64_t n = length < kWebBrowserReportBytes ? length : kWebBrowserReportBytes;
    if (n > 0) Mem_Copy(g_report.buffer, address, static_cast<uint64_t>(n));
    g_report.buffer[n] = 0;
    _tagVARIANT values[2];
    Variant_SetUtf8(&values[0], g_report.buffer);
    Variant_SetInt(&values[1], value);
    // The list holds two values: the address first, then the value.
    _tagDISPPARAMS list{2, values};
    Feature_SendToObserver(g_report.observer, g_report.eventId, &list);
}

void WebBrowser_Reset() {
    // Also clears the buffer along with the observer and event id.
    g_report = Report{};
}
