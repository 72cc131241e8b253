// bench-layer: shell
// Frame time of a panorama page opening its left panel at 480 x 800, on
// headless GL ES and on the software device: the centre fold (a snapshot of
// the content when the slide starts, then 8 frames folding it) against the
// same page opening flat, in the same run. The fold draws from its one
// snapshot instead of the live content, so its frames should cost at most
// 1.5 x the flat ones; the snapshot alone should take at most 1/20 of the
// 600 ms guard that gives the fold up (30 ms). The summary at the end gives
// the ratios.
#include <GLES/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench_fixture.h"
#include "bench_summary.h"
#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"
#include "graphics/gl/gl_state.h"
#include "sprites/label/sprite_label.h"
#include "sprites_ext/panorama_item/sprite_panorama_item.h"

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 800;
constexpr int kGuardMs = 600;

struct World : bench::CanvasWorld {
    CCanvas* gl = nullptr;
    CCanvas* soft = nullptr;
    bool ok = false;
};

World* TheWorld() {
    static World* world = [] {
        auto* w = new World();
        if (!w->Create("fold-bench", kWidth, kHeight)) return w;
        w->gl = w->NewCanvas(kDeviceModeGL);
        w->soft = w->NewCanvas(kDeviceModeSoftware);
        w->ok = w->gl && w->soft;
        return w;
    }();
    return world;
}

// A filled rectangle with its children.
class CTile : public CBaseSprite {
public:
    CTile(CEngineState* engine, uint32_t color) : CBaseSprite(engine), color(color) {
        m_flags |= kSpriteFlagFrame;
        AllocHandlerSlots();
    }
    int OnDraw(CCanvas* canvas) override {
        canvas->FillRect(0, 0, static_cast<int32_t>(m_rect.w), static_cast<int32_t>(m_rect.h),
                         color);
        return CBaseSprite::OnDraw(canvas);
    }
    uint32_t color;
};

// A page root with one full-screen page: a left panel and a content of
// 40 captioned tiles, as a feed page has.
struct Page {
    CBaseSprite* root = nullptr;
    CSpritePanoramaItem* item = nullptr;
};

Page MakePage(CEngineState* state, const char* fold) {
    Page page;
    page.root = CBaseSprite::Create(state);
    page.root->SetRect(0, 0, kWidth, kHeight);
    state->m_pageRoot = page.root;
    page.item = static_cast<CSpritePanoramaItem*>(CSpritePanoramaItem::Create(state));
    page.root->AddChild(page.item);
    page.item->SetProperty("rect", "0,0,480,800", 0);
    page.item->SetProperty("navigation_l", "panel", 0);
    page.item->SetProperty("navigation_fold", fold, 0);
    page.item->SetProperty("preview", "60", 0);
    auto* panel = new CTile(state, 0xFF303848);
    panel->SetNameKey("panel");
    page.item->AddChild(panel);
    panel->SetRect(0, 0, kWidth, kHeight);
    auto* content = new CTile(state, 0xFFF4F4F0);
    page.item->AddChild(content);
    content->SetRect(0, 0, kWidth, kHeight);
    for (int i = 0; i < 40; ++i) {
        auto* tile = new CTile(state, 0xFF000000u | (0x203040u * (i % 7 + 1)));
        content->AddChild(tile);
        tile->SetRect(10 + (i % 4) * 116, 10 + (i / 4) * 78, 108, 70);
        CBaseSprite* label = CSpriteLabel::Create(state);
        tile->AddChild(label);
        label->SetProperty("rect", "6,6,96,20", 0);
        label->SetProperty("text", "Caption", 0);
        label->PropertySettingFinished();
    }
    page.item->BuildChildrenFinished();
    return page;
}

void DrawFrame(CCanvas* canvas, CBaseSprite* root, bool gl) {
    canvas->ResetClip();
    canvas->ClearRect(0, 0, kWidth, kHeight);
    CBaseSprite::DrawThroughProtocol(root, canvas);
    if (gl) glFinish();
}

// One opening per iteration: the slide's first move (which takes the
// snapshot when the page folds), then 8 frames of ticks and drawing. The
// page closes again untimed.
void Opening(benchmark::State& state, const char* fold) {
    World& w = *TheWorld();
    if (!w.ok) {
        state.SkipWithError("no headless GL");
        return;
    }
    const bool gl = state.range(0) == 1;
    CCanvas* canvas = gl ? w.gl : w.soft;
    w.state.m_canvas = canvas;
    w.state.m_glMode = gl ? 1 : 0;
    Page page = MakePage(&w.state, fold);
    DrawFrame(canvas, page.root, gl);
    uint32_t now = 1000;
    for (auto _ : state) {
        page.item->ShowNavigation(1);
        for (int frame = 0; frame < CSpritePanoramaItem::kOpenSteps; ++frame) {
            page.item->OnTick(now += 16);
            DrawFrame(canvas, page.root, gl);
        }
        state.PauseTiming();
        page.item->ResetNavigation(0);
        page.item->FreeCache();
        state.ResumeTiming();
    }
    state.counters["frames"] = CSpritePanoramaItem::kOpenSteps;
    w.state.m_pageRoot = nullptr;
    w.state.m_canvas = nullptr;
    delete page.root;
}

void BM_FlatOpening(benchmark::State& state) {
    Opening(state, "false");
}
BENCHMARK(BM_FlatOpening)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CentreFoldOpening(benchmark::State& state) {
    Opening(state, "center");
}
BENCHMARK(BM_CentreFoldOpening)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The snapshot alone: the first pixel of a slide off a closed page.
void BM_CentreFoldSnapshot(benchmark::State& state) {
    World& w = *TheWorld();
    if (!w.ok) {
        state.SkipWithError("no headless GL");
        return;
    }
    const bool gl = state.range(0) == 1;
    CCanvas* canvas = gl ? w.gl : w.soft;
    w.state.m_canvas = canvas;
    w.state.m_glMode = gl ? 1 : 0;
    Page page = MakePage(&w.state, "center");
    DrawFrame(canvas, page.root, gl);
    for (auto _ : state) {
        page.item->MoveBy(1);
        if (gl) glFinish();
        state.PauseTiming();
        page.item->MoveBy(-1);
        page.item->FreeCache();
        state.ResumeTiming();
    }
    w.state.m_pageRoot = nullptr;
    w.state.m_canvas = nullptr;
    delete page.root;
}
BENCHMARK(BM_CentreFoldSnapshot)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const std::string name = run.run_name.function_name + "/" + run.run_name.args;
            const double ms = run.GetAdjustedRealTime();  // the unit is ms
            auto it = ms_.find(name);
            if (it == ms_.end() || ms < it->second) ms_[name] = ms;
        }
    }
    void Summary() const {
        std::printf("\n%-9s %12s %12s %8s  %-14s %12s  %s\n", "device", "flat/frame", "fold/frame",
                    "ratio", "goal <= 1.50", "snapshot", "goal <= 30 ms");
        for (const char* device : {"0", "1"}) {
            auto flat = ms_.find(std::string("BM_FlatOpening/") + device);
            auto fold = ms_.find(std::string("BM_CentreFoldOpening/") + device);
            auto snap = ms_.find(std::string("BM_CentreFoldSnapshot/") + device);
            if (flat == ms_.end() || fold == ms_.end() || snap == ms_.end()) continue;
            const double frames = CSpritePanoramaItem::kOpenSteps;
            const double ratio = fold->second / flat->second;
            std::printf("%-9s %10.2fms %10.2fms %8.2f  %-14s %10.2fms  %s\n",
                        device[0] == '1' ? "GL" : "software", flat->second / frames,
                        fold->second / frames, ratio, ratio <= 1.5 ? "met" : "NOT met",
                        snap->second, snap->second <= kGuardMs / 20.0 ? "met" : "NOT met");
        }
    }

private:
    std::map<std::string, double> ms_;
};

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    const int status = bench::RunWithReporter(argc, argv, 5, &reporter);
    if (status == 0) reporter.Summary();
    return status;
}
