/*
 * Answers device and system queries by asking the shell's bridge, converting UTF-8 results into
 * caller-supplied UTF-16 buffers that are zeroed and always terminated. It also keeps an
 * exit-request flag that is set, read and cleared separately from Sys_Exit, which does the actual
 * shutdown. Sys_GetInfo dispatches by index: some cases write int64_t values directly, and the
 * text cases share a single conversion at the end. Clipboard access comes in a UTF-16 form and a
 * raw UTF-8 copy/put pair.
 */
#include "platform/port/sys_info.h"

#include <cstdlib>

#include "platform/base/mem.h"
#include "platform/port/objc_bridge.h"
#include "platform/port/port_network.h"
#include "platform/text/str.h"
#include "platform/threads/hook.h"

namespace {

// Only changed by the request and clear calls; the engine polls it through Sys_IsExitRequested.
bool g_exitRequested = false;

const WChar kPlatformName[] = u"Pellor's Simulator";

// UTF-8 into a UTF-16 buffer of size units, terminated, cut at a character.
void CopyUtf8(const char* text, WChar* out, int64_t size) {
    // Zeroing every unit and converting at most size - 1 keeps out[size - 1] at 0; a null text
    // leaves an empty string.
    if (!out || size <= 0) return;
    Mem_Set(out, 0, sizeof(WChar) * size);
    if (!text) return;
    Str_Utf8ToWBuf(text, Str_Len(text), out, size - 1);
}

void CopyWide(const WChar* text, WChar* out, int64_t size) {
    if (!out || size <= 0) return;
    Mem_Set(out, 0, sizeof(WChar) * size);
    WStr_NCpy(out, text, size - 1);
}

}  // namespace

void Sys_RequestExit() { g_exitRequested = true; }
int Sys_IsExitRequested() { return g_exitRequested ? 1 : 0; }
void Sys_ClearExitRequest() { g_exitRequested = false; }

void Sys_Exit() {
    // Hooks are freed and the bearer reset before std::exit, which runs static destructors but
    // does not unwind the stack, so locals of callers are never destroyed.
    Hook_FreeAll();
    Net_SetBearer(0);
    std::exit(0);
}

int Sys_GetScreenWidth() { return ObjC().GetScreenWidth(); }
int Sys_GetScreenHeight() { return ObjC().GetScreenHeight(); }

int Sys_GetScreenRect(Rect* rect) {
    if (!rect) return 0;
    rect->x = 0;
    rect->y = 0;
    rect->w = Sys_GetScreenWidth();
    rect->h = Sys_GetScreenHeight();
    return 1;
}

int Sys_GetPlatformString(WChar* out, int64_t capacity) {
    if (!out || capacity <= 0) return 0;
    const char* model = ObjC().GetDeviceModel();
    const char* version = ObjC().GetPlatformVersion();
    char text[kPlatformStringBytes];
    // There is no separator before the version: model "X" on a 320 by 480 screen with version "7"
    // gives "X_320x4807".
    Str_NFormat(text, sizeof text, "%s_%dx%d%s", model ? model : "(null)", Sys_GetScreenWidth(),
                Sys_GetScreenHeight(), version ? version : "");
    CopyUtf8(text, out, capacity);
    return 1;
}

const char* Sys_GetPlatformVersion() { return ObjC().GetPlatformVersion(); }

int Sys_GetInfo(int index, void* out, int64_t size) {
    const ObjCBridge& bridge = ObjC();
    const char* text = nullptr;
    // Index 3 and anything above 7 reach default and answer 0; cases 0 to 2 return directly while
    // 4 to 7 fall through to the shared conversion.
    switch (index) {
        case 0:
            CopyWide(kPlatformName, static_cast<WChar*>(out), size);
            return 1;
        case 1:
            // size is not checked for the numeric cases, so out must hold one int64_t here and two
            // for index 2.
            if (out) static_cast<int64_t*>(out)[0] = bridge.GetSignalLevel();
            return 1;
        case 2:
            if (out) {
                static_cast<int64_t*>(out)[0] = bridge.GetBatteryState();
                static_cast<int64_t*>(out)[1] = bridge.GetBatteryLevel();
            }
            return 1;
        case 4: text = bridge.GetIMEI(); break;
        case 5: text = bridge.GetIMSI(); break;
        case 6: text = bridge.GetNetworkProvider(); break;
        case 7: text = bridge.GetNetworkCode(); break;
        default: return 0;
    }
    // A null text from the bridge still yields 1 and an empty terminated buffer.
    CopyUtf8(text, static_cast<WChar*>(out), size);
    return 1;
}

int Sys_GetFontScale() { return ObjC().GetFontScale(); }
int Sys_QueryLayoutFlag() { return ObjC().GetLayoutFlag(); }
void Sys_RotateScreen(int orientation) { ObjC().RotateScreen(orientation); }
int Sys_GetVolume() { return ObjC().GetSysVolume(); }

int Sys_SetVolume(int64_t volume) {
    // Example: 150 becomes 100 and -5 becomes 0 before narrowing to int.
    if (volume < 0) volume = 0;
    if (volume > 100) volume = 100;
    ObjC().SetSysVolume(static_cast<int>(volume));
    return 1;
}

void Sys_Vibrate() { ObjC().Vibrate(); }
void Sys_OpenSystemSettings(int item) { ObjC().OpenSystemSettings(item); }

char* Sys_GetAppStartParam() {
    char* text = ObjC().GetAppStartParamString();
    // With no start parameter the caller gets a fresh empty text to free instead of null.
    return text ? text : Str_Dup("");
}

int Sys_SetClipboardText(const WChar* text) {
    if (!text) return 0;
    MemPtr<char> utf8(WStr_ToUtf8Dup(text));
    if (!utf8) return 0;
    return ObjC().SetClipBoardData(utf8.get());
}

WChar* Sys_GetClipboardText() {
    const char* text = ObjC().GetClipBoardData();
    return text ? Str_Utf8ToWDup(text) : nullptr;
}

int Sys_CopyClipboardUtf8(char** text) {
    *text = nullptr;
    const char* held = ObjC().GetClipBoardData();
    // An empty clipboard is a success with a null copy, distinct from the 0 for a failed copy.
    if (!held) return 1;
    *text = Str_Dup(held);
    return *text ? 1 : 0;
}

int Sys_PutClipboardUtf8(const char* text) { return ObjC().SetClipBoardData(text ? text : ""); }

void Sys_GetFontPoolLimits(int64_t* limit, int64_t* keep) {
    if (limit) *limit = 80;
    if (keep) *keep = 50;
}
