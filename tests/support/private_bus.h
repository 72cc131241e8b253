#pragma once
// A private D-Bus daemon for the life of the object, started from a
// configuration in a temporary folder (anyone may own any name), and the
// system bus address (or, when asked, the session bus address) pointed at
// it while it lives, so services a test plays
// (a location service, a media service) are reached as the real ones would
// be. The object holds the process's system bus connection to it; on
// destruction it lets go and iterates the GLib main context until every
// other holder (clients finishing their last calls) let go too, so the next
// test gets a new connection, then ends the daemon by its process id.
#include <sys/types.h>

#include <string>

#include "support/temp_root.h"

namespace testsupport {

enum class BusKind { kSystem, kSession };

class PrivateBus {
public:
    explicit PrivateBus(BusKind kind = BusKind::kSystem);
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // False when the daemon could not be started (the reason in error()).
    bool ok() const { return pid_ > 0; }
    const std::string& error() const { return error_; }
    // The bus address ("unix:path=...").
    const std::string& address() const { return address_; }

private:
    TempRoot dir_;
    pid_t pid_ = -1;
    void* connection_ = nullptr;
    std::string address_;
    std::string error_;
    const char* variable_;  // the environment variable holding the address
    bool hadSystemAddress_ = false;
    std::string oldSystemAddress_;
};

}  // namespace testsupport
