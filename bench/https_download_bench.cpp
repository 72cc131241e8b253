// bench-layer: network
// A 200 MB download over https from nginx on loopback: the engine's HTTP
// client (a user download, its body handed out in blocks and dropped)
// against curl with the same CA file, in the same run. nginx, its
// certificate and the file are made once in a temporary folder; nginx is
// stopped by its PID at exit. The two take turns, download by download,
// so both see the same load of the machine. The summary gives the
// engine's throughput against curl's, the median of the ratios round by
// round (reported, no goal). Before the rounds, one download on each side
// is compared byte by byte with the file nginx serves (a pattern, so a
// block out of place shows), and so is every timed one: a side that
// delivered other bytes leaves the row without a speed.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

#include "bench_summary.h"
#include "network/http/http_client.h"
#include "network/pipe/base_cmd.h"

extern char** environ;

namespace {

constexpr int64_t kFileBytes = int64_t{200} << 20;

int FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0) close(fd);
    return port;
}

bool Accepts(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) close(fd);
    return ok;
}

// nginx with a self-made certificate for localhost and the big file.
struct Site {
    std::string dir;
    std::string served;  // the file nginx serves
    std::string caFile;
    std::string url;
    pid_t pid = -1;
    bool ok = false;

    Site() {
        char pattern[] = "/tmp/https-bench-XXXXXX";
        if (!mkdtemp(pattern)) return;
        dir = pattern;
        caFile = dir + "/cert.pem";
        std::string make = "mkdir -p " + dir + "/www " + dir +
                           "/tmp && openssl req -x509 -newkey ec "
                           "-pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj /CN=localhost "
                           "-addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout " +
                           dir + "/key.pem -out " + caFile + " 2>/dev/null";
        if (system(make.c_str()) != 0) return;
        served = dir + "/www/big.bin";
        {
            std::ofstream big(served, std::ios::binary);
            std::string block(1 << 20, '\0');
            for (int64_t i = 0; i < kFileBytes >> 20; ++i) {
                for (size_t j = 0; j < block.size(); ++j)
                    block[j] = static_cast<char>((i * 131 + static_cast<int64_t>(j) * 7) >> 3);
                big.write(block.data(), static_cast<std::streamsize>(block.size()));
            }
            if (!big.good()) return;
        }
        int port = FreePort();
        std::ofstream conf(dir + "/nginx.conf");
        conf << (geteuid() == 0 ? "user root;\n" : "") << "worker_processes 1;\npid " << dir
             << "/nginx.pid;\nerror_log " << dir << "/error.log;\nevents {}\nhttp {\n"
             << " access_log off;\n client_body_temp_path " << dir << "/tmp;\n"
             << " server {\n  listen 127.0.0.1:" << port << " ssl;\n  ssl_certificate " << caFile
             << ";\n  ssl_certificate_key " << dir << "/key.pem;\n  root " << dir
             << "/www;\n }\n}\n";
        conf.close();
        std::string prefix = dir + "/", confPath = dir + "/nginx.conf",
                    errorLog = dir + "/error.log";
        const char* argv[] = {"nginx",          "-p",   prefix.c_str(),   "-c",
                              confPath.c_str(), "-e",   errorLog.c_str(), "-g",
                              "daemon off;",    nullptr};
        const char* program = access("/usr/sbin/nginx", X_OK) == 0 ? "/usr/sbin/nginx" : "nginx";
        if (posix_spawnp(&pid, program, nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
            return;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!Accepts(port) && std::chrono::steady_clock::now() < deadline) poll(nullptr, 0, 10);
        url = "https://localhost:" + std::to_string(port) + "/big.bin";
        ok = Accepts(port);
    }
    ~Site() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (!dir.empty()) {
            std::string clean = "rm -rf " + dir;
            int ignored = system(clean.c_str());
            (void)ignored;
        }
    }
};

Site& TheSite() {
    static Site site;
    return site;
}

struct DownloadOwner : CBaseCmd {
    DownloadOwner() { m_kind = kCmdUserDownload; }
};

// One download at a time: the test's thread asks, the worker starts it at
// its next pass and drops the blocks as they come.
struct Downloader {
    CHttpClient client;
    DownloadOwner owner;
    std::mutex mutex;
    std::condition_variable changed;
    std::string address;
    bool asked = false;
    bool finished = false;
    int64_t received = 0;
    int result = 0;
    // While set, each block is compared with these bytes at its offset.
    const uint8_t* expected = nullptr;
    bool same = true;

    static int OnEvent(CHttpClient* client, void* user, CHttpVessel* vessel, int type) {
        auto* self = static_cast<Downloader*>(user);
        if (type == kHttpEventSchedule) {
            std::lock_guard<std::mutex> hold(self->mutex);
            if (!self->asked) return 1;
            self->asked = false;
            CHttpVessel* fresh = client->AcquireVessel(self->address.c_str(), 60000);
            if (!fresh) return 1;
            fresh->SetOwner(&self->owner);
            fresh->SetGetBody(nullptr, 0);
            return 1;
        }
        int64_t n = vessel ? vessel->m_body.GetLength() : 0;
        if (self->expected && n > 0) {
            std::lock_guard<std::mutex> hold(self->mutex);
            self->same = self->same && self->received + n <= kFileBytes &&
                         std::memcmp(vessel->m_body.GetData(), self->expected + self->received,
                                     static_cast<size_t>(n)) == 0;
        }
        if (type == kHttpEventPartial) {
            vessel->m_deliveredCount += n;
            vessel->m_firstBlock = 1;
            vessel->m_body.Reset();
        }
        std::lock_guard<std::mutex> hold(self->mutex);
        self->received += n;
        if (type != kHttpEventPartial) {
            self->finished = true;
            self->result = type;
            self->changed.notify_all();
        }
        return 1;
    }

    bool Get(const std::string& url) {
        {
            std::lock_guard<std::mutex> hold(mutex);
            address = url;
            asked = true;
            finished = false;
            received = 0;
        }
        std::unique_lock<std::mutex> hold(mutex);
        changed.wait_for(hold, std::chrono::seconds(120), [&] { return finished; });
        return finished && result == kHttpEventDone && received == kFileBytes;
    }
};

// The file nginx serves, mapped for the comparisons; null when it cannot be.
const uint8_t* MapServed(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    void* bytes = mmap(nullptr, static_cast<size_t>(kFileBytes), PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    return bytes == MAP_FAILED ? nullptr : static_cast<const uint8_t*>(bytes);
}

// Whether the file holds exactly the served bytes.
bool SameFile(const std::string& path, const uint8_t* expected) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || info.st_size != kFileBytes) return false;
    const uint8_t* bytes = MapServed(path);
    if (!bytes) return false;
    const bool same = std::memcmp(bytes, expected, static_cast<size_t>(kFileBytes)) == 0;
    munmap(const_cast<uint8_t*>(bytes), static_cast<size_t>(kFileBytes));
    return same;
}

}  // namespace

int main() {
    Site& site = TheSite();
    if (!site.ok) {
        std::fprintf(stderr, "https_download_bench: nginx could not be started\n");
        return 1;
    }
    CHttpClient::SetExtraCaFile(site.caFile.c_str());
    Downloader downloader;
    if (!downloader.client.SetCallback(Downloader::OnEvent, &downloader)) {
        std::fprintf(stderr, "https_download_bench: no client\n");
        return 1;
    }
    // Every timed download is checked too, on both sides alike: the engine's
    // blocks against the served bytes as they arrive, curl's output through
    // cmp against the served file.
    const std::string command = "curl -s -f --cacert " + site.caFile + " " + site.url +
                                " | cmp -s - " + site.served;
    // One download on each side checked against the served bytes, untimed.
    std::string differs;
    const uint8_t* served = MapServed(site.served);
    if (!served) {
        differs = "served file not readable";
    } else {
        downloader.expected = served;
        if (!downloader.Get(site.url) || !downloader.same) differs = "engine's bytes differ";
        const std::string copy = site.dir + "/curl.bin";
        const std::string kept =
            "curl -s -f --cacert " + site.caFile + " -o " + copy + " " + site.url;
        if (system(kept.c_str()) != 0 || !SameFile(copy, served))
            differs += std::string(differs.empty() ? "" : ", ") + "curl's bytes differ";
        unlink(copy.c_str());
    }
    bench::SideBySide side;
    side.Add("engine's HTTP client", [&](int64_t) {
        downloader.same = true;
        return downloader.Get(site.url) && (!served || downloader.same);
    });
    side.Add("curl", [&](int64_t) { return system(command.c_str()) == 0; });
    const bool ok = side.Run(15);
    downloader.expected = nullptr;
    if (served) munmap(const_cast<uint8_t*>(served), static_cast<size_t>(kFileBytes));
    if (!ok && differs.empty()) differs = "a timed download's bytes differ or it failed";
    side.Print();
    const double mine = side.Median("engine's HTTP client");
    const double curl = side.Median("curl");
    const double speed = side.MedianRatio("curl", "engine's HTTP client");
    if (!differs.empty()) {
        bench::DifferentOutputRow("200 MB over https, engine vs curl", differs);
    } else if (mine > 0 && curl > 0 && speed > 0) {
        const double mb = static_cast<double>(kFileBytes) / (1 << 20);
        bench::Row("200 MB over https, engine vs curl", bench::FormatValue(mb / mine, "MB/s"),
                   bench::FormatValue(mb / curl, "MB/s"), speed, "", false,
                   side.Noisy("engine's HTTP client", "curl"));
    }
    return ok && differs.empty() ? 0 : 1;
}
