/*
 * Runs one nginx site through NginxSites and reads back its own access log. The constructor hands
 * Start a server block whose @PORT@ and @DIR@ placeholders Start fills in. Put writes documents
 * under Root before requests are made. Log parses the whole log file on each call, and WaitForLog
 * polls it. PatternBytes makes repeatable test bodies.
 */
#include "support/nginx_server.h"

#include <poll.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testsupport {

NginxServer::NginxServer(const std::string& serverLines) {
    // Without nginx, ok_ stays false and nothing is started, so tests can check ok() and skip.
    if (!Available()) return;
    // The site logs to a file of its own in the format the tests parse.
    ok_ = sites_.Start(
        "    log_format ranges '$request_method $uri $status \"$http_range\"';\n"
        "    sendfile on;\n"
        "    server {\n"
        "        listen 127.0.0.1:@PORT@;\n"
        "        root @DIR@/www;\n"
        "        access_log @DIR@/ranges.log ranges;\n" +
        serverLines + "\n    }\n");
}

NginxServer::~NginxServer() = default;

std::string NginxServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port()) + path;
}

void NginxServer::Put(const std::string& path, const std::string& bytes) {
    std::string full = Root() + path;
    // Everything before the last '/' is created as folders: Put("/a/b.bin") creates Root()+"/a".
    std::filesystem::create_directories(full.substr(0, full.rfind('/')));
    std::ofstream out(full, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<NginxServer::LogLine> NginxServer::Log() const {
    std::vector<LogLine> lines;
    std::ifstream in(sites_.dir().file("ranges.log"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        LogLine entry{};
        // A line such as GET /f.bin 206 "bytes=0-9" gives method GET, path /f.bin and status 206;
        // status stays 0 when it cannot be read.
        words >> entry.method >> entry.path >> entry.status;
        size_t open = line.find('"');
        size_t close = line.rfind('"');
        // The range is everything between the first and the last quote, so bytes=0-9 in that line.
        if (open != std::string::npos && close > open) {
            entry.range = line.substr(open + 1, close - open - 1);
        }
        lines.push_back(entry);
    }
    return lines;
}

bool NginxServer::WaitForLog(size_t n, int timeoutMs) const {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Each look re-reads and re-parses the whole file, every 5 ms, until there are n lines or the
    // deadline passes.
    while (Log().size() < n) {
        if (std::chrono::steady_clock::now() > end) return false;
        poll(nullptr, 0, 5);  // until the next look at the log
    }
    return true;
}

std::string PatternBytes(size_t n, unsigned seed) {
    std::string bytes(n, '\0');
    // The seed is mixed into the starting state, so different seeds give different streams; the
    // arithmetic wraps modulo 2^32.
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        // Each byte is the top 8 bits of the state after one more step, so the same n and seed
        // always give the same bytes.
        bytes[i] = static_cast<char>(state >> 24);
    }
    return bytes;
}

}  // namespace testsupport
