// bench-layer: shell
// The frame time of a finger dragging a carousel, headless on GL ES at
// 480 x 800 through the whole engine (pointer move, tick, paint): a cover
// flow, a gallery and a gatefold, each of 1,000 items against the same
// carousel of 10 items in the same run. A carousel touches only the items in
// its slots, so the long row should cost about what the short one does; the
// program prints the ratio of each pair (goal: at most 1.2).
#include <GLES/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench_fixture.h"
#include "bench_summary.h"
#include "engine/core/engine.h"
#include "engine/core/engine_entry.h"
#include "engine/navigation/navigation.h"
#include "graphics/gl/gl_state.h"
#include "platform/text/wstr.h"
#include "platform/time/clock.h"
#include "sprites_ext/element_classes.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 800;
constexpr const char* kKinds[] = {"coverflow", "gallery", "gatefold"};
constexpr int kCounts[] = {10, 1000};

// A page with one carousel across the screen and count items. The sizes
// are such that 10 items fill every slot the carousel has.
std::string CarouselPage(const std::string& kind, int count) {
    const std::string picture = "ORBITA:\\framework\\picture.png";
    std::string page = "<root><body rect='0,0,480,800'>";
    std::string item;
    if (kind == "coverflow") {
        page +=
            "<coverflow rect='0,200,480,300' normal-size='100,130' focus-size='160,200' "
            "normal-indent='40' focus-indent='20' text-color='#FFFFFF'>";
        item = "<coverflow-item src='" + picture + "' text='item'/>";
    } else if (kind == "gallery") {
        page +=
            "<gallery rect='0,200,480,300' normal-size='80,100' middle-size='100,130' "
            "focus-size='140,180'>";
        item = "<gallery-item><image rect='0,0,80,100' src='" + picture + "'/></gallery-item>";
    } else {
        page += "<gatefold rect='0,200,480,400' focus-size='240,240' moon='60'>";
        item = "<gf-item src='" + picture + "'/>";
    }
    for (int i = 0; i < count; ++i) page += item;
    return page + "</" + kind + "></body></root>";
}

std::string PageName(const std::string& kind, int count) {
    return kind + std::to_string(count) + ".xml";
}

using World = bench::AppWorld;

World* g_world = nullptr;
// The engine's clock moves one display frame (60 Hz) per frame of the
// benchmark, as on a device, however fast the frame itself runs.
int64_t g_frameClockUs = int64_t{1796939357} * 1000000;
int64_t FrameClock() {
    return g_frameClockUs;
}
// Mean frame time in ms of each benchmark, by name.
std::map<std::string, double> g_means;

void ExitHandler() {}

World* TheWorld() {
    if (g_world) return g_world;
    g_world = new World();
    World& w = *g_world;
    w.Create("carousel-bench", kWidth, kHeight, [](const std::string& src) {
        std::vector<AppPackEntry> files;
        bench::WriteFile(src + "/vivozi.xml", "<root><body rect='0,0,480,800'/></root>");
        files.push_back({"vivozi.xml", src + "/vivozi.xml"});
        bench::WriteFile(src + "/picture.png", bench::GradientPng(48, 160));
        files.push_back({"picture.png", src + "/picture.png"});
        for (const char* kind : kKinds) {
            for (int count : kCounts) {
                const std::string name = PageName(kind, count);
                bench::WriteFile(src + "/" + name, CarouselPage(kind, count));
                files.push_back({name, src + "/" + name});
            }
        }
        return files;
    });
    if (!w.ok) return g_world;
    Sys_SetClock(FrameClock);
    ElementClasses_Register();
    Engine_SetExitHandler(ExitHandler);
    w.screen.UseHome(w.Home(), kWidth, kHeight, false, w.bundle);
    EngineBoot(0, 0);
    EngineTick();
    w.ok = CEngine::PeekInstance() != nullptr;
    return g_world;
}

// Drags the carousel back and forth across the middle of the screen, one
// frame per move: the pointer event, the engine's tick and its paint.
void DragFrames(benchmark::State& state, const char* kind) {
    World& w = *TheWorld();
    CEngine* engine = CEngine::PeekInstance();
    if (!w.ok || !engine || !engine->m_navigation) {
        state.SkipWithError("no headless GL or the engine did not start");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    const std::string name = "ORBITA:\\framework\\" + PageName(kind, count);
    WChar path[128];
    int64_t i = 0;
    for (const char* c = name.c_str(); *c && i < 127; ++c) path[i++] = static_cast<WChar>(*c);
    path[i] = 0;
    if (!engine->m_navigation->Navigate(path, 1, 0)) {
        state.SkipWithError("the page did not load");
        return;
    }
    EngineTick();
    glFinish();
    const int y = 350;
    int x = 240;
    int direction = 1;
    auto frame = [&] {
        g_frameClockUs += 16667;
        x += 9 * direction;
        if (x > 400 || x < 80) direction = -direction;
        engine->OnTouch(kPointerMove, x, y);
        EngineTick();
        glFinish();
    };
    engine->OnTouch(kPointerDown, x, y);
    // Pictures uploaded and caches filled before the frames are timed.
    for (int warm = 0; warm < 40; ++warm) frame();
    for (auto _ : state) frame();
    engine->OnTouch(kPointerUp, x, y);
    EngineTick();
    // Back to the start page, so the next run loads the page afresh.
    engine->m_navigation->Navigate(u"ORBITA:\\framework\\vivozi.xml", 1, 0);
    EngineTick();
    state.counters["items"] = count;
}

// The engine's first frames of a run are slower (caches, GL state) than
// later ones; this run takes them, so the compared pairs do not.
void BM_WarmUp(benchmark::State& state) {
    DragFrames(state, "gallery");
}
BENCHMARK(BM_WarmUp)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(300);

void BM_CoverflowDrag(benchmark::State& state) {
    DragFrames(state, "coverflow");
}
void BM_GalleryDrag(benchmark::State& state) {
    DragFrames(state, "gallery");
}
void BM_GatefoldDrag(benchmark::State& state) {
    DragFrames(state, "gatefold");
}
BENCHMARK(BM_CoverflowDrag)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_GalleryDrag)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_GatefoldDrag)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Keeps each benchmark's time per frame so the pairs can be compared.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0) continue;
            g_means[run.run_name.function_name + "/" + run.run_name.args] =
                run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const char* bench : {"BM_CoverflowDrag", "BM_GalleryDrag", "BM_GatefoldDrag"}) {
        const auto few = g_means.find(std::string(bench) + "/10");
        const auto many = g_means.find(std::string(bench) + "/1000");
        if (few == g_means.end() || many == g_means.end() || few->second <= 0) continue;
        std::printf("%s: 1,000 items / 10 items = %.2f (goal <= 1.20)\n", bench,
                    many->second / few->second);
        bench::TimeRatioRow(std::string(bench) + " 1,000 / 10 items", many->second * 1e-3,
                            few->second * 1e-3, 1.2);
    }
    if (g_world) {
        if (g_world->ok) EngineStop();
        Sys_SetClock(nullptr);
        g_world->Destroy();
        delete g_world;
    }
    return 0;
}
