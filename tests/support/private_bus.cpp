/*
 * Runs a private dbus-daemon for one test and points the process's session or system bus at it.
 * The constructor writes a bus configuration with a socket in the test folder and spawns the
 * daemon. It then reads the address the daemon prints through a pipe, saves and overrides the
 * address variable, and opens GIO's shared connection to that bus. The destructor releases that
 * connection, restores the variable and terminates the daemon.
 */
#include "support/private_bus.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gio/gio.h>

#include <cstdlib>

#include "support/fake_geoclue.h"
#include "support/quiet_child.h"

extern char** environ;

namespace testsupport {

namespace {

// A session-type bus that listens on @SOCKET@, with a default policy that lets any name be owned
// and any message be sent.
const char kConfig[] =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=@SOCKET@</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

}  // namespace

PrivateBus::PrivateBus(BusKind kind)
    : variable_(kind == BusKind::kSession ? "DBUS_SESSION_BUS_ADDRESS"
                                          : "DBUS_SYSTEM_BUS_ADDRESS") {
    std::string config = kConfig;
    std::string socket = dir_.file("bus");
    // 8 is the length of "@SOCKET@", so exactly the placeholder is replaced.
    config.replace(config.find("@SOCKET@"), 8, socket);
    dir_.write("bus.conf", config);

    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        error_ = "no pipe";
        return;
    }
    // The daemon writes its address to the pipe once it listens.
    std::string configArg = "--config-file=" + dir_.file("bus.conf");
    // The daemon gets the write end's number; the child inherits both descriptors because pipe()
    // does not mark them close-on-exec.
    std::string printArg = "--print-address=" + std::to_string(pipeFds[1]);
    const char* argv[] = {"dbus-daemon", configArg.c_str(), "--nofork", printArg.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child needs only the write end, so its copy of the read end is closed.
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    QuietChildOutput(&actions);
    pid_t pid = -1;
    int status =
        posix_spawnp(&pid, "dbus-daemon", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, the read below sees end of file if the daemon exits
    // without printing, instead of blocking.
    close(pipeFds[1]);
    if (status != 0) {
        close(pipeFds[0]);
        error_ = "dbus-daemon could not be started";
        return;
    }
    pid_ = pid;
    std::string line;
    char c = 0;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') line += c;
    close(pipeFds[0]);
    // Without an address the daemon is stopped and pid_ reset, which also makes the destructor do
    // nothing.
    if (line.empty()) {
        error_ = "dbus-daemon gave no address";
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return;
    }
    address_ = line;
    // The previous value, or its absence, is kept so the destructor can put it back.
    const char* old = std::getenv(variable_);
    hadSystemAddress_ = old != nullptr;
    if (old) oldSystemAddress_ = old;
    setenv(variable_, address_.c_str(), 1);
    // The process's bus of that kind from now on is this one; losing it must
    // not end the test program.
    GDBusConnection* connection = g_bus_get_sync(
        kind == BusKind::kSession ? G_BUS_TYPE_SESSION : G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    if (connection) g_dbus_connection_set_exit_on_close(connection, FALSE);
    connection_ = connection;
}

PrivateBus::~PrivateBus() {
    // Nothing was started or changed when construction failed.
    if (pid_ <= 0) return;
    if (connection_) {
        // The last holder may let go on GDBus's own thread: a weak reference
        // is safe to read from here while that happens.
        GWeakRef ref;
        g_weak_ref_init(&ref, connection_);
        g_object_unref(connection_);
        IterateGLibUntil(
            [](void* r) {
                // g_weak_ref_get returns a new reference or null; the reference is dropped at
                // once, and the predicate answers true once the connection has been finalized.
                GObject* still = static_cast<GObject*>(g_weak_ref_get(static_cast<GWeakRef*>(r)));
                if (still) g_object_unref(still);
                return still == nullptr;
            },
            &ref);
        g_weak_ref_clear(&ref);
    }
    // Restored only after the connection is gone; the daemon is stopped last.
    if (hadSystemAddress_)
        setenv(variable_, oldSystemAddress_.c_str(), 1);
    else
        unsetenv(variable_);
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

}  // namespace testsupport
