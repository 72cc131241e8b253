// bench-layer: network
// A 200 MB file from nginx on loopback, fetched three ways in the same run:
// by a "DownloadEx" task (its own worker and range connection), by a
// "Download" user task (the network manager's client, blocks written while
// the body arrives) and by `curl -o`. The program prints each engine
// path's throughput against curl's (goal: at least 0.9). The three take
// turns, download by download, so all of them see the same load of the
// machine; the summary gives the median of the ratios round by round.
// After every download (untimed) the file it wrote is compared byte by
// byte with the one nginx serves: a path that wrote other bytes even once
// shows no speed.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench_summary.h"
#include "network/download/download_man.h"
#include "network/download/transfer_hooks.h"
#include "network/download_ex/download_ex.h"
#include "network/download_ex/download_ex_man.h"
#include "network/pipe/http_pipe.h"
#include "network/pipe/http_pipe_component.h"
#include "platform/component/component.h"
#include "platform/files/file.h"
#include "platform/files/std_dir.h"
#include "platform/port/objc_bridge.h"
#include "platform/threads/hook.h"

extern char** environ;

namespace {
constexpr int64_t kFileBytes = 200ll << 20;
constexpr int kPort = 18931;

std::string g_dir;
pid_t g_nginx = -1;

const char* Root() {
    static std::string root = g_dir + "/root";
    return root.c_str();
}

std::string Url() {
    return "http://127.0.0.1:" + std::to_string(kPort) + "/big.bin";
}

pid_t Spawn(const char* const* argv) {
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        return -1;
    return pid;
}

bool SetUp() {
    char pattern[] = "/tmp/engine-download-bench-XXXXXX";
    if (!mkdtemp(pattern)) return false;
    g_dir = pattern;
    mkdir((g_dir + "/html").c_str(), 0755);
    mkdir((g_dir + "/root").c_str(), 0755);
    {
        std::ofstream big(g_dir + "/html/big.bin", std::ios::binary);
        std::string block(1 << 20, '\0');
        for (int64_t i = 0; i < kFileBytes >> 20; ++i) {
            for (size_t j = 0; j < block.size(); ++j)
                block[j] = static_cast<char>((i * 131 + j * 7) >> 3);
            big.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        std::ofstream conf(g_dir + "/nginx.conf");
        conf << "master_process off;\nworker_processes 1;\npid " << g_dir << "/nginx.pid;\n"
             << "error_log " << g_dir << "/error.log;\nevents { worker_connections 64; }\n"
             << "http {\n access_log off;\n sendfile on;\n client_body_temp_path " << g_dir
             << "/tmp;\n proxy_temp_path " << g_dir << "/tmp;\n fastcgi_temp_path " << g_dir
             << "/tmp;\n uwsgi_temp_path " << g_dir << "/tmp;\n scgi_temp_path " << g_dir
             << "/tmp;\n server { listen 127.0.0.1:" << kPort << "; root " << g_dir
             << "/html; }\n}\n";
    }
    std::string conf = g_dir + "/nginx.conf";
    std::string error = g_dir + "/error.log";
    const char* argv[] = {"/usr/sbin/nginx", "-p", g_dir.c_str(), "-c",   conf.c_str(), "-e",
                          error.c_str(),     "-g", "daemon off;", nullptr};
    g_nginx = Spawn(argv);
    if (g_nginx <= 0) return false;
    // Up once curl gets an answer.
    for (int i = 0; i < 2000; ++i) {
        std::string probe = "curl -s -o /dev/null -r 0-0 " + Url();
        if (std::system(probe.c_str()) == 0) break;
        std::this_thread::yield();
    }
    ObjCBridge bridge{};
    bridge.GetDocumentPath = Root;
    ObjC_Install(bridge);
    Component_Init();
    Downloads_Install();
    RegisterHttpPipeComponent();
    CToy* pipe = nullptr;
    Component_CreateObject(u"HttpPipe", nullptr, &pipe);
    Hook_DispatchEvent(kEventNetworkState, 7, 1);
    return true;
}

void TearDown() {
    Component_Shutdown();
    CDownloadMan::Destroy();
    CDownloadExMan::Destroy();
    if (g_nginx > 0) {
        kill(g_nginx, SIGTERM);
        waitpid(g_nginx, nullptr, 0);
    }
    std::u16string wide(g_dir.begin(), g_dir.end());
    StdDir_RemoveTree(wide.c_str());
}

// The served file, mapped once for the comparisons (null when it cannot be).
const uint8_t* g_served = nullptr;

void MapServed() {
    const int fd = open((g_dir + "/html/big.bin").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    void* bytes = mmap(nullptr, static_cast<size_t>(kFileBytes), PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (bytes != MAP_FAILED) g_served = static_cast<const uint8_t*>(bytes);
}

void UnmapServed() {
    if (g_served) munmap(const_cast<uint8_t*>(g_served), static_cast<size_t>(kFileBytes));
    g_served = nullptr;
}

// Whether the file (an engine path) holds exactly the served bytes.
bool SameAsServed(const std::u16string& path) {
    if (!g_served) return false;
    FileHandle* file = File_Open(path.c_str(), 0);
    if (!file) return false;
    std::vector<uint8_t> block(1 << 20);
    int64_t offset = 0;
    bool same = true;
    while (same) {
        const int64_t n = File_Read(file, block.data(), static_cast<int64_t>(block.size()));
        if (n <= 0) break;
        same = offset + n <= kFileBytes &&
               std::memcmp(block.data(), g_served + offset, static_cast<size_t>(n)) == 0;
        offset += n;
    }
    File_Close(file);
    return same && offset == kFileBytes;
}

// Whether a file of the system's (not an engine path) holds exactly the
// served bytes.
bool SameFileAsServed(const std::string& path) {
    if (!g_served) return false;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::vector<uint8_t> block(1 << 20);
    int64_t offset = 0;
    bool same = true;
    while (same) {
        const ssize_t n = read(fd, block.data(), block.size());
        if (n <= 0) break;
        same = offset + n <= kFileBytes &&
               std::memcmp(block.data(), g_served + offset, static_cast<size_t>(n)) == 0;
        offset += n;
    }
    close(fd);
    return same && offset == kFileBytes;
}

// Per path, whether every download it made wrote the served bytes.
std::map<std::string, bool> g_same;

void Note(const char* path, bool same) {
    auto it = g_same.emplace(path, true).first;
    it->second = it->second && same;
}

std::u16string Local(const char* name, int64_t n) {
    std::string text = std::string("DOWNLOAD:\\") + name + std::to_string(n) + ".bin";
    return std::u16string(text.begin(), text.end());
}

// One download by curl into a file.
bool CurlOnce() {
    const std::string out = g_dir + "/curl.bin";
    const std::string url = Url();
    const char* argv[] = {"/usr/bin/curl", "-s", "-f", "-o", out.c_str(), url.c_str(), nullptr};
    const pid_t pid = Spawn(argv);
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid) return false;
    struct stat info {};
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && stat(out.c_str(), &info) == 0 &&
           info.st_size == kFileBytes;
}

// One "DownloadEx" task from start to finish; its id for the tidying.
int64_t g_exId = 0;
std::u16string g_exLocal;

bool DownloadExOnce() {
    CDownloadExMan* manager = CDownloadExMan::GetInstance();
    g_exId = manager->AppendEx(Url().c_str(), g_exLocal.c_str(), u"b", "", "", 0, "", "", "");
    while (true) {
        CDownloadEx* task = manager->Find(g_exId);
        const int32_t s = task ? task->m_state.load() : kExFailed;
        if (s == kExFinished) return true;
        if (s == kExFailed) return false;
        std::this_thread::yield();
    }
}

void DownloadExTidy() {
    Note("DownloadEx task", SameAsServed(g_exLocal));
    CDownloadExMan::GetInstance()->RemoveEx(g_exId);
    File_Delete(g_exLocal.c_str());
}

// One "Download" user task from start to finish.
int64_t g_userId = 0;
std::u16string g_userLocal;

bool UserDownloadOnce() {
    CDownloadMan* manager = CDownloadMan::GetInstance();
    g_userId = manager->Append(Url().c_str(), "", "", g_userLocal.c_str(), u"b", 0, "", 0);
    while (true) {
        CDownload* task = manager->Find(g_userId, false);
        const int32_t s = task ? task->m_state.load() : kDownloadFailed;
        if (s == kDownloadFinished) return true;
        if (s == kDownloadFailed) {
            std::fprintf(stderr, "user download failed at %lld of %lld bytes\n",
                         task ? static_cast<long long>(task->m_done) : -1ll,
                         task ? static_cast<long long>(task->m_total) : -1ll);
            return false;
        }
        std::this_thread::yield();
    }
}

void UserDownloadTidy() {
    Note("Download user task", SameAsServed(g_userLocal));
    CDownloadMan::GetInstance()->Remove(g_userId, false);
    File_Delete(g_userLocal.c_str());
}

}  // namespace

int main() {
    if (!SetUp()) {
        std::fprintf(stderr, "download_bench: nginx could not be started\n");
        return 1;
    }
    // A fresh local name for every download, as an application gives.
    int64_t n = 0;
    bench::SideBySide side;
    MapServed();
    side.Add(
        "curl", [](int64_t) { return CurlOnce(); }, 1, nullptr,
        [] {
            const std::string out = g_dir + "/curl.bin";
            Note("curl", SameFileAsServed(out));
            unlink(out.c_str());
        });
    side.Add(
        "DownloadEx task", [](int64_t) { return DownloadExOnce(); }, 1,
        [&] { g_exLocal = Local("ex", n++); }, DownloadExTidy);
    side.Add(
        "Download user task", [](int64_t) { return UserDownloadOnce(); }, 1,
        [&] { g_userLocal = Local("user", n++); }, UserDownloadTidy);
    const bool ok = side.Run(15);
    UnmapServed();
    TearDown();
    side.Print();
    const double curl = side.Median("curl");
    const double mb = static_cast<double>(kFileBytes) / (1 << 20);
    bool allSame = true;
    for (const char* name : {"DownloadEx task", "Download user task"}) {
        const std::string row = std::string("200 MB over http, ") + name + " vs curl";
        const bool mineSame = g_same.count(name) && g_same[name];
        const bool curlSame = g_same.count("curl") && g_same["curl"];
        if (!mineSame || !curlSame) {
            allSame = false;
            bench::DifferentOutputRow(row,
                                      !mineSame ? "engine's bytes differ" : "curl's bytes differ");
            continue;
        }
        const double mine = side.Median(name);
        const double speed = side.MedianRatio("curl", name);
        if (mine <= 0 || curl <= 0 || speed <= 0) continue;
        // Throughputs, so the ratio reads as the engine's speed over curl's.
        bench::Row(row, bench::FormatValue(mb / mine, "MB/s"),
                   bench::FormatValue(mb / curl, "MB/s"), speed, "speed >= 0.90x", speed >= 0.9,
                   side.Noisy(name, "curl"));
    }
    return ok && allSame ? 0 : 1;
}
