#pragma once
// A plain TCP server on 127.0.0.1 for tests of network code: it listens on a
// free port, accepts with a time-out and reads and writes whole messages.
// Every wait ends on a condition or after a generous time-out; nothing sleeps.
#include <string>
#include <vector>

namespace testsupport {

class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    bool ok() const { return listener_ >= 0; }
    int port() const { return port_; }

    // The next connection's descriptor, or -1 when none arrives in time.
    int accept(int timeoutMs = 60000);
    // Writes all bytes (blocking).
    static bool sendAll(int fd, const std::string& bytes);
    // Reads until count bytes have arrived, the peer closes or the time-out ends.
    static std::string receive(int fd, size_t count, int timeoutMs = 60000);
    // Appends what arrives within the time-out: the count (> 0), 0 when the
    // peer closed, -1 when nothing came in time or on an error.
    static int receiveSome(int fd, std::string* into, int timeoutMs = 60000);
    // Closes an accepted connection now instead of at destruction.
    void close(int fd);

private:
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> accepted_;
};

}  // namespace testsupport
