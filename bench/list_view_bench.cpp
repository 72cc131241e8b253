// bench-layer: shell
// A list view of N items (a picture and a label each) flung by pointer
// events through the engine, headless on GL ES at 480 x 800 on the run's own
// clock (16 ms a frame): milliseconds per frame (EngineTick and glFinish)
// while the list flings, for N = 1,000, 10,000 and 100,000 in one run.
//
// A frame visits only the items that meet the viewport, so a list of
// 100,000 must cost no more per frame than one of 1,000: the 10,000 and
// 100,000 runs report their ratio to the 1,000 run ("ratio_to_1000", goal at
// most 1.1). Counters also give the heap bytes each item takes (and their
// ratio to the 1,000 run, goal within 10%) and the process's peak resident
// memory.
#include <GLES/gl.h>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/engine_entry.h"
#include "graphics/gl/gl_state.h"
#include "platform/time/clock.h"
#include "shell/bridge/shell_bridge.h"
#include "shell/headless/headless_context.h"
#include "shell/pack/app_pack.h"
#include "shell/start/host_state.h"
#include "shell/window/shell_framebuffer.h"
#include "sprites/image/sprite_image.h"
#include "sprites/label/sprite_label.h"
#include "sprites_ext/list_item/sprite_list_item.h"
#include "sprites_ext/listview/sprite_list_view.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 800;
constexpr int kItemHeight = 64;
constexpr int kFlingFrames = 60;

// The run's clock: it moves only when a frame is run.
int64_t g_clockUs = int64_t{1796939357} * 1000000;
int64_t VirtualClock() {
    return g_clockUs;
}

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

// An n x n RGBA picture, a colour gradient.
std::string PicturePng(int n) {
    std::string raw;
    for (int y = 0; y < n; ++y) {
        raw.push_back(0);
        for (int x = 0; x < n; ++x) {
            raw.push_back(static_cast<char>(x * 5));
            raw.push_back(static_cast<char>(y * 5));
            raw.push_back(static_cast<char>(200));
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

// The start page: one empty list over the whole screen, with a bar.
std::string StartPage() {
    return "<root><body rect='0,0,480,800'>"
           "<listview name='list' rect='0,0,480,800' scroll='show' "
           "scrollbar_slider='ORBITA:\\framework\\slider.png'/>"
           "</body></root>";
}

struct World {
    std::string base;
    std::string bundle;
    HeadlessContext context;
    ShellFramebuffer framebuffer;
    bool ok = false;
};

World* g_world = nullptr;
double g_msPerFrameAt1000 = 0;
double g_bytesPerItemAt1000 = 0;

void ExitHandler() {}

World* TheWorld() {
    if (g_world) return g_world;
    g_world = new World();
    World& w = *g_world;
    char pattern[] = "/tmp/list-view-bench-XXXXXX";
    if (!mkdtemp(pattern)) return g_world;
    w.base = pattern;
    const std::string src = w.base + "/src";
    WriteFile(src + "/vivozi.xml", StartPage());
    WriteFile(src + "/picture.png", PicturePng(48));
    WriteFile(src + "/slider.png", PicturePng(8));
    WriteFile(src + "/agentdef.xml", "<agent/>");
    std::string error;
    const std::string framework = w.base + "/framework.dat";
    if (!AppPack_Write(framework,
                       {{"vivozi.xml", src + "/vivozi.xml"},
                        {"picture.png", src + "/picture.png"},
                        {"slider.png", src + "/slider.png"}},
                       nullptr, &error))
        return g_world;
    w.bundle = w.base + "/bin.zip";
    if (!AppPack_Write(
            w.bundle,
            {{"framework.dat", framework}, {"module/agentdef.xml", src + "/agentdef.xml"}}, nullptr,
            &error))
        return g_world;
    if (!w.context.Create(&error)) return g_world;
    if (w.framebuffer.Create(kWidth, kHeight) != 0x8CD5) return g_world;
    GLDevice_SetDefaultFramebuffer(w.framebuffer.framebuffer());
    Engine_SetExitHandler(ExitHandler);
    Sys_SetClock(VirtualClock);
    w.ok = true;
    return g_world;
}

void FreshHome(World& w) {
    const std::string home = w.base + "/home";
    std::error_code ec;
    fs::remove_all(home, ec);
    Host_Reset();
    Host_SetHomeFolder(home);
    Host_SetScreen(kWidth, kHeight, 0, false);
    Shell_InstallBridge();
    fs::copy_file(w.bundle, home + "/Documents/File/bin.zip", ec);
}

// One frame: the clock moves on, the engine ticks and paints, GL finishes.
void Frame() {
    g_clockUs += 16000;
    EngineTick();
    glFinish();
}

void Pointer(CEngine* engine, int code, int x, int y) {
    engine->OnTouchCallback(code, static_cast<int64_t>(x) | static_cast<int64_t>(y) << 16, 0);
}

// N items of a picture and a label, linked in order. The element base's
// AddChild walks the whole child list on every call (it refuses a child
// listed already), which would make this set-up quadratic: the items are
// linked as it links them, without the walk, and the list restacks once.
void BuildItems(CEngine* engine, CSpriteListView* list, int64_t n) {
    CBaseSprite* last = list->m_firstChild;
    while (last && last->m_nextSibling) last = last->m_nextSibling;
    for (int64_t i = 0; i < n; ++i) {
        CBaseSprite* item = CSpriteListItem::Create(engine);
        item->SetRect(0, 0, kWidth, kItemHeight);
        CBaseSprite* picture = CSpriteImage::Create(engine);
        picture->SetProperty("rect", "8,8,48,48", 0);
        picture->SetProperty("src", "ORBITA:\\framework\\picture.png", 0);
        item->AddChild(picture);
        CBaseSprite* label = CSpriteLabel::Create(engine);
        label->SetProperty("rect", "64,16,400,32", 0);
        label->SetProperty("color", "#20E0FF", 0);
        label->SetProperty("text", ("Item " + std::to_string(i)).c_str(), 0);
        item->AddChild(label);
        item->BuildChildrenFinished();
        item->m_prevSibling = last;
        if (last)
            last->m_nextSibling = item;
        else
            list->m_firstChild = item;
        item->SetParent(list);
        last = item;
    }
    list->Adjust();
}

void BM_ListFling(benchmark::State& state) {
    World& w = *TheWorld();
    if (!w.ok) {
        state.SkipWithError("no headless GL or no archive");
        return;
    }
    const int64_t n = state.range(0);
    FreshHome(w);
    EngineBoot(0, 0);
    Frame();
    CEngine* engine = CEngine::PeekInstance();
    CBaseSprite* root = engine ? engine->m_pageRoot : nullptr;
    CBaseSprite* found = root ? root->FindChildByName("list", nullptr, 1) : nullptr;
    if (!found || !found->IsKindOf("CSpriteListView")) {
        state.SkipWithError("the page has no list view");
        EngineStop();
        return;
    }
    auto* list = static_cast<CSpriteListView*>(found);

    malloc_trim(0);
    const size_t heapBefore = mallinfo2().uordblks;
    BuildItems(engine, list, n);
    const size_t heapAfter = mallinfo2().uordblks;
    const double bytesPerItem =
        static_cast<double>(heapAfter - heapBefore) / static_cast<double>(n);
    // From the middle, so flings in turn up and down never reach an end.
    list->SetContentPos(0, -list->m_contentLength / 2);
    for (int i = 0; i < 3; ++i) Frame();

    int direction = -1;
    double frames = 0, seconds = 0;
    for (auto _ : state) {
        // A quick swipe, then the fling's frames are what is measured.
        const int from = direction < 0 ? 600 : 200;
        Pointer(engine, 5, 240, from);
        Frame();
        for (int step = 1; step <= 4; ++step) {
            Pointer(engine, 7, 240, from + direction * 60 * step);
            Frame();
        }
        Pointer(engine, 6, 240, from + direction * 240);
        const auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < kFlingFrames; ++f) Frame();
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(elapsed / kFlingFrames);
        seconds += elapsed;
        frames += kFlingFrames;
        direction = -direction;
    }
    const double msPerFrame = frames > 0 ? seconds * 1000.0 / frames : 0;
    if (n == 1000) {
        g_msPerFrameAt1000 = msPerFrame;
        g_bytesPerItemAt1000 = bytesPerItem;
    }
    state.counters["ms_per_frame"] = msPerFrame;
    state.counters["heap_bytes_per_item"] = bytesPerItem;
    if (g_msPerFrameAt1000 > 0) state.counters["ratio_to_1000"] = msPerFrame / g_msPerFrameAt1000;
    if (g_bytesPerItemAt1000 > 0)
        state.counters["bytes_ratio_to_1000"] = bytesPerItem / g_bytesPerItemAt1000;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    EngineStop();
}
BENCHMARK(BM_ListFling)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Sys_SetClock(nullptr);
    if (g_world) {
        std::error_code ec;
        if (!g_world->base.empty()) fs::remove_all(g_world->base, ec);
        g_world->framebuffer.Destroy();
        g_world->context.Destroy();
        delete g_world;
    }
    return 0;
}
