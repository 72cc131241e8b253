// bench-layer: shell
// Frame time of the charts on headless GL ES at 480 x 800, with the shell's
// fonts: a scrolled line chart (fill, markers, labels, grid) and a scrolling
// bar chart (clip mode with indicator and clamps, and zip mode), each with
// 100,000 values against the same chart with 100 values in the same run.
// Only the visible cells are drawn, the ticks and widest captions are found
// once per change of the lists, and the squeezed list is rebuilt on change,
// so a long series should cost no more per frame than a short one: the goal
// is at most 1.2 x. Every frame moves the scroll by a pixel, as a finger
// does. The summary at the end gives the ratios.
#include <GLES/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench_fixture.h"
#include "bench_summary.h"
#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"
#include "graphics/gl/gl_state.h"
#include "sprites_ext/bar_line_chart/sprite_chart1.h"
#include "sprites_ext/scrolling_bar_chart/sprite_chart1b.h"

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 800;

struct World : bench::CanvasWorld {
    CCanvas* canvas = nullptr;
    bool ok = false;
};

World* TheWorld() {
    static World* world = [] {
        auto* w = new World();
        if (!w->Create("chart-bench", kWidth, kHeight)) return w;
        w->canvas = w->NewCanvas(kDeviceModeGL);
        w->ok = w->canvas != nullptr;
        return w;
    }();
    return world;
}

std::string LineData(int64_t n) {
    std::string data = "{";
    for (int64_t i = 0; i < n; ++i) {
        // A gap now and then, labels on every value.
        if (i % 97 == 50) {
            data += ":gap;";
            continue;
        }
        data += std::to_string(20 + (i * 37) % 180) + ":" + std::to_string(i % 1000) + ";";
    }
    return data + "}";
}

std::string CategoryData(int64_t n) {
    std::string data = "{";
    for (int64_t i = 0; i < n; ++i) data += ":" + std::to_string(i % 100) + ";";
    return data + "}";
}

std::string BarData(int64_t n) {
    std::string data = "{";
    for (int64_t i = 0; i < n; ++i) data += std::to_string((i * 53) % 201 - 100) + ";";
    return data + "}";
}

// Draws the chart once per iteration, the scroll moving a pixel each frame
// around a point halfway along the series.
template <class Chart>
void Frames(benchmark::State& state, Chart* chart, CBaseSprite* root) {
    World& w = *TheWorld();
    CBaseSprite::DrawThroughProtocol(root, w.canvas);  // the first layout
    const int64_t middle = chart->m_scrollMin / 2;
    int64_t step = 0;
    for (auto _ : state) {
        chart->m_scroll = middle - (step++ & 15);
        w.canvas->ResetClip();
        w.canvas->FillRect(0, 0, kWidth, kHeight, 0xFFFFFFFF);
        CBaseSprite::DrawThroughProtocol(root, w.canvas);
        glFinish();
    }
    state.counters["values"] = static_cast<double>(state.range(0));
}

void BM_LineChartFrame(benchmark::State& state) {
    World& w = *TheWorld();
    if (!w.ok) {
        state.SkipWithError("no headless GL");
        return;
    }
    CBaseSprite* root = CBaseSprite::Create(&w.state);
    root->SetRect(0, 0, kWidth, kHeight);
    auto* chart = static_cast<CSpriteChart1*>(CSpriteChart1::Create(&w.state));
    root->AddChild(chart);
    chart->SetRect(0, 100, kWidth, 400);
    chart->SetProperty("style", "line", 0);
    chart->SetProperty("color", "#1080E0", 0);
    chart->SetProperty("fill-alpha", "96", 0);
    chart->SetProperty("text-color", "#202020", 0);
    chart->SetProperty("grid-line-color", "#D0D0D0", 0);
    chart->SetProperty("averageline", "100:avg", 0);
    chart->SetProperty("cell-bar", "40,0", 0);
    chart->SetProperty("x-axis", CategoryData(state.range(0)).c_str(), 0);
    chart->SetProperty("chart-data", LineData(state.range(0)).c_str(), 0);
    Frames(state, chart, root);
    delete root;
}
BENCHMARK(BM_LineChartFrame)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BarChartFrame(benchmark::State& state, bool zip) {
    World& w = *TheWorld();
    if (!w.ok) {
        state.SkipWithError("no headless GL");
        return;
    }
    CBaseSprite* root = CBaseSprite::Create(&w.state);
    root->SetRect(0, 0, kWidth, kHeight);
    auto* chart = static_cast<CSpriteChart1b*>(CSpriteChart1b::Create(&w.state));
    root->AddChild(chart);
    chart->SetRect(0, 100, kWidth, 300);
    chart->SetProperty("mode-clip", "true", 0);
    chart->SetProperty("mode-zip", zip ? "true" : "false", 0);
    chart->SetProperty("cell-bar", "6,4", 0);
    chart->SetProperty("baseline", "100", 0);
    chart->SetProperty("color-highlight", "#2080F0", 0);
    chart->SetProperty("color-gray", "#B0B0B0", 0);
    chart->SetProperty("color-baseline", "#404040", 0);
    chart->SetProperty("color-background", "#F8F0E0", 0);
    chart->SetProperty("chart-data", BarData(state.range(0)).c_str(), 0);
    chart->SetCurPos(state.range(0) / 2);
    Frames(state, chart, root);
    delete root;
}

void BM_ScrollingBarChartFrame(benchmark::State& state) {
    BarChartFrame(state, false);
}
BENCHMARK(BM_ScrollingBarChartFrame)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_ZippedBarChartFrame(benchmark::State& state) {
    BarChartFrame(state, true);
}
BENCHMARK(BM_ZippedBarChartFrame)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const std::string name = run.run_name.function_name + "/" + run.run_name.args;
            const double seconds = run.GetAdjustedRealTime();
            auto it = seconds_.find(name);
            if (it == seconds_.end() || seconds < it->second) seconds_[name] = seconds;
        }
    }
    void Summary() const {
        std::printf("\n%-28s %14s %14s %8s  %s\n", "chart", "100 values", "100,000 values", "ratio",
                    "goal <= 1.20");
        for (const char* chart :
             {"BM_LineChartFrame", "BM_ScrollingBarChartFrame", "BM_ZippedBarChartFrame"}) {
            auto small = seconds_.find(std::string(chart) + "/100");
            auto large = seconds_.find(std::string(chart) + "/100000");
            if (small == seconds_.end() || large == seconds_.end()) continue;
            const double ratio = large->second / small->second;
            std::printf("%-28s %12.1fus %12.1fus %8.2f  %s\n", chart, small->second, large->second,
                        ratio, ratio <= 1.2 ? "met" : "NOT met");
            bench::TimeRatioRow(std::string(chart) + " 100,000 / 100 values", large->second * 1e-6,
                                small->second * 1e-6, 1.2);
        }
    }

private:
    std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    const int status = bench::RunWithReporter(argc, argv, 5, &reporter);
    if (status == 0) reporter.Summary();
    return status;
}
