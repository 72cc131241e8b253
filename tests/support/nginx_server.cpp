#include "support/nginx_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/quiet_child.h"

extern char** environ;

namespace testsupport {

namespace {
const char kNginx[] = "/usr/sbin/nginx";

// A port that was free a moment ago.
int FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

bool Accepts(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

void MakeDirs(const std::string& path) {
    for (size_t at = 1; at != std::string::npos; at = path.find('/', at + 1)) {
        mkdir(path.substr(0, at).c_str(), 0755);
    }
    mkdir(path.c_str(), 0755);
}
}  // namespace

bool NginxServer::Available() {
    return access(kNginx, X_OK) == 0;
}

NginxServer::NginxServer(const std::string& serverLines) {
    if (!Available()) return;
    char pattern[] = "/tmp/engine-nginx-XXXXXX";
    if (!mkdtemp(pattern)) return;
    dir_ = pattern;
    MakeDirs(dir_ + "/html");
    MakeDirs(dir_ + "/tmp");
    MakeDirs(dir_ + "/logs");
    for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) {
        port_ = FreePort();
        if (port_ <= 0) continue;
        std::ofstream conf(dir_ + "/nginx.conf");
        conf << "master_process off;\nworker_processes 1;\npid " << dir_ << "/nginx.pid;\n"
             << "error_log " << dir_ << "/error.log;\n"
             << "events { worker_connections 256; }\n"
             << "http {\n"
             << "  log_format ranges '$request_method $uri $status \"$http_range\"';\n"
             << "  access_log " << dir_ << "/access.log ranges;\n"
             << "  client_body_temp_path " << dir_ << "/tmp/body;\n"
             << "  proxy_temp_path " << dir_ << "/tmp/proxy;\n"
             << "  fastcgi_temp_path " << dir_ << "/tmp/fastcgi;\n"
             << "  uwsgi_temp_path " << dir_ << "/tmp/uwsgi;\n"
             << "  scgi_temp_path " << dir_ << "/tmp/scgi;\n"
             << "  default_type application/octet-stream;\n"
             << "  sendfile on;\n"
             << "  server {\n"
             << "    listen 127.0.0.1:" << port_ << ";\n"
             << "    root " << dir_ << "/html;\n"
             << serverLines << "\n  }\n}\n";
        conf.close();
        std::string conf_path = dir_ + "/nginx.conf";
        std::string error_path = dir_ + "/error.log";
        const char* argv[] = {
            kNginx, "-p",          dir_.c_str(), "-c", conf_path.c_str(), "-e", error_path.c_str(),
            "-g",   "daemon off;", nullptr};
        pid_t pid = -1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        QuietChildOutput(&actions);
        if (posix_spawn(&pid, kNginx, &actions, nullptr, const_cast<char* const*>(argv), environ) !=
            0) {
            pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        if (pid <= 0) continue;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        bool up = false;
        while (!up && std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) break;  // it ended: port taken
            up = Accepts(port_);
            if (!up) std::this_thread::yield();
        }
        if (up) {
            pid_ = pid;
        } else {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
}

NginxServer::~NginxServer() {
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

std::string NginxServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void NginxServer::Put(const std::string& path, const std::string& bytes) {
    std::string full = Root() + path;
    size_t slash = full.rfind('/');
    MakeDirs(full.substr(0, slash));
    std::ofstream out(full, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<NginxServer::LogLine> NginxServer::Log() const {
    std::vector<LogLine> lines;
    std::ifstream in(dir_ + "/access.log");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        LogLine entry{};
        words >> entry.method >> entry.path >> entry.status;
        size_t open = line.find('"');
        size_t close = line.rfind('"');
        if (open != std::string::npos && close > open) {
            entry.range = line.substr(open + 1, close - open - 1);
        }
        lines.push_back(entry);
    }
    return lines;
}

bool NginxServer::WaitForLog(size_t n, int timeoutMs) const {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (Log().size() >= n) return true;
        std::this_thread::yield();
    }
    return false;
}

std::string PatternBytes(size_t n, unsigned seed) {
    std::string bytes(n, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = static_cast<char>(state >> 24);
    }
    return bytes;
}

}  // namespace testsupport
