#pragma once
// An HTTP peer on 127.0.0.1 for tests of the HTTP client: the test thread
// plays the server, accepting connections, reading whole requests (head and
// counted body, several on one kept-alive connection) and writing answers
// byte for byte as the test wants them. Every wait ends on its condition or
// after a time-out; nothing sleeps.
#include <map>
#include <string>

#include "support/loopback_server.h"

namespace testsupport {

class HttpTestServer {
public:
    bool ok() const { return server_.ok(); }
    int port() const { return server_.port(); }
    // "http://127.0.0.1:<port>" followed by the path.
    std::string url(const std::string& path) const;

    int accept(int timeoutMs = 60000) { return server_.accept(timeoutMs); }
    // The next whole request on the connection: its head and, with a
    // Content-Length, its body; "" when the peer closes or a wait for more
    // bytes passes the time-out.
    std::string readRequest(int fd, int timeoutMs = 60000);
    bool send(int fd, const std::string& bytes) { return LoopbackServer::sendAll(fd, bytes); }
    // True once the client has closed its end of the connection (what it
    // sends meanwhile is dropped).
    bool waitForClose(int fd, int timeoutMs = 60000);
    void close(int fd);

    // The value of a header in a request or response text, or "<none>".
    static std::string header(const std::string& message, const std::string& name);
    // The body after the head.
    static std::string body(const std::string& message);

private:
    LoopbackServer server_;
    std::map<int, std::string> pending_;  // bytes read past the last request
};

}  // namespace testsupport
