// bench-layer: shell
// The frame time of a finger dragging a carousel, headless on GL ES at
// 480 x 800 through the whole engine (pointer move, tick, paint): a cover
// flow, a gallery and a gatefold, each of 1,000 items against the same
// carousel of 10 items in the same run. A carousel touches only the items in
// its slots, so the long row should cost about what the short one does; the
// program prints the ratio of each pair (goal: at most 1.2).
#include <GLES/gl.h>
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench_summary.h"
#include "engine/core/engine.h"
#include "engine/core/engine_entry.h"
#include "engine/navigation/navigation.h"
#include "graphics/gl/gl_state.h"
#include "platform/text/wstr.h"
#include "platform/time/clock.h"
#include "shell/bridge/registered_views.h"
#include "shell/bridge/shell_bridge.h"
#include "shell/headless/headless_context.h"
#include "shell/pack/app_pack.h"
#include "shell/start/host_state.h"
#include "shell/window/shell_framebuffer.h"
#include "shell/window/zerith_view.h"
#include "sprites_ext/element_classes.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 800;
constexpr const char* kKinds[] = {"coverflow", "gallery", "gatefold"};
constexpr int kCounts[] = {10, 1000};

void WriteFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

void Be32(std::string* out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<char>(v >> shift));
}

void Chunk(std::string* png, const char* kind, const std::string& data) {
    Be32(png, static_cast<uint32_t>(data.size()));
    std::string body = std::string(kind, 4) + data;
    *png += body;
    Be32(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                          static_cast<uInt>(body.size()))));
}

// A 48 x 48 RGBA gradient.
std::string PicturePng() {
    const int n = 48;
    std::string raw;
    for (int y = 0; y < n; ++y) {
        raw.push_back(0);
        for (int x = 0; x < n; ++x) {
            raw.push_back(static_cast<char>(x * 5));
            raw.push_back(static_cast<char>(y * 5));
            raw.push_back(static_cast<char>(160));
            raw.push_back(static_cast<char>(255));
        }
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(&packed[0]), &size,
             reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
    packed.resize(size);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    Be32(&header, n);
    Be32(&header, n);
    header += std::string("\x08\x06\x00\x00\x00", 5);
    Chunk(&png, "IHDR", header);
    Chunk(&png, "IDAT", packed);
    Chunk(&png, "IEND", "");
    return png;
}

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

struct World {
    ZerithView view;  // the drawing view the bridge reads the screen from
    std::string base;
    std::string bundle;
    HeadlessContext context;
    ShellFramebuffer framebuffer;
    bool ok = false;
};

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
    char pattern[] = "/tmp/carousel-bench-XXXXXX";
    if (!mkdtemp(pattern)) return g_world;
    w.base = pattern;
    const std::string src = w.base + "/src";
    std::vector<AppPackEntry> files;
    WriteFile(src + "/vivozi.xml", "<root><body rect='0,0,480,800'/></root>");
    files.push_back({"vivozi.xml", src + "/vivozi.xml"});
    WriteFile(src + "/picture.png", PicturePng());
    files.push_back({"picture.png", src + "/picture.png"});
    for (const char* kind : kKinds) {
        for (int count : kCounts) {
            const std::string name = PageName(kind, count);
            WriteFile(src + "/" + name, CarouselPage(kind, count));
            files.push_back({name, src + "/" + name});
        }
    }
    WriteFile(src + "/agentdef.xml", "<agent/>");
    std::string error;
    const std::string framework = w.base + "/framework.dat";
    if (!AppPack_Write(framework, files, nullptr, &error)) return g_world;
    w.bundle = w.base + "/bin.zip";
    if (!AppPack_Write(
            w.bundle,
            {{"framework.dat", framework}, {"module/agentdef.xml", src + "/agentdef.xml"}}, nullptr,
            &error))
        return g_world;
    Sys_SetClock(FrameClock);
    ElementClasses_Register();
    if (!w.context.Create(&error)) return g_world;
    if (w.framebuffer.Create(kWidth, kHeight) != 0x8CD5) return g_world;
    GLDevice_SetDefaultFramebuffer(w.framebuffer.framebuffer());
    Engine_SetExitHandler(ExitHandler);
    const std::string home = w.base + "/home";
    Host_Reset();
    Host_SetHomeFolder(home);
    w.view.setCanvas(kWidth, kHeight, 0, false);
    Shell_InstallBridge();
    objC_SetDrawingView(&w.view);
    std::error_code ec;
    fs::copy_file(w.bundle, home + "/Documents/File/bin.zip", ec);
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
        std::error_code ec;
        if (!g_world->base.empty()) fs::remove_all(g_world->base, ec);
        g_world->framebuffer.Destroy();
        g_world->context.Destroy();
        delete g_world;
    }
    return 0;
}
