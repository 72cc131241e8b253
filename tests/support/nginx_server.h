#pragma once
// nginx as a real HTTP peer for the transfer tests: one site on a free
// loopback port, run by NginxSites (its folder, start-up and stop). Its own
// access log records every request's method, path, status and "Range"
// header, one line each, so tests read the ranges that were sent. Waits end
// on a condition or a generous time-out.
#include <string>
#include <vector>

#include "support/nginx_sites.h"

namespace testsupport {

class NginxServer {
public:
    struct LogLine {
        std::string method;
        std::string path;
        int status;
        std::string range;  // "-" when none was sent
    };

    // serverLines: extra directives inside the server block (locations
    // with limit_rate, max_ranges, redirects...).
    explicit NginxServer(const std::string& serverLines = "");
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    // Whether nginx is installed; tests skip without it.
    static bool Available() { return NginxSites::Available(); }
    bool ok() const { return ok_; }
    int port() const { return sites_.port(); }
    std::string Url(const std::string& path) const;
    // The folder served at "/".
    std::string Root() const { return sites_.dir().file("www"); }
    // Writes a file below the served folder (folders made as needed).
    void Put(const std::string& path, const std::string& bytes);

    std::vector<LogLine> Log() const;
    // Waits until the log holds n lines; false after the time-out.
    bool WaitForLog(size_t n, int timeoutMs = 60000) const;

private:
    NginxSites sites_;
    bool ok_ = false;
};

// Bytes that look random and are the same in every run.
std::string PatternBytes(size_t n, unsigned seed = 1);

}  // namespace testsupport
