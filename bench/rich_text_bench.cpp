// bench-layer: shell
// Drawing one 480 x 800 screen of a rich-text editor on headless GL ES with
// the shell's fonts: a 200 KB tagged document scrolled to its middle
// against a 2 KB one at its top, in the same run. Both fill the screen
// (styles, colours, links, quotes, rules and paragraphs); the laid-out
// document is only drawn, nothing measured again, and pieces outside the
// clip are passed over, so the long document may take at most twice as
// long. The "kb" and "content_height" counters show what each document
// is; the summary at the end gives the ratio.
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
#include "sprites_ext/textedit/sprite_text_edit.h"

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 800;
constexpr size_t kLongBytes = 200 * 1024;
constexpr size_t kShortBytes = 2 * 1024;
constexpr double kGoal = 2.0;

struct World : bench::CanvasWorld {
    CCanvas* canvas = nullptr;
    bool ok = false;
};

World* TheWorld() {
    static World* world = [] {
        auto* w = new World();
        if (!w->Create("rich-text-bench", kWidth, kHeight)) return w;
        w->canvas = w->NewCanvas(kDeviceModeGL);
        w->ok = w->canvas != nullptr;
        return w;
    }();
    return world;
}

// Tagged text of about the given size: sections of a heading paragraph,
// styled and coloured words, a link, now and then a quote and a rule.
std::string Document(size_t bytes) {
    std::string out;
    for (int i = 0; out.size() < bytes; ++i) {
        const std::string n = std::to_string(i);
        out += "[p=26][size=18][b]Section " + n + "[/b][/size][/p]";
        out += "Plain words run along the line and wrap at the edge of the box. ";
        out += "[b]Bold[/b], [i]italic[/i] and [u]underlined[/u] words sit between them. ";
        out += "[tc=#204080]Blue text[/tc] and [bc=#FFF0C0]a marked phrase[/bc] follow. ";
        out += "[url=page" + n + ".xml]A link to page " + n + "[/url] ends the sentence. ";
        out += "[s=1,1][sc=#808080]Shadowed words[/sc][/s] close the paragraph.[br]";
        if (i % 3 == 0) out += "[quote]A quotation of a few words, framed.[/quote]";
        if (i % 4 == 3) out += "[hr]";
    }
    return out;
}

// Draws the screen once per iteration, the document scrolled to the given
// share of its overflow.
void DrawScreen(benchmark::State& state, size_t bytes, int64_t share) {
    World& w = *TheWorld();
    if (!w.ok) {
        state.SkipWithError("no headless GL");
        return;
    }
    CBaseSprite* root = CBaseSprite::Create(&w.state);
    root->SetRect(0, 0, kWidth, kHeight);
    auto* edit = static_cast<CSpriteTextEdit*>(CSpriteTextEdit::Create(&w.state));
    root->AddChild(edit);
    edit->SetRect(0, 0, kWidth, kHeight);
    edit->SetProperty("font-size", "16", 0);
    edit->SetProperty("line-height", "24", 0);
    edit->SetProperty("text", Document(bytes).c_str(), 0);
    edit->PropertySettingFinished();
    const int64_t overflow = edit->m_contentHeight - kHeight;
    edit->m_scrollY = overflow > 0 ? -overflow * share / 100 : 0;
    w.canvas->ResetClip();
    CBaseSprite::DrawThroughProtocol(root, w.canvas);  // fonts and textures made once
    for (auto _ : state) {
        w.canvas->ResetClip();
        w.canvas->FillRect(0, 0, kWidth, kHeight, 0xFFFFFFFF);
        CBaseSprite::DrawThroughProtocol(root, w.canvas);
        glFinish();
    }
    state.counters["kb"] = static_cast<double>(bytes) / 1024;
    state.counters["content_height"] = static_cast<double>(edit->m_contentHeight);
    delete root;
}

void LongDocument(benchmark::State& state) {
    DrawScreen(state, kLongBytes, 50);
}
void ShortDocument(benchmark::State& state) {
    DrawScreen(state, kShortBytes, 0);
}

BENCHMARK(LongDocument)->Unit(benchmark::kMicrosecond);
BENCHMARK(ShortDocument)->Unit(benchmark::kMicrosecond);

// Keeps the best time per iteration of each benchmark over its
// repetitions: on a shared machine the best run is the least disturbed.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const std::string name = run.run_name.function_name;
            const double us = run.GetAdjustedRealTime();
            auto it = best_.find(name);
            if (it == best_.end() || us < it->second) best_[name] = us;
        }
    }
    void Summary() const {
        auto l = best_.find("LongDocument");
        auto s = best_.find("ShortDocument");
        if (l == best_.end() || s == best_.end()) return;
        const double ratio = l->second / s->second;
        std::printf(
            "\nscreen of a %zu KB document %.1f us, of a %zu KB one %.1f us: ratio %.2f, "
            "goal <= %.1f: %s\n",
            kLongBytes / 1024, l->second, kShortBytes / 1024, s->second, ratio, kGoal,
            ratio <= kGoal ? "met" : "NOT met");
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
