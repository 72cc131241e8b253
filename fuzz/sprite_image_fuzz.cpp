// fuzz-layer: sprites
// Image attributes as pages hand them over, then a paint: the first byte
// picks a row of the image's attribute table (or, past the end, the text up
// to the first ':' is the name), the second byte the style and the apply
// flag, and the rest is the value. The picture is an inline PNG, so every
// style, inset, source rectangle, rotation, reflection and sight setting is
// drawn on a small software canvas. Nothing may read or write out of bounds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "graphics/bitmap/bitmap.h"
#include "graphics/canvas/canvas.h"
#include "graphics/codec/png_codec.h"
#include "graphics/core/engine_state.h"
#include "graphics/device/gfx_device.h"
#include "graphics/pixmap/pixmap_pool.h"
#include "platform/base/mem.h"
#include "platform/text/base64.h"
#include "sprites/image/sprite_image.h"

namespace {

const char* const kStyles[] = {"normal", "maxsize", "autosize", "minsize",
                               "tile",   "center",  "sudoku-auto", "sudoku-tile"};

// "data:image/png;base64," and a 6 x 5 picture.
std::string InlinePicture() {
    Bitmap* b = Bitmap_CreateWithDepth(6, 5, 32);
    Bitmap_Fill(b, 0xFF4080C0, kBitmapFillColor | kBitmapFillAlpha);
    uint8_t* png = nullptr;
    int64_t size = 0;
    Png_EncodeMemory(b, &png, &size);
    Bitmap_Destroy(b);
    char* text = Base64_Encode(png, size);
    std::string out = std::string("data:image/png;base64,") + (text ? text : "");
    Mem_Free(text);
    Mem_Free(png);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static CEngineState state;
    static const std::string picture = InlinePicture();
    static CCanvas* canvas = [] {
        auto* c = new CCanvas(&state);
        c->Create(32, 24, kDeviceModeSoftware);
        return c;
    }();
    if (!state.m_pixmapPool) state.m_pixmapPool = new CPixmapPool(&state);
    state.m_screenRect = CanvasRect{0, 0, 32, 24};

    int rows = 0;
    while (CSpriteImage::kPropertyTable[rows].name) ++rows;
    std::string value(reinterpret_cast<const char*>(data + 2), size - 2);
    std::string name;
    if (data[0] < rows) {
        name = CSpriteImage::kPropertyTable[data[0]].name;
    } else {
        const size_t colon = value.find(':');
        name = value.substr(0, colon);
        value = colon == std::string::npos ? "" : value.substr(colon + 1);
    }
    const int apply = data[1] & 1;

    CBaseSprite* page = CBaseSprite::Create(&state);
    page->SetRect(0, 0, 32, 24);
    auto* image = static_cast<CSpriteImage*>(CSpriteImage::Create(&state));
    page->AddChild(image);
    image->SetRect(4, 3, 20, 16);
    image->SetProperty("style", kStyles[(data[1] >> 1) & 7], 0);
    if (data[1] & 0x10) image->SetProperty("sight", "true", 0);
    image->SetProperty("src", picture.c_str(), 0);
    image->SetProperty(name.c_str(), value.c_str(), apply);
    page->OnDraw(canvas);
    image->OnTick(1000);
    page->OnDraw(canvas);
    SpritePropertyValue size2 = image->GetProperty("src_size", 0);
    (void)size2;
    delete image->Clone();
    delete page;
    state.m_pixmapPool->Clear();
    return 0;
}
