/*
 * Serves HTTP on loopback from one background thread. Run accepts connections one at a time, and
 * ServeConnection reads a whole request, records it with a per-target count and sends what the
 * handler returns. Marker text steers the sending: kDrop closes without a reply, a trailing kHold
 * sends the prefix and parks the socket in held_ until destruction, and gate marks make SendPaced
 * block until Open. mutex_ guards the shared state, gates_ carries both Open's signals and the
 * stop signal, and the wake_ pipe breaks poll waits on teardown.
 */
#include "support/http_route_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "support/loopback_server.h"

namespace testsupport {

const char HttpRouteServer::kDrop[] = "<drop>";
const char HttpRouteServer::kHold[] = "<hold>";

namespace {
bool SameName(const std::string& a, const std::string& b) {
    // Header names match when they have the same length and are equal ignoring case.
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

}  // namespace

std::string HttpRouteServer::Request::Header(const std::string& name) const {
    for (const auto& h : headers) {
        if (SameName(h.first, name)) return h.second;
    }
    return "";
}

bool HttpRouteServer::Request::HasHeader(const std::string& name) const {
    for (const auto& h : headers) {
        if (SameName(h.first, name)) return true;
    }
    return false;
}

HttpRouteServer::HttpRouteServer(int port) {
    // On any failure below listener_ stays -1, so ok() is false and no thread starts.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t length = sizeof address;
    // With port 0 the system picks a port, and getsockname reads back the one chosen. The wake
    // pipe is made last, once the socket is ready.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 32) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        pipe(wake_) != 0) {
        ::close(fd);
        return;
    }
    listener_ = fd;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Run(); });
}

HttpRouteServer::~HttpRouteServer() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // stop_ is set under the lock so a SendPaced waiter checking its predicate cannot miss it
        // between the check and the notify.
        stop_ = true;
    }
    gates_.notify_all();
    if (wake_[1] >= 0) {
        char c = 1;
        // One byte makes the pipe readable, which ends the poll in Run or ServeConnection. The
        // write's result is not needed.
        ssize_t ignored = write(wake_[1], &c, 1);
        (void)ignored;
    }
    if (thread_.joinable()) thread_.join();
    // Held connections stay open until the thread has stopped, so the peer sees them silent for
    // the server's whole life.
    for (int fd : held_) ::close(fd);
    if (listener_ >= 0) ::close(listener_);
    if (wake_[0] >= 0) ::close(wake_[0]);
    if (wake_[1] >= 0) ::close(wake_[1]);
}

std::string HttpRouteServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void HttpRouteServer::On(const std::string& target, Handler handler) {
    std::lock_guard<std::mutex> hold(mutex_);
    handlers_[target] = std::move(handler);
}

void HttpRouteServer::Serve(const std::string& target, const std::string& body,
                           const std::string& headers) {
    std::string answer = Response(200, body, headers);
    On(target, [answer](const Request&, int) { return answer; });
}

std::string HttpRouteServer::Response(int status, const std::string& body,
                                     const std::string& headers) {
    // The reason phrase is a fixed placeholder and Content-Length always matches the body. For
    // example, Response(200, "hi") gives "HTTP/1.1 200 X\r\nContent-Length: 2\r\n\r\nhi".
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n" + headers + "\r\n" + body;
}

std::vector<HttpRouteServer::Request> HttpRouteServer::Requests() {
    std::lock_guard<std::mutex> hold(mutex_);
    return requests_;
}

int HttpRouteServer::Closed() {
    std::lock_guard<std::mutex> hold(mutex_);
    return closed_;
}

int HttpRouteServer::CountOf(const std::string& target) {
    std::lock_guard<std::mutex> hold(mutex_);
    auto it = counts_.find(target);
    return it == counts_.end() ? 0 : it->second;
}

// Polls with yield, because nothing notifies a condition when requests arrive.
bool HttpRouteServer::WaitForRequests(size_t n, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            if (requests_.size() >= n) return true;
        }
        std::this_thread::yield();
    }
    return false;
}

void HttpRouteServer::Run() {
    // Connections are served one after another, so an answer stopped at a gate keeps the next
    // connection waiting to be accepted.
    while (!stop_) {
        pollfd p[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(p, 2, -1) <= 0) continue;
        // A readable wake pipe means the server is stopping.
        if (p[1].revents) break;
        int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) ServeConnection(fd);
    }
}

void HttpRouteServer::ServeConnection(int fd) {
    std::string raw;
    char buffer[65536];
    size_t headEnd = std::string::npos;
    size_t bodyLength = 0;
    for (;;) {
        if (headEnd == std::string::npos) {
            headEnd = raw.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                // The head is lowercased so the length header is found in any case. Searching for
                // the CRLF before it skips the request line, and 17 is the length of that key.
                std::string lower = raw.substr(0, headEnd);
                for (char& c : lower) c = static_cast<char>(tolower(c));
                size_t at = lower.find("\r\ncontent-length:");
                if (at != std::string::npos) bodyLength = std::stoul(lower.substr(at + 17));
            }
        }
        // Reading stops once head, blank line and body are all in. For example, a head ending at
        // 100 with a 5-byte body needs 109 bytes.
        if (headEnd != std::string::npos && raw.size() >= headEnd + 4 + bodyLength) break;
        pollfd p[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // Ten quiet seconds or the wake pipe end the connection unanswered, and it is not counted
        // in closed_.
        if (poll(p, 2, 10000) <= 0 || p[1].revents) {
            ::close(fd);
            return;
        }
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            return;
        }
        raw.append(buffer, static_cast<size_t>(n));
    }
    Request request;
    std::string head = raw.substr(0, headEnd);
    size_t lineEnd = head.find("\r\n");
    std::string line = head.substr(0, lineEnd);
    size_t s1 = line.find(' ');
    // The request line splits at its first two spaces: "GET /a HTTP/1.1" gives method "GET" and
    // target "/a".
    size_t s2 = line.find(' ', s1 + 1);
    request.method = line.substr(0, s1);
    request.target = line.substr(s1 + 1, s2 - s1 - 1);
    size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
        size_t end = head.find("\r\n", pos);
        if (end == std::string::npos) end = head.size();
        std::string h = head.substr(pos, end - pos);
        size_t colon = h.find(':');
        if (colon != std::string::npos) {
            size_t v = colon + 1;
            while (v < h.size() && h[v] == ' ') ++v;
            request.headers.emplace_back(h.substr(0, colon), h.substr(v));
        }
        pos = end + 2;
    }
    request.body = raw.substr(headEnd + 4, bodyLength);
    Handler handler;
    int count = 0;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // The request is recorded and counted before its handler runs, so the first request to a
        // target gets count 1.
        requests_.push_back(request);
        count = ++counts_[request.target];
        auto it = handlers_.find(request.target);
        if (it != handlers_.end()) handler = it->second;
    }
    // The handler runs outside the lock, so it may call methods of the server that lock mutex_.
    std::string answer = handler ? handler(request, count) : Response(404, "missing");
    // sizeof counts the terminating zero, hence the minus one.
    const size_t mark = sizeof kHold - 1;
    if (answer.size() >= mark && answer.compare(answer.size() - mark, mark, kHold) == 0) {
        // What comes before the mark goes out; then the connection stays
        // open and silent.
        if (SendPaced(fd, answer.substr(0, answer.size() - mark))) {
            // Held sockets are not counted in closed_.
            held_.push_back(fd);
            return;
        }
        ::close(fd);
        return;
    }
    // kDrop sends nothing but still counts the connection as closed.
    if (answer != kDrop) SendPaced(fd, answer);
    ::close(fd);
    std::lock_guard<std::mutex> hold(mutex_);
    ++closed_;
}

std::string HttpRouteServer::Gate(const std::string& name) { return "<gate:" + name + ">"; }

void HttpRouteServer::Open(const std::string& name) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        open_.push_back(name);
    }
    gates_.notify_all();
}

bool HttpRouteServer::WaitAtGate(const std::string& name, int timeoutMs) {
    std::unique_lock<std::mutex> hold(mutex_);
    // Becomes true once SendPaced has set waiting_ to that name, that is, once the bytes before
    // the gate have gone out.
    return gates_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                           [&] { return waiting_ == name; });
}

bool HttpRouteServer::SendPaced(int fd, const std::string& answer) {
    size_t at = 0;
    for (;;) {
        size_t gate = answer.find("<gate:", at);
        // A "<gate:" with no closing '>' is not a gate; the rest is sent as it stands.
        size_t close = gate == std::string::npos ? gate : answer.find('>', gate);
        if (close == std::string::npos) return LoopbackServer::sendAll(fd, answer.substr(at));
        if (!LoopbackServer::sendAll(fd, answer.substr(at, gate - at))) return false;
        // 6 is the length of "<gate:".
        std::string name = answer.substr(gate + 6, close - gate - 6);
        std::unique_lock<std::mutex> hold(mutex_);
        waiting_ = name;
        gates_.notify_all();
        // open_ is never cleared, so a gate once opened stays open and a later gate of the same
        // name passes at once. Stopping also releases the wait.
        gates_.wait(hold, [&] {
            for (const std::string& open : open_)
                if (open == name) return true;
            return stop_.load();
        });
        waiting_.clear();
        // When stopped, the rest of the answer is not sent and the caller closes the socket.
        if (stop_) return false;
        at = close + 1;
    }
}

}  // namespace testsupport
