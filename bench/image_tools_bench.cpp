// bench-layer: shell
// The two elements that change their own pictures while the finger moves,
// headless on GL ES at 480 x 800: a full-screen scratch card and a
// full-screen free-hand canvas. Each frame is one pointer move (a dab) and
// one paint of the page through the GL canvas; the peer is the same page
// painted without the move. Every changed picture must reach its texture
// again before the paint, so the summary gives the cost of a frame with a
// dab against one without, with the goal of at most 1.5 times.
#include <GLES/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_summary.h"
#include "graphics/bitmap/bitmap.h"
#include "graphics/canvas/canvas.h"
#include "graphics/core/engine_state.h"
#include "graphics/device/gfx_device.h"
#include "graphics/gl/gl_state.h"
#include "graphics/pixmap/pixmap.h"
#include "graphics/pixmap/pixmap_pool.h"
#include "shell/headless/headless_context.h"
#include "shell/window/shell_framebuffer.h"
#include "sprites/base/base_sprite.h"
#include "sprites/canvas/sprite_efficient_canvas.h"
#include "sprites/scratcher/sprite_scratcher.h"

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 800;
// The goal: a frame with a dab costs at most this many frames without.
constexpr double kGoal = 1.5;

struct Gl {
    HeadlessContext context;
    ShellFramebuffer framebuffer;
    bool ok = false;
};

Gl* TheGl() {
    static Gl* gl = [] {
        auto* g = new Gl();
        std::string error;
        if (!g->context.Create(&error)) return g;
        if (g->framebuffer.Create(kWidth, kHeight) != 0x8CD5) return g;
        GLDevice_SetDefaultFramebuffer(g->framebuffer.framebuffer());
        g->ok = true;
        return g;
    }();
    return gl;
}

// A page holding one full-screen element of the kind, and a GL canvas.
class Page {
public:
    explicit Page(bool scratcher) : scratcher_(scratcher) {
        state_.m_screenRect = CanvasRect{0, 0, kWidth, kHeight};
        state_.m_pixmapPool = new CPixmapPool(&state_);
        root_ = CBaseSprite::Create(&state_);
        root_->m_rect = CanvasRect{0, 0, kWidth, kHeight};
        root_->m_flags2 |= kSpritePageRoot;
        if (scratcher) {
            element_ = root_->AddChild(CSpriteScratcher::Create(&state_));
            element_->SetProperty("color", "#808080", 0);
            element_->SetProperty("strip-radius", "20", 0);
        } else {
            element_ = root_->AddChild(CSpriteEfficientCanvas::Create(&state_));
            element_->SetProperty("brush-diameter", "20", 0);
            element_->SetProperty("color", "#C02040", 0);
        }
        element_->SetRect(0, 0, kWidth, kHeight);
        canvas_ = new CCanvas(&state_);
        ok_ = canvas_->Create(kWidth, kHeight, kDeviceModeGL) == 1;
        // The first touch makes the canvas's drawing; both pages start with it.
        root_->OnMouseDown(kWidth / 2, kHeight / 2);
        Paint();
    }
    ~Page() {
        root_->OnMouseUp(0, 0);
        delete root_;
        state_.m_pixmapPool->Clear();
        delete state_.m_pixmapPool;
        state_.m_pixmapPool = nullptr;
        delete canvas_;
    }
    bool ok() const { return ok_; }

    // One pointer move far enough from the last to be handled.
    void Move() {
        ++step_;
        const int64_t x = 24 + (step_ * 23) % (kWidth - 48);
        const int64_t y = 24 + (step_ * 37) % (kHeight - 48);
        root_->OnMouseMove(x, y);
    }
    // Whether the last move reached the element's picture: the cover is
    // scratched through, or the drawing inked, at the pointer.
    bool LastMoveChangedThePicture() const {
        const int64_t x = 24 + (step_ * 23) % (kWidth - 48);
        const int64_t y = 24 + (step_ * 37) % (kHeight - 48);
        const CPixmap* picture = scratcher_
                                     ? static_cast<CSpriteScratcher*>(element_)->m_cover
                                     : static_cast<CSpriteEfficientCanvas*>(element_)->m_drawing;
        const Bitmap* b = picture ? picture->GetBitmap() : nullptr;
        if (!b || step_ == 0) return false;
        const int alpha = b->pixels[y * Bitmap_Stride(b) + x * 4 + 3];
        return scratcher_ ? alpha == 0 : alpha > 0;
    }
    void Paint() {
        canvas_->ResetClip();
        canvas_->ClearRect(0, 0, kWidth, kHeight);
        for (CBaseSprite* c = root_->m_firstChild; c; c = c->m_nextSibling)
            CBaseSprite::DrawThroughProtocol(c, canvas_);
        glFinish();
    }

private:
    CEngineState state_;
    CBaseSprite* root_ = nullptr;
    CBaseSprite* element_ = nullptr;
    CCanvas* canvas_ = nullptr;
    int64_t step_ = 0;
    bool scratcher_;
    bool ok_ = false;
};

void Frames(benchmark::State& state, bool scratcher, bool dab) {
    if (!TheGl()->ok) {
        state.SkipWithError("no headless GL");
        return;
    }
    Page page(scratcher);
    if (!page.ok()) {
        state.SkipWithError("no GL canvas");
        return;
    }
    for (auto _ : state) {
        if (dab) page.Move();
        page.Paint();
    }
    if (dab && !page.LastMoveChangedThePicture()) state.SkipWithError("the moves left no dab");
}

void BM_Scratcher_Frame(benchmark::State& state) {
    Frames(state, true, false);
}
void BM_Scratcher_FrameWithDab(benchmark::State& state) {
    Frames(state, true, true);
}
void BM_Canvas_Frame(benchmark::State& state) {
    Frames(state, false, false);
}
void BM_Canvas_FrameWithDab(benchmark::State& state) {
    Frames(state, false, true);
}
BENCHMARK(BM_Scratcher_Frame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scratcher_FrameWithDab)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Canvas_Frame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Canvas_FrameWithDab)->Unit(benchmark::kMillisecond);

// Keeps the best time per frame of each benchmark over its repetitions
// (the run least disturbed by other work) for the ratio summary.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const std::string name = run.run_name.function_name;
            const double ms = run.GetAdjustedRealTime();
            auto it = best_.find(name);
            if (it == best_.end() || ms < it->second) best_[name] = ms;
        }
    }
    void Summary() const {
        std::printf("\n%-10s %14s %14s %8s  %s\n", "element", "frame ms", "with dab ms", "ratio",
                    "goal");
        for (const char* element : {"Scratcher", "Canvas"}) {
            auto plain = best_.find(std::string("BM_") + element + "_Frame");
            auto dab = best_.find(std::string("BM_") + element + "_FrameWithDab");
            if (plain == best_.end() || dab == best_.end()) continue;
            const double ratio = dab->second / plain->second;
            std::printf("%-10s %14.3f %14.3f %8.2f  <= %.1f: %s\n", element, plain->second,
                        dab->second, ratio, kGoal, ratio <= kGoal ? "met" : "NOT met");
            bench::TimeRatioRow(std::string(element) + " frame with dab / without",
                                dab->second * 1e-3, plain->second * 1e-3, kGoal);
        }
    }

private:
    std::map<std::string, double> best_;
};

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    const int status = bench::RunWithReporter(argc, argv, 5, &reporter);
    if (status == 0) reporter.Summary();
    return status;
}
