/*
 * Checks an address against a scheme list, a length cap and a control-character test. It then
 * starts xdg-open on it through posix_spawnp, or records it with the host when no desktop window
 * exists.
 */
#include "shell/bridge/url_opener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <string>
#include <thread>

#include "platform/base/log.h"
#include "shell/start/host_state.h"

extern char** environ;

namespace {

// Case-insensitive scheme test. "HTTPS:x" matches "https" because n is 5 and url[5] is ':'.
// "https:" fails "http" because url[4] is 's'. The scheme argument must be lowercase.
bool HasScheme(const std::string& url, const char* scheme) {
    size_t n = std::strlen(scheme);
    if (url.size() <= n || url[n] != ':') return false;
    for (size_t i = 0; i < n; ++i) {
        char c = url[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != scheme[i]) return false;
    }
    return true;
}

}  // namespace

bool UrlOpener_IsAllowed(const char* url) {
    if (!url || !*url) return false;
    // Reads at most 2049 bytes, so a result of 2049 marks the address as too long without scanning
    // the rest of it.
    const size_t length = strnlen(url, static_cast<size_t>(kUrlOpenerAddressBytes) + 1);
    if (length > static_cast<size_t>(kUrlOpenerAddressBytes)) return false;
    std::string text(url, length);
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return false;
    return HasScheme(text, "http") || HasScheme(text, "https") || HasScheme(text, "mailto");
}

int UrlOpener_Open(const char* url) {
    if (!UrlOpener_IsAllowed(url)) return 0;
    if (!Host_HasDesktopWindow()) {
        Host_RecordUrl(url);
        return 1;
    }
    char program[] = "xdg-open";
    std::string address(url);
    // argv needs writable char*, hence the local copies of both the program name and the address.
    char* argv[] = {program, &address[0], nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) {
        Sys_Log(kLogWarning, "can not open %s", url);
        return 0;
    }
    // The opener is waited for on its own thread, so it leaves no zombie.
    try {
        std::thread([pid] {
            int status = 0;
            waitpid(pid, &status, 0);
        }).detach();
    } catch (...) {
    }
    return 1;
}
