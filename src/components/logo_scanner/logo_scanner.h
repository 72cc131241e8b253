#pragma once
// The "LogoScanner" component: a camera scanner for logos. This platform has
// no scanner: the calls are kept and answered as a device whose scanner
// never reports, so pages run unchanged.
//
//   0 "StartLogoScanner"  observer, value, type (2 needed) -> 1; kept for
//                         the scan that would answer
//   1 "SetSVM"            model file (virtual path inside the application
//                         root) -> 1
//   2 "SetPreferences"    key, value -> 1 for "front_light", "vibrate" and
//                         "play_beep", else 0
//   3 "GetPreferences"    key -> UTF-8 text: for "front_light" and "vibrate"
//                         "true" while the last start's type is 1 or 2,
//                         else "false"; "false" for "play_beep"; "" for any
//                         other key
#include <cstdint>

#include "platform/base/base_class.h"
#include "platform/text/wstr.h"

class CToy;

class _LogoScanner : public BaseClass {
public:
    virtual int64_t Start(CToy* observer, int64_t value, int64_t type) = 0;
    virtual int64_t SetSVM(const WChar* modelFile) = 0;
    virtual int64_t SetPreferences(const char* key, const char* value) = 0;
    // A text the component keeps.
    virtual const char* GetPreferences(const char* key) = 0;
};

// One per handle, no fields: the scanner's values are process-wide.
class LogoAndScanner : public _LogoScanner {
public:
    int64_t Start(CToy* observer, int64_t value, int64_t type) override;
    int64_t SetSVM(const WChar* modelFile) override;
    int64_t SetPreferences(const char* key, const char* value) override;
    const char* GetPreferences(const char* key) override;
};

// What the last "StartLogoScanner" kept (type 0 before any).
struct LogoScannerState {
    CToy* observer;
    int64_t value;
    int64_t type;
};
const LogoScannerState& LogoScanner_State();
// Back to no start (tests).
void LogoScanner_Reset();

// Registers the class (static, "LogoScanner", "1.0.0"); 1.
int RegisterLogoScannerComponent();
