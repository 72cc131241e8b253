#pragma once
// The device port's network half: the bearer and status answers, the network
// stop event, the WLAN queries with their one fixed access point, and the
// portal addresses that scripts store. Main thread only.
#include <cstdint>

// Event that carries network stops and reachability answers to the engine.
constexpr int kEventWlan = 265;
// Each WLAN address is kept in this many bytes (terminator included).
constexpr int64_t kWlanUrlBytes = 256;

// One access point as the WLAN queries report it.
struct WlanRecord {
    char name[64];  // access point name
    char network[64];  // network name
    int64_t values[4];  // security, password flag, strength, spare
};

// Does nothing; 1.
int Net_SetBearer(int64_t bearer);
// 1: the network is up as far as the port can tell.
int Net_GetStatus();
// The synchronous page fetch does not exist here: null.
char* Net_FetchPageSync(const char* address, const char* postData);
// Dispatches event 265 with the values 2 and 0.
void Net_Stop();

// Starts the shell's reachability probe (answer: event 265 with 0 and 1/0); 1.
int Wlan_HaveLogin(const char* text);
// Keeps each given address (UTF-8), cut at a whole character to 255 bytes.
void Wlan_SetUrl(const char* address, const char* probeAddress);
// The stored probe address, or null when empty.
const char* Wlan_GetProbeUrl();
// Fills the first record ("CMCC" twice, values 0, 0, 4, 0); count 1; 1.
int Wlan_GetAvailable(WlanRecord* records, int64_t* count);
int Wlan_GetInUse(WlanRecord* record);
int Wlan_IsSwitchOn();
int Wlan_IsPortal(const char* text);
// Does nothing and hands back its argument.
int64_t Wlan_SetWifiEnable(int64_t on);
