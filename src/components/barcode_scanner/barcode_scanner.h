#pragma once
// The "BarcodeScanner" component: a camera scanner for bar codes. This
// platform has no scanner: the calls are kept and answered as a device whose
// scanner never reports, so pages run unchanged.
//
//   0 "StartBarcodeScanner"  observer, value -> 1; kept for the scan that
//                            would answer
//   1 "SetPreferences"       key, value -> 1 for "front_light", "vibrate"
//                            and "play_beep", else 0
//   2 "GetPreferences"       key -> UTF-8 text: "false" for those three
//                            keys, "" for any other
#include <cstdint>

#include "platform/base/base_class.h"

class CToy;

class _BarcodeScanner : public BaseClass {
public:
    virtual int64_t Start(CToy* observer, int64_t value) = 0;
    virtual int64_t SetPreferences(const char* key, const char* value) = 0;
    // A text the component keeps.
    virtual const char* GetPreferences(const char* key) = 0;
};

// One per handle, no fields: the scanner's values are process-wide.
class BarCode : public _BarcodeScanner {
public:
    int64_t Start(CToy* observer, int64_t value) override;
    int64_t SetPreferences(const char* key, const char* value) override;
    const char* GetPreferences(const char* key) override;
};

// What the last "StartBarcodeScanner" kept.
struct BarcodeScannerState {
    CToy* observer;
    int64_t value;
};
const BarcodeScannerState& BarcodeScanner_State();
void BarcodeScanner_Reset();

// Registers the class (static, "BarcodeScanner", "1.0.0"); 1.
int RegisterBarcodeScannerComponent();
