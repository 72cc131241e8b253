// bench-layer: shell
// Editing a text area of 64 KB with the shell's fonts, as a page that
// types into it or sets its text does: one edit replaces the text with one
// character changed (the text is copied, read for emoticons, parsed, charged
// and laid out again), and the next frame draws the area's screen of it on
// headless GL ES and on the software canvas. Then the common case, a short
// text of a line or two with a tag set again and again. The peer of each is
// the bare text layout the area holds, doing the same with the same text
// (its parse and layout, its draw), so a row shows what the element adds to
// its layout's work; the element may take at most 1.2 times its layout's
// time, with the long text as with the short one, where the element's own
// steps (reading for emoticons, copying, charging, keeping the old layout
// until the new one is taken) weigh most. The element and the bare layout
// take turns, round by round, so both see the same load of the machine.
#include <GLES/gl.h>

#include <cstdio>
#include <string>

#include "bench_fixture.h"
#include "bench_summary.h"
#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"
#include "platform/text/str.h"
#include "sprites/text_layout/format_text.h"
#include "sprites_ext/textarea/sprite_text_area.h"

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 800;
constexpr size_t kTextBytes = 64 * 1024;
constexpr int64_t kLineHeight = 24;
constexpr double kGoal = 1.2;

struct World : bench::CanvasWorld {
    CCanvas* gl = nullptr;
    CCanvas* soft = nullptr;
    bool ok = false;
};

World* TheWorld() {
    static World* world = [] {
        auto* w = new World();
        if (!w->Create("text-area-edit-bench", kWidth, kHeight)) return w;
        w->gl = w->NewCanvas(kDeviceModeGL);
        w->soft = w->NewCanvas(kDeviceModeSoftware);
        w->ok = w->gl && w->soft;
        return w;
    }();
    return world;
}

// Words with coloured and bold phrases and line breaks (a run and a tag
// every few words), the two versions of the text an edit goes between (one
// character apart, near the top so the changed line is on screen).
std::u16string Text(char16_t changed) {
    std::u16string out;
    for (int i = 0; out.size() < kTextBytes / sizeof(char16_t); ++i) {
        out += u"Plain words run along the line and wrap at the edge of the area, ";
        out += u"<C:FF2040>a coloured phrase<N> and <B>a bold one</B>. ";
        if (i % 5 == 4) out += u"<BR>";
    }
    out[10] = changed;
    return out;
}

// A line or two with a coloured word, one character apart.
std::u16string ShortText(char16_t changed) {
    std::u16string out = u"Short status text with a <C:FF2040>coloured<N> word, set again.";
    out[3] = changed;
    return out;
}

struct Area {
    CBaseSprite* root = nullptr;
    CSpriteTextArea* area = nullptr;

    explicit Area(World& w) {
        root = CBaseSprite::Create(&w.state);
        root->SetRect(0, 0, kWidth, kHeight);
        area = static_cast<CSpriteTextArea*>(CSpriteTextArea::Create(&w.state));
        root->AddChild(area);
        area->SetRect(0, 0, kWidth, kHeight);
        area->SetProperty("font-size", "16", 0);
        area->SetProperty("line-height", "24", 0);
        area->PropertySettingFinished();
        area->SetText(Text(u'x').c_str(), 1);
    }
    ~Area() { delete root; }
};

// The layout alone, set up as the area sets up its own.
struct Layout {
    CFormatText format{nullptr, 0xFF000000};
    explicit Layout(const Area& a) {
        format.SetFont(a.area->GetFont());
        format.SetText(Text(u'x').c_str());
        format.Layout(kWidth - 2, kLineHeight);
    }
};

void Frame(CCanvas* canvas) {
    canvas->ResetClip();
    canvas->FillRect(0, 0, kWidth, kHeight, 0xFFFFFFFF);
}

}  // namespace

int main() {
    bench::SteadyHeap();
    World& w = *TheWorld();
    if (!w.ok) {
        std::fprintf(stderr, "text_area_edit_bench: no headless GL\n");
        return 1;
    }
    Area a(w);
    Layout bare(a);
    const std::u16string texts[2] = {Text(u'y'), Text(u'x')};
    std::printf("text area: %lld lines, layout alone: %lld lines\n\n",
                static_cast<long long>(a.area->m_format.m_lineCount),
                static_cast<long long>(bare.format.m_lineCount));
    if (a.area->m_format.m_lineCount != bare.format.m_lineCount ||
        a.area->m_format.m_lineCount < 100) {
        bench::DifferentOutputRow("text area edit of 64 KB / its layout alone", "lines");
        return 1;
    }
    int turn = 0;
    bench::SideBySide edits;
    edits.Add("text area edit", [&](int64_t n) {
        for (int64_t i = 0; i < n; ++i) a.area->SetText(texts[turn++ & 1].c_str(), 1);
        return true;
    });
    edits.Add("layout alone: text and layout", [&](int64_t n) {
        for (int64_t i = 0; i < n; ++i) {
            bare.format.SetText(texts[turn++ & 1].c_str());
            bare.format.Layout(kWidth - 2, kLineHeight);
        }
        return true;
    });
    edits.Run(21, 0.05);
    edits.Print();
    edits.TimeRatioRow("text area edit of 64 KB / its layout alone", "text area edit",
                       "layout alone: text and layout", kGoal);

    for (CCanvas* canvas : {w.gl, w.soft}) {
        const std::string device = canvas == w.gl ? "GL" : "software";
        bench::SideBySide frames;
        // Each timing follows an edit, untimed: the frame after an edit.
        frames.Add(
            "text area frame, " + device,
            [&](int64_t n) {
                for (int64_t i = 0; i < n; ++i) {
                    Frame(canvas);
                    CBaseSprite::DrawThroughProtocol(a.root, canvas);
                }
                if (canvas == w.gl) glFinish();
                return true;
            },
            1, [&] { a.area->SetText(texts[turn++ & 1].c_str(), 1); });
        frames.Add(
            "layout alone: draw, " + device,
            [&](int64_t n) {
                for (int64_t i = 0; i < n; ++i) {
                    Frame(canvas);
                    bare.format.Draw(canvas, 1, 0, kWidth - 2, kLineHeight, -1, -1);
                }
                if (canvas == w.gl) glFinish();
                return true;
            },
            1, [&] {
                bare.format.SetText(texts[turn++ & 1].c_str());
                bare.format.Layout(kWidth - 2, kLineHeight);
            });
        frames.Run(21);
        frames.Print();
        frames.TimeRatioRow("text area next frame, " + device + " / its layout alone",
                            "text area frame, " + device, "layout alone: draw, " + device, kGoal);
    }

    const std::u16string shorts[2] = {ShortText(u'y'), ShortText(u'x')};
    bench::SideBySide sets;
    sets.Add("text area set of a short text", [&](int64_t n) {
        for (int64_t i = 0; i < n; ++i) a.area->SetText(shorts[turn++ & 1].c_str(), 1);
        return true;
    });
    sets.Add("layout alone: short text and layout", [&](int64_t n) {
        for (int64_t i = 0; i < n; ++i) {
            bare.format.SetText(shorts[turn++ & 1].c_str());
            bare.format.Layout(kWidth - 2, kLineHeight);
        }
        return true;
    });
    sets.Run(21, 0.05);
    sets.Print();
    sets.TimeRatioRow("text area set of a short text / its layout alone",
                      "text area set of a short text", "layout alone: short text and layout",
                      kGoal);
    return 0;
}
