// bench-layer: shell
// Forty labels of 200 letters, each in a box of 480 x 100 stacked 20 pixels
// apart on a 480 x 800 software screen, drawn as a frame draws them: at
// 4096 pixels (a line tens of megapixels large, of which each box shows a
// few rows) against the control, the same labels at 20 pixels. The software
// device makes every label's picture at every frame, so its frames are the
// text work of a frame with nothing kept: goal 4096 / 20 <= 4. The GL device
// keeps the pictures, so its frames draw from the cache, each ended as a
// shown frame is (the driver has drawn it): goal 4096 / 20 <= 2, where
// pictures of the huge labels that push each other out of the cache are
// made again at every frame. The sizes are measured in turns, many frames
// per timing.
#include <cstdio>
#include <string>
#include <vector>

#include "bench_fixture.h"
#include "bench_summary.h"
#include "graphics/device/gfx_device.h"
#include "graphics/font/font.h"
#include "graphics/gl/gl_quad_batch.h"

#include <GLES/gl.h>

namespace {

constexpr int kW = 480, kH = 800;
constexpr int kLabels = 40;

struct Labels {
    PlatformFont* font = nullptr;
    int64_t lineHeight = 0;
    std::vector<std::u16string> texts;
};

// One frame of the labels, vertically centred in their boxes as a label
// with v-align center draws them.
bool Frame(GfxDevice* device, const Labels& labels) {
    Device_SetFont(device, labels.font);
    Device_SetTextColor(device, 0xFFFFFFFF);
    for (int i = 0; i < kLabels; ++i) {
        const int top = i * 20;
        Device_SetClipRect(device, 0, top, kW, 100);
        const int64_t y = top + (100 - labels.lineHeight) / 2;
        Device_DrawText(device, 0, static_cast<int32_t>(y), labels.texts[i].c_str(), -1, 0);
    }
    Device_ResetClipRect(device);
    if (Device_GetMode(device) == kDeviceModeGL) {
        GLDevice_FlushQuads();
        glFinish();
    }
    return true;
}

}  // namespace

int main() {
    // Kept for the whole process, as the world of every drawing benchmark is.
    static bench::CanvasWorld* world = new bench::CanvasWorld();
    if (!world->Create("large-text-bench", kW, kH)) {
        std::fprintf(stderr, "large_text_bench: no headless screen\n");
        return 1;
    }
    GfxDevice* device = Device_Create(kW, kH, kDeviceModeSoftware);
    GfxDevice* gl = Device_Create(kW, kH, kDeviceModeGL);
    Labels ordinary, huge;
    ordinary.font = Font_Create(u"Sans", 20, 0);
    huge.font = Font_Create(u"Sans", 4096, 0);
    if (!device || !gl || !ordinary.font || !huge.font) {
        std::fprintf(stderr, "large_text_bench: no device or fonts\n");
        return 1;
    }
    for (Labels* labels : {&ordinary, &huge}) {
        labels->lineHeight = Font_LineHeight(labels->font);
        for (int i = 0; i < kLabels; ++i) {
            std::u16string text;
            for (int c = 0; c < 200; ++c) text += static_cast<char16_t>(u'A' + (i + c) % 26);
            labels->texts.push_back(text);
        }
    }
    bench::SideBySide side;
    side.Add("frame of 40 labels, 20 px", [&](int64_t n) {
        for (int64_t k = 0; k < n; ++k) Frame(device, ordinary);
        return true;
    });
    side.Add("frame of 40 labels, 4096 px", [&](int64_t n) {
        for (int64_t k = 0; k < n; ++k) Frame(device, huge);
        return true;
    });
    side.Add("GL frame of 40 labels, 20 px", [&](int64_t n) {
        for (int64_t k = 0; k < n; ++k) Frame(gl, ordinary);
        return true;
    });
    side.Add("GL frame of 40 labels, 4096 px", [&](int64_t n) {
        for (int64_t k = 0; k < n; ++k) Frame(gl, huge);
        return true;
    });
    const bool ok = side.Run(11, 0.05);
    side.Print();
    side.TimeRatioRow("label frame, 4096 / 20 px", "frame of 40 labels, 4096 px",
                      "frame of 40 labels, 20 px", 4.0);
    side.TimeRatioRow("GL label frame, 4096 / 20 px", "GL frame of 40 labels, 4096 px",
                      "GL frame of 40 labels, 20 px", 2.0);
    Device_Free(gl);
    Device_Free(device);
    Font_Free(ordinary.font);
    Font_Free(huge.font);
    world->screen.Destroy();
    return ok ? 0 : 1;
}
