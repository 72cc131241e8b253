/*
 * Runs the proxy's listener on a loopback port the system picks and serves each accepted
 * connection in turn on one thread. Serve reads the request head, records its first line under the
 * mutex, then either refuses or dials the asked port and hands both sockets to Relay. The wake
 * pipe and stop_ end every wait together: the destructor sets stop_ and writes one byte to the
 * pipe. Every poll also watches the pipe's read end, so a blocked accept, read or relay returns at
 * once rather than after the time-out.
 */
#include "support/connect_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace testsupport {

namespace {
// Each poll gives up after 20 seconds; Run then polls again, while Serve and Relay drop the
// connection.
constexpr int kWaitMs = 20000;

// Loops because send may take only part of the buffer. MSG_NOSIGNAL turns a peer that closed into
// a false answer rather than a SIGPIPE.
bool SendAll(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        ssize_t sent = send(fd, bytes, length, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes += sent;
        length -= static_cast<size_t>(sent);
    }
    return true;
}
}  // namespace

ConnectProxy::ConnectProxy(bool refuse) : refuse_(refuse) {
    if (pipe2(wake_, O_CLOEXEC) != 0) return;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Binding with port 0 lets the system pick a free port, which getsockname reads back. On any
    // failure listener_ stays -1, so ok() reports false and no thread starts.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 8) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) close(fd);
        return;
    }
    port_ = ntohs(address.sin_port);
    listener_ = fd;
    thread_ = std::thread([this] { Run(); });
}

ConnectProxy::~ConnectProxy() {
    // stop_ is set before the byte is written, so a wait woken by it sees the stop. The thread is
    // joined before the listener closes, so it never polls a closed descriptor.
    stop_ = true;
    if (wake_[1] >= 0) {
        char byte = 1;
        ssize_t ignored = write(wake_[1], &byte, 1);
        (void)ignored;
    }
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
    for (int fd : wake_)
        if (fd >= 0) close(fd);
}

std::vector<std::string> ConnectProxy::RequestLines() {
    std::lock_guard<std::mutex> hold(mutex_);
    return lines_;
}

bool ConnectProxy::Wait(int fd) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // True only when fd is readable before the time-out and no stop was asked. The wake byte is
    // never read, so once written every later wait answers false.
    return poll(fds, 2, kWaitMs) > 0 && !stop_.load() && !(fds[1].revents & POLLIN);
}

void ConnectProxy::Run() {
    while (!stop_.load()) {
        if (!Wait(listener_)) continue;
        int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        Serve(fd);
        close(fd);
    }
}

void ConnectProxy::Serve(int fd) {
    std::string head;
    char bytes[4096];
    // Reads until the blank line that ends the head, or until the head reaches 64 KiB.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        if (!Wait(fd)) return;
        ssize_t got = recv(fd, bytes, sizeof bytes, 0);
        if (got <= 0) break;
        head.append(bytes, static_cast<size_t>(got));
    }
    // Without a CR LF the whole head is the line, which is how a client that never sent CONNECT is
    // recorded by its first bytes.
    std::string line = head.substr(0, head.find("\r\n"));
    {
        std::lock_guard<std::mutex> hold(mutex_);
        lines_.push_back(line);
    }
    size_t colon = line.rfind(':');
    if (refuse_ || line.compare(0, 8, "CONNECT ") != 0 || colon == std::string::npos) {
        const char refusal[] = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
        SendAll(fd, refusal, sizeof refusal - 1);
        return;
    }
    // The port is what follows the last colon: for "CONNECT localhost:443 HTTP/1.1" atoi reads 443
    // and stops at the space. The host name is not used; the dial always goes to loopback.
    int port = atoi(line.c_str() + colon + 1);
    int origin = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (origin < 0 || connect(origin, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        const char failure[] = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
        SendAll(fd, failure, sizeof failure - 1);
        if (origin >= 0) close(origin);
        return;
    }
    const char established[] = "HTTP/1.1 200 Connection Established\r\n\r\n";
    if (SendAll(fd, established, sizeof established - 1)) Relay(fd, origin);
    close(origin);
}

void ConnectProxy::Relay(int client, int origin) {
    char bytes[65536];
    while (!stop_.load()) {
        pollfd fds[3] = {{client, POLLIN, 0}, {origin, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // A time-out, a poll error or a stop ends the tunnel. Otherwise each readable side is read
        // and written whole to the other side, and a zero read (that side closed) or a failed send
        // also ends it; Serve then closes the origin and Run closes the client.
        if (poll(fds, 3, kWaitMs) <= 0 || (fds[2].revents & POLLIN)) return;
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t got = recv(fds[i].fd, bytes, sizeof bytes, 0);
            if (got <= 0 || !SendAll(i == 0 ? origin : client, bytes, static_cast<size_t>(got)))
                return;
        }
    }
}

}  // namespace testsupport
