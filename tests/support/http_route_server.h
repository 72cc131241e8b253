#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests of the network code. It runs
// on its own thread, reads each request (head and a counted body), records
// it, and answers with what the test's handler returns for it: a whole raw
// response, "drop" to close the connection without an answer, or "hold" to
// keep the connection open and silent until the server stops (after the
// bytes before it: an answer may end with "hold", a head and then nothing).
// An answer may
// hold gates (Gate(name)): the bytes before a gate go out, then the server
// waits until the test opens it, so a body can arrive in paced parts or stop
// half way (a gate never opened, then the server stops). Every
// connection is closed after its answer. Nothing sleeps: the thread waits on
// its sockets, and Wait helpers end on a condition or a generous time-out.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class HttpRouteServer {
public:
    struct Request {
        std::string method;
        std::string target;
        std::vector<std::pair<std::string, std::string>> headers;  // in wire order
        std::string body;
        // The value of the first header of that name (ignoring case), or "".
        std::string Header(const std::string& name) const;
        bool HasHeader(const std::string& name) const;
    };
    // The answer for a request: a raw response, kDrop, kHold, or bytes
    // followed by kHold.
    using Handler = std::function<std::string(const Request&, int count)>;
    static const char kDrop[];
    static const char kHold[];

    // On the given port of 127.0.0.1 (0: one the system picks).
    explicit HttpRouteServer(int port = 0);
    ~HttpRouteServer();
    HttpRouteServer(const HttpRouteServer&) = delete;
    HttpRouteServer& operator=(const HttpRouteServer&) = delete;

    bool ok() const { return listener_ >= 0; }
    int port() const { return port_; }
    // "http://127.0.0.1:<port>" + path.
    std::string Url(const std::string& path) const;

    // The handler of a request target (count: how many times it was asked,
    // from 1); targets without one get a 404.
    void On(const std::string& target, Handler handler);
    // A fixed 200 answer with the body and extra header lines ("Name: v\r\n").
    void Serve(const std::string& target, const std::string& body,
               const std::string& headers = "");

    // A mark inside an answer where sending waits for Open(name).
    static std::string Gate(const std::string& name);
    void Open(const std::string& name);
    // Waits until sending stopped at that gate; false after the time-out.
    bool WaitAtGate(const std::string& name, int timeoutMs = 60000);

    std::vector<Request> Requests();
    int CountOf(const std::string& target);
    // Connections the server has closed after answering them: the answer
    // went out whole, or sending it failed because the peer had gone.
    int Closed();
    // Waits until n requests have arrived; false after the time-out.
    bool WaitForRequests(size_t n, int timeoutMs = 60000);

    // A complete response text.
    static std::string Response(int status, const std::string& body,
                                const std::string& headers = "");

private:
    void Run();
    void ServeConnection(int fd);
    // Sends an answer with its gates; false when the server stopped.
    bool SendPaced(int fd, const std::string& answer);

    int listener_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::map<std::string, Handler> handlers_;
    std::map<std::string, int> counts_;
    std::vector<Request> requests_;
    std::vector<int> held_;
    int closed_ = 0;
    std::condition_variable gates_;
    std::vector<std::string> open_;
    std::string waiting_;  // the gate sending waits at, or ""
};

}  // namespace testsupport
