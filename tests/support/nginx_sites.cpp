/*
 * Starts one nginx master process from a generated configuration and a private TempRoot folder,
 * and stops it on destruction. Start fills the template's placeholders (user, server blocks,
 * folder, then each port placeholder used) and writes nginx.conf. It then spawns nginx in the
 * foreground and polls until every chosen port accepts a connection or the process exits.
 * AccessLog and WaitForLog read the log that the template's http block writes.
 */
#include "support/nginx_sites.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "support/quiet_child.h"

extern char** environ;

namespace testsupport {

namespace {

// Start fills in @USER@, @SERVERS@ and @DIR@; the temp paths keep nginx's scratch files inside the
// test folder.
const char kConfig[] = R"(@USER@
worker_processes 1;
pid @DIR@/nginx.pid;
error_log @DIR@/error.log;
events { worker_connections 128; }
http {
    log_format tests '$connection $request $status cookie=$http_cookie';
    access_log @DIR@/access.log tests;
    client_body_temp_path @DIR@/tmp/body;
    proxy_temp_path @DIR@/tmp/proxy;
    fastcgi_temp_path @DIR@/tmp/fastcgi;
    uwsgi_temp_path @DIR@/tmp/uwsgi;
    scgi_temp_path @DIR@/tmp/scgi;
    default_type application/octet-stream;
    keepalive_timeout 60s;
@SERVERS@
}
)";

void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains the pattern is
    // not replaced again: replacing "@A@" by "x@A@" in "@A@@A@" gives "x@A@x@A@".
    for (size_t at = text->find(from); at != std::string::npos;
         at = text->find(from, at + to.size()))
        text->replace(at, from.size(), to);
}

// A connection attempt is the readiness test: it succeeds only once something listens on that
// loopback port, and the socket is closed straight away either way.
bool Accepts(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

}  // namespace

// Binding with port 0 lets the kernel pick a port, which getsockname then reports; the socket is
// closed before returning, so nginx binds the port later on its own.
int FreeLoopbackPort() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

bool NginxSites::Available() {
    for (const char* folder : {"/usr/sbin/", "/usr/bin/", "/sbin/"})
        if (access((std::string(folder) + "nginx").c_str(), X_OK) == 0) return true;
    return false;
}

NginxSites::NginxSites() {
    std::filesystem::create_directories(dir_.file("www"));
    std::filesystem::create_directories(dir_.file("tmp"));
}

NginxSites::~NginxSites() {
    Stop();
}

bool NginxSites::Start(const std::string& servers) {
    std::string config = kConfig;
    // Started as root, the master would hand the workers to an account that
    // cannot read the test's folder.
    ReplaceAll(&config, "@USER@", geteuid() == 0 ? "user root;" : "");
    // Server blocks go in before @DIR@ and the port placeholders are replaced, so those
    // placeholders inside the caller's blocks are filled too.
    ReplaceAll(&config, "@SERVERS@", servers);
    ReplaceAll(&config, "@DIR@", dir_.path());
    for (int i = 0; i < kPorts; ++i) {
        std::string name = i == 0 ? "@PORT@" : "@PORT" + std::to_string(i) + "@";
        // Only placeholders the configuration uses get a port; unused entries of ports_ stay 0.
        if (config.find(name) == std::string::npos) continue;
        ports_[i] = FreeLoopbackPort();
        if (!ports_[i]) {
            error_ = "no free port";
            return false;
        }
        ReplaceAll(&config, name, std::to_string(ports_[i]));
    }
    dir_.write("nginx.conf", config);

    std::string prefix = dir_.path() + "/";
    std::string conf = dir_.file("nginx.conf");
    std::string errorLog = dir_.file("error.log");
    // "daemon off;" keeps nginx in the foreground, so the spawned PID is the master that Stop
    // signals and waits for; -p makes relative paths resolve inside the folder.
    const char* argv[] = {"nginx",          "-p", prefix.c_str(), "-c",   conf.c_str(), "-e",
                          errorLog.c_str(), "-g", "daemon off;",  nullptr};
    std::string path = "/usr/sbin/nginx";
    // Falls back to a search of PATH when /usr/sbin has no runnable nginx.
    if (access(path.c_str(), X_OK) != 0) path = "nginx";
    pid_t pid = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    QuietChildOutput(&actions);
    int spawned =
        posix_spawnp(&pid, path.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        error_ = "nginx could not be started";
        return false;
    }
    pid_ = pid;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        bool all = true;
        // Every used port must accept in the same pass; a port of 0 counts as ready.
        for (int port : ports_) all = all && (!port || Accepts(port));
        if (all) return true;
        int status = 0;
        // An exited nginx ends the wait early and its error log becomes the error text; the child
        // is reaped here, and pid_ is reset so Stop does not wait on it.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            error_ = "nginx exited: " + dir_.read("error.log");
            return false;
        }
        poll(nullptr, 0, 10);  // until the next look at the port
    }
    error_ = "nginx did not listen in time";
    // On time-out the still-running nginx is terminated and reaped.
    Stop();
    return false;
}

void NginxSites::Stop() {
    // Does nothing when nginx was never started, already exited or was stopped, so a second call
    // is harmless.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

std::string NginxSites::AccessLog() const {
    // Before nginx has logged anything the file may not exist, which reads as empty text.
    return dir_.exists("access.log") ? dir_.read("access.log") : "";
}

}  // namespace testsupport

namespace testsupport {

bool NginxSites::WaitForLog(const std::string& text, int timeoutMs) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The whole log is re-read every 5 ms until it contains text or the deadline passes.
    while (AccessLog().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        poll(nullptr, 0, 5);  // until the next look at the log
    }
    return true;
}

}  // namespace testsupport
