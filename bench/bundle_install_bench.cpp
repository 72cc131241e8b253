// bench-layer: shell
// Installing a bundle against its size: the launcher's first run of bundles
// whose framework package holds a file of noise (which no compressor
// shrinks) of 1, 20 and 80 MB beside a plain start page, each run a process
// of its own, so that its peak resident size is the run's alone. A later
// run of the installed application (the same version: nothing installed)
// is measured too; the first run's time over it is the install's.
//
// The peer is Info-ZIP's unzip run as processes on the same bundle: the
// bundle extracted into a folder, then the framework package it held
// tested (every entry read and its CRC-32 checked), which is the work the
// install must do at least: the launcher also checks the bundle before it
// stores anything, copies it in as the first-run archive, and the engine
// then mounts the package (held in memory, as the engine mounts it).
//
// Rows: each size's install time against unzip's (the goal: no longer), and
// how much the first run's peak grows from the 1 MB bundle to the 80 MB one
// (the goal: less than 128 MB, the 80 MB package the engine mounts with
// room to spare, never a copy of the bundle).
#include <benchmark/benchmark.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench_fixture.h"
#include "bench_summary.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSizesMb[] = {1, 20, 80};

// A process's wall time and peak resident size.
struct ProcessRun {
    bool ok = false;
    double seconds = 0;
    double peakMb = 0;
};

// Runs the program with its arguments to its end, its output thrown away.
// A process made as a copy of this one would count the copy's size in its
// own peak (and this one holds what writing the bundles left in its heap):
// a shell starts the program and leaves at once, and this process, the
// reaper of its orphaned descendants (main), waits for it.
ProcessRun RunProcess(const std::vector<std::string>& words) {
    ProcessRun run;
    std::vector<std::string> args = {"/bin/sh", "-c", "\"$@\" >/dev/null 2>&1 & echo $!", "sh"};
    args.insert(args.end(), words.begin(), words.end());
    int id[2];
    if (pipe(id) != 0) return run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t shell = fork();
    if (shell < 0) return run;
    if (shell == 0) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        dup2(id[1], 1);
        close(id[0]);
        close(id[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(id[1]);
    std::string text;
    char buffer[32];
    for (ssize_t n; (n = read(id[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            text.append(buffer, static_cast<size_t>(n));
        else if (errno != EINTR)
            break;
    }
    close(id[0]);
    int status = 0;
    waitpid(shell, &status, 0);
    const pid_t program = static_cast<pid_t>(std::atol(text.c_str()));
    struct rusage usage {};
    const bool ended = program > 0 && wait4(program, &status, 0, &usage) == program;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakMb = static_cast<double>(usage.ru_maxrss) / 1024;  // reported in KiB
    run.ok = ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// The bundle of one size, written once: its folder and path.
struct Bundle {
    std::string base;
    std::string path;
};

// Writes the noise file a block at a time.
bool WriteNoise(const std::string& path, size_t bytes) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    uint64_t state = bytes | 1;
    std::vector<uint64_t> block(8192);
    bool ok = true;
    for (size_t done = 0; ok && done < bytes;) {
        for (uint64_t& word : block) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            word = state;
        }
        const size_t n = std::min(bytes - done, block.size() * sizeof(uint64_t));
        ok = std::fwrite(block.data(), 1, n, out) == n;
        done += n;
    }
    return std::fclose(out) == 0 && ok;
}

std::map<int, Bundle>& Bundles() {
    static std::map<int, Bundle> bundles;
    return bundles;
}

const Bundle* BundleOf(int mb) {
    auto found = Bundles().find(mb);
    if (found != Bundles().end()) return found->second.path.empty() ? nullptr : &found->second;
    Bundle& b = Bundles()[mb];
    b.base = bench::ScratchFolder("bundle-install-bench");
    if (b.base.empty()) return nullptr;
    const std::string src = b.base + "/src";
    bench::WriteFile(src + "/vivozi.xml", bench::TitlePage("bundle install"));
    if (!WriteNoise(src + "/noise.bin", static_cast<size_t>(mb) << 20)) return nullptr;
    b.path = bench::WriteBundle(
        b.base, {{"vivozi.xml", src + "/vivozi.xml"}, {"noise.bin", src + "/noise.bin"}});
    // The sources are in the bundle now; only it is read from here on.
    std::error_code ec;
    fs::remove_all(src, ec);
    return b.path.empty() ? nullptr : &b;
}

ProcessRun RunLauncher(const Bundle& b, const std::string& home) {
    return RunProcess({ENGINE_LAUNCHER_PATH, "--headless", "--device", "soft", "--size", "48x64",
                       "--network", "none", "--home", home, "--bundle", b.path, "--bundle-version",
                       "1.0", "--frames", "1"});
}

// Reports a run's time as the iteration's and keeps the largest peak.
bool Report(benchmark::State& state, const ProcessRun& run, double* peak) {
    if (!run.ok) {
        state.SkipWithError("the process failed");
        return false;
    }
    state.SetIterationTime(run.seconds);
    if (run.peakMb > *peak) *peak = run.peakMb;
    return true;
}

// Times run() once an iteration (a failed run ends the benchmark), the
// largest peak its counter.
template <class Run>
void Measure(benchmark::State& state, Run run) {
    double peak = 0;
    for (auto _ : state) {
        if (!Report(state, run(), &peak)) break;
    }
    state.counters["peak_rss_MB"] = peak;
}

void BM_FirstRun(benchmark::State& state) {
    const Bundle* b = BundleOf(static_cast<int>(state.range(0)));
    if (!b) return state.SkipWithError("the bundle could not be written");
    const std::string home = b->base + "/home-first";
    Measure(state, [&] {
        std::error_code ec;
        fs::remove_all(home, ec);  // a first run each time
        return RunLauncher(*b, home);
    });
}

void BM_LaterRun(benchmark::State& state) {
    const Bundle* b = BundleOf(static_cast<int>(state.range(0)));
    if (!b) return state.SkipWithError("the bundle could not be written");
    const std::string home = b->base + "/home-later";
    if (!RunLauncher(*b, home).ok) return state.SkipWithError("the install failed");
    Measure(state, [&] { return RunLauncher(*b, home); });
}

void BM_UnzipPeer(benchmark::State& state) {
    const Bundle* b = BundleOf(static_cast<int>(state.range(0)));
    if (!b) return state.SkipWithError("the bundle could not be written");
    const std::string out = b->base + "/unzipped";
    Measure(state, [&] {
        std::error_code ec;
        fs::remove_all(out, ec);
        ProcessRun extract = RunProcess({"/usr/bin/unzip", "-qo", b->path, "-d", out});
        ProcessRun test = RunProcess({"/usr/bin/unzip", "-tqq", out + "/framework.dat"});
        ProcessRun both;
        both.ok = extract.ok && test.ok;
        both.seconds = extract.seconds + test.seconds;
        both.peakMb = std::max(extract.peakMb, test.peakMb);
        return both;
    });
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int mb : kSizesMb) b->Arg(mb);
    b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
}

BENCHMARK(BM_FirstRun)->Apply(Sizes);
BENCHMARK(BM_LaterRun)->Apply(Sizes);
BENCHMARK(BM_UnzipPeer)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) return 1;
    const int status = bench::Main(argc, argv, 3, [](const bench::SummaryReporter& r) {
        for (int mb : kSizesMb) {
            const std::string arg = "/" + std::to_string(mb);
            const double first = r.Seconds("BM_FirstRun" + arg);
            const double later = r.Seconds("BM_LaterRun" + arg);
            const double unzip = r.Seconds("BM_UnzipPeer" + arg);
            if (first < 0 || later < 0 || unzip <= 0) continue;
            const double install = first > later ? first - later : 0;
            bench::TimeRatioRow(
                "bundle install " + std::to_string(mb) + " MB (first run " +
                    bench::FormatSeconds(first) + ", peak " +
                    bench::FormatValue(r.Counter("BM_FirstRun" + arg, "peak_rss_MB"), "MB") +
                    ") vs unzip",
                install, unzip, 1.0);
        }
        const double small = r.Counter("BM_FirstRun/1", "peak_rss_MB");
        const double large = r.Counter("BM_FirstRun/80", "peak_rss_MB");
        const double peerSmall = r.Counter("BM_UnzipPeer/1", "peak_rss_MB");
        const double peerLarge = r.Counter("BM_UnzipPeer/80", "peak_rss_MB");
        if (small > 0 && large > 0 && peerSmall > 0 && peerLarge > 0) {
            bench::Row("bundle install peak growth, 1 MB to 80 MB",
                       bench::FormatValue(large - small, "MB"),
                       bench::FormatValue(std::max(peerLarge - peerSmall, 0.0), "MB"), -1,
                       "< 128 MB", large - small < 128);
        }
    });
    std::error_code ec;
    for (const auto& b : Bundles())
        if (!b.second.base.empty()) fs::remove_all(b.second.base, ec);
    return status;
}
