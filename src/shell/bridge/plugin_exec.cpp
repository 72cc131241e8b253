#include "shell/bridge/plugin_exec.h"

#include <cstdio>
#include <cstdlib>

#include "platform/base/log.h"
#include "platform/base/mem.h"
#include "platform/json/json.h"
#include "platform/text/str.h"
#include "platform/text/str_format.h"
#include "platform/time/clock.h"
#include "platform/time/date_record.h"
#include "script_api/native/native_callbacks.h"
#include "shell/bridge/objc_device.h"
#include "shell/start/child_process.h"
#include "shell/start/host_state.h"
#include "shell/start/main_thread_queue.h"

namespace {

// The listeners' callback names, kept whole whatever their length: the
// answer must come back under the exact name the script registered.
struct Listeners {
    std::string push;
    std::string purchase;
    std::string datePicker;
};
Listeners g_listeners;
std::string g_answer;
std::string g_umengName;
int64_t g_lastStorePage = -1;
// Pickers wait for the input script's answer (headless runs with one).
bool g_pickersHeld = false;

// A date or time picker, made on first use and kept.
struct DatePickerViewController {
    bool made = false;
    bool open = false;   // shown and not yet answered
    int64_t date = 0;    // the chosen moment, system seconds
    std::string chosen;  // the value last confirmed, shown from then on
    std::string initDate;
    std::string resultDate;
};
DatePickerViewController g_pickers[2];

// Delivers the text to the listener at the next frame, when the listener
// holds a name of at least two characters.
void Answer(const std::string& listener, const std::string& text) {
    if (listener.size() < 2) return;
    MainQueue_Post([listener, text] { NativeCbNotify(listener.c_str(), text.c_str()); });
}

// A JSON object of text members, in the order given.
std::string JsonText(std::initializer_list<std::pair<const char*, std::string>> members,
                     bool formatted = false) {
    JsonItem* object = Json_CreateObject();
    if (!object) return std::string();
    for (const auto& member : members)
        Json_AddItemToObject(object, member.first, Json_CreateString(member.second.c_str()));
    char* text = formatted ? Json_PrintFormatted(object) : Json_PrintCompact(object);
    Json_Delete(object);
    std::string out = text ? text : "";
    Mem_Free(text);
    return out;
}

std::string FormatDate(int64_t seconds, int mode) {
    DateRecord date{};
    char text[32] = "";
    if (Date_Split(seconds, &date)) {
        if (mode == 0)
            Str_NFormat(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
        else
            Str_NFormat(text, sizeof text, "%02d:%02d:%02d", date.hour, date.minute, date.second);
    }
    return text;
}

// ---- "iap": the store refuses payments on the desktop ----
void StoreOrderAgent_Purchase(const std::string& productId) {
    Sys_Log(kLogInfo, "requestProduct:%s", productId.c_str());
    if (productId.empty()) {
        Answer(g_listeners.purchase,
               JsonText({{"requestState", "failed"}, {"err", "productId is nil"}}));
        return;
    }
    Answer(g_listeners.purchase, JsonText({{"requestState", "failed"}, {"err", "IAP Disabled"}}));
}

// ---- "Umpush": no push client here; switching off still answers ----
void uMengPush_getAndSetToken(const std::string& text) {
    Answer(g_listeners.push, JsonText({{"message", text}}));
}

void uMengPush_SetEnable(const std::string& parameters) {
    Sys_Log(kLogInfo, "setPushEnable %s", parameters.c_str());
    if (parameters == "[1]") {
        Sys_Log(kLogInfo, "push notifications are not available: no token registered");
        return;
    }
    uMengPush_getAndSetToken("UnregisterCallback;0;0;0;0");
}

std::string RealScreenSize(bool width) {
    const char* model = objC_GetDeviceModel();
    double scale = model && Str_Cmp(model, "iphone 6Plus") == 0 ? 3.0 : 1.0;
    // The desktop window shows no status bar: the whole height counts.
    double value = scale * (width ? objC_GetScreenWidth() : objC_GetScreenHeight());
    char number[32];
    Str_NFormat(number, sizeof number, "%0.f", value);
    return JsonText({{"message", number}, {"status", "0"}}, true);
}

const std::string& Util(const std::string& action, const std::string& parameters,
                        const std::string& callback) {
    g_answer.clear();
    if (action == "setDateOrTimeListen") {
        g_listeners.datePicker = callback;
    } else if (action == "getDate") {
        objC_ShowDatePicker(0);
    } else if (action == "getTime") {
        objC_ShowDatePicker(1);
    } else if (action == "getStorageSize") {
        const char* text = objC_getStorageSize(parameters.c_str());
        g_answer = text ? text : "";
    } else if (action == "gotoAppStore") {
        std::vector<std::string> list = objC_ParseParamList(parameters);
        int64_t id = list.empty() ? 0 : std::strtoll(list[0].c_str(), nullptr, 10);
        // No rating alert on the desktop: the page it would offer is logged.
        objC_OpenAppStorePage(id);
    } else if (action == "appRecommend") {
        objC_OpenAppStorePage(std::strtoll(parameters.c_str(), nullptr, 10));
    } else if (action == "getCurrentWifiSSID") {
        const char* ssid = objC_GetCurrentWifiSSID();
        g_answer = ssid ? ssid : "";
    } else if (action == "getRealScreenWidth") {
        g_answer = RealScreenSize(true);
    } else if (action == "getRealScreenHeight") {
        g_answer = RealScreenSize(false);
    }
    return g_answer;
}

const std::string& KeyChain(const std::string& action, const std::string& parameters) {
    g_answer.clear();
    if (action == "Write") {
        g_answer = objC_KeychainWrite(parameters.c_str()) ? "true" : "false";
    } else if (action == "Read") {
        const char* value = objC_KeychainRead();
        g_answer = value ? value : "";
    } else if (action == "Delete") {
        g_answer = objC_KeychainDelete() ? "true" : "false";
    }
    return g_answer;
}

const std::string& Umpush(const std::string& action, const std::string& parameters,
                          const std::string& callback) {
    g_answer.clear();
    if (action == "setListen") {
        g_listeners.push = callback;
    } else if (action == "setPushEnable") {
        uMengPush_SetEnable(parameters);
    } else if (action == "setTags" || action == "setAlias") {
        std::vector<std::string> list = objC_ParseParamList(parameters);
        Sys_Log(kLogInfo, "%s %s failed: no push client", action.c_str(),
                list.empty() ? "" : list[0].c_str());
    }
    return g_answer;
}

}  // namespace

std::vector<std::string> objC_ParseParamList(const std::string& text) {
    std::vector<std::string> out;
    if (text.size() < 4) return out;
    std::string inner = text.substr(2, text.size() - 4);
    size_t start = 0;
    for (;;) {
        size_t at = inner.find("','", start);
        out.push_back(
            inner.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 3;
    }
    return out;
}

std::string PluginExec_SingleValue(const std::string& text) {
    return text.size() < 4 ? std::string() : text.substr(2, text.size() - 4);
}

const char* objC_PluginExec(const char* serviceText, const char* actionText,
                            const char* parameterText, int64_t, const char* callbackText) {
    std::string service = serviceText ? serviceText : "";
    std::string action = actionText ? actionText : "";
    std::string parameters = parameterText ? parameterText : "";
    std::string callback = callbackText ? callbackText : "";
    // The keychain's parameter is the secret itself: never logged.
    Sys_Log(kLogInfo, "callbackId------%s,%s,%s,%s", service.c_str(), action.c_str(),
            service == "KeyChainUtils" ? "(hidden)" : parameters.c_str(), callback.c_str());
    g_answer.clear();
    if (service == "iap") {
        if (action == "purchase") {
            g_listeners.purchase = callback;
            std::string productId = PluginExec_SingleValue(parameters);
            Sys_Log(kLogInfo, "temp value:%s", productId.c_str());
            StoreOrderAgent_Purchase(productId);
        }
        return g_answer.c_str();
    }
    if (service == "Util") return Util(action, parameters, callback).c_str();
    if (service == "KeyChainUtils") return KeyChain(action, parameters).c_str();
    if (service == "Umpush") return Umpush(action, parameters, callback).c_str();
    if (service == "Umeng") {
        if (action == "onPageStart" || action == "onPageEnd" || action == "onEvent" ||
            action == "onEventBegin" || action == "onEventEnd") {
            g_umengName = PluginExec_SingleValue(parameters);
            Sys_Log(kLogInfo, "Umeng------%s,%s,%s", service.c_str(), action.c_str(),
                    g_umengName.c_str());
        }
        return g_answer.c_str();
    }
    return g_answer.c_str();  // "Upay" and anything unknown
}

namespace {

const char kZenity[] = "zenity";

// A picker's value as the picker itself writes it: "yyyy-MM-dd" for a real
// day (mode 0) or "HH:mm:ss" (mode 1); empty for any other text.
std::string PickerValue(int mode, const std::string& text) {
    int a = 0, b = 0, c = 0, used = 0;
    if (std::sscanf(text.c_str(), mode == 0 ? "%4d-%2d-%2d%n" : "%2d:%2d:%2d%n", &a, &b, &c,
                    &used) != 3 ||
        static_cast<size_t>(used) != text.size())
        return std::string();
    char out[32];
    if (mode == 0) {
        static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        bool leap = (a % 4 == 0 && a % 100 != 0) || a % 400 == 0;
        if (a < 1 || b < 1 || b > 12 || c < 1 || c > kDays[b - 1] || (b == 2 && c == 29 && !leap))
            return std::string();
        Str_NFormat(out, sizeof out, "%04d-%02d-%02d", a, b, c);
    } else {
        if (a < 0 || a > 23 || b < 0 || b > 59 || c < 0 || c > 59) return std::string();
        Str_NFormat(out, sizeof out, "%02d:%02d:%02d", a, b, c);
    }
    return out;
}

// The answer of the open picker: the confirmed value ("确定"), or on cancel
// the value it showed when it opened.
void FinishPicker(int mode, bool confirmed, const std::string& value) {
    DatePickerViewController& picker = g_pickers[mode];
    picker.open = false;
    std::string text;
    if (confirmed) {
        picker.resultDate = value;
        text = picker.resultDate;
        picker.initDate = picker.chosen = picker.resultDate;
    } else {
        text = picker.initDate;
    }
    std::string reply = JsonText({{"status", "1"}, {"message", text}});
    Sys_Log(kLogInfo, "%s", reply.c_str());
    Sys_Log(kLogInfo, "callBackId:%s", g_listeners.datePicker.c_str());
    Answer(g_listeners.datePicker, reply);
}

// The desktop's picker: zenity's calendar for a day, its entry holding the
// shown time for a time (zenity has no time picker); a time that is not
// "HH:mm:ss" counts as a cancel. The texts are the shell's own, never a
// page's.
bool OpenZenityPicker(int mode, const std::string& shown) {
    std::vector<std::string> argv;
    if (mode == 0) {
        int y = 0, m = 0, d = 0;
        std::sscanf(shown.c_str(), "%4d-%2d-%2d", &y, &m, &d);
        argv = {kZenity, "--calendar", "--title=Date", "--text=Choose a day",
                "--date-format=%Y-%m-%d", "--year=" + std::to_string(y),
                "--month=" + std::to_string(m), "--day=" + std::to_string(d)};
    } else {
        argv = {kZenity, "--entry", "--title=Time", "--text=Time (HH:mm:ss)",
                "--entry-text=" + shown};
    }
    return ChildProcess_Start(argv, std::string(), true, [mode](const ChildResult& r) {
        std::string line = r.output;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        std::string value = PickerValue(mode, line);
        FinishPicker(mode, r.exited && r.status == 0 && !value.empty(), value);
    });
}

}  // namespace

void objC_ShowDatePicker(int mode) {
    if (mode != 0 && mode != 1) return;
    DatePickerViewController& picker = g_pickers[mode];
    // The sheet of that mode is showing already: it answers once.
    if (picker.open) return;
    if (!picker.made) {
        picker.made = true;
        picker.date = Sys_Time();
    }
    picker.initDate = picker.resultDate =
        picker.chosen.empty() ? FormatDate(picker.date, mode) : picker.chosen;
    picker.open = true;
    if (Host_HasDesktopWindow() && ChildProcess_OnPath(kZenity) &&
        OpenZenityPicker(mode, picker.initDate))
        return;
    if (g_pickersHeld) return;
    // Nobody to show it to: cancelled, as by a user who closes it at once.
    FinishPicker(mode, false, std::string());
}

void DatePicker_HoldForScript(bool held) { g_pickersHeld = held; }

bool DatePicker_Answer(int mode, bool confirmed, const std::string& value) {
    if (mode != 0 && mode != 1) return false;
    DatePickerViewController& picker = g_pickers[mode];
    if (!g_pickersHeld || !picker.open) return false;
    std::string chosen = confirmed ? PickerValue(mode, value) : std::string();
    if (confirmed && chosen.empty()) return false;
    FinishPicker(mode, confirmed, chosen);
    return true;
}

void objC_OpenAppStorePage(int64_t storeId) {
    g_lastStorePage = storeId;
    Sys_Log(kLogInfo, "no store on this platform: product page id=%lld",
            static_cast<long long>(storeId));
}

int64_t PluginExec_LastStorePage() {
    return g_lastStorePage;
}

void PluginExec_Reset() {
    g_listeners = Listeners{};
    g_answer.clear();
    g_umengName.clear();
    g_lastStorePage = -1;
    g_pickersHeld = false;
    for (DatePickerViewController& picker : g_pickers) picker = DatePickerViewController{};
}
