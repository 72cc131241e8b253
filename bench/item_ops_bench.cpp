// bench-layer: shell
// The item operations of the combo box, the tree, the four carousels and
// the panorama as a page script drives them, headless on GL ES at 480 x 800
// through the whole engine: N items added one script call at a time, N
// items made by one load call from a template, and the clear call that
// takes them out again, each followed by the engine's tick (its paint, and
// the deletion of what the clear let go), for N = 1,000 and 10,000 in the
// same run. The cost of each item must not grow with the number of items
// already there: the summary gives, per family and operation, the time for
// 10,000 items over the time for 1,000 (goal at most 12).
//
// A 1,000-item operation takes a few milliseconds, where one burst of other
// work on a shared machine doubles a timing. So each row's two sizes take
// turns over several rounds, the 1,000-item side repeated within a timing
// until it lasts as long as kMinSeconds, every operation starting from the
// same state (the script's garbage collected, the container filled or
// emptied beforehand, untimed); the row gives the median of the ratios
// round by round, and adds "(noisy)" to whether the goal is met when either
// side's times still spread too far to compare.
#include <GLES/gl.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_fixture.h"
#include "bench_summary.h"
#include "engine/core/engine.h"
#include "engine/core/engine_entry.h"
#include "engine/script/script.h"
#include "graphics/gl/gl_state.h"
#include "platform/time/clock.h"
#include "script_api/binding/binding_modules.h"
#include "sprites/base/base_sprite.h"
#include "sprites_ext/element_classes.h"

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 800;

// The families, by the name of their container on the page.
constexpr const char* kFamilies[] = {"combo",    "tree",    "coverflow", "coverflowv",
                                     "gatefold", "gallery", "panorama"};
constexpr int kFamilyCount = sizeof kFamilies / sizeof kFamilies[0];
constexpr int64_t kSizes[] = {1000, 10000};

enum Operation { kAdd, kLoad, kClear };
constexpr const char* kOperationNames[] = {"add", "load", "clear"};

// One container of each family, all on screen; a template for the loads.
std::string Page() {
    return "<root><header><script src='ORBITA:\\framework\\items.lua'/></header>"
           "<body rect='0,0,480,800'>"
           "<node name='tmpl' rect='0,0,10,10'><label rect='0,0,100,20' text='item'/></node>"
           "<combobox name='combo' rect='0,0,200,30' dragdown-rc='0,30,200,300'/>"
           "<tree name='tree' rect='0,40,200,300'/>"
           "<coverflow name='coverflow' rect='0,350,240,120' normal-size='40,60' "
           "focus-size='60,80'/>"
           "<coverflowv name='coverflowv' rect='240,350,120,240' normal-size='60,40' "
           "focus-size='80,60'/>"
           "<gatefold name='gatefold' rect='240,0,240,300' focus-size='120,120'/>"
           "<gallery name='gallery' rect='0,480,240,120' normal-size='40,50' "
           "middle-size='50,60' focus-size='70,80'/>"
           "<panorama name='panorama' rect='0,600,480,200'/>"
           "</body></root>";
}

// What the page script does: each family's calls, and one function per
// operation answering the container's item count afterwards.
constexpr const char* kScript = R"LUA(
local function find(name) return FindChildSprite(GetCurScene(), name) end
local function tmpl() return find("tmpl") end
families = {
  combo = {tag = "combobox-item", count = SpriteCombobox_GetItemCount,
    add = SpriteCombobox_AddItem, load = SpriteCombobox_LoadItem,
    clear = SpriteCombobox_ClearItem},
  -- The tree has no add call: one item at a time is a load of one.
  tree = {count = SpriteTree_GetTreeItemCount,
    add = function(c) return SpriteTree_LoadTreeItem(c, tmpl(), 1) end,
    load = SpriteTree_LoadTreeItem, clear = SpriteTree_ClearTreeItem},
  coverflow = {tag = "coverflow-item", count = SpriteCoverflow_GetItemCount,
    add = SpriteCoverflow_AddItem, load = SpriteCoverflow_LoadItem,
    clear = SpriteCoverflow_RemoveAllItem},
  coverflowv = {tag = "coverflowv-item", count = SpriteCoverflowV_GetItemCount,
    add = SpriteCoverflowV_AddItem, load = SpriteCoverflowV_LoadItem,
    clear = SpriteCoverflowV_RemoveAllItem},
  gatefold = {tag = "gf-item", count = SpriteGatefold_GetItemCount,
    add = SpriteGatefold_AddItem, load = SpriteGatefold_LoadItem,
    clear = SpriteGatefold_RemoveAllItem},
  gallery = {tag = "gallery-item", count = SpriteGallery_GetGalleryItemCount,
    add = SpriteGallery_AddGalleryItem, load = SpriteGallery_LoadGalleryItem,
    clear = SpriteGallery_RemoveAllGalleryItem},
  panorama = {tag = "panoramaitem", count = SpritePanorama_GetItemCount,
    add = SpritePanorama_AddItem, load = SpritePanorama_LoadItem,
    clear = SpritePanorama_ClearItem},
}
function AddItems(name, n)
  local f, c = families[name], find(name)
  if f.tag then
    for i = 1, n do f.add(c, CreateSprite(f.tag)) end
  else
    for i = 1, n do f.add(c) end
  end
  return f.count(c)
end
function LoadItems(name, n)
  local f, c = families[name], find(name)
  f.load(c, tmpl(), n)
  return f.count(c)
end
function ClearItems(name)
  local f, c = families[name], find(name)
  f.clear(c)
  return f.count(c)
end
)LUA";

using World = bench::AppWorld;

World* g_world = nullptr;
// The run's clock: it moves only when a frame is run.
int64_t g_clockUs = int64_t{1796939357} * 1000000;
int64_t VirtualClock() {
    return g_clockUs;
}

void ExitHandler() {}

World* TheWorld() {
    if (g_world) return g_world;
    g_world = new World();
    World& w = *g_world;
    w.Create("item-ops-bench", kWidth, kHeight, [](const std::string& src) {
        bench::WriteFile(src + "/vivozi.xml", Page());
        bench::WriteFile(src + "/items.lua", kScript);
        return std::vector<AppPackEntry>{{"vivozi.xml", src + "/vivozi.xml"},
                                         {"items.lua", src + "/items.lua"}};
    });
    if (!w.ok) return g_world;
    Sys_SetClock(VirtualClock);
    Engine_SetExitHandler(ExitHandler);
    w.screen.UseHome(w.Home(), kWidth, kHeight, false, w.bundle);
    EngineBoot(0, 0);
    EngineTick();
    w.ok = CEngine::PeekInstance() != nullptr;
    return g_world;
}

// One frame: the clock moves on, the engine ticks and paints, GL finishes.
void Frame() {
    g_clockUs += 16000;
    EngineTick();
    glFinish();
}

CScript* PageScript() {
    CEngine* engine = CEngine::PeekInstance();
    CBaseSprite* root = engine ? engine->m_pageRoot : nullptr;
    return root ? root->m_script : nullptr;
}

// Runs the page's function on the family; the item count it answers, -1
// when the call failed.
int64_t Call(const std::string& function, const char* family, int64_t n) {
    const std::string text = "return " + function + "('" + family + "', " + std::to_string(n) + ")";
    return static_cast<int64_t>(bench::RunPage(CEngine::PeekInstance(), text));
}

void CollectGarbage() {
    bench::RunPage(CEngine::PeekInstance(), "collectgarbage('collect') return 0");
}

// The operation on the family with n items, then a frame, timed together,
// `times` times over; the seconds of all of them, negative on failure. The
// container is filled beforehand (clear) or emptied afterwards (add, load)
// outside the timing.
double TimeOperation(const char* family, Operation op, int64_t n, int64_t times) {
    double seconds = 0;
    for (int64_t i = 0; i < times; ++i) {
        if (op == kClear && Call("AddItems", family, n) != n) return -1;
        CollectGarbage();
        Frame();
        const auto start = std::chrono::steady_clock::now();
        int64_t count = -1;
        if (op == kAdd)
            count = Call("AddItems", family, n);
        else if (op == kLoad)
            count = Call("LoadItems", family, n);
        else
            count = Call("ClearItems", family, 0);
        Frame();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (count != (op == kClear ? 0 : n)) return -1;
        if (op != kClear && Call("ClearItems", family, 0) != 0) return -1;
        Frame();
    }
    return seconds;
}

constexpr int kRounds = 7;
constexpr double kMinSeconds = 0.1;

std::string PieceName(int family, int op, int64_t n) {
    return std::string(kFamilies[family]) + " " + kOperationNames[op] + " " + std::to_string(n);
}

}  // namespace

int main(int argc, char** argv) {
    // A host like the launcher: the element classes replace their stand-ins.
    ElementClasses_Register();
    ScriptLibrary_Register();
    // Keep the heap's top between runs, so the first run does not pay for
    // page faults the later ones do not.
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    // Families to run, by name, from the command line (all without).
    std::vector<std::string> only(argv + 1, argv + argc);
    World& w = *TheWorld();
    int status = 0;
    if (!w.ok || !PageScript()) {
        std::fprintf(stderr,
                     "item_ops_bench: no headless GL, or the page or its script did not load\n");
        status = 1;
    }
    for (int family = 0; family < kFamilyCount && status == 0; ++family) {
        if (!only.empty() && std::find(only.begin(), only.end(), kFamilies[family]) == only.end())
            continue;
        for (int op : {kAdd, kLoad, kClear}) {
            bench::SideBySide side;
            for (int64_t n : kSizes) {
                side.AddTimed(PieceName(family, op, n), [family, op, n](int64_t times) {
                    return TimeOperation(kFamilies[family], static_cast<Operation>(op), n, times);
                });
            }
            if (!side.Run(kRounds, kMinSeconds)) status = 1;
            side.Print();
            side.TimeRatioRow(std::string(kFamilies[family]) + " " + kOperationNames[op] +
                                  " 10,000 / 1,000 items",
                              PieceName(family, op, kSizes[1]), PieceName(family, op, kSizes[0]),
                              12.0);
        }
    }
    if (g_world) {
        if (g_world->ok) EngineStop();
        Sys_SetClock(nullptr);
        g_world->Destroy();
        delete g_world;
    }
    return status;
}
