#pragma once
// What every benchmark program shares: a reporter that keeps the best time
// of each benchmark over its repetitions (on a shared machine the best run
// is the one least disturbed by other work), and the summary rows that
// scripts/bench.sh gathers from all programs into one table at the end:
// benchmark, ours, peer, ratio, goal, met. A program prints its rows too; it
// appends them to the file named by ENGINE_BENCH_SUMMARY when that is set.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bench {

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            // The function's name and its arguments ("BM_Load/10000"), without
            // the iteration, time and repetition marks.
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
            // Per iteration, in seconds, whatever unit the benchmark shows.
            const double seconds =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            auto it = seconds_.find(name);
            if (it == seconds_.end() || seconds < it->second) seconds_[name] = seconds;
            const double cpu =
                run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            auto c = cpuSeconds_.find(name);
            if (c == cpuSeconds_.end() || cpu < c->second) cpuSeconds_[name] = cpu;
            for (const auto& counter : run.counters) {
                double& kept = counters_[name + "/" + counter.first];
                if (counter.second.value > kept) kept = counter.second.value;
            }
        }
    }
    // Best seconds per iteration of the benchmark ("BM_Load/10000");
    // negative when it did not run.
    double Seconds(const std::string& name) const {
        auto it = seconds_.find(name);
        return it == seconds_.end() ? -1 : it->second;
    }
    // Best CPU seconds per iteration: of the benchmark's thread, or of the
    // whole process for a benchmark that measures the process's CPU time.
    // Work that waits for nothing is steadier by this measure than by the
    // clock on a machine others load. Negative when it did not run.
    double CpuSeconds(const std::string& name) const {
        auto it = cpuSeconds_.find(name);
        return it == cpuSeconds_.end() ? -1 : it->second;
    }
    // The largest value a counter of the benchmark reported; negative when none.
    double Counter(const std::string& name, const std::string& counter) const {
        auto it = counters_.find(name + "/" + counter);
        return it == counters_.end() ? -1 : it->second;
    }

private:
    std::map<std::string, double> seconds_;
    std::map<std::string, double> cpuSeconds_;
    std::map<std::string, double> counters_;
};

// A time in the unit that reads best.
inline std::string FormatSeconds(double seconds) {
    char text[32];
    if (seconds < 0) return "-";
    if (seconds < 1e-6)
        std::snprintf(text, sizeof text, "%.1f ns", seconds * 1e9);
    else if (seconds < 1e-3)
        std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
    else if (seconds < 1)
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    else
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

inline std::string FormatValue(double value, const char* unit) {
    char text[48];
    if (value < 0) return "-";
    std::snprintf(text, sizeof text, "%.2f %s", value, unit);
    return text;
}

// One summary row. ratio < 0 prints as "-"; an empty goal means "reported
// only" and met then reads "-". A noisy row (its two sides' times spread
// too far over the rounds to be compared) still says whether its goal is
// met, followed by "(noisy)": a miss must not hide behind the flag.
inline void Row(const std::string& benchmark, const std::string& ours, const std::string& peer,
                double ratio, const std::string& goal, bool met, bool noisy = false) {
    char ratioText[32] = "-";
    if (ratio >= 0) std::snprintf(ratioText, sizeof ratioText, "%.2f", ratio);
    std::string metText = goal.empty() ? "-" : met ? "yes" : "NO";
    if (noisy) metText += " (noisy)";
    const std::string line = benchmark + "\t" + ours + "\t" + peer + "\t" + ratioText + "\t" +
                             (goal.empty() ? "-" : goal) + "\t" + metText;
    std::printf("summary\t%s\n", line.c_str());
    if (const char* file = std::getenv("ENGINE_BENCH_SUMMARY")) {
        if (FILE* out = std::fopen(file, "a")) {
            std::fprintf(out, "%s\n", line.c_str());
            std::fclose(out);
        }
    }
}

// Speed compared with a peer: ours / peer as a rate (peer time / our time),
// met when at least the goal.
inline void SpeedRow(const std::string& benchmark, double ourSeconds, double peerSeconds,
                     double atLeast) {
    if (ourSeconds <= 0 || peerSeconds <= 0) return;
    char goal[48] = "";
    if (atLeast > 0) std::snprintf(goal, sizeof goal, "speed >= %.2fx", atLeast);
    const double ratio = peerSeconds / ourSeconds;
    Row(benchmark, FormatSeconds(ourSeconds), FormatSeconds(peerSeconds), ratio, goal,
        ratio >= atLeast);
}

// A time compared with a reference time: ours / reference, met when at most
// the goal.
inline void TimeRatioRow(const std::string& benchmark, double ourSeconds, double referenceSeconds,
                         double atMost) {
    if (ourSeconds <= 0 || referenceSeconds <= 0) return;
    char goal[48];
    std::snprintf(goal, sizeof goal, "time <= %.2fx", atMost);
    const double ratio = ourSeconds / referenceSeconds;
    Row(benchmark, FormatSeconds(ourSeconds), FormatSeconds(referenceSeconds), ratio, goal,
        ratio <= atMost);
}

// A time against an absolute limit (no peer).
inline void TimeLimitRow(const std::string& benchmark, double seconds, double limitSeconds) {
    if (seconds < 0) return;
    Row(benchmark, FormatSeconds(seconds), "-", -1, "<= " + FormatSeconds(limitSeconds),
        seconds <= limitSeconds);
}

// A comparison whose output was not the peer's: a faster wrong answer is no
// win, so the row shows no times and is not met. what says what differed.
inline void DifferentOutputRow(const std::string& benchmark, const std::string& what) {
    Row(benchmark + " (" + what + ")", "-", "-", -1, "same output as the peer", false);
}

// Keeps memory the program frees for its own next use instead of handing
// it back to the system. GL on the software rasteriser allocates and frees
// large buffers on every draw; by default the allocator returns them at
// once, or not, depending on the sizes the process freed before (it adjusts
// its thresholds as it goes), so the same draw costs several times more in
// one run than in the next, in page faults. Call first thing in main; it
// fixes the thresholds for the whole run.
inline void SteadyHeap() {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest the allocator takes
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

// Pieces of work measured side by side, for rows that compare them. Each
// round times every piece once, in turn, and the next round starts one piece
// further on (A B, B A, ...), so a burst of other work on the shared machine
// falls on all of them alike instead of on whichever ran while it lasted.
// Over the rounds each piece keeps its best time per unit (the least
// disturbed round) and its median.
class SideBySide {
public:
    // run does the work `units` times and answers false when it failed;
    // the steady clock times it. before and after, when given, run around
    // each timing, untimed (filling a cache, removing a downloaded file).
    void Add(const std::string& name, std::function<bool(int64_t units)> run, int64_t units = 1,
             std::function<void()> before = nullptr, std::function<void()> after = nullptr) {
        pieces_.push_back(Piece{
            name, std::move(run), nullptr, std::move(before), std::move(after), units, {}, false});
    }
    // As Add, for work that times itself (only part of what it does counts):
    // run answers the seconds it measured, negative when it failed.
    void AddTimed(const std::string& name, std::function<double(int64_t units)> run,
                  int64_t units = 1, std::function<void()> before = nullptr,
                  std::function<void()> after = nullptr) {
        pieces_.push_back(Piece{
            name, nullptr, std::move(run), std::move(before), std::move(after), units, {}, false});
    }

    // Runs the rounds. With minSeconds > 0 every piece first runs once
    // untimed (a warm-up), and its units grow until one timing lasts at
    // least minSeconds, so short work is not measured at the clock's grain.
    // A piece that fails is left out of later rounds; false then.
    bool Run(int rounds, double minSeconds = 0) {
        if (minSeconds > 0) {
            for (Piece& p : pieces_) {
                for (int grow = 0; grow < 30 && !p.failed; ++grow) {
                    const double seconds = Time(p);
                    if (p.failed || seconds >= minSeconds) break;
                    const double factor = seconds > 0 ? minSeconds / seconds * 1.2 : 10;
                    p.units = static_cast<int64_t>(static_cast<double>(p.units) *
                                                   std::min(std::max(factor, 2.0), 100.0));
                }
            }
        }
        const size_t n = pieces_.size();
        for (int round = 0; round < rounds; ++round) {
            for (size_t k = 0; k < n; ++k) {
                Piece& p = pieces_[(static_cast<size_t>(round) + k) % n];
                if (p.failed) continue;
                const double seconds = Time(p);
                if (!p.failed) p.seconds.push_back(seconds / static_cast<double>(p.units));
            }
        }
        bool ok = true;
        for (const Piece& p : pieces_) ok = ok && !p.failed;
        return ok;
    }

    // Best seconds per unit of the piece; negative when it has no timing.
    double Best(const std::string& name) const {
        const Piece* p = Find(name);
        if (!p || p->seconds.empty()) return -1;
        return *std::min_element(p->seconds.begin(), p->seconds.end());
    }
    // Median seconds per unit; negative when it has no timing.
    double Median(const std::string& name) const {
        const Piece* p = Find(name);
        if (!p || p->seconds.empty()) return -1;
        std::vector<double> sorted = p->seconds;
        std::sort(sorted.begin(), sorted.end());
        const size_t m = sorted.size() / 2;
        return sorted.size() % 2 ? sorted[m] : (sorted[m - 1] + sorted[m]) / 2;
    }

    // How far a piece's times spread over the rounds: the span of their
    // middle half (upper quartile over lower quartile, minus 1). Negative
    // when it has fewer than four timings.
    double Spread(const std::string& name) const {
        const Piece* p = Find(name);
        if (!p || p->seconds.size() < 4) return -1;
        std::vector<double> sorted = p->seconds;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        const double low = sorted[n / 4];
        const double high = sorted[n - 1 - n / 4];
        return low > 0 ? high / low - 1 : -1;
    }
    // Whether two pieces' times spread too far to be compared: the middle
    // half of either one's rounds spans more than kNoisySpread, so their
    // ratio could move by as much from one run to the next. Pieces with too
    // few rounds to tell count as noisy.
    static constexpr double kNoisySpread = 0.2;
    bool Noisy(const std::string& a, const std::string& b) const {
        const double sa = Spread(a), sb = Spread(b);
        return sa < 0 || sb < 0 || sa > kNoisySpread || sb > kNoisySpread;
    }

    // The median over the rounds of a's time over b's in the same round.
    // The two ran next to each other, so load lasting longer than a round
    // falls on both and cancels out, and the median leaves out the rounds a
    // burst fell on only one of them. Negative when either has no timing.
    double MedianRatio(const std::string& a, const std::string& b) const {
        const Piece* pa = Find(a);
        const Piece* pb = Find(b);
        if (!pa || !pb) return -1;
        std::vector<double> ratios;
        for (size_t r = 0; r < pa->seconds.size() && r < pb->seconds.size(); ++r) {
            if (pb->seconds[r] > 0) ratios.push_back(pa->seconds[r] / pb->seconds[r]);
        }
        if (ratios.empty()) return -1;
        std::sort(ratios.begin(), ratios.end());
        const size_t m = ratios.size() / 2;
        return ratios.size() % 2 ? ratios[m] : (ratios[m - 1] + ratios[m]) / 2;
    }

    // Summary rows comparing two pieces: their median times and the median
    // of their ratios round by round (see MedianRatio). A speed row is met
    // when ours runs at least atLeast times as fast as peer (no goal when
    // atLeast is 0); a time row when ours takes at most atMost times the
    // reference.
    void SpeedRow(const std::string& benchmark, const std::string& ours, const std::string& peer,
                  double atLeast) const {
        const double ratio = MedianRatio(peer, ours);
        if (ratio <= 0) return;
        char goal[48] = "";
        if (atLeast > 0) std::snprintf(goal, sizeof goal, "speed >= %.2fx", atLeast);
        Row(benchmark, FormatSeconds(Median(ours)), FormatSeconds(Median(peer)), ratio, goal,
            ratio >= atLeast, Noisy(ours, peer));
    }
    void TimeRatioRow(const std::string& benchmark, const std::string& ours,
                      const std::string& reference, double atMost) const {
        const double ratio = MedianRatio(ours, reference);
        if (ratio <= 0) return;
        char goal[48];
        std::snprintf(goal, sizeof goal, "time <= %.2fx", atMost);
        Row(benchmark, FormatSeconds(Median(ours)), FormatSeconds(Median(reference)), ratio, goal,
            ratio <= atMost, Noisy(ours, reference));
    }

    // One line per piece: best and median per unit, the spread of its
    // middle half, units per timing, rounds.
    void Print() const {
        std::printf("%-48s %12s %12s %8s %10s %7s\n", "side by side", "best", "median", "spread",
                    "units", "rounds");
        for (const Piece& p : pieces_) {
            const double spread = Spread(p.name);
            char spreadText[16] = "-";
            if (spread >= 0) std::snprintf(spreadText, sizeof spreadText, "%.0f%%", spread * 100);
            std::printf("%-48s %12s %12s %8s %10lld %7zu%s\n", p.name.c_str(),
                        FormatSeconds(Best(p.name)).c_str(), FormatSeconds(Median(p.name)).c_str(),
                        spreadText, static_cast<long long>(p.units), p.seconds.size(),
                        p.failed ? "  FAILED" : "");
        }
        std::printf("\n");
    }

private:
    struct Piece {
        std::string name;
        std::function<bool(int64_t)> run;
        std::function<double(int64_t)> timed;
        std::function<void()> before;
        std::function<void()> after;
        int64_t units;
        std::vector<double> seconds;
        bool failed;
    };

    static double Time(Piece& p) {
        if (p.before) p.before();
        bool ok = true;
        double seconds = 0;
        if (p.timed) {
            seconds = p.timed(p.units);
            ok = seconds >= 0;
        } else {
            const auto start = std::chrono::steady_clock::now();
            ok = p.run(p.units);
            seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        if (p.after) p.after();
        if (!ok) {
            p.failed = true;
            std::fprintf(stderr, "%s failed\n", p.name.c_str());
        }
        return seconds;
    }

    const Piece* Find(const std::string& name) const {
        for (const Piece& p : pieces_)
            if (p.name == name) return &p;
        return nullptr;
    }

    std::vector<Piece> pieces_;
};

// Runs the program's benchmarks with the summary reporter, repeated unless
// the command line says otherwise, then hands the reporter to summarize.
// Runs the benchmarks the command line selects with a reporter of the
// caller's, repeated unless the command line says how often.
template <class Reporter>
int RunWithReporter(int argc, char** argv, int repetitions, Reporter* reporter) {
    std::vector<char*> args(argv, argv + argc);
    std::string repeat = "--benchmark_repetitions=" + std::to_string(repetitions);
    bool given = false;
    for (char* a : args) given = given || std::string(a).rfind("--benchmark_repetitions", 0) == 0;
    if (!given && repetitions > 1) args.insert(args.begin() + 1, &repeat[0]);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks(reporter);
    benchmark::Shutdown();
    return 0;
}

// Runs the benchmarks with the summary reporter, then summarize's rows.
inline int Main(int argc, char** argv, int repetitions,
                const std::function<void(const SummaryReporter&)>& summarize) {
    SummaryReporter reporter;
    const int status = RunWithReporter(argc, argv, repetitions, &reporter);
    if (status != 0) return status;
    std::printf("\n");
    summarize(reporter);
    return 0;
}

}  // namespace bench
