// bench-layer: shell
// Inserting a page's text into a rich-text editor at its caret, with the
// shell's fonts: 2 MB of wrapped words against 256 KB, each into a document
// of two letters. The insertion parses, splices and lays out the whole text
// once, so its time grows with the text: eight times the text may take at
// most ten times as long (growing faster than the text, 2 MB once held the
// engine for many seconds).
#include <benchmark/benchmark.h>

#include <string>

#include "bench_fixture.h"
#include "bench_summary.h"
#include "sprites_ext/textedit/sprite_text_edit.h"

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 800;
constexpr size_t kLongBytes = size_t{2} << 20;
constexpr size_t kShortBytes = size_t{256} << 10;
constexpr double kGoal = 10.0;

bench::CanvasWorld* TheWorld(bool* ok) {
    static bool made = false;
    static bench::CanvasWorld* world = [] {
        auto* w = new bench::CanvasWorld();
        made = w->Create("text-edit-insert-bench", kWidth, kHeight);
        return w;
    }();
    *ok = made;
    return world;
}

std::string Words(size_t bytes) {
    std::string out;
    while (out.size() < bytes) out += "plain words run along the line and wrap at the edge ";
    return out;
}

void Insert(benchmark::State& state, size_t bytes) {
    bool ok = false;
    bench::CanvasWorld* w = TheWorld(&ok);
    if (!ok) {
        state.SkipWithError("no headless screen");
        return;
    }
    const std::string text = Words(bytes);
    CBaseSprite* root = CBaseSprite::Create(&w->state);
    root->SetRect(0, 0, kWidth, kHeight);
    auto* edit = static_cast<CSpriteTextEdit*>(CSpriteTextEdit::Create(&w->state));
    root->AddChild(edit);
    edit->SetRect(0, 0, kWidth, kHeight);
    edit->SetProperty("font-size", "16", 0);
    edit->PropertySettingFinished();
    int64_t lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        edit->ReplaceDocument("ab");
        state.ResumeTiming();
        if (edit->InsertText(text.c_str()) != 1) {
            state.SkipWithError("the text was not taken");
            break;
        }
        const auto* node = static_cast<const CTTNode*>(edit->GetRoot()->m_firstChild);
        lines = node ? node->GetLineCount() : 0;
    }
    state.counters["kb"] = static_cast<double>(bytes) / 1024;
    state.counters["lines"] = static_cast<double>(lines);
    delete root;
}

void InsertLong(benchmark::State& state) {
    Insert(state, kLongBytes);
}
void InsertShort(benchmark::State& state) {
    Insert(state, kShortBytes);
}

BENCHMARK(InsertLong)->Unit(benchmark::kMillisecond);
BENCHMARK(InsertShort)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::SummaryReporter reporter;
    const int status = bench::RunWithReporter(argc, argv, 3, &reporter);
    if (status == 0)
        bench::TimeRatioRow("text edit insert 2 MB / 256 KB", reporter.Seconds("InsertLong"),
                            reporter.Seconds("InsertShort"), kGoal);
    return status;
}
