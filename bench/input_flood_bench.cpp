// bench-layer: engine
// What a flood of moves costs the input queue between two frames: a press,
// n moves of the pointer each with its finger record (as the shell sends a
// drag), and the release, all pushed before a frame; then the frame's turn
// routes what its budget holds (here 32 entries), the moves still waiting
// merge, and the next frame's turn takes the rest. Past the bound the
// waiting moves merge as the flood comes, so each push costs what it adds,
// whatever the trail already holds. Goal: 99,000 moves within 300 ms, the
// frame the flood came in; the smaller floods are reported beside it.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_summary.h"
#include "engine/input/input_queue.h"

namespace {

// Positions repeat past the 16 bits a pointer's x is packed in.
constexpr int kSpan = 50000;

InputEvent Pointer(int code, int n) {
    const int x = n % kSpan;
    InputEvent e;
    e.source = InputSource::kPointer;
    e.code = code;
    e.a = x | (100 << 16);
    e.app = 1;
    if (code == 5 || code == 7) {
        e.samples = 1;
        e.sample[0] = InputSample{x, 100, static_cast<uint32_t>(n)};
    }
    return e;
}

InputEvent Finger(int64_t kind, int n) {
    const int x = n % kSpan;
    InputEvent e;
    e.source = InputSource::kTouches;
    e.set.kind = kind;
    e.set.count = 1;
    e.points[0] = TouchPoint{x, 100, 0};
    e.app = 1;
    return e;
}

// One flood: false when an event was refused or the last move was lost.
bool Flood(int moves) {
    InputQueue queue;
    bool whole = queue.Push(Pointer(5, 0)) && queue.Push(Finger(5, 0));
    for (int x = 1; x <= moves && whole; ++x)
        whole = queue.Push(Pointer(7, x)) && queue.Push(Finger(7, x));
    whole = whole && queue.Push(Pointer(6, moves)) && queue.Push(Finger(6, moves));
    InputEvent e;
    InputBlock block;
    for (int routed = 0; routed < 32 && queue.Pop(&e, &block); ++routed) block.Reset();
    queue.MergeWaitingMoves();
    int last = -1;
    while (queue.Pop(&e, &block)) {
        if (e.source == InputSource::kPointer && e.code == 7) last = static_cast<int>(e.a & 0xFFFF);
        block.Reset();
    }
    return whole && last == moves % kSpan;
}

void BM_Flood(benchmark::State& state) {
    const int moves = static_cast<int>(state.range(0));
    for (auto _ : state) {
        if (!Flood(moves)) {
            state.SkipWithError("a move was refused or the last one lost");
            break;
        }
    }
}

BENCHMARK(BM_Flood)->Arg(1000)->Arg(6000)->Arg(99000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::SteadyHeap();
    return bench::Main(argc, argv, 5, [](const bench::SummaryReporter& r) {
        for (const char* n : {"1000", "6000"})
            bench::TimeLimitRow(std::string("input flood of ") + n + " moves",
                                r.Seconds(std::string("BM_Flood/") + n), 0.3);
        bench::TimeLimitRow("input flood of 99000 moves", r.Seconds("BM_Flood/99000"), 0.3);
    });
}
