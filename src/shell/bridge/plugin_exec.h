#pragma once
// The native service dispatcher behind the script function LuaToJavaExec:
// objC_PluginExec answers (service, action) at once with a text and delivers
// late answers (store purchase, date choice, push registration) through the
// native callback registry by callback name, always on the main thread at
// the next frame, never inside the call that asked.
//
// Services of the desktop shell: "Upay" (nothing), "iap" (the store refuses
// payments: "IAP Disabled"), "Util" (date and time pickers answered by a
// responder, storage size, store pages logged, WLAN name, real screen size),
// "KeyChainUtils" (the keychain; its value is never logged), "Umeng" (logged)
// and "Umpush" (no push token is registered here).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The dispatcher; its answer is valid until the next call.
const char* objC_PluginExec(const char* service, const char* action, const char* parameters,
                            int64_t element, const char* callback);
// A list parameter such as ['a','b']: the first two and last two characters
// dropped, the rest split at "','". Empty for a text shorter than four
// characters.
std::vector<std::string> objC_ParseParamList(const std::string& text);
// A single value such as ['a']: the first two and last two characters
// dropped; empty for a text shorter than four characters.
std::string PluginExec_SingleValue(const std::string& text);

// ---- Date and time pickers ----
// What the user did with a picker: confirmed a value ("确定") or cancelled.
struct DatePickerAnswer {
    bool confirmed = false;
    std::string value;  // "yyyy-MM-dd" (mode 0) or "HH:mm:ss" (mode 1)
};
// mode, the value shown when the picker opens -> the user's answer.
using DatePickerResponder = std::function<DatePickerAnswer(int mode, const std::string& shown)>;
// The host's responder; without one every picker is cancelled.
void DatePicker_SetResponder(DatePickerResponder responder);
// Shows the picker of the mode (0 date, 1 time) and delivers
// {"status":"1","message":<text>} to the date-picker listener at the next
// frame: the confirmed value, or on cancel the value shown when it opened.
void objC_ShowDatePicker(int mode);

// ---- Store pages ----
// Logs the product page of the store id (no store on the desktop).
void objC_OpenAppStorePage(int64_t storeId);
// The id of the last store page asked for, -1 when none (tests).
int64_t PluginExec_LastStorePage();

// Forgets listeners, pickers and the last store page (tests, shutdown).
void PluginExec_Reset();
