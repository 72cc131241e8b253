// bench-layer: shell
// A partial repaint against the size of the page: one label of a page of
// 1,000 and of 50,000 elements (groups of labels and images on a 480 x 800
// screen) changes its text and the next frame repaints it. The software
// device repaints only the changed area, so its cost should follow what
// that area holds, not the page's size. Two layouts:
// - tiled: the groups fill rows of four downwards, a long page of which the
//   screen shows the first 20 groups; the changed area holds the same
//   elements at both sizes (the goal);
// - stacked: the groups cycle through the 20 places of the screen, so the
//   changed area holds 50 times more elements at 50,000 (reported).
// The GL device repaints the whole screen every frame (tiled page, reported).
//
// Each run boots an engine and loads its page; the runs of both sizes are
// repeated in a random interleaved order, and each size keeps its best run.
#include <GLES/gl.h>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_fixture.h"
#include "bench_summary.h"
#include "engine/core/engine.h"
#include "engine/core/engine_entry.h"
#include "engine/navigation/navigation.h"
#include "graphics/device/gfx_device.h"
#include "sprites/base/base_sprite.h"

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 800;
const int kSizes[] = {1000, 50000};

std::string StartPage() {
    return bench::TitlePage("Repaint benchmark");
}

// Tiled or stacked (see above).
std::string ScalePage(int elements, bool stacked) {
    return bench::GroupPage(elements,
                            [stacked](int g) { return (stacked ? (g / 4) % 5 : g / 4) * 160; });
}

std::string PageName(int elements, bool stacked) {
    return "repaint" + std::to_string(elements) + (stacked ? "_stacked" : "_tiled") + ".xml";
}

std::u16string PageUrl(int elements, bool stacked) {
    std::string name = PageName(elements, stacked);
    return u"ORBITA:\\framework\\" + std::u16string(name.begin(), name.end());
}

bench::AppWorld* g_world = nullptr;

void ExitHandler() {}

bench::AppWorld* TheWorld() {
    if (g_world) return g_world;
    g_world = new bench::AppWorld();
    g_world->Create("repaint-bench", kWidth, kHeight, [](const std::string& src) {
        std::vector<AppPackEntry> files = {{"vivozi.xml", src + "/vivozi.xml"},
                                           {"picture.png", src + "/picture.png"}};
        bench::WriteFile(src + "/vivozi.xml", StartPage());
        bench::WriteFile(src + "/picture.png", bench::GradientPng(48, 200, true));
        for (int n : kSizes) {
            for (bool stacked : {false, true}) {
                const std::string name = PageName(n, stacked);
                bench::WriteFile(src + "/" + name, ScalePage(n, stacked));
                files.push_back({name, src + "/" + name});
            }
        }
        return files;
    });
    if (g_world->ok) Engine_SetExitHandler(ExitHandler);
    return g_world;
}

// Boots the engine on a fresh home with the chosen screen device and shows
// the page of n elements, painted; null when it did not start.
CEngine* BootWithPage(int device, int n, bool stacked) {
    CEngine* engine = bench::BootFresh(*TheWorld(), kWidth, kHeight, device);
    if (!engine) return nullptr;
    const std::u16string url = PageUrl(n, stacked);
    engine->m_navigation->Navigate(url.c_str(), 1, 0);
    EngineTick();
    glFinish();
    return engine;
}

void Stop() {
    bench::StopEngine();
}

// args: elements. The probe's text flips between two texts of the same
// size, one frame each.
void OneLabelChange(benchmark::State& state, int device, bool stacked) {
    const int n = static_cast<int>(state.range(0));
    CEngine* engine = BootWithPage(device, n, stacked);
    if (!engine) return state.SkipWithError("the engine did not start");
    CBaseSprite* probe = engine->m_pageRoot->FindChildByName("probe", nullptr, 1);
    if (!probe) {
        Stop();
        return state.SkipWithError("no label to change");
    }
    int64_t i = 0;
    for (auto _ : state) {
        probe->SetProperty("text", (++i & 1) ? "88" : "11", 1);
        EngineTick();
        if (device == kDeviceModeGL) glFinish();
    }
    Stop();
}

void BM_OneLabelChangeSoftware(benchmark::State& state) {
    OneLabelChange(state, kDeviceModeSoftware, false);
}

void BM_OneLabelChangeSoftwareStacked(benchmark::State& state) {
    OneLabelChange(state, kDeviceModeSoftware, true);
}

void BM_OneLabelChangeGL(benchmark::State& state) {
    OneLabelChange(state, kDeviceModeGL, false);
}

// The goal's pair: a frame costs a few microseconds, so its runs are
// repeated more often than the others' to find an undisturbed one.
BENCHMARK(BM_OneLabelChangeSoftware)
    ->Arg(1000)
    ->Arg(50000)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(2000)
    ->Repetitions(12);
BENCHMARK(BM_OneLabelChangeSoftwareStacked)
    ->Arg(1000)
    ->Arg(50000)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200);
BENCHMARK(BM_OneLabelChangeGL)
    ->Arg(1000)
    ->Arg(50000)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(50);

void Summarize(const bench::SummaryReporter& r) {
    bench::TimeLimitRow("one-label change, software device, 1,000",
                        r.Seconds("BM_OneLabelChangeSoftware/1000"), 0.1e-3);
    bench::TimeRatioRow("one-label change, software device, 50,000 / 1,000",
                        r.Seconds("BM_OneLabelChangeSoftware/50000"),
                        r.Seconds("BM_OneLabelChangeSoftware/1000"), 5.0);
    const double stacked1k = r.Seconds("BM_OneLabelChangeSoftwareStacked/1000");
    const double stacked50k = r.Seconds("BM_OneLabelChangeSoftwareStacked/50000");
    if (stacked1k > 0 && stacked50k > 0)
        bench::Row("one-label change, software device, stacked, 50,000 / 1,000",
                   bench::FormatSeconds(stacked50k), bench::FormatSeconds(stacked1k),
                   stacked50k / stacked1k, "", false);
    // The GL device repaints the whole screen: reported only.
    const double gl1k = r.Seconds("BM_OneLabelChangeGL/1000");
    const double gl50k = r.Seconds("BM_OneLabelChangeGL/50000");
    if (gl1k > 0 && gl50k > 0)
        bench::Row("one-label change, GL device, 50,000 / 1,000", bench::FormatSeconds(gl50k),
                   bench::FormatSeconds(gl1k), gl50k / gl1k, "", false);
}

}  // namespace

int main(int argc, char** argv) {
    // Both sizes' runs take turns, so a stretch of load on the machine
    // falls on both alike.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    bool given = false;
    for (char* a : args)
        given = given || std::string(a).rfind("--benchmark_enable_random_interleaving", 0) == 0;
    if (!given) args.insert(args.begin() + 1, &interleave[0]);
    int status = bench::Main(static_cast<int>(args.size()), args.data(), 5, Summarize);
    if (g_world) {
        g_world->Destroy();
        delete g_world;
    }
    return status;
}
