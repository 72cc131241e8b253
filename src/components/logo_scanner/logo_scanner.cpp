#include "components/logo_scanner/logo_scanner.h"

#include "components/common/feature_component.h"
#include "platform/base/mem.h"
#include "platform/port/objc_bridge.h"
#include "platform/text/str.h"

namespace {

// The resolved model path, and the UTF-8 text handed to the scanner.
constexpr int64_t kModelPathUnits = 2048;
constexpr int64_t kModelPathBytes = 1024;

LogoScannerState g_state = {nullptr, 0, 0};

bool Is(const char* key, const char* name) {
    return key && Str_Cmp(key, name) == 0;
}
bool IsTrue(const char* value) {
    return Is(value, "true");
}

}  // namespace

const LogoScannerState& LogoScanner_State() {
    return g_state;
}
void LogoScanner_Reset() {
    g_state = {nullptr, 0, 0};
}

int64_t LogoAndScanner::Start(CToy* observer, int64_t value, int64_t type) {
    // The scanner would answer the observer; it is checked for life before any answer.
    g_state = {observer, value, type};
    if (type == 1 || type == 2) ObjC().Scanner_Stub(type, nullptr);
    return 1;
}

int64_t LogoAndScanner::SetSVM(const WChar* modelFile) {
    // Only a model inside the application root reaches the scanner.
    char* path = Feature_ResolvePath(modelFile, kModelPathUnits, kModelPathBytes - 1);
    if (path) ObjC().Scanner_Stub(0, path);
    Mem_Free(path);
    return 1;
}

int64_t LogoAndScanner::SetPreferences(const char* key, const char* value) {
    if (Is(key, "front_light") || Is(key, "vibrate")) {
        ObjC().Scanner_Stub(IsTrue(value) ? 1 : 0, key);
        return 1;
    }
    return Is(key, "play_beep") ? 1 : 0;
}

const char* LogoAndScanner::GetPreferences(const char* key) {
    if (Is(key, "front_light") || Is(key, "vibrate"))
        return g_state.type == 1 || g_state.type == 2 ? "true" : "false";
    if (Is(key, "play_beep")) return "false";
    return "";
}
