#include "shell/start/host_state.h"

#include "platform/base/log.h"
#include "platform/threads/hook.h"
#include "shell/start/shell_files.h"

namespace {

// The bridge hands the root path out of a buffer of this many bytes.
constexpr size_t kRootPathBytes = 384;

constexpr int kEventDevice = 4;
constexpr int kDeviceSurfaceChanged = 11;
constexpr int kEventNetwork = 261;

struct HostState {
    std::string home;
    std::string documentPath;
    int width = 0;
    int height = 0;
    int barHeight = 0;
    bool landscape = false;
    bool rotationPending = false;
    int rotationValue = 0;
    int signal = 100;
    bool hasClipboard = false;
    std::string clipboard;
    bool desktopWindow = false;
    std::vector<std::string> urls;
    bool hasStartParam = false;
    std::string startParam;
    std::string powerSupplies = "/sys/class/power_supply";
};

HostState& State() {
    static HostState state;
    return state;
}

// The canvas after turning: portrait to landscape gains the status bar.
void Turn() {
    HostState& s = State();
    s.landscape = !s.landscape;
    int w = s.width, h = s.height, b = s.barHeight;
    if (w < h) {
        s.width = h + b;
        s.height = w;
    } else {
        s.width = h;
        s.height = w - b;
    }
    Sys_Log(kLogInfo, "rotateScreen width => %d, height => %df", s.width, s.height);
    Hook_DispatchEvent(kEventDevice, kDeviceSurfaceChanged, 0);
}

}  // namespace

bool Host_SetHomeFolder(const std::string& home) {
    std::string trimmed = home;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    std::string root = trimmed + "/Documents/File";
    if (trimmed.empty() || root.size() >= kRootPathBytes) return false;
    if (!ShellFile_MakeDirs(root)) return false;
    State().home = trimmed;
    State().documentPath = root;
    Sys_Log(kLogInfo, "directory => %s", root.c_str());
    return true;
}

const std::string& Host_HomeFolder() { return State().home; }

std::string Host_HomeFile(const std::string& name) {
    return State().home.empty() ? std::string() : State().home + "/" + name;
}

const char* Host_DocumentPath() { return State().documentPath.c_str(); }

void Host_SetScreen(int width, int height, int barHeight, bool landscape) {
    HostState& s = State();
    s.width = width;
    s.height = height;
    s.barHeight = barHeight;
    s.landscape = landscape;
    s.rotationPending = false;
}

int Host_ScreenWidth() { return State().width; }
int Host_ScreenHeight() { return State().height; }
bool Host_IsLandscape() { return State().landscape; }

void Host_RequestRotation(int value) {
    HostState& s = State();
    if (value == 1) {
        // Back to portrait at once, status bar included.
        if (s.landscape) Turn();
        return;
    }
    s.rotationPending = true;
    s.rotationValue = value;
}

void Host_ApplyRotation() {
    HostState& s = State();
    if (!s.rotationPending) return;
    s.rotationPending = false;
    int value = s.rotationValue;
    if (value == 0 && s.landscape) return;
    if (value == 1 && !s.landscape) return;
    Turn();
}

void Host_SetNetworkStatus(int status, bool report) {
    int signal = status == 1 ? 80 : status == 2 ? 100 : 0;
    Sys_Log(kLogInfo, "NetworkStatus ==> %d", status);
    State().signal = signal;
    if (report) Host_CheckNetwork();
}

int Host_SignalLevel() { return State().signal; }

void Host_CheckNetwork() {
    int signal = State().signal;
    int64_t state = signal == 100 ? 1 : signal == 80 ? 0x10001 : 0;
    Hook_DispatchEvent(kEventNetwork, 7, state);
    Hook_DispatchEvent(kEventNetwork, signal == 80 || signal == 100 ? 1 : -1, 0);
}

void Host_SetClipboard(const std::string& text, bool present) {
    State().hasClipboard = present;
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
    State().hasStartParam = present;
    State().startParam = present ? text : std::string();
}

const std::string* Host_StartParam() {
    return State().hasStartParam ? &State().startParam : nullptr;
}

void Host_SetPowerSupplyFolder(const std::string& folder) { State().powerSupplies = folder; }
const std::string& Host_PowerSupplyFolder() { return State().powerSupplies; }

void Host_Reset() { State() = HostState{}; }
