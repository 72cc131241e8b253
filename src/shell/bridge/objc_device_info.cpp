// Screen, root folder, start parameter and the device facts the engine asks for.
#include <dirent.h>
#include <sys/statvfs.h>

#include <cstdlib>
#include <string>

#include "platform/base/log.h"
#include "platform/base/mem.h"
#include "platform/text/utf8_cut.h"
#include "shell/bridge/device_model.h"
#include "shell/bridge/objc_device.h"
#include "shell/bridge/registered_views.h"
#include "shell/services/network_monitor.h"
#include "shell/start/host_state.h"
#include "shell/start/shell_files.h"
#include "shell/window/zerith_view.h"

namespace {

// The root path buffer size; Utf8_Fits checks a path against it before the path is taken.
constexpr int64_t kRootPathBytes = 384;
constexpr int64_t kStartParamBytes = 1024;

// Zero-filled, so the root reads empty until a path that fits is set.
char g_rootPath[kRootPathBytes];
char g_carrier[64];
char g_networkCode[8];
// Sized for a 15-digit identifier; Utf8_CopyCut cuts longer input to fit.
char g_imsi[16];
char g_imei[16];

// Each string holds its function's latest answer, so the returned pointer stays valid until that
// function is called again.
struct DeviceFacts {
    std::string model;
    std::string version;
    std::string storageAnswer;
};

DeviceFacts& Facts() {
    static DeviceFacts facts;
    return facts;
}

struct Battery {
    int level = 100;
    int charging = 0;
};

// The first battery listed under the power-supply folder; a machine without
// one reads as full and not charging.
Battery ReadBattery() {
    Battery battery;
    const std::string& folder = Host_PowerSupplyFolder();
    DIR* dir = opendir(folder.c_str());
    if (!dir) return battery;
    std::string best;
    while (struct dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string type;
        // Entries whose type cannot be read are skipped.
        if (!ShellFile_ReadAttribute(folder + "/" + name + "/type", &type, 64)) continue;
        if (type.compare(0, 7, "Battery") != 0) continue;
        // The smallest name wins, so the choice does not depend on readdir order: BAT0 is taken
        // over BAT1.
        if (best.empty() || name < best) best = name;
    }
    closedir(dir);
    if (best.empty()) return battery;
    std::string capacity, status;
    // Once a battery is found, an unreadable capacity reads as 0 rather than full.
    battery.level = 0;
    if (ShellFile_ReadAttribute(folder + "/" + best + "/capacity", &capacity, 64)) {
        long value = std::strtol(capacity.c_str(), nullptr, 10);
        // Clamped to 0..100: "120" gives 100, "-5" gives 0, and text that strtol cannot parse
        // gives 0.
        battery.level = value < 0 ? 0 : value > 100 ? 100 : static_cast<int>(value);
    }
    if (ShellFile_ReadAttribute(folder + "/" + best + "/status", &status, 64))
        battery.charging = status.compare(0, 8, "Charging") == 0 ? 1 : 0;
    return battery;
}

}  // namespace

void objC_SetDocumentPath(const char* path) {
    // A root that does not fit whole is no root: a cut path would be another folder.
    Mem_Set(g_rootPath, 0, sizeof g_rootPath);
    if (path && Utf8_Fits(path, kRootPathBytes)) Utf8_CopyCut(g_rootPath, kRootPathBytes, path);
}

const char* objC_GetDocumentPath() { return g_rootPath; }
int objC_GetScreenWidth() {
    ZerithView* view = Bridge_DrawingView();
    return view ? view->width : 0;
}

int objC_GetScreenHeight() {
    ZerithView* view = Bridge_DrawingView();
    return view ? view->height : 0;
}

int objC_GetLayoutFlag() { return 0; }

void objC_RotateScreen(int value) {
    if (ZerithView* view = Bridge_DrawingView()) view->rotateScreen(value);
}

char* objC_GetAppStartParamString() {
    // Zero-filled, so a missing start parameter answers an empty text; the caller frees the buffer
    // with Mem_Free.
    auto* buffer = static_cast<char*>(Mem_Calloc(kStartParamBytes, 1));
    if (!buffer) return nullptr;
    const std::string* param = Host_StartParam();
    if (param) {
        Utf8_CopyCut(buffer, kStartParamBytes, param->c_str());
        Sys_Log(kLogInfo, "objC_GetAppStartParamString==%s", buffer);
    } else {
        Sys_Log(kLogInfo, "objC_GetAppStartParamString===nil");
    }
    return buffer;
}

const char* objC_GetDeviceModel() {
    Facts().model = DeviceModel_WithoutBlanks(DeviceModel_HardwareId());
    // An empty model answers null rather than an empty text.
    return Facts().model.empty() ? nullptr : Facts().model.c_str();
}

const char* objC_GetPlatformVersion() {
    Facts().version = DeviceModel_PlatformVersion();
    return Facts().version.c_str();
}

int objC_GetSignalLevel() {
    ZerithView* view = Bridge_DrawingView();
    return view ? view->signal : 0;
}

// The battery is read when asked: the view keeps what was read last.
int objC_GetBatteryState() {
    ZerithView* view = Bridge_DrawingView();
    if (!view) return 0;
    view->charging = ReadBattery().charging;
    return view->charging;
}

int objC_GetBatteryLevel() {
    ZerithView* view = Bridge_DrawingView();
    if (!view) return 0;
    view->battery = ReadBattery().level;
    return view->battery;
}

void objC_StartWiFi() {
    // As every view service, the probe answers only with a drawing view.
    if (Bridge_DrawingView()) NetworkMonitor_Probe();
}

const char* objC_GetNetworkProvider() {
    Utf8_CopyCut(g_carrier, sizeof g_carrier, "UNICOM");  // no SIM provider here
    return g_carrier;
}

const char* objC_GetNetworkCode() {
    Utf8_CopyCut(g_networkCode, sizeof g_networkCode, "00");
    return g_networkCode;
}

void objC_SetDeviceIds(const char* imsi, const char* imei) {
    Utf8_CopyCut(g_imsi, sizeof g_imsi, imsi ? imsi : "");
    Utf8_CopyCut(g_imei, sizeof g_imei, imei ? imei : "");
}

const char* objC_GetIMSI() { return g_imsi; }
const char* objC_GetIMEI() { return g_imei; }
const char* objC_GetCurrentWifiSSID() {
    const NetworkState& state = NetworkMonitor_Current();
    // The SSID is answered only when reachability is 2; any other state gives an empty text.
    return state.reachability == 2 ? state.ssid.c_str() : "";
}

const char* objC_getStorageSize(const char* parameter) {
    std::string p = parameter ? parameter : "";
    Sys_Log(kLogInfo, "objC_getStorageSize===%s", p.c_str());
    // The second-to-last character picks the figure: "10" asks for free space, "11" asks for total
    // size, and a parameter under two characters asks for total size.
    bool freeSpace = p.size() >= 2 && p[p.size() - 2] == '0';
    int64_t value = 0;
    struct statvfs fs;
    // Measures the file system that holds the home folder, or / when no home folder is known.
    std::string home = Host_HomeFolder().empty() ? "/" : Host_HomeFolder();
    if (statvfs(home.c_str(), &fs) == 0) {
        // statvfs counts blocks in f_frsize units; f_bsize stands in when that is 0.
        uint64_t unit = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
        // Whole MiB; free space is reported 200 MiB short and can go negative: 1,000,000 free
        // blocks of 4096 bytes are 3906 MiB, answered as 3706.
        value = freeSpace ? static_cast<int64_t>(fs.f_bavail * unit / 1048576) - 200
                          : static_cast<int64_t>(fs.f_blocks * unit / 1048576);
    }
    // A failed statvfs leaves the message at 0; the status is always 111.
    Facts().storageAnswer = "{\"status\":111,\"message\":" + std::to_string(value) + "}";
    Sys_Log(kLogInfo, "getStorageSize===%s", Facts().storageAnswer.c_str());
    return Facts().storageAnswer.c_str();
}
