// bench-layer: platform
// Memory of the demo: the launcher run headless for 120 frames on the
// software device, against the same run on GL, each in a process of its own
// so that the peak resident size is the run's alone. The time of each run is
// reported as well; the summary gives both peaks and the goal on the
// software run's.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_summary.h"

namespace fs = std::filesystem;

namespace {

// Runs the launcher and answers its peak resident size in bytes, or -1.
double RunLauncher(const char* device) {
    char pattern[] = "/tmp/memory-bench-XXXXXX";
    if (!mkdtemp(pattern)) return -1;
    const std::string home = pattern;
    std::vector<std::string> args = {
        ENGINE_LAUNCHER_PATH, "--headless", "--device", device, "--home", home, "--frames", "120"};
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        if (!freopen("/dev/null", "w", stdout)) _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    const bool ended = wait4(child, &status, 0, &usage) == child;
    std::error_code ec;
    fs::remove_all(home, ec);
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return static_cast<double>(usage.ru_maxrss) * 1024;  // reported in KiB
}

void Run(benchmark::State& state, const char* device) {
    double peak = 0;
    for (auto _ : state) {
        const double bytes = RunLauncher(device);
        if (bytes < 0) {
            state.SkipWithError("the launcher failed");
            break;
        }
        if (bytes > peak) peak = bytes;
    }
    state.counters["peak_rss_MB"] = peak / (1024 * 1024);
}

void BM_DemoSoftware(benchmark::State& state) {
    Run(state, "soft");
}
void BM_DemoGL(benchmark::State& state) {
    Run(state, "gl");
}

BENCHMARK(BM_DemoSoftware)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DemoGL)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    return bench::Main(argc, argv, 1, [](const bench::SummaryReporter& r) {
        const double soft = r.Counter("BM_DemoSoftware", "peak_rss_MB");
        const double gl = r.Counter("BM_DemoGL", "peak_rss_MB");
        if (soft >= 0) {
            bench::Row("demo peak RSS, software device", bench::FormatValue(soft, "MB"),
                       bench::FormatValue(gl, "MB"), gl > 0 ? soft / gl : -1, "<= 40 MB",
                       soft <= 40);
        }
        const double softTime = r.Seconds("BM_DemoSoftware"), glTime = r.Seconds("BM_DemoGL");
        if (softTime > 0 && glTime > 0) {
            bench::Row("demo 120 frames, software / GL", bench::FormatSeconds(softTime),
                       bench::FormatSeconds(glTime), softTime / glTime, "", false);
        }
    });
}
