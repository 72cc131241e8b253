// bench-layer: shell
// The engine at scale, headless at 480 x 800 with the shell's bridge: pages
// of 1,000, 10,000 and 50,000 elements (groups of labels and images, built
// as engine_bench builds its page), either all on screen or mostly below
// it. Measured in one run:
// - each step of showing a page on its own, at 1,000 and at 10,000
//   elements, on the GL device and on the software one: load (the markup
//   read and parsed), build (the elements made from it), layout (the whole
//   page placed again for a new scale, as when the screen turns) and the
//   first paint (its pictures taken from the image cache, its texts
//   rendered); and the whole of it for a 1,000-element page on GL;
// - first load (load, build, lay out) against a reload of the same page
//   while its previous copy, shown and painted, is still kept: the reload
//   also takes the old tree down (at the script tick that follows, which
//   both measurements include);
// - the first paint of a page at 10,000 and at 50,000 elements, on GL;
// - a frame with nothing to do on a 50,000-element page;
// - the heap each element of a page takes.
// The machine is shared: the engine-hosted benchmarks run in rounds, every
// size once per round, and each row takes the best round, so that a burst of
// other work spoils one round of one size rather than the ratio.
#include <GLES/gl.h>
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cctype>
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
#include "engine/page/page_loader.h"
#include "engine/page/page_markup.h"
#include "engine/script/script.h"
#include "graphics/device/gfx_device.h"
#include "graphics/font/font.h"
#include "graphics/gl/gl_state.h"
#include "platform/base/mem_pool.h"
#include "platform/files/file.h"
#include "shell/bridge/shell_bridge.h"
#include "sprites/base/base_sprite.h"
#include "sprites/services/sprite_scale.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 800;

std::string StartPage() {
    return bench::TitlePage("Scale benchmark");
}

// On screen: the groups cycle through the 20 places of the screen. Off
// screen: the first four groups fill the top row, the others lie below the
// screen.
std::string ScalePage(int elements, bool onScreen) {
    return bench::GroupPage(elements, [onScreen](int g) {
        return onScreen ? ((g / 4) % 5) * 160 : (g < 4 ? 0 : kHeight + (g / 4) * 160);
    });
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

// The device of the engine the rounds keep running between benchmarks (0:
// none).
int g_keptDevice = 0;

void Stop();

// Boots the engine on a fresh home with the chosen screen device and shows
// the start page; null when it did not start.
CEngine* Boot(int device) {
    if (g_keptDevice) Stop();
    return bench::BootFresh(*TheWorld(), kWidth, kHeight, device);
}

void Stop() {
    g_keptDevice = 0;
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

// The running engine when it runs on device, else a fresh one; it shows the
// start page and keeps running for the benchmarks that follow (booting
// costs more than most of what they measure).
CEngine* Keep(int device) {
    CEngine* engine = CEngine::PeekInstance();
    if (g_keptDevice == device && engine && engine->m_navigation) {
        Show(engine, kStartUrl);
        return engine;
    }
    engine = Boot(device);
    if (engine) g_keptDevice = device;
    return engine;
}

// The virtual path of a page in the framework package.
std::u16string PagePath(int elements) {
    return PageUrl(elements, true);
}

// The markup of a page read and parsed as a page load reads it; null when
// it cannot be read.
mxml_node_t* ReadMarkup(int elements) {
    FileHandle* file = File_Open(PagePath(elements).c_str(), 0);
    if (!file) return nullptr;
    mxml_node_t* tree = PageMarkup_LoadFile(file);
    File_Close(file);
    return tree;
}

// The time a step takes. The steps the engine's own thread does alone
// (everything on the software device, all but the GL driver's drawing) are
// timed by that thread's processor time, which other programs on a shared
// machine do not lengthen; the GL device's paint, whose driver draws on
// threads of its own, by the clock.
class StepTimer {
public:
    explicit StepTimer(bool threadTime) : thread_(threadTime) {}
    void Start() { start_ = Now(); }
    // Seconds since Start, handed to the benchmark as the iteration's time.
    void Stop(benchmark::State& state) { state.SetIterationTime(Now() - start_); }

private:
    double Now() const {
        timespec t{};
        clock_gettime(thread_ ? CLOCK_THREAD_CPUTIME_ID : CLOCK_MONOTONIC, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    }
    bool thread_;
    double start_ = 0;
};

// args: device, elements. The page's file read and parsed.
void BM_Load(benchmark::State& state) {
    const int n = static_cast<int>(state.range(1));
    if (!Keep(static_cast<int>(state.range(0))))
        return state.SkipWithError("the engine did not start");
    StepTimer timer(true);
    for (auto _ : state) {
        timer.Start();
        mxml_node_t* tree = ReadMarkup(n);
        timer.Stop(state);
        if (!tree) {
            state.SkipWithError("the page did not read");
            break;
        }
        mxmlDelete(tree);
    }
}

// args: device, elements. Parsed markup built into a fresh page root (its
// elements made, their attributes and styles applied, placed as they come).
void BM_Build(benchmark::State& state) {
    const int n = static_cast<int>(state.range(1));
    CEngine* engine = Keep(static_cast<int>(state.range(0)));
    if (!engine) return state.SkipWithError("the engine did not start");
    StepTimer timer(true);
    for (auto _ : state) {
        mxml_node_t* tree = ReadMarkup(n);
        CBaseSprite* root = tree ? CBaseSprite::Create(engine) : nullptr;
        timer.Start();
        const int built = root ? BuildPage(root, tree, nullptr, nullptr) : 0;
        timer.Stop(state);
        delete root;
        if (tree) mxmlDelete(tree);
        if (built != 1) {
            state.SkipWithError("the page did not build");
            break;
        }
    }
}

// args: device, elements. A page just loaded and shown placed again for a
// new scale, as when the screen turns: every element's rectangle from its
// design one. One layout per load, as a page gets it (the same page laid out
// again and again would be measured from the processor's caches).
void BM_Layout(benchmark::State& state) {
    const int n = static_cast<int>(state.range(1));
    CEngine* engine = Keep(static_cast<int>(state.range(0)));
    if (!engine) return state.SkipWithError("the engine did not start");
    const std::u16string url = PageUrl(n, true);
    const float scale = Sprite_GetScale();
    StepTimer timer(true);
    for (auto _ : state) {
        Forget(engine, url);
        if (!Show(engine, url)) {
            state.SkipWithError("the page did not load");
            break;
        }
        Sprite_SetScale(scale * 0.75f);
        timer.Start();
        engine->m_pageRoot->OnScaleChanged(1);
        timer.Stop(state);
        Sprite_SetScale(scale);
        engine->m_pageRoot->OnScaleChanged(1);
    }
    Forget(engine, url);
}

// args: device, elements. The first frame of a freshly loaded page.
void BM_Paint(benchmark::State& state) {
    const int n = static_cast<int>(state.range(1));
    CEngine* engine = Keep(static_cast<int>(state.range(0)));
    if (!engine) return state.SkipWithError("the engine did not start");
    const std::u16string url = PageUrl(n, true);
    StepTimer timer(state.range(0) != kDeviceModeGL);
    for (auto _ : state) {
        Forget(engine, url);
        const bool shown = engine->m_navigation->Navigate(url.c_str(), 1, 0) != 0;
        ScriptTick();
        if (!shown) {
            state.SkipWithError("the page did not load");
            break;
        }
        timer.Start();
        Frame();
        timer.Stop(state);
    }
    Forget(engine, url);
}

// args: elements. Everything from the navigation to the first frame, on GL.
void BM_WholePage(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    CEngine* engine = Keep(kDeviceModeGL);
    if (!engine) return state.SkipWithError("the engine did not start");
    const std::u16string url = PageUrl(n, true);
    for (auto _ : state) {
        state.PauseTiming();
        Forget(engine, url);
        state.ResumeTiming();
        if (!engine->m_navigation->Navigate(url.c_str(), 1, 0)) {
            state.SkipWithError("the page did not load");
            break;
        }
        ScriptTick();
        Frame();
    }
    Forget(engine, url);
}

// args: elements, on screen (1) or mostly off (0).
void BM_FirstLoad(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::u16string url = PageUrl(n, state.range(1) != 0);
    CEngine* engine = Keep(kDeviceModeGL);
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
    Forget(engine, url);
}

// The page is shown and painted, the start page shown over it (the page's
// tree is kept), then the page is opened afresh.
void BM_Reload(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::u16string url = PageUrl(n, state.range(1) != 0);
    CEngine* engine = Keep(kDeviceModeGL);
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
    Forget(engine, url);
}

void BM_FirstPaint(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::u16string url = PageUrl(n, state.range(1) != 0);
    CEngine* engine = Keep(kDeviceModeGL);
    if (!engine) return state.SkipWithError("the engine did not start");
    for (auto _ : state) {
        state.PauseTiming();
        Forget(engine, url);
        engine->m_navigation->Navigate(url.c_str(), 1, 0);
        state.ResumeTiming();
        Frame();
    }
    Forget(engine, url);
}

void BM_IdleFrame(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    CEngine* engine = Keep(kDeviceModeGL);
    if (!engine) return state.SkipWithError("the engine did not start");
    Show(engine, PageUrl(n, true));
    Frame();
    for (auto _ : state) EngineTick();
    // How many elements of the page asked for frames (none should).
    state.counters["ticking"] = engine->m_pageRoot->TickingInSubtree();
    Forget(engine, PageUrl(n, true));
}

// Rounds of the engine-hosted benchmarks: every size of a benchmark runs
// once per round, the GL ones first, then the software ones (one boot per
// device).
constexpr int kRounds = 7;
const int kPhaseSizes[] = {1000, 10000};

std::string DeviceName(int device) {
    return device == kDeviceModeGL ? "gl" : "soft";
}

void Register(const std::string& name, void (*fn)(benchmark::State&), std::vector<int64_t> args,
              int64_t iterations, benchmark::TimeUnit unit, bool manual = false) {
    benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(name.c_str(), fn);
    b->Args(args)->Iterations(iterations)->Unit(unit);
    if (manual) b->UseManualTime();
}

void RegisterRounds() {
    using benchmark::kMicrosecond;
    using benchmark::kMillisecond;
    for (int device : {static_cast<int>(kDeviceModeGL), static_cast<int>(kDeviceModeSoftware)}) {
        for (int round = 0; round < kRounds; ++round) {
            for (int n : kPhaseSizes) {
                const bool small = n < 10000;
                const std::string at = "/" + DeviceName(device);
                Register("BM_Load" + at, BM_Load, {device, n}, small ? 40 : 4, kMillisecond, true);
                Register("BM_Build" + at, BM_Build, {device, n}, small ? 20 : 3, kMillisecond,
                         true);
                Register("BM_Layout" + at, BM_Layout, {device, n}, small ? 8 : 2, kMillisecond,
                         true);
                Register("BM_Paint" + at, BM_Paint, {device, n}, small ? 6 : 2, kMillisecond, true);
            }
            if (device != kDeviceModeGL) continue;
            Register("BM_WholePage", BM_WholePage, {1000}, 6, kMillisecond);
            for (int n : kSizes) {
                for (int on : {1, 0}) {
                    Register("BM_FirstLoad", BM_FirstLoad, {n, on}, n < 50000 ? 3 : 1,
                             kMillisecond);
                    Register("BM_Reload", BM_Reload, {n, on}, n < 50000 ? 3 : 1, kMillisecond);
                }
            }
            for (int n : {10000, 50000})
                for (int on : {1, 0})
                    Register("BM_FirstPaint", BM_FirstPaint, {n, on}, 1, kMillisecond);
            Register("BM_IdleFrame", BM_IdleFrame, {50000}, 100, kMicrosecond);
        }
    }
}


void Summarize(const bench::SummaryReporter& r) {
    for (const char* phase : {"Load", "Build", "Layout", "Paint"}) {
        for (int device :
             {static_cast<int>(kDeviceModeGL), static_cast<int>(kDeviceModeSoftware)}) {
            const std::string at = std::string("BM_") + phase + "/" + DeviceName(device) + "/" +
                                   std::to_string(device) + "/";
            std::string label = phase;
            for (char& c : label)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            bench::TimeRatioRow(
                label + " 10,000 / 1,000, " + (device == kDeviceModeGL ? "GL" : "software"),
                r.Seconds(at + "10000"), r.Seconds(at + "1000"), 12.0);
        }
    }
    bench::TimeLimitRow("1,000-element page on GL: load, build, layout, paint",
                        r.Seconds("BM_WholePage/1000"), 16e-3);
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
    RegisterRounds();
    int status = bench::Main(argc, argv, 1, Summarize);
    if (g_keptDevice) Stop();
    if (g_world) {
        g_world->Destroy();
        delete g_world;
    }
    return status;
}
