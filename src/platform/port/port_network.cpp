/*
 * Answers the network and WLAN calls without a network layer. The bearer, status and switch
 * queries succeed, page fetches give null, and each WLAN listing reports one fixed record.
 * Wlan_SetUrl keeps two addresses in file-level buffers that Wlan_GetProbeUrl reads back.
 * Wlan_HaveLogin starts the shell's reachability probe.
 */
#include "platform/port/port_network.h"

#include "platform/base/mem.h"
#include "platform/port/objc_bridge.h"
#include "platform/text/str.h"
#include "platform/text/utf8_cut.h"
#include "platform/threads/hook.h"

namespace {

char g_url[kWlanUrlBytes];
char g_probeUrl[kWlanUrlBytes];

void FillRecord(WlanRecord* record) {
    Mem_Set(record, 0, sizeof *record);
    Str_Cpy(record->name, "CMCC");
    Str_Cpy(record->network, "CMCC");
    record->values[2] = 4;
}

}  // namespace

int Net_SetBearer(int64_t) { return 1; }
int Net_GetStatus() { return 1; }
char* Net_FetchPageSync(const char*, const char*) { return nullptr; }
void Net_Stop() { Hook_DispatchEvent(kEventWlan, 2, 0); }

int Wlan_HaveLogin(const char*) {
    ObjC().StartWiFi();
    return 1;
}

void Wlan_SetUrl(const char* address, const char* probeAddress) {
    if (address) Utf8_CopyCut(g_url, sizeof g_url, address);
    if (probeAddress) Utf8_CopyCut(g_probeUrl, sizeof g_probeUrl, probeAddress);
}

// An empty buffer, meaning no probe address has been set yet, reads as null.
const char* Wlan_GetProbeUrl() { return g_probeUrl[0] ? g_probeUrl : nullptr; }

int Wlan_GetAvailable(WlanRecord* records, int64_t* count) {
    // Only the first record is written and the count is set to 1, however much room the caller
    // has.
    if (records) FillRecord(records);
    if (count) *count = 1;
    return 1;
}

int Wlan_GetInUse(WlanRecord* record) {
    if (record) FillRecord(record);
    return 1;
}

int Wlan_IsSwitchOn() { return 1; }
int Wlan_IsPortal(const char*) { return 0; }
int64_t Wlan_SetWifiEnable(int64_t on) { return on; }
