// bench-layer: shell
// Inserting a page's text into a rich-text editor at its caret, with the
// shell's fonts: 2 MB of wrapped words against 256 KB, each into a document
// of two letters. The insertion parses, splices and lays out the whole text
// once, so its time grows with the text: eight times the text may take at
// most ten times as long (growing faster than the text, 2 MB once held the
// engine for many seconds).
//
// Every insertion is timed in a process of its own, forked for it, which
// sets up the screen, the fonts and the editor untimed: an insertion timed
// after another one in the same process finds the allocator's free lists,
// the font caches and the processor's caches warmed by it, and 256 KB
// right after 2 MB ran three times as fast as in a fresh process. The two
// sizes take turns over the rounds; the row gives the median of their
// ratios round by round.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "bench_fixture.h"
#include "bench_summary.h"
#include "sprites_ext/textedit/sprite_text_edit.h"

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 800;
constexpr size_t kLongBytes = size_t{2} << 20;
constexpr size_t kShortBytes = size_t{256} << 10;
constexpr double kGoal = 10.0;
constexpr int kRounds = 9;

std::string Words(size_t bytes) {
    std::string out;
    while (out.size() < bytes) out += "plain words run along the line and wrap at the edge ";
    return out;
}

// The forked process's scratch folder, removed before it ends.
std::string& TheHome() {
    static std::string home;
    return home;
}

// In the forked process: the seconds one insertion of the text takes, with
// its line count; negative when it could not be made.
double InsertOnce(const std::string& text, int64_t* lines) {
    auto* w = new bench::CanvasWorld();
    const bool made = w->Create("text-edit-insert-bench", kWidth, kHeight);
    TheHome() = w->home;
    if (!made) return -1;
    CBaseSprite* root = CBaseSprite::Create(&w->state);
    root->SetRect(0, 0, kWidth, kHeight);
    auto* edit = static_cast<CSpriteTextEdit*>(CSpriteTextEdit::Create(&w->state));
    root->AddChild(edit);
    edit->SetRect(0, 0, kWidth, kHeight);
    edit->SetProperty("font-size", "16", 0);
    edit->PropertySettingFinished();
    edit->ReplaceDocument("ab");
    const auto start = std::chrono::steady_clock::now();
    const int taken = edit->InsertText(text.c_str());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto* node = static_cast<const CTTNode*>(edit->GetRoot()->m_firstChild);
    *lines = node ? node->GetLineCount() : 0;
    return taken == 1 ? seconds : -1;
}

// One insertion in a fresh process: its seconds, negative on failure.
double TimedInFreshProcess(const std::string& text, int64_t* lines) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -1;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return -1;
    }
    if (pid == 0) {
        close(pipeEnds[0]);
        double answer[2] = {-1, 0};
        int64_t made = 0;
        answer[0] = InsertOnce(text, &made);
        answer[1] = static_cast<double>(made);
        std::error_code ignored;
        std::filesystem::remove_all(TheHome(), ignored);
        const ssize_t written = write(pipeEnds[1], answer, sizeof answer);
        // Nothing of the process's teardown is measured or needed.
        _exit(written == static_cast<ssize_t>(sizeof answer) ? 0 : 1);
    }
    close(pipeEnds[1]);
    double answer[2] = {-1, 0};
    size_t got = 0;
    while (got < sizeof answer) {
        const ssize_t n =
            read(pipeEnds[0], reinterpret_cast<char*>(answer) + got, sizeof answer - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (got != sizeof answer || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    *lines = static_cast<int64_t>(answer[1]);
    return answer[0];
}

}  // namespace

int main() {
    const std::string longText = Words(kLongBytes);
    const std::string shortText = Words(kShortBytes);
    int64_t longLines = 0, shortLines = 0;
    bench::SideBySide side;
    side.AddTimed("insert 2 MB",
                  [&](int64_t) { return TimedInFreshProcess(longText, &longLines); });
    side.AddTimed("insert 256 KB",
                  [&](int64_t) { return TimedInFreshProcess(shortText, &shortLines); });
    const bool ok = side.Run(kRounds);
    side.Print();
    std::printf("lines: 2 MB %lld, 256 KB %lld\n", static_cast<long long>(longLines),
                static_cast<long long>(shortLines));
    side.TimeRatioRow("text edit insert 2 MB / 256 KB", "insert 2 MB", "insert 256 KB", kGoal);
    return ok ? 0 : 1;
}
