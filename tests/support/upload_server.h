#pragma once
// The upload receiver (tests/support/upload_server.py) as a real peer of the
// upload tests: started on a free loopback port in a fresh folder, stopped
// by its process id. The test configures its answers with a JSON text and
// reads back what arrived: every request (method, path, query, headers and
// body length), the stored copy of each resumable upload and the parts of
// the last multipart POST. Waits end on a condition or a generous time-out.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class UploadServer {
public:
    struct Request {
        std::string method;
        std::string path;
        std::string query;
        std::vector<std::pair<std::string, std::string>> headers;
        int64_t length = 0;
        // The first header of that name (ignoring case), or "".
        std::string Header(const std::string& name) const;
    };

    UploadServer();
    ~UploadServer();
    UploadServer(const UploadServer&) = delete;
    UploadServer& operator=(const UploadServer&) = delete;

    bool ok() const { return pid_ > 0 && port_ > 0; }
    pid_t pid() const { return pid_; }
    // "http://127.0.0.1:<port>" + path.
    std::string Url(const std::string& path) const;
    const std::string& Dir() const { return dir_; }

    // Replaces the configuration (a JSON object text) through a rename.
    void Configure(const std::string& json);
    std::vector<Request> Requests() const;
    // Waits until n requests were recorded; false after the time-out.
    bool WaitForRequests(size_t n, int timeoutMs = 60000) const;
    // The stored copy of a resumable upload with that parameter text.
    std::string Copy(const std::string& key) const;
    // The n-th part (from 0) of the last multipart POST, named name.
    std::string Part(int n, const std::string& name) const;
    // Their names, file names and types, as the JSON text the server wrote.
    std::string Parts() const;

private:
    std::string dir_;
    int port_ = 0;
    pid_t pid_ = -1;
};

// A whole file's bytes ("" when missing).
std::string ReadHostFile(const std::string& path);
void WriteHostFile(const std::string& path, const std::string& bytes);

}  // namespace testsupport
