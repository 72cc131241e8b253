#pragma once
// An https peer on 127.0.0.1 for tests of how an answer's end is read: a
// thread of the test accepts connections one after another, reads one
// request on each inside TLS (head and counted body), records it and writes
// the answer the test's handler gives, then ends the connection the way the
// answer says: with a close_notify, by closing the socket after whole
// records without one (as many servers do), or by closing it inside a
// record (only part of the last record's bytes go out on the socket). Every
// wait ends on the socket, a socket time-out or the stop; nothing sleeps.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class TlsAnswerServer {
public:
    enum class Ending {
        kCloseNotify,   // close_notify, then the close
        kNoNotify,      // the close after whole records
        kInsideRecord,  // the close with the last record half sent
    };
    struct Answer {
        std::string bytes;  // the whole raw response
        Ending ending = Ending::kNoNotify;
    };
    // The answer to a request (its head and body as received); count: how
    // many requests arrived so far, this one included.
    using Handler = std::function<Answer(const std::string& request, int count)>;

    // The certificate and key (PEM files) of every handshake.
    TlsAnswerServer(const std::string& certFile, const std::string& keyFile, Handler handler);
    ~TlsAnswerServer();
    TlsAnswerServer(const TlsAnswerServer&) = delete;
    TlsAnswerServer& operator=(const TlsAnswerServer&) = delete;

    bool ok() const { return listener_ >= 0; }
    int port() const { return port_; }
    // "https://localhost:<port>" + path.
    std::string Url(const std::string& path) const;
    // The requests read so far, in order.
    std::vector<std::string> Requests();

    // A response with a status line, the header lines ("Name: v\r\n") and
    // the body, nothing added.
    static std::string Response(const std::string& headers, const std::string& body);

private:
    void Run();
    void Serve(int fd);
    // Sends every byte, waiting for the socket or the stop; false when the
    // peer went or the server stops.
    bool SendAll(int fd, const char* bytes, size_t length);
    bool WaitFor(int fd, short events);

    std::string certFile_;
    std::string keyFile_;
    Handler handler_;
    int listener_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

}  // namespace testsupport
