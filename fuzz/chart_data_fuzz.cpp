// fuzz-layer: sprites_ext
// List texts as pages hand them to the charts: the input is split at 0x0A
// into the line and bar chart's "chart-data", "x-axis", "y-axis" and
// "averageline" and the scrolling bar chart's "chart-data"; the first byte
// picks the styles, modes and sizes. Then the value axis is built, both
// charts are laid out, drawn on a small software canvas (with an inline bar
// picture) and touched. Nothing may read or write out of bounds, divide by
// zero or convert a number that does not fit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "graphics/canvas/canvas.h"
#include "graphics/codec/png_codec.h"
#include "graphics/core/engine_state.h"
#include "graphics/device/gfx_device.h"
#include "graphics/pixmap/pixmap_pool.h"
#include "platform/base/mem.h"
#include "platform/text/base64.h"
#include "sprites_ext/bar_line_chart/sprite_chart1.h"
#include "sprites_ext/scrolling_bar_chart/sprite_chart1b.h"

namespace {

// "data:image/png;base64," and a 3 x 12 picture, with two cap heights.
std::string InlinePicture() {
    Bitmap* b = Bitmap_CreateWithDepth(3, 12, 32);
    Bitmap_Fill(b, 0xFF4080C0, kBitmapFillColor | kBitmapFillAlpha);
    uint8_t* png = nullptr;
    int64_t size = 0;
    Png_EncodeMemory(b, &png, &size);
    Bitmap_Destroy(b);
    char* text = Base64_Encode(png, size);
    std::string out = std::string("data:image/png;base64,") + (text ? text : "") + ",3,5";
    Mem_Free(text);
    Mem_Free(png);
    return out;
}

std::vector<std::string> Split(const uint8_t* data, size_t size) {
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n' && parts.size() < 5)
            parts.emplace_back();
        else
            parts.back().push_back(static_cast<char>(data[i]));
    }
    parts.resize(5);
    return parts;
}

void Touch(CBaseSprite* root, int64_t x1, int64_t x2, int64_t y) {
    root->OnMouseDown(x1, y);
    root->OnMouseMove((x1 + x2) / 2, y);
    root->OnMouseMove(x2, y + 3);
    root->OnMouseUp(x2, y + 3);
    for (uint32_t t = 1; t <= 3; ++t) root->OnTick(t * 40);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static CEngineState state;
    static const std::string picture = InlinePicture();
    static CCanvas* canvas = [] {
        auto* c = new CCanvas(&state);
        c->Create(96, 64, kDeviceModeSoftware);
        return c;
    }();
    if (!state.m_pixmapPool) state.m_pixmapPool = new CPixmapPool(&state);
    const uint8_t flags = data[0];
    state.m_screenRect = (flags & 0x40) ? CanvasRect{0, 0, 96, 64} : CanvasRect{0, 0, 64, 96};
    const std::vector<std::string> parts = Split(data + 1, size - 1);

    CBaseSprite* root = CBaseSprite::Create(&state);
    root->SetRect(0, 0, 96, 64);
    const int64_t height = (flags & 0x80) ? 3 : 40;

    CBaseSprite* line = CSpriteChart1::Create(&state);
    root->AddChild(line);
    line->SetRect(0, 0, 96, height);
    line->SetProperty("style", (flags & 1) ? "line" : "bar", 0);
    line->SetProperty("y-style", (flags & 2) ? "log" : "linear", 0);
    line->SetProperty("chart-data", parts[0].c_str(), 0);
    line->SetProperty("x-axis", parts[1].c_str(), 0);
    line->SetProperty("y-axis", parts[2].c_str(), 0);
    line->SetProperty("averageline", parts[3].c_str(), 0);
    line->SetProperty("color", "#3070D0", 0);
    line->SetProperty("grid-line-color", "#C0C0C0", 0);
    line->SetProperty("fill-alpha", "90", 0);
    line->SetProperty("x-unit", "x", 0);
    if (flags & 4) line->SetProperty("src", picture.c_str(), 0);
    if (flags & 8) line->SetProperty("indicator", picture.c_str(), 0);
    if (flags & 16) line->SetProperty("cell-bar", "7,3", 0);
    static_cast<CSpriteChart1*>(line)->BuildValueAxis();

    CBaseSprite* bars = CSpriteChart1b::Create(&state);
    root->AddChild(bars);
    bars->SetRect(0, 40, 96, 24);
    bars->SetProperty("mode-clip", (flags & 32) ? "1" : "0", 0);
    bars->SetProperty("mode-zip", (flags & 16) ? "1" : "0", 0);
    bars->SetProperty("chart-data", parts[4].c_str(), 0);
    bars->SetProperty("cell-bar", (flags & 1) ? "3,2" : "0,0", 0);
    bars->SetProperty("clamp-size", "4,6", 0);
    bars->SetProperty("touch-area", "30", 0);
    bars->SetProperty("img-clamp-left", picture.c_str(), 0);
    bars->SetProperty("img-clamp-right", picture.c_str(), 0);
    bars->SetProperty("img-indicator-top", picture.c_str(), 0);
    bars->SetProperty("indicator-bar", "3,3", 0);
    if (flags & 4) bars->SetProperty("img-normal", picture.c_str(), 0);

    canvas->ResetClip();
    CBaseSprite::DrawThroughProtocol(root, canvas);
    Touch(root, 90, 5, 20);
    Touch(root, 50, 70, 50);
    Touch(root, 2, 94, 58);
    CBaseSprite::DrawThroughProtocol(root, canvas);
    delete root;
    return 0;
}
