/*
 * Reads device facts on Linux: a hardware id from uname is mapped to a model name through a fixed
 * table, uname's release gives the platform version text, and getifaddrs gives a hardware address.
 * That address text, hashed, together with the provider's country and network codes, yields pseudo
 * IMSI and IMEI strings. DeviceModel_MacText's result is meant to be passed to
 * DeviceModel_MakeIds.
 */
#include "shell/bridge/device_model.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/utsname.h>

#include <cstdio>
#include <map>

#include "platform/text/crc32.h"

namespace {

struct ModelRow {
    const char* id;
    const char* name;
};

// Searched in order by DeviceModel_WithBlanks; the first row whose id equals the hardware id
// exactly gives the name.
const ModelRow kModels[] = {
    {"i386", "iPhone Simulator"},
    {"x86_64", "iPhone Simulator"},
    {"iPhone1,1", "iPhone 2G"},
    {"iPhone1,2", "iPhone 3G"},
    {"iPhone2,1", "iPhone 3GS"},
    {"iPhone3,1", "iPhone 4(GSM)"},
    {"iPhone3,2", "iPhone 4(GSM Rev A)"},
    {"iPhone3,3", "iPhone 4(CDMA)"},
    {"iPhone4,1", "iPhone 4S"},
    {"iPhone5,1", "iPhone 5(GSM)"},
    {"iPhone5,2", "iPhone 5(GSM+CDMA)"},
    {"iPhone5,3", "iPhone 5c(GSM)"},
    {"iPhone5,4", "iPhone 5c(Global)"},
    {"iPhone6,1", "iphone 5s(GSM)"},
    {"iPhone6,2", "iphone 5s(Global)"},
    {"iPhone7,2", "iphone 6"},
    {"iPhone7,1", "iphone 6Plus"},
    {"iPod1,1", "iPod Touch 1G"},
    {"iPod2,1", "iPod Touch 2G"},
    {"iPod3,1", "iPod Touch 3G"},
    {"iPod4,1", "iPod Touch 4G"},
    {"iPod5,1", "iPod Touch 5G"},
    {"iPad1,1", "iPad"},
    {"iPad2,1", "iPad 2(WiFi)"},
    {"iPad2,2", "iPad 2(GSM)"},
    {"iPad2,3", "iPad 2(CDMA)"},
    {"iPad2,4", "iPad 2(WiFi + New Chip)"},
    {"iPad3,1", "iPad 3(WiFi)"},
    {"iPad3,2", "iPad 3(GSM+CDMA)"},
    {"iPad3,3", "iPad 3(GSM)"},
    {"iPad3,4", "iPad 4(WiFi)"},
    {"iPad3,5", "iPad 4(GSM)"},
    {"iPad3,6", "iPad 4(GSM+CDMA)"},
    {"iPad2,5", "iPad mini (WiFi)"},
    {"iPad2,6", "iPad mini (GSM)"},
    {"iPad2,7", "ipad mini (GSM+CDMA)"},
};

}  // namespace

std::string DeviceModel_WithBlanks(const std::string& hardwareId) {
    for (const ModelRow& row : kModels)
        if (hardwareId == row.id) return row.name;
    return std::string();
}

// Removes only space characters, so a name "X 2(WiFi)" becomes "X2(WiFi)"; an unknown id stays
// empty.
std::string DeviceModel_WithoutBlanks(const std::string& hardwareId) {
    std::string name = DeviceModel_WithBlanks(hardwareId);
    std::string out;
    for (char c : name)
        if (c != ' ') out += c;
    return out;
}

std::string DeviceModel_HardwareId() {
    struct utsname names;
    return uname(&names) == 0 ? std::string(names.machine) : std::string();
}

std::string DeviceModel_PlatformVersion() {
    struct utsname names;
    // When uname fails the result is the bare prefix "_iPhone_".
    std::string version = uname(&names) == 0 ? std::string(names.release) : std::string();
    return "_iPhone_" + version;
}

std::string DeviceModel_MacText() {
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        std::fprintf(stderr, "Error: if_nametoindex error\n");
        return std::string();
    }
    // Keyed by interface name, so begin() is the smallest name; emplace keeps the first address
    // seen for a name.
    std::map<std::string, std::string> byName;
    for (struct ifaddrs* a = list; a; a = a->ifa_next) {
        // Only link-layer entries carry hardware addresses; entries without an address are
        // skipped.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET) continue;
        if (a->ifa_flags & IFF_LOOPBACK) continue;
        const auto* link = reinterpret_cast<const struct sockaddr_ll*>(a->ifa_addr);
        // Only 6-byte addresses are formatted, and all-zero ones are skipped.
        if (link->sll_halen != 6) continue;
        const unsigned char* m = link->sll_addr;
        if (!(m[0] | m[1] | m[2] | m[3] | m[4] | m[5])) continue;
        // 17 characters of "AA:BB:CC:DD:EE:FF" plus the terminator.
        char text[18];
        std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", m[0], m[1], m[2], m[3],
                      m[4], m[5]);
        byName.emplace(a->ifa_name, text);
    }
    // The texts were copied into the map, so the list can be freed before the lookup.
    freeifaddrs(list);
    auto en0 = byName.find("en0");
    if (en0 != byName.end()) return en0->second;
    return byName.empty() ? std::string() : byName.begin()->second;
}

void DeviceModel_MakeIds(const std::string& macText, const std::string& mcc,
                         const std::string& mnc, std::string* imsi, std::string* imei) {
    // Any stable 32-bit hash serves; CRC-32 of the text, read as signed.
    int32_t hash = 0;
    if (!macText.empty())
        hash = static_cast<int32_t>(Crc32_Update(0, macText.data(),
                                                 static_cast<int64_t>(macText.size())));
    std::string h = std::to_string(hash);
    // For hash 1234567890 the tail is "567890", giving imsi mcc+mnc+"5678901248" and imei
    // "012418005678900"; an empty MAC text hashes to 0, tail "0". A short negative hash keeps its
    // minus sign.
    std::string tail = h.size() > 6 ? h.substr(h.size() - 6) : h;
    if (imsi) *imsi = mcc + mnc + tail + "1248";
    if (imei) *imei = "01241800" + tail + "0";
}
