/*
 * Finds the network reachability and the WLAN's name, asking NetworkManager over the system bus
 * first and reading the kernel's interface folders only when NetworkManager gives no answer. One
 * process-wide Monitor holds the last reading, when it was taken, the fixed override and the probe
 * thread. NetworkMonitor_Current reads when no reading is held, NetworkMonitor_Poll rereads every
 * kNetworkPollMs and tells the drawing view of a change, and changing the interfaces root or the
 * override marks the reading stale. With an override set, Poll reads nothing and the probe answers
 * from the override. Otherwise the probe runs HostAnswers on a thread of its own and posts event
 * 265 back to the main queue.
 */
#include "shell/services/network_monitor.h"

#include <dirent.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <linux/wireless.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/base/log.h"
#include "platform/threads/hook.h"
#include "platform/time/clock.h"
#include "shell/bridge/registered_views.h"
#include "shell/start/main_thread_queue.h"
#include "shell/start/shell_files.h"
#include "shell/window/zerith_view.h"

namespace {

constexpr int kEventProbe = 265;
const char kNm[] = "org.freedesktop.NetworkManager";
const char kNmPath[] = "/org/freedesktop/NetworkManager";
// NetworkManager's states from "connected, local only" up.
constexpr guint32 kNmConnectedLocal = 50;
// An interface attribute is a word and a line break.
constexpr size_t kAttributeBytes = 64;
// A WLAN name is at most 32 bytes.
constexpr size_t kMaxSsid = 32;

// override is -1 when no fixed state is set, else 0 to 2; known false means current must be read
// again before it is used.
struct Monitor {
    std::string interfaces = "/sys/class/net";
    int override = -1;
    bool known = false;
    uint32_t readAt = 0;  // the engine clock's milliseconds
    NetworkState current;
    std::string probeHost = "www.example.com";
    int probePort = 80;
    std::thread probe;
    // The probe thread touches only this field of the Monitor, which is why it alone is atomic.
    std::atomic<bool> probing{false};
};

Monitor& State() {
    static Monitor monitor;
    return monitor;
}

// One property of a NetworkManager object; null when it does not answer.
GVariant* NmProperty(GDBusConnection* bus, const char* path, const char* iface, const char* name) {
    // NO_AUTO_START keeps the call from launching NetworkManager; a missing service or no reply
    // within kNetworkBusTimeoutMs gives null.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, kNm, path, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", iface, name),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kNetworkBusTimeoutMs, nullptr,
        nullptr);
    if (!reply) return nullptr;
    GVariant* value = nullptr;
    // The unwrapped value belongs to the caller, who must unref it.
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
}

// Takes ownership of value and always unrefs it, so NmProperty calls can be passed straight in;
// the root path "/" comes back empty, which callers treat as no object.
std::string PathOf(GVariant* value) {
    std::string out;
    if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH))
        out = g_variant_get_string(value, nullptr);
    if (value) g_variant_unref(value);
    return out == "/" ? std::string() : out;
}

// The name of the access point a wireless device is joined to.
std::string NmSsid(GDBusConnection* bus, const std::string& device) {
    std::string ap = PathOf(NmProperty(bus, device.c_str(),
                                       "org.freedesktop.NetworkManager.Device.Wireless",
                                       "ActiveAccessPoint"));
    if (ap.empty()) return std::string();
    GVariant* ssid = NmProperty(bus, ap.c_str(), "org.freedesktop.NetworkManager.AccessPoint", "Ssid");
    std::string out;
    if (ssid && g_variant_is_of_type(ssid, G_VARIANT_TYPE_BYTESTRING)) {
        gsize n = 0;
        const char* bytes =
            static_cast<const char*>(g_variant_get_fixed_array(ssid, &n, sizeof(char)));
        // A name longer than kMaxSsid bytes is dropped rather than cut, giving an empty name.
        if (bytes && n <= kMaxSsid) out.assign(bytes, n);
    }
    if (ssid) g_variant_unref(ssid);
    return out;
}

// NetworkManager's view: false when it does not run on the system bus.
bool ReadNetworkManager(NetworkState* state) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    if (!bus) return false;
    bool answered = false;
    // NameHasOwner is asked first, so when NetworkManager does not run no property call waits out
    // its time-out.
    GVariant* owner = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", kNm), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
        kNetworkBusTimeoutMs, nullptr, nullptr);
    gboolean owned = FALSE;
    if (owner) {
        g_variant_get(owner, "(b)", &owned);
        g_variant_unref(owner);
    }
    GVariant* nmState = owned ? NmProperty(bus, kNmPath, kNm, "State") : nullptr;
    // Only a uint32 State counts as an answer; from then on the kernel is not consulted, even when
    // NetworkManager reports no connection.
    if (nmState && g_variant_is_of_type(nmState, G_VARIANT_TYPE_UINT32)) {
        answered = true;
        *state = NetworkState{};
        // Below "connected, local only" the state stays reachability 0 with no name.
        if (g_variant_get_uint32(nmState) >= kNmConnectedLocal) {
            std::string primary = PathOf(NmProperty(bus, kNmPath, kNm, "PrimaryConnection"));
            const char* active = "org.freedesktop.NetworkManager.Connection.Active";
            GVariant* type =
                primary.empty() ? nullptr : NmProperty(bus, primary.c_str(), active, "Type");
            std::string kind = type && g_variant_is_of_type(type, G_VARIANT_TYPE_STRING)
                                   ? g_variant_get_string(type, nullptr)
                                   : "";
            if (type) g_variant_unref(type);
            // A carrier's network is cellular; any other connection (WLAN,
            // cable) is not.
            state->reachability = kind == "gsm" || kind == "cdma" ? 1 : 2;
            // Only a WLAN connection looks up a name, taken from the first device that connection
            // lists.
            if (kind == "802-11-wireless") {
                GVariant* devices = NmProperty(bus, primary.c_str(), active, "Devices");
                if (devices && g_variant_is_of_type(devices, G_VARIANT_TYPE("ao")) &&
                    g_variant_n_children(devices) > 0) {
                    GVariant* first = g_variant_get_child_value(devices, 0);
                    state->ssid = NmSsid(bus, g_variant_get_string(first, nullptr));
                    g_variant_unref(first);
                }
                if (devices) g_variant_unref(devices);
            }
        }
    }
    if (nmState) g_variant_unref(nmState);
    g_object_unref(bus);
    return answered;
}

// An interface's attribute as its first line; false when it cannot be read.
bool ReadLine(const std::string& path, std::string* line) {
    if (!ShellFile_ReadAttribute(path, line, kAttributeBytes)) return false;
    while (!line->empty() && (line->back() == '\n' || line->back() == '\r')) line->pop_back();
    return true;
}

// The WLAN name the kernel knows for a wireless interface.
std::string KernelSsid(const std::string& name) {
    // The name must leave room for the zero the memset left in ifr_name.
    if (name.size() >= IFNAMSIZ) return std::string();
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::string();
    // One byte past the maximum, so the name stays zero-terminated; the length the kernel reports
    // is checked before it is used.
    char essid[IW_ESSID_MAX_SIZE + 1] = {};
    struct iwreq request;
    std::memset(&request, 0, sizeof request);
    std::memcpy(request.ifr_name, name.c_str(), name.size());
    request.u.essid.pointer = essid;
    request.u.essid.length = IW_ESSID_MAX_SIZE;
    std::string out;
    if (ioctl(fd, SIOCGIWESSID, &request) == 0 && request.u.essid.length <= IW_ESSID_MAX_SIZE)
        out.assign(essid, request.u.essid.length);
    close(fd);
    return out;
}

// The kernel's view: an interface other than loopback whose link is up.
// When no link is seen up but the interfaces could not be read (no folder,
// or an interface whose state does not read), the state is not known, and
// an unknown state is taken as a network rather than as none: refusing every
// request on a guess is worse than letting one fail on its own.
void ReadInterfaces(const std::string& root, NetworkState* state) {
    *state = NetworkState{};
    // No folder at all: the state is unknown and reported as a network.
    DIR* dir = opendir(root.c_str());
    if (!dir) {
        state->reachability = 2;
        state->known = false;
        return;
    }
    bool wired = false, unreadable = false;
    while (struct dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == ".." || name == "lo") continue;
        std::string base = root + "/" + name;
        struct stat st;
        if (stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;  // bonding_masters
        std::string operstate, carrier;
        if (!ReadLine(base + "/operstate", &operstate)) {
            unreadable = true;
            continue;
        }
        ReadLine(base + "/carrier", &carrier);  // answers an error while the link is down
        // A link counts when operstate is "up", or "unknown" with carrier "1"; anything else is
        // skipped.
        if (operstate != "up" && !(operstate == "unknown" && carrier == "1")) continue;
        if (ShellFile_Exists(base + "/wireless") || ShellFile_Exists(base + "/phy80211")) {
            state->reachability = 2;
            // The first wireless interface the kernel names wins; later ones only keep
            // reachability at 2.
            if (state->ssid.empty()) state->ssid = KernelSsid(name);
        } else {
            wired = true;
        }
    }
    closedir(dir);
    // With eth0 up and wlan0 down, for example, the state is reachability 2, known, with no name.
    if (wired) {
        state->reachability = 2;
    } else if (state->reachability == 0 && unreadable) {
        state->reachability = 2;
        state->known = false;
    }
}

// Whether the host takes a connection within the time-out.
bool HostAnswers(const std::string& host, int port) {
    struct addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
    bool ok = false;
    // Addresses are tried in the resolver's order until one connects; each may wait the full
    // kNetworkProbeTimeoutMs, so several together can take longer.
    for (struct addrinfo* a = found; a && !ok; a = a->ai_next) {
        int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        // A nonblocking connect normally gives EINPROGRESS; the poll then waits for the socket to
        // become writable, and SO_ERROR tells whether the connection was made.
        int r = connect(fd, a->ai_addr, a->ai_addrlen);
        if (r == 0) {
            ok = true;
        } else if (errno == EINPROGRESS) {
            struct pollfd p = {fd, POLLOUT, 0};
            int error = 0;
            socklen_t size = sizeof error;
            ok = poll(&p, 1, kNetworkProbeTimeoutMs) == 1 &&
                 getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
        }
        close(fd);
    }
    freeaddrinfo(found);
    return ok;
}

}  // namespace

NetworkState NetworkMonitor_Read() {
    NetworkState state;
    // The kernel's interfaces are read only when NetworkManager gives no answer.
    if (!ReadNetworkManager(&state)) ReadInterfaces(State().interfaces, &state);
    return state;
}

void NetworkMonitor_SetInterfacesRoot(const std::string& folder) {
    State().interfaces = folder.empty() ? "/sys/class/net" : folder;
    // Marks the reading stale, so it is taken again from the new folder.
    State().known = false;
}

void NetworkMonitor_SetOverride(int reachability) {
    Monitor& m = State();
    // Values outside 0 to 2, such as -1, clear the override and mark the reading stale.
    m.override = reachability < 0 || reachability > 2 ? -1 : reachability;
    if (m.override >= 0) {
        // The fixed state counts as known, so Current returns it without reading anything.
        m.current = NetworkState{};
        m.current.reachability = m.override;
        m.known = true;
    } else {
        m.known = false;
    }
}

int NetworkMonitor_Override() { return State().override; }

namespace {

void Refresh(Monitor& m, uint32_t now) {
    m.current = NetworkMonitor_Read();
    m.known = true;
    m.readAt = now;
}

}  // namespace

const NetworkState& NetworkMonitor_Current() {
    Monitor& m = State();
    // Reads only when the state is stale; Poll does the periodic rereading.
    if (!m.known) Refresh(m, Sys_GetTickMs());
    return m.current;
}

void NetworkMonitor_Poll() {
    Monitor& m = State();
    if (m.override >= 0) return;
    uint32_t now = Sys_GetTickMs();
    // Unsigned subtraction survives the tick counter wrapping: readAt 4294966000 and now 704 give
    // 2000, so the state is read again.
    if (m.known && static_cast<uint32_t>(now - m.readAt) < kNetworkPollMs) return;
    // -1 when nothing was known, so the first reading always counts as a change.
    int before = m.known ? m.current.reachability : -1;
    Refresh(m, now);
    ZerithView* view = Bridge_DrawingView();
    // The view is told only when reachability changed and the view's own signal does not already
    // match it.
    if (view && m.current.reachability != before &&
        view->signal != ZerithView::SignalOf(m.current.reachability))
        view->reachabilityChanged(m.current.reachability);
}

void NetworkMonitor_SetProbeHost(const std::string& host, int port) {
    State().probeHost = host;
    State().probePort = port;
}

void NetworkMonitor_Probe() {
    Monitor& m = State();
    if (m.override >= 0) {
        // With an override the answer is dispatched at once, on the calling thread: 1 for any
        // reachability above 0.
        Hook_DispatchEvent(kEventProbe, 0, m.override > 0 ? 1 : 0);
        return;
    }
    // One probe at a time: a request while one runs gets its answer.
    if (m.probing.exchange(true)) return;
    // Only a thread that has already cleared probing can be joined here, so this waits at most for
    // it to post its answer.
    if (m.probe.joinable()) m.probe.join();
    // Copies keep the thread away from the Monitor's strings, which the main thread may change.
    std::string host = m.probeHost;
    int port = m.probePort;
    m.probe = std::thread([host, port] {
        bool ok = HostAnswers(host, port);
        // Cleared before the answer is posted, so a probe asked for while that answer waits in the
        // queue starts a new thread.
        State().probing = false;
        MainQueue_Post([ok] { Hook_DispatchEvent(kEventProbe, 0, ok ? 1 : 0); });
    });
}

void NetworkMonitor_Reset() {
    Monitor& m = State();
    // A running probe is waited for before its fields are cleared; current and readAt stay, but
    // known false forces a new reading.
    if (m.probe.joinable()) m.probe.join();
    m.probing = false;
    m.override = -1;
    m.known = false;
    m.interfaces = "/sys/class/net";
    m.probeHost = "www.example.com";
    m.probePort = 80;
}
