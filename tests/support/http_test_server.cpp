#include "support/http_test_server.h"

#include <poll.h>
#include <sys/socket.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace testsupport {

namespace {
using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point end) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Reads what is there within the time left; false on time-out or close.
bool ReadMore(int fd, std::string* into, Clock::time_point end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, RemainingMs(end)) != 1) return false;
    char buffer[65536];
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) return false;
    into->append(buffer, static_cast<size_t>(n));
    return true;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}
}  // namespace

std::string HttpTestServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port()) + path;
}

std::string HttpTestServer::readRequest(int fd, int timeoutMs) {
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string& data = pending_[fd];
    size_t headEnd;
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos)
        if (!ReadMore(fd, &data, end)) return "";
    headEnd += 4;
    std::string length = header(data.substr(0, headEnd), "Content-Length");
    size_t total = headEnd + (length == "<none>" ? 0 : std::strtoul(length.c_str(), nullptr, 10));
    while (data.size() < total)
        if (!ReadMore(fd, &data, end)) return "";
    std::string request = data.substr(0, total);
    data.erase(0, total);
    return request;
}

bool HttpTestServer::waitForClose(int fd, int timeoutMs) {
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, RemainingMs(end)) != 1) return false;
        char buffer[4096];
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return true;
    }
}

void HttpTestServer::close(int fd) {
    pending_.erase(fd);
    server_.close(fd);
}

std::string HttpTestServer::header(const std::string& message, const std::string& name) {
    size_t headEnd = message.find("\r\n\r\n");
    std::string head = Lower(message.substr(0, headEnd));
    std::string key = "\r\n" + Lower(name) + ": ";
    size_t at = head.find(key);
    if (at == std::string::npos) return "<none>";
    size_t start = at + key.size();
    return message.substr(start, message.find("\r\n", start) - start);
}

std::string HttpTestServer::body(const std::string& message) {
    size_t headEnd = message.find("\r\n\r\n");
    return headEnd == std::string::npos ? "" : message.substr(headEnd + 4);
}

}  // namespace testsupport
