// System services: addresses, calls, the clipboard, sound and settings
// (mail and messages: shell/services/mail_engine). Linux has no telephone or
// vibration motor: those answer as a device that cannot serve them.
#include <string>

#include "shell/bridge/objc_device.h"
#include "shell/bridge/url_opener.h"
#include "shell/start/host_state.h"
#include "shell/start/user_defaults.h"

namespace {

const char kVolumeKey[] = "volume";
constexpr int64_t kDefaultVolume = 100;

}  // namespace

int objC_OpenURL(const char* url) { return UrlOpener_Open(url); }

int objC_OpenCallDialog(const char*) { return 0; }

int objC_SetClipBoardData(const char* text) {
    // The text itself is not logged: a clipboard may hold a password.
    Host_SetClipboard(text ? text : "");
    return 1;
}

const char* objC_GetClipBoardData() {
    const std::string* text = Host_Clipboard();
    return text ? text->c_str() : nullptr;
}

int objC_GetSysVolume() {
    int64_t volume = UserDefaults_GetNumber(kVolumeKey, kDefaultVolume);
    return static_cast<int>(volume < 0 ? 0 : volume > 100 ? 100 : volume);
}

void objC_SetSysVolume(int volume) {
    UserDefaults_SetNumber(kVolumeKey, volume < 0 ? 0 : volume > 100 ? 100 : volume);
}

void objC_OpenSystemSettings(int) {}

void objC_Vibrate() {}
