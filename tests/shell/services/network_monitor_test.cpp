// The network state as the machine has it: NetworkManager on a private
// system bus (played by a stand-in served on a thread of its own, as the
// real one answers from another process), the kernel's interfaces where it
// does not run, changes reported to pages as event 261 by the frame loop,
// the WLAN name through the native dispatcher, and the host probe trying a
// real local host.
#include "shell/services/network_monitor.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/port/port_network.h"
#include "shell/bridge/plugin_exec.h"
#include "shell/bridge/shell_bridge.h"
#include "shell/start/main_thread_queue.h"
#include "shell/start/shell_files.h"
#include "support/event_recorder.h"
#include "support/fake_clock.h"
#include "support/private_bus.h"
#include "support/shell_home.h"
#include "support/temp_root.h"

namespace {

using P = std::pair<int64_t, int64_t>;
// The event number under which the frame loop reports network changes to pages; each recorded
// event is a pair of its two values.
constexpr int kEventNetwork = 261;
// The event number under which the host probe answers Wlan_HaveLogin.
constexpr int kEventProbe = 265;

// Interface order matters: Serve registers interfaces[i] at paths[i], so the manager, active
// connection, wireless device and access point must stay in this order.
const char kIntrospection[] = R"(<node>
  <interface name="org.freedesktop.NetworkManager">
    <property name="State" type="u" access="read"/>
    <property name="PrimaryConnection" type="o" access="read"/>
  </interface>
  <interface name="org.freedesktop.NetworkManager.Connection.Active">
    <property name="Type" type="s" access="read"/>
    <property name="Devices" type="ao" access="read"/>
  </interface>
  <interface name="org.freedesktop.NetworkManager.Device.Wireless">
    <property name="ActiveAccessPoint" type="o" access="read"/>
  </interface>
  <interface name="org.freedesktop.NetworkManager.AccessPoint">
    <property name="Ssid" type="ay" access="read"/>
  </interface>
</node>)";

// NetworkManager with one active connection on one device.
class FakeNetworkManager {
public:
    // Blocks until the serving thread reports whether it owns the bus name, so ok() is final once
    // the constructor returns.
    explicit FakeNetworkManager(const std::string& address) {
        std::promise<bool> ready;
        auto started = ready.get_future();
        // Capturing the local promise by reference holds because the constructor waits on its
        // future, and Serve does not touch the promise after set_value.
        thread_ = std::thread([this, address, &ready] { Serve(address, &ready); });
        ok_ = started.get();
    }
    ~FakeNetworkManager() {
        // loop_ is null when the name was not owned; Serve has then returned by itself and joining
        // is enough.
        if (loop_) {
            GMainLoop* loop = loop_;
            // The quit is queued on the serving thread's own context, where the loop runs.
            g_main_context_invoke(context_, [](gpointer l) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(l));
                return G_SOURCE_REMOVE;
            }, loop);
        }
        thread_.join();
    }
    bool ok() const { return ok_; }
    // Called from the test thread while Get answers on the serving thread, hence the lock.
    void Set(uint32_t state, const std::string& type, const std::string& ssid) {
        std::lock_guard<std::mutex> lock(mutex_);
        state_ = state;
        type_ = type;
        ssid_ = ssid;
    }

private:
    // Runs on the server thread with its own default context, so bus calls and property reads are
    // dispatched there and not on the context the code under test iterates.
    void Serve(const std::string& address, std::promise<bool>* ready) {
        context_ = g_main_context_new();
        g_main_context_push_thread_default(context_);
        // Authenticates as a client and registers with the bus, which must happen before the name
        // can be requested.
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        std::vector<guint> ids;
        bool owned = false;
        if (bus && info) {
            // Only property reads are served: no methods, no setters.
            static const GDBusInterfaceVTable vtable = {nullptr, &FakeNetworkManager::Get, nullptr,
                                                        {nullptr}};
            const char* paths[] = {"/org/freedesktop/NetworkManager",
                                   "/org/freedesktop/NetworkManager/ActiveConnection/1",
                                   "/org/freedesktop/NetworkManager/Devices/1",
                                   "/org/freedesktop/NetworkManager/AccessPoint/1"};
            for (int i = 0; i < 4; ++i)
                ids.push_back(g_dbus_connection_register_object(bus, paths[i], info->interfaces[i],
                                                                &vtable, this, nullptr, nullptr));
            // Flag 4 asks the bus not to queue the request; a reply of 1 means this connection
            // became the primary owner, the only result taken as success.
            GVariant* reply = g_dbus_connection_call_sync(
                bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "RequestName", g_variant_new("(su)", "org.freedesktop.NetworkManager", 4u),
                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
            if (reply) {
                guint32 result = 0;
                g_variant_get(reply, "(u)", &result);
                owned = result == 1;
                g_variant_unref(reply);
            }
        }
        // Without ownership no loop is made, ready reports false and the thread falls straight
        // through to cleanup.
        loop_ = owned ? g_main_loop_new(context_, FALSE) : nullptr;
        ready->set_value(owned);
        if (loop_) g_main_loop_run(loop_);
        for (guint id : ids) g_dbus_connection_unregister_object(bus, id);
        if (info) g_dbus_node_info_unref(info);
        if (bus) {
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
        if (loop_) g_main_loop_unref(loop_);
        // Runs whatever the closed connection left pending before the context is popped and
        // released.
        while (g_main_context_iteration(context_, FALSE)) {
        }
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }

    // Answers from the fields under the same lock Set takes, so a reader never sees a half-changed
    // state, type and SSID.
    static GVariant* Get(GDBusConnection*, const char*, const char*, const char* iface,
                         const char* name, GError**, gpointer data) {
        auto* self = static_cast<FakeNetworkManager*>(data);
        std::lock_guard<std::mutex> lock(self->mutex_);
        const std::string property = std::string(iface) + "." + name;
        if (property == "org.freedesktop.NetworkManager.State")
            return g_variant_new_uint32(self->state_);
        // At state 50 or above the manager points at the active connection; below it at "/", so no
        // connection, device or SSID can be followed.
        if (property == "org.freedesktop.NetworkManager.PrimaryConnection")
            return g_variant_new_object_path(self->state_ >= 50
                                                 ? "/org/freedesktop/NetworkManager/ActiveConnection/1"
                                                 : "/");
        if (property == "org.freedesktop.NetworkManager.Connection.Active.Type")
            return g_variant_new_string(self->type_.c_str());
        if (property == "org.freedesktop.NetworkManager.Connection.Active.Devices") {
            const char* device = "/org/freedesktop/NetworkManager/Devices/1";
            return g_variant_new_objv(&device, 1);
        }
        if (property == "org.freedesktop.NetworkManager.Device.Wireless.ActiveAccessPoint")
            return g_variant_new_object_path("/org/freedesktop/NetworkManager/AccessPoint/1");
        // Every other property falls here; in the introspection that is only AccessPoint.Ssid,
        // sent as raw bytes with no terminator (an empty SSID gives an empty array).
        return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, self->ssid_.data(),
                                         self->ssid_.size(), 1);
    }

    std::thread thread_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    bool ok_ = false;
    std::mutex mutex_;
    // Defaults: state 70 with a wireless connection and no SSID.
    uint32_t state_ = 70;
    std::string type_ = "802-11-wireless";
    std::string ssid_;
};

// Reads the WLAN name the way pages do, through the plugin dispatcher.
std::string Ssid() {
    return objC_PluginExec("Util", "getCurrentWifiSSID", "", 0, "");
}

}  // namespace

TEST(NetworkMonitor, NetworkManagersStateReachesThePages) {
    testsupport::PrivateBus bus;
    // Without a private system bus the test cannot keep the machine's own NetworkManager out, so
    // it is skipped.
    if (!bus.ok()) GTEST_SKIP() << "no private bus (is the package dbus installed?): " << bus.error();
    FakeNetworkManager nm(bus.address());
    ASSERT_TRUE(nm.ok());
    testsupport::FakeClock clock;
    testsupport::ShellHome home;
    // The SSID carries non-ASCII UTF-8 bytes to show they reach Read and the dispatcher unchanged.
    nm.Set(70, "802-11-wireless", "Home \xE7\xBD\x91");
    NetworkState state = NetworkMonitor_Read();
    EXPECT_EQ(state.reachability, 2);
    EXPECT_EQ(state.ssid, "Home \xE7\xBD\x91");
    EXPECT_EQ(Ssid(), "Home \xE7\xBD\x91");

    // Seeds the shell with the reachability just read, so the first tick finds no change to
    // report.
    home.view().reachabilityChanged(2);
    testsupport::EventRecorder events;
    Shell_BeforeTick();  // the state is known: nothing changed
    nm.Set(70, "gsm", "");
    // The poll interval has not passed, so the gsm change is not seen yet.
    Shell_BeforeTick();  // not read again before its time
    EXPECT_TRUE(events.of(kEventNetwork).empty());
    clock.advance(kNetworkPollMs);
    Shell_BeforeTick();
    // One change yields two events, in this order.
    EXPECT_EQ(events.of(kEventNetwork), (std::vector<P>{{7, 0x10001}, {1, 0}}));
    EXPECT_EQ(Ssid(), "");  // no WLAN, no name
    // State 20 makes PrimaryConnection "/", which is reported as two further events.
    nm.Set(20, "", "");
    clock.advance(kNetworkPollMs);
    Shell_BeforeTick();
    EXPECT_EQ(events.of(kEventNetwork),
              (std::vector<P>{{7, 0x10001}, {1, 0}, {7, 0}, {-1, 0}}));

    // A fixed state overrides it: the machine's is no longer read.
    NetworkMonitor_SetOverride(2);
    // Had the machine's state still been read, this change would have added events.
    nm.Set(70, "gsm", "");
    clock.advance(kNetworkPollMs);
    Shell_BeforeTick();
    EXPECT_EQ(events.of(kEventNetwork).size(), 4u);
}

TEST(NetworkMonitor, WithoutNetworkManagerTheKernelsInterfacesAreRead) {
    testsupport::PrivateBus bus;  // a system bus where nothing owns the name
    if (!bus.ok()) GTEST_SKIP() << "no private bus (is the package dbus installed?): " << bus.error();
    testsupport::TempRoot sys;
    // The monitor reads interface folders under this root in place of the kernel's.
    NetworkMonitor_SetInterfacesRoot(sys.path());
    // nullptr: the interface has no state file (it cannot be read).
    const struct {
        const char* eth;
        const char* wlan;
        int reachability;
    } cases[] = {
        {"down", "down", 0},
        {"up", "down", 2},
        {"down", "dormant", 0},
        {"down", "up", 2},
        {nullptr, "down", 2},  // not known is not "no network"
    };
    for (const auto& c : cases) {
        // Loopback is "unknown" with a carrier, which would count as up; the down/down case
        // expecting 0 shows it is left out.
        sys.write("lo/operstate", "unknown\n");
        sys.write("lo/carrier", "1\n");
        // A plain file at the root must be skipped, not read as an interface.
        sys.write("bonding_masters", "");  // a file beside the interfaces, not one of them
        // Clears the previous case's state file, so the nullptr case leaves eth0 with none.
        std::remove((sys.path() + "/eth0/operstate").c_str());
        if (c.eth) sys.write("eth0/operstate", std::string(c.eth) + "\n");
        else sys.write("eth0/.keep", "");
        sys.write("wlan9/operstate", std::string(c.wlan) + "\n");
        sys.write("wlan9/wireless/.keep", "");
        NetworkState state = NetworkMonitor_Read();
        EXPECT_EQ(state.reachability, c.reachability) << (c.eth ? c.eth : "(none)") << " " << c.wlan;
        // Known exactly when eth0's state file was readable, per the cases.
        EXPECT_EQ(state.known, c.eth != nullptr);
    }
    // Without the folder nothing is known either.
    NetworkMonitor_SetInterfacesRoot(sys.path() + "/missing");
    // A missing root reads as reachable but not known, as an unreadable interface does.
    EXPECT_EQ(NetworkMonitor_Read().reachability, 2);
    EXPECT_FALSE(NetworkMonitor_Read().known);
    // Back to the real folder for the tests after this one.
    NetworkMonitor_Reset();
}

// The kernel's own files report a page's size whatever they hold; the state
// read from the machine's real interfaces is what a plain read of them says.
TEST(NetworkMonitor, TheMachinesOwnInterfacesAreRead) {
    testsupport::PrivateBus bus;
    // On the private bus nothing owns the NetworkManager name, so Read takes the kernel's
    // interfaces.
    if (!bus.ok()) GTEST_SKIP() << "no private bus (is the package dbus installed?): " << bus.error();
    std::string lo;
    // The 64-byte limit bounds the read; the content, not the reported size, must come back.
    ASSERT_TRUE(ShellFile_ReadAttribute("/sys/class/net/lo/operstate", &lo, 64));
    EXPECT_EQ(lo, "unknown\n");
    int expected = 0;
    DIR* dir = opendir("/sys/class/net");
    ASSERT_NE(dir, nullptr);
    while (struct dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == ".." || name == "lo") continue;
        std::ifstream operstate("/sys/class/net/" + name + "/operstate");
        std::ifstream carrier("/sys/class/net/" + name + "/carrier");
        std::string state, link;
        std::getline(operstate, state);
        std::getline(carrier, link);
        // Same rule as the monitor is expected to use: any non-loopback interface "up", or
        // "unknown" with carrier 1, gives 2; otherwise 0.
        if (state == "up" || (state == "unknown" && link == "1")) expected = 2;
    }
    closedir(dir);
    NetworkMonitor_Reset();  // the real folder
    NetworkState state = NetworkMonitor_Read();
    EXPECT_TRUE(state.known);
    EXPECT_EQ(state.reachability, expected);
}

TEST(NetworkMonitor, TheHostProbeTriesTheHost) {
    testsupport::ShellHome home;
    testsupport::EventRecorder events;
    // Port 0 lets the kernel choose a free loopback port, which getsockname reads back.
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size), 0);
    const int open = ntohs(at.sin_port);
    // Waits on the main-thread queue until a new probe event arrives; a failed ASSERT only leaves
    // the lambda, and the later EXPECT then fails.
    auto probe = [&](int port) {
        NetworkMonitor_SetProbeHost("127.0.0.1", port);
        size_t before = events.of(kEventProbe).size();
        Wlan_HaveLogin(nullptr);
        while (events.of(kEventProbe).size() == before) {
            ASSERT_TRUE(MainQueue_WaitForTask(60000));
            MainQueue_Drain();
        }
    };
    // With a listener the probe connects ({0, 1}); after close the same port refuses ({0, 0}).
    probe(open);
    close(listener);  // nobody listens there now
    probe(open);
    EXPECT_EQ(events.of(kEventProbe), (std::vector<P>{{0, 1}, {0, 0}}));
    // With a fixed state it answers from that state, without a host.
    NetworkMonitor_SetOverride(0);
    // No wait here: with an override the answer is recorded before Wlan_HaveLogin returns.
    Wlan_HaveLogin(nullptr);
    EXPECT_EQ(events.of(kEventProbe), (std::vector<P>{{0, 1}, {0, 0}, {0, 0}}));
}
