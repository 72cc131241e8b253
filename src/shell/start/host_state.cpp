/*
 * Keeps what the host reports in one function-local static HostState, made on first use and shared
 * by every accessor here. Setters overwrite fields, and getters return references or pointers into
 * that one object. Optional values (clipboard, start parameter) come back as null while absent,
 * and Host_Reset assigns a fresh default state.
 */
#include "shell/start/host_state.h"

#include <optional>

#include "platform/base/log.h"
#include "shell/start/shell_files.h"

namespace {

// The bridge hands the root path out of a buffer of this many bytes.
constexpr size_t kRootPathBytes = 384;

struct HostState {
    std::string home;
    std::string documentPath;
    bool hasClipboard = false;
    std::string clipboard;
    bool desktopWindow = false;
    std::vector<std::string> urls;
    // The start parameter of the opening URL the program was started by.
    std::optional<std::string> thirdAppStart;
    std::string powerSupplies = "/sys/class/power_supply";
};

HostState& State() {
    static HostState state;
    return state;
}

}  // namespace

bool Host_SetHomeFolder(const std::string& home) {
    std::string trimmed = home;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    std::string root = trimmed + "/Documents/File";
    // A root of 384 characters or more is refused, so it fits the buffer with its terminating
    // zero.
    if (trimmed.empty() || root.size() >= kRootPathBytes) return false;
    if (!ShellFile_MakeDirs(root)) return false;
    // The state changes only after the folders exist; a failure keeps the previous home.
    State().home = trimmed;
    State().documentPath = root;
    Sys_Log(kLogInfo, "directory => %s", root.c_str());
    return true;
}

const std::string& Host_HomeFolder() { return State().home; }

std::string Host_HomeFile(const std::string& name) {
    // Without a home the result is empty rather than "/<name>".
    return State().home.empty() ? std::string() : State().home + "/" + name;
}

const char* Host_DocumentPath() { return State().documentPath.c_str(); }

void Host_SetClipboard(const std::string& text, bool present) {
    State().hasClipboard = present;
    // Absent text is dropped, so a later Host_Clipboard returns null and no stale text.
    State().clipboard = present ? text : std::string();
}

const std::string* Host_Clipboard() {
    return State().hasClipboard ? &State().clipboard : nullptr;
}

void Host_SetDesktopWindow(bool present) { State().desktopWindow = present; }
bool Host_HasDesktopWindow() { return State().desktopWindow; }
void Host_RecordUrl(const std::string& url) { State().urls.push_back(url); }
const std::vector<std::string>& Host_RecordedUrls() { return State().urls; }

void Host_SetStartParam(const std::string& text, bool present) {
    if (present)
        State().thirdAppStart = text;
    else
        State().thirdAppStart.reset();
}

const std::string* Host_StartParam() {
    return State().thirdAppStart ? &*State().thirdAppStart : nullptr;
}

void Host_SetPowerSupplyFolder(const std::string& folder) { State().powerSupplies = folder; }
const std::string& Host_PowerSupplyFolder() { return State().powerSupplies; }

void Host_Reset() { State() = HostState{}; }
