/*
 * Starts a Python upload receiver as a child process with a fresh temporary folder, learns its
 * port from the first line the child writes to standard output, and exchanges everything else
 * through files in that folder. The test writes config.json and reads back requests.log (one JSON
 * object per line), copy-*.bin, part-*-* files and parts.json. Every read is a fresh snapshot of
 * those files: Requests reparses the whole log on each call, and WaitForRequests polls it. The
 * destructor stops and reaps the child before the folder is removed.
 */
#include "support/upload_server.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/json/json.h"
#include "platform/text/str.h"

extern char** environ;

namespace testsupport {

std::string ReadHostFile(const std::string& path) {
    // A file that does not open leaves the stream failed, nothing is inserted and the result is
    // "".
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteHostFile(const std::string& path, const std::string& bytes) {
    // trunc so a shorter new text leaves no bytes of the old one behind.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A linear scan in stored order, so with a repeated header the first one wins.
std::string UploadServer::Request::Header(const std::string& name) const {
    for (const auto& header : headers) {
        if (Str_ICmp(header.first.c_str(), name.c_str()) == 0) return header.second;
    }
    return "";
}

// Each early return leaves pid_ at -1 or port_ at 0, so ok() reports false; dir_ is set only once
// mkdtemp succeeded, so the destructor removes only a folder that exists.
UploadServer::UploadServer() {
    // mkdtemp replaces the six X's in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/engine-upload-XXXXXX";
    if (!mkdtemp(pattern)) return;
    dir_ = pattern;
    int fds[2];
    if (pipe(fds) != 0) return;
    std::string script = std::string(ENGINE_TEST_DATA_DIR) + "/support/upload_server.py";
    const char* argv[] = {"python3", script.c_str(), dir_.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child gets the write end as its standard output, so the port line arrives through the
    // pipe.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    pid_t pid = -1;
    int status =
        posix_spawnp(&pid, "python3", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end is closed at once; otherwise the read below would never see
    // end-of-file if the child exits without a newline.
    close(fds[1]);
    if (status != 0) {
        close(fds[0]);
        return;
    }
    pid_ = pid;
    // The server prints its port once it listens; the read ends then (or
    // at its exit).
    std::string line;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    close(fds[0]);
    // For example "8123" gives 8123; an empty line (the child ended first) or text that is not a
    // number gives 0, which ok() reports.
    port_ = line.empty() ? 0 : std::atoi(line.c_str());
}

UploadServer::~UploadServer() {
    // The child is terminated and reaped first, so the folder is removed after the process writing
    // into it has ended and no zombie is left.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    if (!dir_.empty()) {
        std::string command = "rm -rf '" + dir_ + "'";
        int ignored = std::system(command.c_str());
        (void)ignored;
    }
}

std::string UploadServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void UploadServer::Configure(const std::string& json) {
    WriteHostFile(dir_ + "/config.json.tmp", json);
    // rename within one folder replaces config.json in one step, so a reader sees the old or the
    // new text whole, never a half-written one.
    std::rename((dir_ + "/config.json.tmp").c_str(), (dir_ + "/config.json").c_str());
}

std::vector<UploadServer::Request> UploadServer::Requests() const {
    std::vector<Request> out;
    // A missing log reads as "" and gives an empty vector.
    std::istringstream lines(ReadHostFile(dir_ + "/requests.log"));
    std::string line;
    while (std::getline(lines, line)) {
        JsonItem* item = Json_Parse(line.c_str());
        if (!item) continue;  // a line still being written
        Request request;
        auto text = [&](const char* key) {
            const char* value = Json_GetString(Json_GetObjectItem(item, key));
            // A null value becomes "", so absent keys read as empty strings.
            return std::string(value ? value : "");
        };
        request.method = text("method");
        request.path = text("path");
        request.query = text("query");
        request.length = Json_GetLong(Json_GetObjectItem(item, "length"));
        JsonItem* headers = Json_GetObjectItem(item, "headers");
        // Each header is a two-element array [name, value]; their order is kept, so Header's
        // first-match rule follows the log.
        for (int i = 0; i < Json_GetArraySize(headers); ++i) {
            JsonItem* pair = Json_GetArrayItem(headers, i);
            const char* name = Json_GetString(Json_GetArrayItem(pair, 0));
            const char* value = Json_GetString(Json_GetArrayItem(pair, 1));
            request.headers.emplace_back(name ? name : "", value ? value : "");
        }
        // Deleted only after every value was copied into std::string, since the C strings belong
        // to the parsed tree.
        Json_Delete(item);
        out.push_back(request);
    }
    return out;
}

bool UploadServer::WaitForRequests(size_t n, int timeoutMs) const {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // A busy poll that reparses the log each pass; with n = 2 it returns true as soon as two
    // complete lines parse.
    while (Requests().size() < n) {
        // The count is checked before the deadline, so a condition met at the deadline still
        // returns true.
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::yield();
    }
    return true;
}

std::string UploadServer::Copy(const std::string& key) const {
    // The key goes into the name verbatim: "abc" reads <dir>/copy-abc.bin, and a missing file
    // gives "".
    return ReadHostFile(dir_ + "/copy-" + key + ".bin");
}

std::string UploadServer::Part(int n, const std::string& name) const {
    // For example Part(1, "file") reads <dir>/part-1-file.
    return ReadHostFile(dir_ + "/part-" + std::to_string(n) + "-" + name);
}

std::string UploadServer::Parts() const {
    return ReadHostFile(dir_ + "/parts.json");
}

}  // namespace testsupport
