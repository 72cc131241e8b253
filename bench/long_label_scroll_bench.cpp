// bench-layer: shell
// A label of a million characters scrolled 37 pixels a frame from the start
// of its line, against one of a hundred characters scrolled alike, each run
// by the headless launcher for a fixed number of frames, on both devices,
// on a quiet machine and beside busy loops (one on every core): how long the
// run's frames take on the clock after the page set its text, each counted
// as a window at 60 Hz shows it (no sooner than a sixtieth of a second after
// the one before), and the longest gap between two frames. Goals: the long
// label keeps at least four frames in five of the short one's (its frames
// take at most 1.25 times as long), and no gap between its frames passes
// 300 ms. The runs take turns, round by round, each pair keeping its best
// round.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench_fixture.h"
#include "bench_summary.h"
#include "platform/threads/hook.h"
#include "shell/headless/headless_runner.h"
#include "shell/start/launcher.h"

namespace {

constexpr int kEventFrame = 13;
constexpr int kW = 480, kH = 800;
constexpr int kFrames = 900;
// The first frames start the page and set its text.
constexpr size_t kSettled = 4;

const char kPage[] =
    "<root><header><script src=\"ORBITA:\\framework\\page.lua\"></script></header>"
    "<body name=\"page\" rect=\"0,0,480,800\"><label rect=\"0,100,8000000,40\" "
    "font-size=\"20\" color=\"#ffffff\" text=\"x\"/></body></root>";

std::string Script(int64_t units) {
    return "units = " + std::to_string(units) + R"LUA(
n = 0
function Scroll()
  SetTimer(1, 16, "Scroll")
  if n == 0 then
    label = GetChildSprite(GetCurScene(), 0)
    local line = string.rep("Scrolling text, AV Wa To. ", units / 26 + 1)
    SetSpriteLabelText(label, string.sub(line, 1, units))
  end
  n = n + 1
  SetSpriteRect(label, -37 * n, 100, 8000000, 40)
end
SetTimer(1, 16, "Scroll")
)LUA";
}

// The clock at each frame's start, read on the engine's thread.
struct FrameTimes {
    std::vector<std::chrono::steady_clock::time_point> at;

    static int OnEvent(void* user, int code, int64_t, int64_t) {
        if (code == kEventFrame)
            static_cast<FrameTimes*>(user)->at.push_back(std::chrono::steady_clock::now());
        return 0;
    }
};

// A window shows a frame at most this often: a frame that takes less waits.
constexpr double kVsync = 1.0 / 60;

struct Outcome {
    bool ok = false;
    double seconds = 0;  // the settled frames, each shown no sooner than kVsync
    double longestGap = 0;
};

// Spins a loop on every core while it lives.
class BusyLoops {
public:
    BusyLoops() {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < cores; ++i)
            threads_.emplace_back([this] {
                volatile uint64_t spins = 0;
                while (!stop_.load(std::memory_order_relaxed)) spins = spins + 1;
            });
    }
    ~BusyLoops() {
        stop_ = true;
        for (std::thread& t : threads_) t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

Outcome RunLabel(const std::string& base, const std::string& bundle, LauncherDevice device,
                 int run) {
    LauncherOptions options;
    options.mode = LauncherMode::kHeadless;
    options.home = base + "/home" + std::to_string(run);
    options.bundle = bundle;
    options.bundleVersion = "1.0";
    options.width = kW;
    options.height = kH;
    options.screenshots = base + "/shots" + std::to_string(run);
    options.network = 2;
    options.frames = kFrames;
    options.device = device;
    // The page's code is not cut by the budget, however busy the machine.
    options.scriptTimeMs = 600000;

    Outcome outcome;
    FrameTimes times;
    times.at.reserve(kFrames + 8);
    HookEntry* hook = Hook_AddEvent(1000, FrameTimes::OnEvent, &times);
    HeadlessReport report;
    std::string error;
    const int status = Headless_Run(options, &report, &error);
    Hook_RemoveEvent(hook);
    if (status != 0 || report.frames != kFrames || times.at.size() <= kSettled + 1) {
        std::fprintf(stderr, "long_label_scroll_bench: run failed: %s\n", error.c_str());
        return outcome;
    }
    outcome.ok = true;
    using Seconds = std::chrono::duration<double>;
    // The last frame also writes the run's end.
    const size_t end = times.at.size() - 1;
    for (size_t i = kSettled + 1; i < end; ++i) {
        const double gap = Seconds(times.at[i] - times.at[i - 1]).count();
        outcome.seconds += std::max(gap, kVsync);
        outcome.longestGap = std::max(outcome.longestGap, gap);
    }
    return outcome;
}

}  // namespace

int main() {
    const std::string base = bench::ScratchFolder("long-label-bench");
    if (base.empty()) {
        std::fprintf(stderr, "long_label_scroll_bench: no scratch folder\n");
        return 1;
    }
    struct Page {
        int64_t units;
        std::string bundle;
    };
    std::vector<Page> pages = {{100, ""}, {1000000, ""}};
    for (Page& page : pages) {
        const std::string folder = base + "/src" + std::to_string(page.units);
        bench::WriteFile(folder + "/vivozi.xml", kPage);
        bench::WriteFile(folder + "/page.lua", Script(page.units));
        page.bundle = bench::WriteBundle(
            base + "/b" + std::to_string(page.units),
            {{"vivozi.xml", folder + "/vivozi.xml"}, {"page.lua", folder + "/page.lua"}});
        if (page.bundle.empty()) {
            std::fprintf(stderr, "long_label_scroll_bench: no bundle\n");
            return 1;
        }
    }

    struct Device {
        const char* name;
        LauncherDevice device;
    };
    bool ok = true;
    int run = 0;
    for (const Device& d :
         {Device{"GL", LauncherDevice::kGL}, Device{"software", LauncherDevice::kSoftware}}) {
        for (bool busy : {false, true}) {
            Outcome best[2];
            for (int round = 0; round < 3; ++round) {
                BusyLoops* loops = busy ? new BusyLoops() : nullptr;
                for (int p = 0; p < 2; ++p) {
                    const Outcome o = RunLabel(base, pages[p].bundle, d.device, ++run);
                    ok = ok && o.ok;
                    if (o.ok && (!best[p].ok || o.seconds < best[p].seconds)) best[p] = o;
                }
                delete loops;
            }
            if (!best[0].ok || !best[1].ok) continue;
            const std::string name = std::string(d.name) + (busy ? ", beside busy loops" : "");
            std::printf(
                "%s: %d frames of the short label in %.2f s (longest gap %.0f ms), of "
                "the long one in %.2f s (longest gap %.0f ms)\n",
                name.c_str(), kFrames, best[0].seconds, best[0].longestGap * 1000, best[1].seconds,
                best[1].longestGap * 1000);
            bench::TimeRatioRow("scrolled label frames, 10^6 / 100 characters (" + name + ")",
                                best[1].seconds, best[0].seconds, 1.25);
            bench::TimeLimitRow("longest gap, 10^6-character label (" + name + ")",
                                best[1].longestGap, 0.3);
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
    return ok ? 0 : 1;
}
