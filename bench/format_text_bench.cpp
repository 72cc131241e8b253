// bench-layer: shell
// Drawing a 300 x 400 view of formatted text with the shell's own fonts
// (FreeType, the Latin font with the Chinese one behind it): the middle of
// a 50,000-unit mixed Chinese and Latin text against the top of a
// 500-unit one, in the same run, both into a software canvas. Both fill
// the view (the "lines" counter shows how many the whole text has); lines
// outside it are only passed over, so the long text may take at most 1.2
// times as long.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_summary.h"
#include "graphics/canvas/canvas.h"
#include "graphics/core/engine_state.h"
#include "graphics/device/gfx_device.h"
#include "graphics/font/font_pool.h"
#include "platform/port/objc_bridge.h"
#include "shell/bridge/objc_font.h"
#include "sprites/text_layout/format_text.h"

namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 400;
constexpr int64_t kLineHeight = 22;
constexpr size_t kLongUnits = 50000;
constexpr size_t kShortUnits = 500;
constexpr double kGoal = 1.2;

// Sentences of Latin words, ideographs and full-width punctuation, with a
// paragraph break now and then.
std::u16string MixedText(size_t units) {
    const std::u16string pieces[] = {
        u"The quick brown fox ",
        u"\x8DF3\x8FC7\x4E86\x61D2\x72D7\x3002",
        u"mixed text ",
        u"\x4E2D\x6587\x548C English \x6DF7\x6392\xFF0C",
        u"wraps across the lines; ",
        u"\x6BCF\x4E00\x884C\x90FD\x4E0D\x540C\xFF01",
    };
    std::u16string out;
    for (size_t i = 0; out.size() < units; ++i) {
        out += pieces[i % 6];
        if (i % 17 == 16) out += u"\n";
    }
    out.resize(units);
    return out;
}

struct Setup {
    Setup() : canvas(&state) {
        // The machine's fonts, without asking fontconfig, where they exist.
        ObjCFont_UseFontFiles({"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                               "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"});
        ObjCBridge table = ObjC();
        ObjCFont_FillBridge(table);
        ObjC_Install(table);
        state.m_fontPool = &pool;
        canvas.Create(kWidth, kHeight, kDeviceModeSoftware);
        font = pool.GetFont(u"Sans", 16, 0, 0, 0);
    }
    CEngineState state;
    CFontPool pool{nullptr};
    CCanvas canvas;
    CFontHandle* font = nullptr;
};

Setup& Shared() {
    static Setup* setup = new Setup();
    return *setup;
}

// Lays the text out once, then draws the view at the text's middle.
void DrawView(benchmark::State& state, size_t units) {
    Setup& s = Shared();
    CFormatText text(nullptr, 0xFF202020);
    text.SetFont(s.font);
    const std::u16string source = MixedText(units);
    text.SetText(source.c_str());
    text.Layout(kWidth, kLineHeight);
    const int64_t top = text.m_contentHeight > kHeight ? -(text.m_contentHeight - kHeight) / 2 : 0;
    for (auto _ : state) {
        s.canvas.FillRect(0, 0, kWidth, kHeight, 0xFFFFFFFF);
        text.Draw(&s.canvas, 0, top, kWidth, kLineHeight, -1, -1);
        benchmark::ClobberMemory();
    }
    state.counters["lines"] = static_cast<double>(text.m_lineCount);
}

void LongText(benchmark::State& state) {
    DrawView(state, kLongUnits);
}
void ShortText(benchmark::State& state) {
    DrawView(state, kShortUnits);
}

BENCHMARK(LongText)->Unit(benchmark::kMicrosecond);
BENCHMARK(ShortText)->Unit(benchmark::kMicrosecond);

// Keeps the best time per iteration of each benchmark over its
// repetitions: on a shared machine the best run is the least disturbed.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            const std::string name = run.run_name.function_name;
            const double us = run.GetAdjustedRealTime();
            auto it = best_.find(name);
            if (it == best_.end() || us < it->second) best_[name] = us;
        }
    }
    void Summary() const {
        auto l = best_.find("LongText");
        auto s = best_.find("ShortText");
        if (l == best_.end() || s == best_.end()) return;
        const double ratio = l->second / s->second;
        std::printf(
            "\nview of %zu units %.1f us, of %zu units %.1f us: ratio %.2f, goal <= %.2f: %s\n",
            kLongUnits, l->second, kShortUnits, s->second, ratio, kGoal,
            ratio <= kGoal ? "met" : "NOT met");
        bench::TimeRatioRow("format text, long / short view", l->second * 1e-6, s->second * 1e-6,
                            kGoal);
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
