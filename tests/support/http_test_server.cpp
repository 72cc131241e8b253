/*
 * Helps a test play the HTTP server over a LoopbackServer. readRequest keeps each connection's
 * unread bytes in pending_, so the start of a following request on a kept-alive connection
 * survives for the next call. close drops that buffer along with the socket. header and body parse
 * raw message text and need no server.
 */
#include "support/http_test_server.h"

#include <cctype>
#include <cstdlib>

namespace testsupport {

namespace {
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}
}  // namespace

std::string HttpTestServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port()) + path;
}

std::string HttpTestServer::readRequest(int fd, int timeoutMs) {
    // The buffer is created on first use and holds bytes left over from earlier calls.
    std::string& data = pending_[fd];
    size_t headEnd;
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos)
        if (LoopbackServer::receiveSome(fd, &data, timeoutMs) <= 0) return "";
    headEnd += 4;
    std::string length = header(data.substr(0, headEnd), "Content-Length");
    // Without Content-Length the body counts as empty; for example, an 80-byte head with
    // Content-Length: 5 takes 85 bytes.
    size_t total = headEnd + (length == "<none>" ? 0 : std::strtoul(length.c_str(), nullptr, 10));
    while (data.size() < total)
        if (LoopbackServer::receiveSome(fd, &data, timeoutMs) <= 0) return "";
    std::string request = data.substr(0, total);
    data.erase(0, total);
    return request;
}

bool HttpTestServer::waitForClose(int fd, int timeoutMs) {
    std::string ignored;
    int got;
    while ((got = LoopbackServer::receiveSome(fd, &ignored, timeoutMs)) > 0) ignored.clear();
    // True only when the last receiveSome returned 0 rather than a negative value.
    return got == 0;
}

void HttpTestServer::close(int fd) {
    pending_.erase(fd);
    server_.close(fd);
}

std::string HttpTestServer::header(const std::string& message, const std::string& name) {
    size_t headEnd = message.find("\r\n\r\n");
    std::string head = Lower(message.substr(0, headEnd));
    // The key starts with CRLF so the first line is never taken for a header, and it needs exactly
    // one space after the colon. The value is cut from the original message to keep its case; the
    // offsets agree because lowercasing keeps the length.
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
