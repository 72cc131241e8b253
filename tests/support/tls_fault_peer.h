#pragma once
// A scripted TLS peer on 127.0.0.1 for tests of the client's failure paths:
// a thread of the test that accepts connections one after another and
// misbehaves the same way on each. Stopped and joined on destruction; every
// wait ends on the socket, the client's close or the stop.
#include <atomic>
#include <string>
#include <thread>

namespace testsupport {

class TlsFaultPeer {
public:
    enum class Fault {
        kCloseAfterHello,  // reads the ClientHello, then closes
        kGarbage,          // answers the ClientHello with bytes that are no TLS
        kStall,            // reads the ClientHello and never answers
        kCloseMidBody,     // a good handshake and head, then the end mid-body
        // A good handshake and answer, then the end of the TCP stream with no
        // close_notify (as many servers do): a whole counted body, a body
        // read until the close, a counted body cut short.
        kWholeNoNotify,
        kUntilCloseNoNotify,
        kCutNoNotify,
    };

    // The certificate and key serve the handshakes of the faults after kStall.
    TlsFaultPeer(Fault fault, const std::string& certFile, const std::string& keyFile);
    ~TlsFaultPeer();
    TlsFaultPeer(const TlsFaultPeer&) = delete;
    TlsFaultPeer& operator=(const TlsFaultPeer&) = delete;

    bool ok() const { return listener_ >= 0; }
    int port() const { return port_; }
    // Connections accepted, and requests read inside TLS, so far.
    int connections() const { return connections_.load(); }
    int requests() const { return requests_.load(); }

private:
    void Run();
    void Serve(int fd);
    void ServeTls(int fd);
    // Waits for bytes or the close: false on the close, an error or the stop.
    bool WaitReadable(int fd);

    Fault fault_;
    std::string certFile_;
    std::string keyFile_;
    int listener_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

}  // namespace testsupport
