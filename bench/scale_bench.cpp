// bench-layer: shell
// The engine at scale, headless at 480 x 800 with the shell's bridge: pages
// of 1,000, 10,000 and 50,000 elements (groups of labels and images, built
// as engine_bench builds its page), either all on screen or mostly below
// it. Measured in one run:
// - first load (load, build, lay out) against a reload of the same page
//   while its previous copy, shown and painted, is still kept: the reload
//   also takes the old tree down (at the script tick that follows, which
//   both measurements include);
// - the first paint of a page (its pictures taken from the image cache, its
//   texts rendered) at 10,000 and at 50,000 elements, on GL;
// - a frame with nothing to do on a 50,000-element page;
// - the heap each element of a page takes.
#include <GLES/gl.h>
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_fixture.h"
#include "bench_summary.h"
#include "engine/core/engine.h"
#include "engine/core/engine_entry.h"
#include "engine/navigation/navigation.h"
#include "engine/script/script.h"
#include "graphics/device/gfx_device.h"
#include "graphics/font/font.h"
#include "graphics/gl/gl_state.h"
#include "platform/base/mem_pool.h"
#include "shell/bridge/shell_bridge.h"
#include "sprites/base/base_sprite.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 800;
constexpr int kGroupElements = 50;  // a group, 7 rows, 3 images and 3 labels a row

std::string StartPage() {
    return "<root><body rect='0,0,480,800'>"
           "<label rect='0,300,480,60' text='Scale benchmark' color='#FFFFFF' font-size='28'/>"
           "</body></root>";
}

// n / 50 groups of 120 x 160. On screen: the groups cycle through the 20
// places of the screen. Off screen: the first four groups fill the top row,
// the others lie below the screen. Every label has a text of its own; the
// first one is named "probe".
std::string ScalePage(int elements, bool onScreen) {
    const int groups = elements / kGroupElements;
    std::string page = "<root><body rect='0,0,480,800'>";
    page.reserve(static_cast<size_t>(elements) * 90);
    int label = 0;
    for (int g = 0; g < groups; ++g) {
        const int gx = (g % 4) * 120;
        const int gy = onScreen ? ((g / 4) % 5) * 160 : (g < 4 ? 0 : kHeight + (g / 4) * 160);
        page += "<node rect='" + std::to_string(gx) + "," + std::to_string(gy) + ",120,160'>";
        for (int row = 0; row < 7; ++row) {
            page += "<node rect='0," + std::to_string(row * 22) + ",120,22'>";
            for (int k = 0; k < 3; ++k) {
                page += "<image rect='" + std::to_string(k * 40) +
                        ",0,20,20' src='ORBITA:\\framework\\picture.png'/>";
                page += "<label rect='" + std::to_string(k * 40 + 20) + ",0,20,20' text='" +
                        std::to_string(label) + "'" + (label == 0 ? " name='probe'" : "") +
                        " color='#20E0FF' font-size='10'/>";
                ++label;
            }
            page += "</node>";
        }
        page += "</node>";
    }
    return page + "</body></root>";
}

const int kSizes[] = {1000, 10000, 50000};

std::string PageName(int elements, bool onScreen) {
    return "scale" + std::to_string(elements) + (onScreen ? "_on" : "_off") + ".xml";
}

std::u16string PageUrl(int elements, bool onScreen) {
    std::string name = PageName(elements, onScreen);
    return u"ORBITA:\\framework\\" + std::u16string(name.begin(), name.end());
}

const std::u16string kStartUrl = u"ORBITA:\\framework\\vivozi.xml";

using World = bench::AppWorld;

World* g_world = nullptr;

void ExitHandler() {}

World* TheWorld() {
    if (g_world) return g_world;
    g_world = new World();
    g_world->Create("scale-bench", kWidth, kHeight, [](const std::string& src) {
        std::vector<AppPackEntry> files = {{"vivozi.xml", src + "/vivozi.xml"},
                                           {"picture.png", src + "/picture.png"}};
        bench::WriteFile(src + "/vivozi.xml", StartPage());
        bench::WriteFile(src + "/picture.png", bench::GradientPng(48, 200, true));
        for (int n : kSizes) {
            for (bool on : {true, false}) {
                bench::WriteFile(src + "/" + PageName(n, on), ScalePage(n, on));
                files.push_back({PageName(n, on), src + "/" + PageName(n, on)});
            }
        }
        return files;
    });
    if (g_world->ok) Engine_SetExitHandler(ExitHandler);
    return g_world;
}

// Boots the engine on a fresh home with the chosen screen device and shows
// the start page; null when it did not start.
CEngine* Boot(int device) {
    World& w = *TheWorld();
    if (!w.ok) return nullptr;
    w.screen.UseHome(w.Home(), kWidth, kHeight, true, w.bundle);
    Engine_SetScreenDevice(device);
    EngineBoot(0, 0);
    EngineTick();
    CEngine* engine = CEngine::PeekInstance();
    if (!engine || !engine->m_navigation || !engine->m_pageRoot) {
        EngineStop();
        return nullptr;
    }
    return engine;
}

void Stop() {
    EngineStop();
    Engine_SetScreenDevice(kDeviceModeGL);
}

// One frame, finished on the GL side too.
void Frame() {
    EngineTick();
    glFinish();
}

// Blocks the element pool keeps are in use for the heap but free for the
// engine.
size_t HeapInUse() {
    return mallinfo2().uordblks - static_cast<size_t>(MemPool_KeptBytes());
}

bool Show(CEngine* engine, const std::u16string& url) {
    if (!engine->m_navigation->Navigate(url.c_str(), 1, 0)) return false;
    Frame();
    return true;
}

// Back to the start page and no copy of the page kept: the next visit is a
// first load.
void Forget(CEngine* engine, const std::u16string& url) {
    Show(engine, kStartUrl);
    engine->m_navigation->RemoveUrl(url.c_str());
    Frame();
}

// args: elements, on screen (1) or mostly off (0).
void BM_FirstLoad(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::u16string url = PageUrl(n, state.range(1) != 0);
    CEngine* engine = Boot(kDeviceModeGL);
    if (!engine) return state.SkipWithError("the engine did not start");
    double heapPerElement = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Forget(engine, url);
        const size_t before = HeapInUse();
        state.ResumeTiming();
        if (!engine->m_navigation->Navigate(url.c_str(), 1, 0)) {
            state.SkipWithError("the page did not load");
            break;
        }
        ScriptTick();
        state.PauseTiming();
        heapPerElement = static_cast<double>(HeapInUse() - before) / n;
        Frame();
        state.ResumeTiming();
    }
    state.counters["heap_B_per_element"] = heapPerElement;
    Stop();
}

// The page is shown and painted, the start page shown over it (the page's
// tree is kept), then the page is opened afresh.
void BM_Reload(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::u16string url = PageUrl(n, state.range(1) != 0);
    CEngine* engine = Boot(kDeviceModeGL);
    if (!engine) return state.SkipWithError("the engine did not start");
    Show(engine, url);
    for (auto _ : state) {
        state.PauseTiming();
        Show(engine, kStartUrl);
        state.ResumeTiming();
        if (!engine->m_navigation->Navigate(url.c_str(), 1, 0)) {
            state.SkipWithError("the page did not load");
            break;
        }
        ScriptTick();  // the old copy's elements go here
        state.PauseTiming();
        Frame();
        state.ResumeTiming();
    }
    Stop();
}

void BM_FirstPaint(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::u16string url = PageUrl(n, state.range(1) != 0);
    CEngine* engine = Boot(kDeviceModeGL);
    if (!engine) return state.SkipWithError("the engine did not start");
    for (auto _ : state) {
        state.PauseTiming();
        Forget(engine, url);
        engine->m_navigation->Navigate(url.c_str(), 1, 0);
        state.ResumeTiming();
        Frame();
    }
    Stop();
}

void BM_IdleFrame(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    CEngine* engine = Boot(kDeviceModeGL);
    if (!engine) return state.SkipWithError("the engine did not start");
    Show(engine, PageUrl(n, true));
    Frame();
    for (auto _ : state) EngineTick();
    // How many elements of the page asked for frames (none should).
    state.counters["ticking"] = engine->m_pageRoot->TickingInSubtree();
    Stop();
}

void ScaleArgs(benchmark::internal::Benchmark* b) {
    for (int n : kSizes)
        for (int on : {1, 0}) b->Args({n, on});
}

BENCHMARK(BM_FirstLoad)->Apply(ScaleArgs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Reload)->Apply(ScaleArgs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FirstPaint)
    ->Args({10000, 1})
    ->Args({50000, 1})
    ->Args({10000, 0})
    ->Args({50000, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_IdleFrame)->Arg(50000)->Unit(benchmark::kMicrosecond)->Iterations(200);

void Summarize(const bench::SummaryReporter& r) {
    for (int n : kSizes) {
        for (int on : {1, 0}) {
            const std::string args = std::to_string(n) + "/" + std::to_string(on);
            bench::TimeRatioRow("reload / first load, " + std::to_string(n) +
                                    (on ? " on screen" : " off screen"),
                                r.Seconds("BM_Reload/" + args), r.Seconds("BM_FirstLoad/" + args),
                                1.5);
        }
    }
    for (int on : {1, 0}) {
        const std::string suffix = on ? "/1" : "/0";
        bench::TimeRatioRow(std::string("first paint 50,000 / 10,000") +
                                (on ? ", on screen" : ", off screen"),
                            r.Seconds("BM_FirstPaint/50000" + suffix),
                            r.Seconds("BM_FirstPaint/10000" + suffix), 6.0);
    }
    bench::TimeLimitRow("idle frame, 50,000 elements", r.Seconds("BM_IdleFrame/50000"), 0.05e-3);
    for (int n : kSizes) {
        const double heap = r.Counter("BM_FirstLoad/" + std::to_string(n) + "/1",
                                      "heap_B_per_element");
        bench::Row("heap per element, " + std::to_string(n) + " page",
                   bench::FormatValue(heap, "B"), "-", -1, "", false);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int status = bench::Main(argc, argv, 1, Summarize);
    if (g_world) {
        g_world->Destroy();
        delete g_world;
    }
    return status;
}
