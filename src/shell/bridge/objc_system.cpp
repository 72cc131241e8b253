// System services: addresses, calls, the clipboard, sound and settings
// (mail and messages: shell/services/mail_engine). Linux has no telephone or
// vibration motor: those answer as a device that cannot serve them.
#include <string>

#if ENGINE_HAVE_SDL2
#include <SDL.h>
#endif

#include "shell/bridge/objc_device.h"
#include "shell/bridge/url_opener.h"
#include "shell/services/video_player/video_player.h"
#include "shell/start/host_state.h"
#include "shell/start/user_defaults.h"

namespace {

const char kVolumeKey[] = "volume";
constexpr int64_t kDefaultVolume = 100;

}  // namespace

int objC_OpenURL(const char* url) { return UrlOpener_Open(url); }

int objC_OpenCallDialog(const char*) { return 0; }

namespace {

// With a desktop window the clipboard is the desktop's (through SDL), so
// other programs see what a page copies and a page sees what they copy;
// without one (headless) it stays within the process.
bool DesktopClipboard() {
#if ENGINE_HAVE_SDL2
    return Host_HasDesktopWindow() && SDL_WasInit(SDL_INIT_VIDEO) != 0;
#else
    return false;
#endif
}

}  // namespace

int objC_SetClipBoardData(const char* text) {
    // The text itself is not logged: a clipboard may hold a password.
#if ENGINE_HAVE_SDL2
    if (DesktopClipboard()) return SDL_SetClipboardText(text ? text : "") == 0 ? 1 : 0;
#endif
    Host_SetClipboard(text ? text : "");
    return 1;
}

const char* objC_GetClipBoardData() {
#if ENGINE_HAVE_SDL2
    if (DesktopClipboard()) {
        // The caller copies the text at once; it is kept until the next read.
        if (!SDL_HasClipboardText()) {
            Host_SetClipboard(std::string(), false);
            return nullptr;
        }
        char* text = SDL_GetClipboardText();
        Host_SetClipboard(text ? text : "", text != nullptr);
        SDL_free(text);
    }
#endif
    const std::string* text = Host_Clipboard();
    return text ? text->c_str() : nullptr;
}

int objC_GetSysVolume() {
    int64_t volume = UserDefaults_GetNumber(kVolumeKey, kDefaultVolume);
    return static_cast<int>(volume < 0 ? 0 : volume > 100 ? 100 : volume);
}

void objC_SetSysVolume(int volume) {
    // Kept in the user defaults (so it outlives the run) and applied to what
    // plays now; a movie opened later takes it when it opens.
    int level = volume < 0 ? 0 : volume > 100 ? 100 : volume;
    UserDefaults_SetNumber(kVolumeKey, level);
    if (VideoPlayer* player = VideoPlayer::existingInstance()) player->applyVolume(level);
}

void objC_OpenSystemSettings(int) {}

void objC_Vibrate() {}
