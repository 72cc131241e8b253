/*
 * Keeps the observer and value of the last StartBarcodeScanner in one process-wide record shared
 * by every BarCode object. Preferences answer fixed values for three known keys.
 */
#include "components/barcode_scanner/barcode_scanner.h"

#include "platform/port/objc_bridge.h"
#include "platform/text/str.h"

namespace {

BarcodeScannerState g_state = {nullptr, 0};

// A null key never matches.
bool Is(const char* key, const char* name) {
    return key && Str_Cmp(key, name) == 0;
}
bool Known(const char* key) {
    return Is(key, "front_light") || Is(key, "vibrate") || Is(key, "play_beep");
}

}  // namespace

const BarcodeScannerState& BarcodeScanner_State() {
    return g_state;
}
void BarcodeScanner_Reset() {
    g_state = {nullptr, 0};
}

// Replaces any earlier observer and value.
int64_t BarCode::Start(CToy* observer, int64_t value) {
    // The scanner would answer the observer; it is checked for life before any answer.
    g_state = {observer, value};
    ObjC().Scanner_Stub(value, nullptr);
    return 1;
}

int64_t BarCode::SetPreferences(const char* key, const char*) {
    return Known(key) ? 1 : 0;
}

const char* BarCode::GetPreferences(const char* key) {
    return Known(key) ? "false" : "";
}
