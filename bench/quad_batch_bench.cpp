// bench-layer: shell
// Textured quads on GL: a screen of 1,000 copies of one 20 x 20 icon, and of
// 1,000 labels showing one text, drawn through the device as pages draw
// them. Runs of quads of one texture go to GL as one vertex array; the peer
// is the same drawing with every quad sent on its own (a flush after each
// call gives exactly the commands of one draw per quad). Each frame ends
// with the GL work finished.
//
// Before any timing, one frame of each way is read back from a cleared
// screen: the two pictures must be the same, and not empty.
//
// The two ways of a row take turns frame by frame over the rounds, after
// one untimed frame of each: the first frames of a way pay for the GL
// driver building its shader variants and for cold caches, which timed
// first and apart once made the runs look slower than single draws.
#include <GLES/gl.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench_fixture.h"
#include "bench_summary.h"
#include "graphics/bitmap/bitmap.h"
#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"
#include "graphics/font/font.h"
#include "graphics/gl/gl_quad_batch.h"

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 800;
constexpr int kCopies = 1000;
constexpr int kIcon = 20;

struct World : bench::CanvasWorld {
    CCanvas* canvas = nullptr;
    Bitmap* icon = nullptr;
    PlatformFont* font = nullptr;
    bool ok = false;
};

World* TheWorld() {
    static World* world = [] {
        auto* w = new World();
        if (!w->Create("quad-batch-bench", kWidth, kHeight)) return w;
        w->canvas = w->NewCanvas(kDeviceModeGL);
        w->icon = Bitmap_CreateWithDepth(kIcon, kIcon, 32);
        w->font = Font_Create(u"Sans", 12, 0);
        if (!w->canvas || !w->icon || !w->font) return w;
        // A round badge: opaque inside, soft at its rim.
        auto* px = reinterpret_cast<uint32_t*>(w->icon->pixels);
        for (int y = 0; y < kIcon; ++y) {
            for (int x = 0; x < kIcon; ++x) {
                const int dx = 2 * x - kIcon + 1, dy = 2 * y - kIcon + 1;
                const int d2 = dx * dx + dy * dy;
                const uint32_t a = d2 < 300 ? 255 : d2 < 400 ? 128 : 0;
                px[y * kIcon + x] = a << 24 | (a * 3 / 4) << 16 | (a / 2) << 8 | a / 4;
            }
        }
        Device_SetFont(w->canvas->GetDevice(), w->font);
        w->ok = true;
        return w;
    }();
    return world;
}

// One screen of icons: runs drawn together, or each quad sent on its own.
void DrawIcons(World* w, bool together) {
    GfxDevice* d = w->canvas->GetDevice();
    for (int i = 0; i < kCopies; ++i) {
        Device_DrawBitmap(d, (i % 24) * kIcon, (i / 24) * kIcon, w->icon, 0, 0, kIcon, kIcon);
        if (!together) GLDevice_FlushQuads();
    }
    GLDevice_FlushQuads();
    glFinish();
}

void DrawLabels(World* w, bool together) {
    GfxDevice* d = w->canvas->GetDevice();
    Device_SetTextColor(d, 0x20E0FF);
    for (int i = 0; i < kCopies; ++i) {
        Device_DrawText(d, (i % 12) * 40, (i / 12) * 9, u"Buy 12", -1, 0);
        if (!together) GLDevice_FlushQuads();
    }
    GLDevice_FlushQuads();
    glFinish();
}

// The screen after one frame drawn one way, from a cleared screen.
std::vector<uint8_t> Picture(World* w, void (*draw)(World*, bool), bool together) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    draw(w, together);
    std::vector<uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

// Whether the two ways draw the same pixels, and drew anything at all: a
// batch that dropped or misplaced quads must not get a speed.
bool SamePicture(World* w, void (*draw)(World*, bool), const char* what) {
    const std::vector<uint8_t> runs = Picture(w, draw, true), single = Picture(w, draw, false);
    size_t lit = 0, differing = 0;
    for (size_t i = 0; i < runs.size(); i += 4) {
        lit += runs[i] || runs[i + 1] || runs[i + 2];
        differing += runs[i] != single[i] || runs[i + 1] != single[i + 1] ||
                     runs[i + 2] != single[i + 2];
    }
    if (lit > 0 && differing == 0) return true;
    std::printf("%s: %zu pixels drawn by the runs, %zu differ from one draw per quad\n", what, lit,
                differing);
    return false;
}

constexpr int kRounds = 15;
constexpr double kMinSeconds = 0.05;

}  // namespace

int main() {
    World* w = TheWorld();
    if (!w->ok) {
        std::fprintf(stderr, "quad_batch_bench: no headless GL\n");
        return 1;
    }
    auto frames = [w](void (*draw)(World*, bool), bool together) {
        return [w, draw, together](int64_t n) {
            for (int64_t i = 0; i < n; ++i) draw(w, together);
            return true;
        };
    };
    // The driver's first frames of each way, before any timing: otherwise
    // the slow first one leaves that way measured one frame at a time.
    for (bool together : {true, false}) {
        DrawIcons(w, together);
        DrawLabels(w, together);
    }
    // Both ways must give the same picture before either is timed.
    const bool iconsSame = SamePicture(w, DrawIcons, "icons");
    const bool labelsSame = SamePicture(w, DrawLabels, "labels");
    if (!iconsSame)
        bench::DifferentOutputRow("1,000 icons of one bitmap, runs vs one draw per quad", "pixels");
    if (!labelsSame)
        bench::DifferentOutputRow("1,000 labels of one text, runs vs one draw per quad", "pixels");
    if (!iconsSame || !labelsSame) return 1;
    bench::SideBySide icons;
    icons.Add("icons, runs", frames(DrawIcons, true));
    icons.Add("icons, one draw per quad", frames(DrawIcons, false));
    bench::SideBySide labels;
    labels.Add("labels, runs", frames(DrawLabels, true));
    labels.Add("labels, one draw per quad", frames(DrawLabels, false));
    const bool ok = icons.Run(kRounds, kMinSeconds) && labels.Run(kRounds, kMinSeconds);
    icons.Print();
    labels.Print();
    icons.SpeedRow("1,000 icons of one bitmap, runs vs one draw per quad", "icons, runs",
                   "icons, one draw per quad", 1.0);
    labels.SpeedRow("1,000 labels of one text, runs vs one draw per quad", "labels, runs",
                    "labels, one draw per quad", 1.0);
    return ok ? 0 : 1;
}
