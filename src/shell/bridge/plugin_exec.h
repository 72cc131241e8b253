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
// Shows the picker of the mode (0 date, 1 time) and later delivers
// {"status":"1","message":<text>} to the date-picker listener: the value the
// user confirmed, or on cancel the value shown when it opened. With a
// desktop window the picker is a zenity dialog; in a headless run with an
// input script it waits for the script's answer; otherwise it is cancelled
// at once. While the picker of a mode is open, asking again does nothing.
void objC_ShowDatePicker(int mode);
// Pickers wait for the input script's answer (headless runs with one).
void DatePicker_HoldForScript(bool held);
// The script's answer to the open picker of the mode: confirmed with a value
// ("yyyy-MM-dd" for a real day, "HH:mm:ss"), or cancelled. False when no
// picker of the mode waits or the value is not one the picker could show.
bool DatePicker_Answer(int mode, bool confirmed, const std::string& value);

// ---- Store pages ----
// Logs the product page of the store id (no store on the desktop).
void objC_OpenAppStorePage(int64_t storeId);
// The id of the last store page asked for, -1 when none (tests).
int64_t PluginExec_LastStorePage();

// Forgets listeners, pickers and the last store page (tests, shutdown).
void PluginExec_Reset();
