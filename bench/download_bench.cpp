// bench-layer: network
// A 200 MB file from nginx on loopback, fetched three ways in the same run:
// by a "DownloadEx" task (its own worker and range connection), by a
// "Download" user task (the network manager's client, blocks written while
// the body arrives) and by `curl -o`. The program prints each engine
// path's throughput against curl's (goal: at least 0.9).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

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
double g_seconds[3] = {0, 0, 0};
int g_runs[3] = {0, 0, 0};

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

std::u16string Local(const char* name, int64_t n) {
    std::string text = std::string("DOWNLOAD:\\") + name + std::to_string(n) + ".bin";
    return std::u16string(text.begin(), text.end());
}

void Record(benchmark::State& state, int which, double seconds) {
    state.SetIterationTime(seconds);
    g_seconds[which] += seconds;
    ++g_runs[which];
}

void BM_Curl(benchmark::State& state) {
    std::string out = g_dir + "/curl.bin";
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const char* argv[] = {"/usr/bin/curl", "-s", "-o", out.c_str(), nullptr};
        std::string url = Url();
        const char* full[] = {argv[0], argv[1], argv[2], argv[3], url.c_str(), nullptr};
        pid_t pid = Spawn(full);
        int status = 0;
        waitpid(pid, &status, 0);
        Record(state, 0,
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        unlink(out.c_str());
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

void BM_DownloadEx(benchmark::State& state) {
    CDownloadExMan* manager = CDownloadExMan::GetInstance();
    int64_t n = 0;
    for (auto _ : state) {
        std::u16string local = Local("ex", n++);
        auto start = std::chrono::steady_clock::now();
        int64_t id = manager->AppendEx(Url().c_str(), local.c_str(), u"b", "", "", 0, "", "", "");
        while (true) {
            CDownloadEx* task = manager->Find(id);
            int32_t s = task ? task->m_state.load() : kExFailed;
            if (s == kExFinished || s == kExFailed) break;
            std::this_thread::yield();
        }
        Record(state, 1,
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (manager->Find(id)->m_state != kExFinished) state.SkipWithError("download failed");
        manager->RemoveEx(id);
        File_Delete(local.c_str());
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

void BM_UserDownload(benchmark::State& state) {
    CDownloadMan* manager = CDownloadMan::GetInstance();
    int64_t n = 0;
    for (auto _ : state) {
        std::u16string local = Local("user", n++);
        auto start = std::chrono::steady_clock::now();
        int64_t id = manager->Append(Url().c_str(), "", "", local.c_str(), u"b", 0, "", 0);
        while (true) {
            CDownload* task = manager->Find(id, false);
            int32_t s = task ? task->m_state.load() : kDownloadFailed;
            if (s == kDownloadFinished || s == kDownloadFailed) break;
            std::this_thread::yield();
        }
        Record(state, 2,
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        CDownload* task = manager->Find(id, false);
        if (!task || task->m_state != kDownloadFinished) {
            std::fprintf(stderr, "user download failed at %lld of %lld bytes\n",
                         task ? static_cast<long long>(task->m_done) : -1ll,
                         task ? static_cast<long long>(task->m_total) : -1ll);
            state.SkipWithError("download failed");
        }
        manager->Remove(id, false);
        File_Delete(local.c_str());
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

BENCHMARK(BM_Curl)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownloadEx)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UserDownload)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!SetUp()) {
        std::fprintf(stderr, "download_bench: nginx could not be started\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    TearDown();
    if (g_runs[0] > 0) {
        double curl = g_seconds[0] / g_runs[0];
        const char* names[] = {"curl", "DownloadEx", "Download user task"};
        for (int i = 1; i < 3; ++i) {
            if (g_runs[i] == 0) continue;
            double mine = g_seconds[i] / g_runs[i];
            std::printf("%s throughput / curl's: %.2f (goal >= 0.9)\n", names[i], curl / mine);
        }
    }
    return 0;
}
