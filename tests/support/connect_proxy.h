#pragma once
// A small HTTP proxy on 127.0.0.1 that knows only CONNECT, for tests of
// tunnels: it reads the CONNECT request, records its request line, and
// either refuses with 403 or opens a connection to 127.0.0.1 at the asked
// port, answers 200 and relays bytes both ways until one side closes.
// Connections are served one after another on a thread of the test,
// stopped and joined on destruction.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class ConnectProxy {
public:
    explicit ConnectProxy(bool refuse);
    ~ConnectProxy();
    ConnectProxy(const ConnectProxy&) = delete;
    ConnectProxy& operator=(const ConnectProxy&) = delete;

    bool ok() const { return listener_ >= 0; }
    int port() const { return port_; }
    // The request lines received so far ("CONNECT localhost:443 HTTP/1.1"),
    // and the first bytes a client sent without a CONNECT, if any.
    std::vector<std::string> RequestLines();

private:
    void Run();
    void Serve(int fd);
    void Relay(int client, int origin);
    bool Wait(int fd);

    bool refuse_;
    int listener_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> lines_;
    std::thread thread_;
};

}  // namespace testsupport
