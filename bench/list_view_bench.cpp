// bench-layer: shell
// List views of N items (a picture and a label each) flung by pointer events
// through the engine, headless on GL ES at 480 x 800 on the run's own clock
// (16 ms a frame): milliseconds per frame (EngineTick and glFinish) while a
// list flings, for N = 10,000, with 1,000 and 100,000 in the same run.
//
// The three lists share one page and take turns, one shown at a time and
// each flung in every iteration, so a loaded machine slows them alike. A
// frame visits only the items that meet the viewport, so the list of
// 100,000 must cost no more per frame than the one of 1,000: the counters
// "ratio_100000" and "ratio_10000" give their time per frame over the
// 1,000 list's (goal at most 1.1). The heap bytes each item takes are
// counted for every list ("bytes_per_item_N", and "bytes_ratio_100000",
// goal within 10% of 1), with the process's peak resident memory.
//
// The item operations as a page script calls them, on the same page: a
// list view, a list view with a foreground and a grid list filled with N
// items (a list item holding a label), one add call per item, then emptied
// by one clear call, for N = 1,000 and 10,000 in turn in every iteration.
// All must grow linearly: the 10,000 run may take at most 12 times the
// 1,000 run. A clear of 100,000 items (and the script tick that deletes
// them) must take under a second, for the list view and the grid list.
#include <GLES/gl.h>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_fixture.h"
#include "bench_summary.h"
#include "engine/core/engine.h"
#include "engine/core/engine_entry.h"
#include "engine/script/script.h"
#include "graphics/gl/gl_state.h"
#include "script_api/binding/binding_modules.h"
#include "platform/base/mem_pool.h"
#include "platform/time/clock.h"
#include "sprites/image/sprite_image.h"
#include "sprites/label/sprite_label.h"
#include "sprites_ext/element_classes.h"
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

constexpr int64_t kSizes[3] = {1000, 10000, 100000};

// The start page: three empty lists over the whole screen, each with a bar,
// and the list view and grid list the item operations fill from script.
std::string StartPage() {
    std::string page =
        "<root><header><script src='ORBITA:\\framework\\bench.lua'/></header>"
        "<body rect='0,0,480,800'>"
        "<listview name='oplistview' rect='0,0,480,800'/>"
        "<listview name='opfglistview' rect='0,0,480,800' foreground='fg'>"
        "<node name='fg' rect='0,0,480,40'/></listview>"
        "<list name='opgrid' rect='0,0,480,800' col='4' line='8'/>";
    for (int64_t n : kSizes) {
        page += "<listview name='list" + std::to_string(n) +
                "' rect='0,0,480,800' scroll='show' "
                "scrollbar_slider='ORBITA:\\framework\\slider.png'/>";
    }
    return page + "</body></root>";
}

// The page's functions for the item operations: fill adds n items one
// call at a time, clear empties the list with one call.
constexpr const char* kOpsScript = R"LUA(
local function item(i)
  local it = CreateSprite("list-item")
  SetSpriteRect(it, 0, 0, 120, 64)
  local label = CreateSprite("label")
  SetSpriteRect(label, 8, 16, 100, 32)
  SetSpriteProperty(label, "text", "Item " .. i)
  AddChildSprite(it, label)
  return it
end
local function listOps(name)
  return {
    fill = function(n)
      local lv = FindChildSprite(GetCurScene(), name)
      for i = 1, n do SpriteListView_AddListItem(lv, item(i)) end
      return SpriteListView_GetListItemCount(lv)
    end,
    clear = function()
      local lv = FindChildSprite(GetCurScene(), name)
      SpriteListView_ClearListItem(lv)
      return SpriteListView_GetListItemCount(lv)
    end,
  }
end
ops = {
  listview = listOps("oplistview"),
  fglistview = listOps("opfglistview"),
  grid = {
    fill = function(n)
      local g = FindChildSprite(GetCurScene(), "opgrid")
      for i = 1, n do SpriteList_AddListItem(g, item(i)) end
      return SpriteList_GetListItemCount(g)
    end,
    clear = function()
      local g = FindChildSprite(GetCurScene(), "opgrid")
      SpriteList_ClearListItem(g)
      return SpriteList_GetListItemCount(g)
    end,
  },
}
)LUA";

using World = bench::AppWorld;

World* g_world = nullptr;

void ExitHandler() {}

World* TheWorld() {
    if (g_world) return g_world;
    g_world = new World();
    World& w = *g_world;
    w.Create("list-view-bench", kWidth, kHeight, [](const std::string& src) {
        bench::WriteFile(src + "/vivozi.xml", StartPage());
        bench::WriteFile(src + "/picture.png", bench::GradientPng(48, 200));
        bench::WriteFile(src + "/slider.png", bench::GradientPng(8, 200));
        bench::WriteFile(src + "/bench.lua", kOpsScript);
        return std::vector<AppPackEntry>{{"vivozi.xml", src + "/vivozi.xml"},
                                         {"bench.lua", src + "/bench.lua"},
                                         {"picture.png", src + "/picture.png"},
                                         {"slider.png", src + "/slider.png"}};
    });
    if (!w.ok) return g_world;
    Engine_SetExitHandler(ExitHandler);
    Sys_SetClock(VirtualClock);
    w.ok = true;
    return g_world;
}

void FreshHome(World& w) {
    w.screen.UseHome(w.Home(), kWidth, kHeight, true, w.bundle);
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
    int64_t first = 0;
    for (; last && last->m_nextSibling; last = last->m_nextSibling) ++first;
    if (last) ++first;
    for (int64_t i = first; i < first + n; ++i) {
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

// Blocks the element pool keeps are in use for the heap but free for the
// engine.
double HeapInUse() {
    return static_cast<double>(mallinfo2().uordblks) - static_cast<double>(MemPool_KeptBytes());
}

// Shows one list (the others neither drawn nor ticked).
void Show(CSpriteListView* const* lists, int shown) {
    for (int i = 0; i < 3; ++i) {
        const uint32_t on = kSpriteFlagVisible | kSpriteFlagActive | kSpriteFlagEnable;
        if (i == shown)
            lists[i]->m_flags |= on;
        else
            lists[i]->m_flags &= ~on;
    }
}

void BM_ListFling(benchmark::State& state) {
    World& w = *TheWorld();
    if (!w.ok) {
        state.SkipWithError("no headless GL or no archive");
        return;
    }
    FreshHome(w);
    EngineBoot(0, 0);
    Frame();
    CEngine* engine = CEngine::PeekInstance();
    CBaseSprite* root = engine ? engine->m_pageRoot : nullptr;
    CSpriteListView* lists[3] = {};
    for (int i = 0; i < 3; ++i) {
        const std::string name = "list" + std::to_string(kSizes[i]);
        CBaseSprite* found = root ? root->FindChildByName(name.c_str(), nullptr, 1) : nullptr;
        if (!found || !found->IsKindOf("CSpriteListView")) {
            state.SkipWithError("the page has no list view");
            EngineStop();
            return;
        }
        lists[i] = static_cast<CSpriteListView*>(found);
    }

    // The first items also make what all items share (fonts, the picture,
    // the label's pools): they are not counted.
    constexpr int64_t kFirstItems = 100;
    double bytesPerItem[3] = {};
    // The element pool carves blocks from slabs the heap counts whole: while
    // the items are counted, every block comes from the heap itself.
    const int64_t poolLimit = MemPool_SetLimit(0);
    MemPool_Release();
    for (int i = 0; i < 3; ++i) {
        BuildItems(engine, lists[i], kFirstItems);
        const double before = HeapInUse();
        BuildItems(engine, lists[i], kSizes[i] - kFirstItems);
        const double after = HeapInUse();
        bytesPerItem[i] =
            (after - before) / static_cast<double>(kSizes[i] - kFirstItems);
        // From the middle, so flings in turn up and down never reach an end.
        lists[i]->SetContentPos(0, -lists[i]->m_contentLength / 2);
    }
    MemPool_SetLimit(poolLimit);

    // A quick swipe over the shown list, then the fling's frames; answers
    // their seconds.
    int direction = -1;
    auto fling = [&](int shown) {
        Show(lists, shown);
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
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    // Pictures, text textures and caches are made by the first flings;
    // they are not what is measured.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 3; ++i) fling(i);
        direction = -direction;
    }
    double seconds[3] = {};
    int64_t frames = 0;
    for (auto _ : state) {
        double took[3];
        for (int i = 0; i < 3; ++i) {
            took[i] = fling(i);
            seconds[i] += took[i];
        }
        direction = -direction;
        frames += kFlingFrames;
        // The time reported is the 10,000 list's, per frame.
        state.SetIterationTime(took[1] / kFlingFrames);
    }
    if (frames > 0) {
        double ms[3];
        for (int i = 0; i < 3; ++i) ms[i] = seconds[i] * 1000.0 / static_cast<double>(frames);
        state.counters["ms_per_frame_1000"] = ms[0];
        state.counters["ms_per_frame_10000"] = ms[1];
        state.counters["ms_per_frame_100000"] = ms[2];
        state.counters["ratio_10000"] = ms[1] / ms[0];
        state.counters["ratio_100000"] = ms[2] / ms[0];
    }
    state.counters["bytes_per_item_1000"] = bytesPerItem[0];
    state.counters["bytes_per_item_10000"] = bytesPerItem[1];
    state.counters["bytes_per_item_100000"] = bytesPerItem[2];
    if (bytesPerItem[0] > 0)
        state.counters["bytes_ratio_100000"] = bytesPerItem[2] / bytesPerItem[0];
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    EngineStop();
}
BENCHMARK(BM_ListFling)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// ---- Item operations from script ----

// Seconds one call takes (its answer checked against want).
double TimedRun(CEngine* engine, const std::string& code, double want, bool* ok) {
    const auto start = std::chrono::steady_clock::now();
    const double got = bench::RunPage(engine, code);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (got != want) *ok = false;
    return took;
}

// Fills the family's list with n items and clears it: the seconds of the
// adds and of the clear with the script tick that deletes the items (and,
// when call is given, of the clear call alone).
bool FillAndClear(CEngine* engine, const std::string& family, int64_t n, double* add,
                  double* clear, double* call = nullptr) {
    bool ok = true;
    const std::string count = std::to_string(n);
    bench::RunPage(engine, "collectgarbage('collect') return 0");
    *add = TimedRun(engine, "return ops." + family + ".fill(" + count + ")",
                    static_cast<double>(n), &ok);
    // The garbage the adds left is the script's, not the clear's.
    bench::RunPage(engine, "collectgarbage('collect') return 0");
    const auto start = std::chrono::steady_clock::now();
    if (bench::RunPage(engine, "return ops." + family + ".clear()") != 0) ok = false;
    if (call)
        *call = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ScriptTick();
    *clear = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ok;
}

bool BootOpsPage(benchmark::State& state, CEngine** engine) {
    World& w = *TheWorld();
    if (!w.ok) {
        state.SkipWithError("no headless GL or no archive");
        return false;
    }
    FreshHome(w);
    EngineBoot(0, 0);
    Frame();
    *engine = CEngine::PeekInstance();
    if (bench::RunPage(*engine, "return ops and 1 or 0") != 1) {
        state.SkipWithError("the page script did not load");
        EngineStop();
        return false;
    }
    return true;
}

// The list view with a foreground keeps it in place over the items.
constexpr const char* kFamilies[3] = {"listview", "grid", "fglistview"};
constexpr int kFamilyCount = 3;
// The families of the 100,000-item clear.
constexpr int kLargeFamilyCount = 2;
constexpr int64_t kOpSizes[2] = {1000, 10000};

// Both families at both sizes in every iteration, so a loaded machine slows
// all alike; the best time of each is kept.
void BM_ItemOps(benchmark::State& state) {
    CEngine* engine = nullptr;
    if (!BootOpsPage(state, &engine)) return;
    double best[kFamilyCount][2][3];
    for (auto& a : best)
        for (auto& b : a) b[0] = b[1] = b[2] = 1e9;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < kFamilyCount; ++f) {
            for (int s = 0; s < 2; ++s) {
                double add = 0, clear = 0, call = 0;
                if (!FillAndClear(engine, kFamilies[f], kOpSizes[s], &add, &clear, &call)) {
                    state.SkipWithError("an item operation failed");
                    EngineStop();
                    return;
                }
                if (add < best[f][s][0]) best[f][s][0] = add;
                if (clear < best[f][s][1]) best[f][s][1] = clear;
                if (call < best[f][s][2]) best[f][s][2] = call;
            }
        }
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(took);
    }
    for (int f = 0; f < kFamilyCount; ++f) {
        for (int s = 0; s < 2; ++s) {
            const std::string suffix = std::string(kFamilies[f]) + "_" + std::to_string(kOpSizes[s]);
            state.counters["add_s_" + suffix] = best[f][s][0];
            state.counters["clear_s_" + suffix] = best[f][s][1];
            state.counters["clear_call_s_" + suffix] = best[f][s][2];
        }
    }
    EngineStop();
}
BENCHMARK(BM_ItemOps)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// 100,000 items added one call at a time, then cleared by one call; once
// per family.
void BM_ClearLarge(benchmark::State& state) {
    CEngine* engine = nullptr;
    if (!BootOpsPage(state, &engine)) return;
    constexpr int64_t kLarge = 100000;
    for (auto _ : state) {
        for (int f = 0; f < kLargeFamilyCount; ++f) {
            double add = 0, clear = 0;
            if (!FillAndClear(engine, kFamilies[f], kLarge, &add, &clear)) {
                state.SkipWithError("an item operation failed");
                EngineStop();
                return;
            }
            state.counters[std::string("add_s_") + kFamilies[f]] = add;
            state.counters[std::string("clear_s_") + kFamilies[f]] = clear;
            state.SetIterationTime(clear);
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    EngineStop();
}
BENCHMARK(BM_ClearLarge)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void Summarize(const bench::SummaryReporter& r) {
    const double fling1 = r.Counter("BM_ListFling", "ms_per_frame_1000");
    const double fling10k = r.Counter("BM_ListFling", "ms_per_frame_10000");
    const double fling100k = r.Counter("BM_ListFling", "ms_per_frame_100000");
    if (fling1 > 0 && fling10k > 0) {
        bench::TimeRatioRow("list view fling frame, 10,000 / 1,000 items", fling10k / 1000,
                            fling1 / 1000, 1.1);
    }
    if (fling1 > 0 && fling100k > 0) {
        bench::TimeRatioRow("list view fling frame, 100,000 / 1,000 items", fling100k / 1000,
                            fling1 / 1000, 1.1);
    }
    const double bytes1 = r.Counter("BM_ListFling", "bytes_per_item_1000");
    const double bytes100k = r.Counter("BM_ListFling", "bytes_per_item_100000");
    if (bytes1 > 0 && bytes100k > 0) {
        const double ratio = bytes100k / bytes1;
        bench::Row("list view heap per item, 100,000 / 1,000 items",
                   bench::FormatValue(bytes100k, "B"), bench::FormatValue(bytes1, "B"), ratio,
                   "within 10% of 1", ratio >= 0.9 && ratio <= 1.1);
    }
    const char* names[kFamilyCount] = {"list view", "grid list", "list view with a foreground"};
    for (int f = 0; f < kFamilyCount; ++f) {
        const std::string family = kFamilies[f];
        const std::string name = names[f];
        bench::TimeRatioRow(name + " add one call at a time, 10,000 / 1,000 items",
                            r.Counter("BM_ItemOps", "add_s_" + family + "_10000"),
                            r.Counter("BM_ItemOps", "add_s_" + family + "_1000"), 12);
        bench::TimeRatioRow(name + " clear, 10,000 / 1,000 items",
                            r.Counter("BM_ItemOps", "clear_s_" + family + "_10000"),
                            r.Counter("BM_ItemOps", "clear_s_" + family + "_1000"), 12);
        // What the clear call itself takes; the deletion of the items at the
        // next script tick walks memory the 1,000 run holds in the caches.
        const double call10k = r.Counter("BM_ItemOps", "clear_call_s_" + family + "_10000");
        const double call1k = r.Counter("BM_ItemOps", "clear_call_s_" + family + "_1000");
        if (call10k > 0 && call1k > 0) {
            bench::Row(name + " clear call without the deletion, 10,000 / 1,000 items",
                       bench::FormatSeconds(call10k), bench::FormatSeconds(call1k),
                       call10k / call1k, "", false);
        }
        if (f < kLargeFamilyCount)
            bench::TimeLimitRow(name + " clear of 100,000 items",
                                r.Counter("BM_ClearLarge", "clear_s_" + family), 1.0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // A host like the launcher: page scripts get the script library, the
    // list classes replace their stand-ins.
    ScriptLibrary_Register();
    ElementClasses_Register();
    // The GL driver takes and gives back large blocks every frame; a heap
    // that shrinks between frames makes whichever run comes first pay for
    // page faults the later ones do not. Keep the heap's top, as a running
    // application's settles.
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    const int status = bench::Main(argc, argv, 1, Summarize);
    Sys_SetClock(nullptr);
    if (g_world) {
        g_world->Destroy();
        delete g_world;
    }
    return status;
}
