// bench-layer: shell
// The engine end to end, headless on GL ES at 480 x 800 with the shell's
// bridge: booting a first-run archive to its first presented frame (with the
// unpacking, and again once unpacked), and loading, building, laying out and
// painting a page of 1,000 elements (labels and images in nested groups).
// Each reports milliseconds per run and, as counters, the process's peak
// resident memory and the heap in use once the page is shown. There is no
// peer program doing the same work to compare with; these numbers are the
// baseline later work keeps or beats, and the summary reports them (best
// repetition of each) without a goal. The heap is kept steady (see
// bench::SteadyHeap), so the times do not hang on the allocator's history.
#include <GLES/gl.h>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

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
#include "graphics/gl/gl_state.h"
#include "platform/containers/hash_table.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 800;

// The start page: a title over a picture.
std::string StartPage() {
    return "<root><body rect='0,0,480,800'>"
           "<image rect='0,0,480,800' src='ORBITA:\\framework\\picture.png'/>"
           "<label rect='0,300,480,60' text='Boot benchmark' color='#FFFFFF' font-size='28'/>"
           "</body></root>";
}

// 20 groups, each holding 7 groups of one more group, three labels and three
// images: 20 x (1 + 7 x 7) = 1,000 elements under the page root.
std::string LargePage() {
    std::string page = "<root><body rect='0,0,480,800'>";
    for (int g = 0; g < 20; ++g) {
        int gx = (g % 4) * 120;
        int gy = (g / 4) * 160;
        page += "<node rect='" + std::to_string(gx) + "," + std::to_string(gy) + ",120,160'>";
        for (int i = 0; i < 7; ++i) {
            page += "<node rect='0," + std::to_string(i * 22) + ",120,22'>";
            for (int k = 0; k < 3; ++k) {
                std::string x = std::to_string(k * 40);
                page += "<image rect='" + x + ",0,20,20' src='ORBITA:\\framework\\picture.png'/>";
                page += "<label rect='" + std::to_string(k * 40 + 20) + ",0,20,20' text='" +
                        std::to_string(g * 100 + i * 10 + k) + "' color='#20E0FF' font-size='10'/>";
            }
            page += "</node>";
        }
        page += "</node>";
    }
    return page + "</body></root>";
}

using World = bench::AppWorld;

World* g_world = nullptr;

void ExitHandler() {}

World* TheWorld() {
    if (g_world) return g_world;
    g_world = new World();
    g_world->Create("engine-bench", kWidth, kHeight, [](const std::string& src) {
        bench::WriteFile(src + "/vivozi.xml", StartPage());
        bench::WriteFile(src + "/large.xml", LargePage());
        bench::WriteFile(src + "/picture.png", bench::GradientPng(48, 200, true));
        return std::vector<AppPackEntry>{{"vivozi.xml", src + "/vivozi.xml"},
                                         {"large.xml", src + "/large.xml"},
                                         {"picture.png", src + "/picture.png"}};
    });
    if (g_world->ok) Engine_SetExitHandler(ExitHandler);
    return g_world;
}

// A fresh home whose root holds only the first-run archive.
void FreshHome(World& w, bool unpacked) {
    w.screen.UseHome(w.Home(), kWidth, kHeight, !unpacked, unpacked ? "" : w.bundle);
}

void AddMemoryCounters(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    struct mallinfo2 info = mallinfo2();
    // Blocks the allocator maps on their own count as well as those of its heap.
    state.counters["heap_MB"] =
        static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

void Boot(benchmark::State& state, bool unpacked) {
    World& w = *TheWorld();
    if (!w.ok) {
        state.SkipWithError("no headless GL or no archive");
        return;
    }
    if (unpacked) {
        // One first run so the root is unpacked; every measured boot then
        // only mounts and starts.
        FreshHome(w, false);
        EngineBoot(0, 0);
        EngineStop();
    }
    for (auto _ : state) {
        state.PauseTiming();
        FreshHome(w, unpacked);
        state.ResumeTiming();
        EngineBoot(0, 0);
        EngineTick();
        glFinish();
        state.PauseTiming();
        AddMemoryCounters(state);
        EngineStop();
        state.ResumeTiming();
    }
}

void BM_BootToFirstFrame_FirstRun(benchmark::State& state) {
    Boot(state, false);
}
BENCHMARK(BM_BootToFirstFrame_FirstRun)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(5);

void BM_BootToFirstFrame_Unpacked(benchmark::State& state) {
    Boot(state, true);
}
BENCHMARK(BM_BootToFirstFrame_Unpacked)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(5);

// Opens the 1,000-element page (load, build, lay out) and paints it.
void BM_Page1000LoadBuildLayoutPaint(benchmark::State& state) {
    World& w = *TheWorld();
    if (!w.ok) {
        state.SkipWithError("no headless GL or no archive");
        return;
    }
    FreshHome(w, false);
    EngineBoot(0, 0);
    EngineTick();
    CEngine* engine = CEngine::PeekInstance();
    if (!engine || !engine->m_navigation) {
        state.SkipWithError("the engine did not start");
        EngineStop();
        return;
    }
    int64_t elements = 0;
    for (auto _ : state) {
        // A fresh load every time: the page is not kept in the history.
        if (!engine->m_navigation->Navigate(u"ORBITA:\\framework\\large.xml", 1, 0)) {
            state.SkipWithError("the page did not load");
            break;
        }
        EngineTick();
        glFinish();
        state.PauseTiming();
        elements = engine->m_liveSprites->GetCount();
        AddMemoryCounters(state);
        engine->m_navigation->Navigate(u"ORBITA:\\framework\\vivozi.xml", 1, 0);
        EngineTick();
        state.ResumeTiming();
    }
    state.counters["live_elements"] = static_cast<double>(elements);
    EngineStop();
}
BENCHMARK(BM_Page1000LoadBuildLayoutPaint)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(5);

}  // namespace

void Summarize(const bench::SummaryReporter& r) {
    const struct {
        const char* name;
        const char* row;
    } rows[] = {
        {"BM_BootToFirstFrame_FirstRun", "boot to first frame, first run (unpacking)"},
        {"BM_BootToFirstFrame_Unpacked", "boot to first frame, unpacked"},
        {"BM_Page1000LoadBuildLayoutPaint",
         "1,000-element page loaded, built, laid out, painted (GL)"},
    };
    for (const auto& row : rows) {
        const double seconds = r.Seconds(row.name);
        if (seconds >= 0) bench::Row(row.row, bench::FormatSeconds(seconds), "-", -1, "", false);
        const double cpu = r.CpuSeconds(row.name);
        if (cpu >= 0)
            bench::Row(std::string(row.row) + ", CPU", bench::FormatSeconds(cpu), "-", -1, "",
                       false);
    }
    const double heap = r.Counter("BM_Page1000LoadBuildLayoutPaint", "heap_MB");
    if (heap >= 0)
        bench::Row("heap in use, 1,000-element page shown", bench::FormatValue(heap, "MB"), "-", -1,
                   "", false);
}

int main(int argc, char** argv) {
    bench::SteadyHeap();
    const int status = bench::Main(argc, argv, 20, Summarize);
    if (g_world) {
        g_world->Destroy();
        delete g_world;
    }
    return status;
}
