// bench-layer: shell
// Drawing one 480 x 800 screen of a rich-text editor on headless GL ES with
// the shell's fonts: a 200 KB tagged document scrolled to its middle
// against a 2 KB one at its top, in the same run. Both fill the screen
// (styles, colours, links, quotes, rules and paragraphs); the laid-out
// document is only drawn, nothing measured again, and pieces outside the
// clip are passed over, so the long document may take at most twice as
// long. The two documents take turns, screen by screen, so both see the
// same load of the machine (each screen is drawn once untimed before its
// timing, so the other document's texts are out of the way); the summary
// gives the median of their ratios round by round. The heap is kept steady
// (see bench::SteadyHeap), or the driver's buffers decide the times.
#include <GLES/gl.h>

#include <cstdio>
#include <cstdlib>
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

// A text editor on its own root holding the document, scrolled to the given
// share of its overflow.
struct Screen {
    CBaseSprite* root = nullptr;
    CSpriteTextEdit* edit = nullptr;

    Screen(World& w, size_t bytes, int64_t share) {
        root = CBaseSprite::Create(&w.state);
        root->SetRect(0, 0, kWidth, kHeight);
        edit = static_cast<CSpriteTextEdit*>(CSpriteTextEdit::Create(&w.state));
        root->AddChild(edit);
        edit->SetRect(0, 0, kWidth, kHeight);
        edit->SetProperty("font-size", "16", 0);
        edit->SetProperty("line-height", "24", 0);
        edit->SetProperty("text", Document(bytes).c_str(), 0);
        edit->PropertySettingFinished();
        const int64_t overflow = edit->m_contentHeight - kHeight;
        edit->m_scrollY = overflow > 0 ? -overflow * share / 100 : 0;
    }
    ~Screen() { delete root; }

    void Draw(World& w) const {
        w.canvas->ResetClip();
        w.canvas->FillRect(0, 0, kWidth, kHeight, 0xFFFFFFFF);
        CBaseSprite::DrawThroughProtocol(root, w.canvas);
        glFinish();
    }
};

}  // namespace

int main() {
    bench::SteadyHeap();
    World& w = *TheWorld();
    if (!w.ok) {
        std::fprintf(stderr, "rich_text_bench: no headless GL\n");
        return 1;
    }
    const Screen longScreen(w, kLongBytes, 50), shortScreen(w, kShortBytes, 0);
    std::printf("long document: %zu KB, content height %lld; short: %zu KB, %lld\n\n",
                kLongBytes / 1024, static_cast<long long>(longScreen.edit->m_contentHeight),
                kShortBytes / 1024, static_cast<long long>(shortScreen.edit->m_contentHeight));
    bench::SideBySide side;
    for (const Screen* screen : {&longScreen, &shortScreen}) {
        side.Add(
            screen == &longScreen ? "long document" : "short document",
            [&w, screen](int64_t n) {
                for (int64_t i = 0; i < n; ++i) screen->Draw(w);
                return true;
            },
            1, [&w, screen] { screen->Draw(w); });
    }
    side.Run(31, 0.05);
    side.Print();
    side.TimeRatioRow("rich text, screen of a 200 KB / 2 KB document", "long document",
                      "short document", kGoal);
    return 0;
}
