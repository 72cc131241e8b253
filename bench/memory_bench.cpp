// bench-layer: shell
// Memory of the demo: the launcher run headless for 120 frames on the
// software device, against the same run on GL, each in a process of its own
// so that the peak resident size is the run's alone. The time of each run is
// reported as well; the summary gives both peaks and the goal on the
// software run's.
//
// Memory per item of every element family that holds items: a page script
// fills one container of each family with simple items (an item holding a
// label), one add call per item as a page makes them (the tree loads them
// from a template), and the heap the items take is counted per item, after
// the script's own garbage is collected. A first batch of items, which also
// makes what all items share (fonts, pools, tables), is not counted. The
// list view and the grid list have a goal of 2 KB an item.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_fixture.h"
#include "bench_summary.h"
#include "engine/core/engine.h"
#include "engine/core/engine_entry.h"
#include "engine/script/script.h"
#include "platform/base/mem_pool.h"
#include "platform/time/clock.h"
#include "script_api/binding/binding_modules.h"
#include "sprites/base/base_sprite.h"
#include "sprites_ext/element_classes.h"

namespace fs = std::filesystem;

namespace {

// Runs the launcher and answers its peak resident size in bytes, or -1.
double RunLauncher(const char* device) {
    char pattern[] = "/tmp/memory-bench-XXXXXX";
    if (!mkdtemp(pattern)) return -1;
    const std::string home = pattern;
    std::vector<std::string> args = {
        ENGINE_LAUNCHER_PATH, "--headless", "--device", device, "--home", home, "--frames", "120"};
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        if (!freopen("/dev/null", "w", stdout)) _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    const bool ended = wait4(child, &status, 0, &usage) == child;
    std::error_code ec;
    fs::remove_all(home, ec);
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return static_cast<double>(usage.ru_maxrss) * 1024;  // reported in KiB
}

void Run(benchmark::State& state, const char* device) {
    double peak = 0;
    for (auto _ : state) {
        const double bytes = RunLauncher(device);
        if (bytes < 0) {
            state.SkipWithError("the launcher failed");
            break;
        }
        if (bytes > peak) peak = bytes;
    }
    state.counters["peak_rss_MB"] = peak / (1024 * 1024);
}

void BM_DemoSoftware(benchmark::State& state) {
    Run(state, "soft");
}
void BM_DemoGL(benchmark::State& state) {
    Run(state, "gl");
}

BENCHMARK(BM_DemoSoftware)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DemoGL)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// ---- Heap per item ----

constexpr int kWidth = 480;
constexpr int kHeight = 800;

// The families: the counter's name, the summary's name, the container's
// markup and the script that adds one item (c: the container, it: the
// item, made by item(tag)).
struct Family {
    const char* key;
    const char* name;
    const char* markup;
    const char* tag;
    const char* add;  // empty: loaded from the template instead
};

const Family kFamilies[] = {
    {"listview", "list view", "<listview name='listview' rect='0,0,480,800'/>", "list-item",
     "SpriteListView_AddListItem(c, it)"},
    {"grid", "grid list", "<list name='grid' rect='0,0,480,800' col='4' line='8'/>", "list-item",
     "SpriteList_AddListItem(c, it)"},
    {"combobox", "combo box",
     "<combobox name='combobox' rect='0,0,200,30' dragdown-rc='0,0,200,300'/>", "combobox-item",
     "SpriteCombobox_AddItem(c, it)"},
    {"tree", "tree", "<tree name='tree' rect='0,0,480,800'/>", "treeitem", ""},
    {"coverflow", "cover flow", "<coverflow name='coverflow' rect='0,0,480,300'/>",
     "coverflow-item", "SpriteCoverflow_AddItem(c, it)"},
    {"coverflowv", "vertical cover flow", "<coverflowv name='coverflowv' rect='0,0,200,600'/>",
     "coverflowv-item", "SpriteCoverflowV_AddItem(c, it)"},
    {"gatefold", "gatefold", "<gatefold name='gatefold' rect='0,0,480,300'/>", "gf-item",
     "SpriteGatefold_AddItem(c, it)"},
    {"gallery", "gallery", "<gallery name='gallery' rect='0,0,480,300'/>", "gallery-item",
     "SpriteGallery_AddGalleryItem(c, it)"},
    {"panorama", "panorama", "<panorama name='panorama' rect='0,0,480,800'/>", "panoramaitem",
     "SpritePanorama_AddItem(c, it)"},
};

constexpr int64_t kFirstItems = 100;
constexpr int64_t kCountedItems = 2000;

std::string ItemsPage() {
    std::string page =
        "<root><header><script src='ORBITA:\\framework\\items.lua'/></header>"
        "<body rect='0,0,480,800'>"
        "<node name='treeitem-model' visible='0'><label rect='8,4,200,24' text='Tree item'/>"
        "</node>";
    for (const Family& f : kFamilies) page += f.markup;
    return page + "</body></root>";
}

// fill(key, n) adds n items to the family's container; the tree loads them
// from the model element.
std::string ItemsScript() {
    std::string script = R"LUA(
local made = 0
local function item(tag)
  made = made + 1
  local it = CreateSprite(tag)
  SetSpriteRect(it, 0, 0, 120, 40)
  local label = CreateSprite("label")
  SetSpriteRect(label, 8, 4, 100, 24)
  SetSpriteProperty(label, "text", "Item " .. made)
  AddChildSprite(it, label)
  return it
end
adders = {}
)LUA";
    for (const Family& f : kFamilies) {
        script += std::string("adders.") + f.key + " = function(c, n)\n";
        if (f.add[0])
            script += std::string("  for i = 1, n do local it = item(\"") + f.tag + "\") " + f.add +
                      " end\n";
        else
            script += "  local model = FindChildSprite(GetCurScene(), \"treeitem-model\")\n"
                      "  SpriteTree_LoadTreeItem(c, model, n)\n";
        script += "end\n";
    }
    script += R"LUA(
function fill(key, n)
  adders[key](FindChildSprite(GetCurScene(), key), n)
  collectgarbage("collect")
  return n
end
)LUA";
    return script;
}

bench::AppWorld* g_world = nullptr;
int64_t g_clockUs = int64_t{1796939357} * 1000000;
int64_t VirtualClock() {
    return g_clockUs;
}
void ExitHandler() {}

bench::AppWorld* TheWorld() {
    if (g_world) return g_world;
    g_world = new bench::AppWorld();
    g_world->Create("memory-bench", kWidth, kHeight, [](const std::string& src) {
        bench::WriteFile(src + "/vivozi.xml", ItemsPage());
        bench::WriteFile(src + "/items.lua", ItemsScript());
        return std::vector<AppPackEntry>{{"vivozi.xml", src + "/vivozi.xml"},
                                         {"items.lua", src + "/items.lua"}};
    });
    return g_world;
}

// Blocks the element pool keeps are in use for the heap but free for the
// engine.
double HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) -
           static_cast<double>(MemPool_KeptBytes());
}

void BM_ItemHeap(benchmark::State& state) {
    bench::AppWorld& w = *TheWorld();
    if (!w.ok) {
        state.SkipWithError("no headless GL or no archive");
        return;
    }
    Engine_SetExitHandler(ExitHandler);
    Sys_SetClock(VirtualClock);
    w.screen.UseHome(w.Home(), kWidth, kHeight, true, w.bundle);
    EngineBoot(0, 0);
    g_clockUs += 16000;
    EngineTick();
    CEngine* engine = CEngine::PeekInstance();
    // The element pool carves blocks from slabs the heap counts whole: while
    // items are counted, every block comes from the heap itself.
    const int64_t poolLimit = MemPool_SetLimit(0);
    MemPool_Release();
    for (auto _ : state) {
        for (const Family& f : kFamilies) {
            const std::string key = f.key;
            if (bench::RunPage(engine, "return fill('" + key + "', " + std::to_string(kFirstItems) + ")") !=
                kFirstItems) {
                state.SkipWithError(("the page could not fill the " + key).c_str());
                break;
            }
            const double before = HeapInUse();
            bench::RunPage(engine, "return fill('" + key + "', " + std::to_string(kCountedItems) + ")");
            const double after = HeapInUse();
            state.counters["bytes_per_item_" + key] =
                (after - before) / static_cast<double>(kCountedItems);
        }
    }
    MemPool_SetLimit(poolLimit);
    EngineStop();
    Sys_SetClock(nullptr);
}
BENCHMARK(BM_ItemHeap)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    // A host like the launcher: page scripts get the script library, the
    // element classes replace their stand-ins.
    ScriptLibrary_Register();
    ElementClasses_Register();
    // Freed memory stays in the heap, so the counts are the items' alone.
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    const int status = bench::Main(argc, argv, 1, [](const bench::SummaryReporter& r) {
        const double soft = r.Counter("BM_DemoSoftware", "peak_rss_MB");
        const double gl = r.Counter("BM_DemoGL", "peak_rss_MB");
        if (soft >= 0) {
            bench::Row("demo peak RSS, software device", bench::FormatValue(soft, "MB"),
                       bench::FormatValue(gl, "MB"), gl > 0 ? soft / gl : -1, "<= 40 MB",
                       soft <= 40);
        }
        const double softTime = r.Seconds("BM_DemoSoftware"), glTime = r.Seconds("BM_DemoGL");
        if (softTime > 0 && glTime > 0) {
            bench::Row("demo 120 frames, software / GL", bench::FormatSeconds(softTime),
                       bench::FormatSeconds(glTime), softTime / glTime, "", false);
        }
        for (const Family& f : kFamilies) {
            const double bytes = r.Counter("BM_ItemHeap", std::string("bytes_per_item_") + f.key);
            if (bytes < 0) continue;
            const bool goal = std::string(f.key) == "listview" || std::string(f.key) == "grid";
            bench::Row(std::string("heap per simple item, ") + f.name,
                       bench::FormatValue(bytes, "B"), "-", -1, goal ? "<= 2048 B" : "",
                       bytes <= 2048);
        }
    });
    if (g_world) {
        g_world->Destroy();
        delete g_world;
    }
    return status;
}
