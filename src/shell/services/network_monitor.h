#pragma once
// The machine's network state as the device's reachability (0 none, 1
// cellular, 2 WLAN) and the WLAN's name: read from NetworkManager on the
// system bus where it runs, else from the kernel's interfaces (a wireless
// interface that is up is a WLAN, its name asked of the kernel; another
// interface that is up is a fixed network, reported as WLAN, the device's
// "not on the carrier's network"); when no link is seen up and the
// interfaces cannot be read, the state is unknown and reported as a network,
// so requests are tried rather than refused. The frame loop polls it every
// kNetworkPollMs of the engine clock and reports a change to the drawing
// view, which tells the pages (event 261). A fixed state (the launcher's
// --network, a script's "network" line) overrides it: then nothing is read.
// The host probe tries a host with a short time-out on a thread of its own
// and answers on the main thread. Main thread.
#include <cstdint>
#include <string>

struct NetworkState {
    int reachability = 0;  // 0 none, 1 cellular, 2 WLAN
    std::string ssid;      // the WLAN's name, empty when there is none
    bool known = true;     // false: not readable, and reported as a network
};

constexpr int64_t kNetworkPollMs = 2000;
// How long the probe waits for the host, and for NetworkManager's answers.
constexpr int kNetworkProbeTimeoutMs = 3000;
constexpr int kNetworkBusTimeoutMs = 500;

// Reads the state now.
NetworkState NetworkMonitor_Read();
// The folder of the kernel's interfaces ("/sys/class/net"; tests).
void NetworkMonitor_SetInterfacesRoot(const std::string& folder);
// A fixed state: reachability 0..2 overrides what is read; -1 reads again.
void NetworkMonitor_SetOverride(int reachability);
int NetworkMonitor_Override();
// The state known last (read when none is known yet).
const NetworkState& NetworkMonitor_Current();
// From the frame loop: rereads when the poll time has come and reports a
// change of reachability to the drawing view.
void NetworkMonitor_Poll();
// The host the probe tries ("host:port"; tests point it at their own).
void NetworkMonitor_SetProbeHost(const std::string& host, int port);
// Starts the probe: event 265 with 0 and 1 when the host answered within the
// time-out, 0 when not. With a fixed state the answer follows that state.
void NetworkMonitor_Probe();
// Waits for a running probe and forgets the state (shutdown, tests).
void NetworkMonitor_Reset();
