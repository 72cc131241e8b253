// bench-layer: shell
// Frame time of a panorama page opening its left panel at 480 x 800, on
// headless GL ES and on the software device: the centre fold (a snapshot of
// the content when the slide starts, then 8 frames folding it) against the
// same page opening flat, in the same run. The fold draws from its one
// snapshot instead of the live content, so its frames should cost at most
// 1.5 x the flat ones; the snapshot alone should take at most 1/20 of the
// 600 ms guard that gives the fold up (30 ms). On each device the flat
// opening, the fold opening and the snapshot take turns, so all three see
// the same load of the machine; the page is drawn closed, untimed, before
// each. The openings are compared by the median of their ratios round by
// round, the snapshot by its fastest time. The heap is kept steady (see
// bench::SteadyHeap): the snapshot's and the driver's buffers are then
// reused as a running application reuses them. The summary gives the ratios.
#include <GLES/gl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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

// A page of the fold kind on a device, and the state it draws with.
struct Subject {
    World* world = nullptr;
    bool gl = false;
    Page page;
    uint32_t now = 1000;

    Subject(World& w, bool onGl, const char* fold) : world(&w), gl(onGl) {
        Use();
        page = MakePage(&w.state, fold);
    }
    ~Subject() {
        world->state.m_pageRoot = nullptr;
        world->state.m_canvas = nullptr;
        delete page.root;
    }
    CCanvas* Canvas() const { return gl ? world->gl : world->soft; }
    void Use() {
        world->state.m_canvas = Canvas();
        world->state.m_glMode = gl ? 1 : 0;
        world->state.m_pageRoot = page.root;
    }
    // Shown closed, untimed, before each timing.
    void Show() {
        Use();
        DrawFrame(Canvas(), page.root, gl);
    }
    // The slide's first move (which takes the snapshot when the page folds),
    // then the frames of ticks and drawing.
    bool Open() {
        page.item->ShowNavigation(1);
        for (int frame = 0; frame < CSpritePanoramaItem::kOpenSteps; ++frame) {
            page.item->OnTick(now += 16);
            DrawFrame(Canvas(), page.root, gl);
        }
        return true;
    }
    void Close() {
        page.item->ResetNavigation(0);
        page.item->FreeCache();
    }
    // The snapshot alone: the first pixel of a slide off the closed page.
    bool Snapshot() {
        page.item->MoveBy(1);
        if (gl) glFinish();
        return true;
    }
    void Unmove() {
        page.item->MoveBy(-1);
        page.item->FreeCache();
    }
};

}  // namespace

int main() {
    bench::SteadyHeap();
    World& w = *TheWorld();
    if (!w.ok) {
        std::fprintf(stderr, "panorama_fold_bench: no headless GL\n");
        return 1;
    }
    for (const bool gl : {false, true}) {
        const std::string device = gl ? "GL" : "software";
        Subject flat(w, gl, "false"), fold(w, gl, "center"), still(w, gl, "center");
        bench::SideBySide side;
        side.Add(
            "flat opening, " + device, [&](int64_t) { return flat.Open(); }, 1,
            [&] { flat.Show(); }, [&] { flat.Close(); });
        side.Add(
            "centre fold opening, " + device, [&](int64_t) { return fold.Open(); }, 1,
            [&] { fold.Show(); }, [&] { fold.Close(); });
        side.Add(
            "centre fold snapshot, " + device, [&](int64_t) { return still.Snapshot(); }, 1,
            [&] { still.Show(); }, [&] { still.Unmove(); });
        side.Run(60);
        side.Print();
        // The two openings draw the same number of frames: the ratio of the
        // openings is the ratio of their frames.
        side.TimeRatioRow("panorama opening, centre fold / flat, " + device,
                          "centre fold opening, " + device, "flat opening, " + device, 1.5);
        bench::TimeLimitRow("panorama centre fold snapshot, " + device,
                            side.Best("centre fold snapshot, " + device), kGuardMs / 20.0 / 1000);
    }
    return 0;
}
