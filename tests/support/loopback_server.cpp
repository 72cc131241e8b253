#include "support/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace testsupport {

namespace {
using Clock = std::chrono::steady_clock;

// Milliseconds left before end, never negative, so poll gets 0 once time is up instead of a
// negative, endless wait.
int RemainingMs(Clock::time_point end) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}
}  // namespace

LoopbackServer::LoopbackServer() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The zeroed port asks the kernel for a free one, which getsockname reads back.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 16) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return;
    }
    listener_ = fd;
    port_ = ntohs(address.sin_port);
}

LoopbackServer::~LoopbackServer() {
    for (int fd : accepted_) ::close(fd);
    if (listener_ >= 0) ::close(listener_);
}

int LoopbackServer::accept(int timeoutMs) {
    pollfd p{listener_, POLLIN, 0};
    // Times out or fails as -1; the accepted descriptor is kept for closing later.
    if (listener_ < 0 || poll(&p, 1, timeoutMs) != 1) return -1;
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) accepted_.push_back(fd);
    return fd;
}

bool LoopbackServer::sendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the
        // test.
        ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // Partial sends resume from done; zero or an error stops with false.
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Returns what arrived by the deadline or until the peer closed, possibly fewer than count bytes;
// each read asks only for the bytes still missing, so anything past count stays in the socket.
std::string LoopbackServer::receive(int fd, size_t count, int timeoutMs) {
    std::string out;
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[65536];
    while (out.size() < count) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, RemainingMs(end)) != 1) break;
        ssize_t n = recv(fd, buffer, std::min(sizeof buffer, count - out.size()), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

// The bytes from one recv: 0 when the peer closed, -1 on timeout or error; an interrupted recv
// polls again with the time left.
int LoopbackServer::receiveSome(int fd, std::string* into, int timeoutMs) {
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, RemainingMs(end)) != 1) return -1;
        char buffer[65536];
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        into->append(buffer, static_cast<size_t>(n));
        return static_cast<int>(n);
    }
}

// Only descriptors this server accepted are closed, so an unknown or already closed fd is ignored.
void LoopbackServer::close(int fd) {
    auto it = std::find(accepted_.begin(), accepted_.end(), fd);
    if (it == accepted_.end()) return;
    accepted_.erase(it);
    ::close(fd);
}

}  // namespace testsupport
