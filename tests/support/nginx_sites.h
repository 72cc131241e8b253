#pragma once
// nginx with several server blocks for the TLS tests: started by the test
// on free loopback ports from a folder of its own (configuration, pid,
// logs, temp folders, and the documents under "www/"), and stopped by its
// PID when the object goes. Start-up waits until every port accepts
// connections or nginx exits, never by sleeping a fixed time. (NginxServer
// in nginx_server.h is one site on it with a parsed access log.)
#include <sys/types.h>
#include <string>

#include "support/temp_root.h"

namespace testsupport {

class NginxSites {
public:
    // Whether the nginx program can be run at all.
    static bool Available();

    NginxSites();
    ~NginxSites();
    NginxSites(const NginxSites&) = delete;
    NginxSites& operator=(const NginxSites&) = delete;

    // The folder: documents go under "www/" before Start.
    const TempRoot& dir() const { return dir_; }
    // "@PORT@" is port 0, "@PORT1@" to "@PORT6@" ports 1 to 6.
    static constexpr int kPorts = 7;
    int port(int which = 0) const { return which >= 0 && which < kPorts ? ports_[which] : 0; }

    // Starts nginx with these server blocks inside its http block; each
    // port placeholder used becomes a free port and "@DIR@" the folder.
    // Requests are logged to "access.log" as
    // "$connection $request $status cookie=$http_cookie". False (see
    // error()) when nginx does not come up on every port.
    bool Start(const std::string& servers);
    const std::string& error() const { return error_; }
    // The access log's lines so far.
    std::string AccessLog() const;
    // nginx logs a request only after its answer went out: waits until the
    // access log holds the text; false after the time-out.
    bool WaitForLog(const std::string& text, int timeoutMs = 60000) const;

private:
    void Stop();

    TempRoot dir_;
    int ports_[kPorts] = {};
    pid_t pid_ = -1;
    std::string error_;
};

// A free TCP port on 127.0.0.1 (free when asked; 0 on failure).
int FreeLoopbackPort();

}  // namespace testsupport
