#pragma once
// A stand-in for the desktop's location service on the bus the test points
// the system bus at (PrivateBus): it owns "org.freedesktop.GeoClue2" and
// answers its manager, client and location objects as the service does. A
// started client gets the current fix at once; every further fix is
// announced with the client's LocationUpdated signal. Its calls are handled
// on the GLib main context of the thread that made it, so they run while the
// test (or the shell's frame) iterates that context.
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct FakeFix {
    double latitude;
    double longitude;
    double accuracy;
    double altitude;
    double speed;
    double heading;
    uint64_t timestamp;  // seconds since 1970
};

class FakeGeoClue {
public:
    // Connects to the bus address and owns the service name; ok() tells.
    explicit FakeGeoClue(const std::string& address, const FakeFix& first);
    ~FakeGeoClue();
    FakeGeoClue(const FakeGeoClue&) = delete;
    FakeGeoClue& operator=(const FakeGeoClue&) = delete;

    bool ok() const { return ok_; }
    // A new fix; a started client is told at once.
    void Move(const FakeFix& fix);
    // Methods called so far ("CreateClient", "Start", ...), in order.
    const std::vector<std::string>& calls() const { return calls_; }
    bool started() const { return started_; }

    // The GDBus handlers reach the object through these.
    struct Impl;

private:
    Impl* impl_;
    bool ok_ = false;
    bool started_ = false;
    std::vector<std::string> calls_;
    friend struct Impl;
};

// Iterates the thread's default GLib main context until done() holds or
// timeoutMs of real time have passed; whether done() held. Each iteration
// waits for the next event, so nothing spins and nothing sleeps blindly.
bool IterateGLibUntil(bool (*done)(void* data), void* data, int timeoutMs = 60000);

// The limit for a wait on one of the desktop's own services (the web view,
// the map, the video player): it only ends a hang with a message. Those
// services run processes of their own, which a machine four times as busy
// as its cores slows past a minute.
constexpr int kDesktopServiceWaitMs = 600000;

}  // namespace testsupport
