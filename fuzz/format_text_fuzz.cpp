// fuzz-layer: sprites
// Formatted text as pages, servers and users hand it over: the input after
// three setting bytes is UTF-16 units (little-endian) of markup, parsed,
// laid out, hit-tested, cut by RemoveRunAt and drawn on a small software
// canvas with a stand-in for the shell's fonts (simple known metrics). The
// same bytes are read as an emoticon table and the units go through both
// face conversions. Nothing may read or write out of bounds.
//
// Setting bytes: 0 flags (multi-line, password, markup, right-anchored,
// shadow, selection, caret on, show last); 1 the width; 2 the line limit
// (0: none) in its low nibble and the scroll offset in its high nibble.
#include <cstddef>
#include <cstdint>
#include <string>

#include "graphics/canvas/canvas.h"
#include "graphics/core/engine_state.h"
#include "graphics/device/gfx_device.h"
#include "graphics/face/face_image_pool.h"
#include "graphics/face/face_tags.h"
#include "graphics/font/font_pool.h"
#include "graphics/pixmap/pixmap_pool.h"
#include "platform/base/mem.h"
#include "platform/port/objc_bridge.h"
#include "sprites/base/base_sprite.h"
#include "sprites/text_layout/format_text.h"

namespace {

constexpr int kCanvasW = 48;
constexpr int kCanvasH = 32;

struct FakeFont {
    int size;
};

void* FontCreate(int size, const char*) {
    return new FakeFont{size};
}
void FontRelease(void* font) {
    delete static_cast<FakeFont*>(font);
}
int TextWidth(void* font, const char16_t* text, int count) {
    const int size = font ? static_cast<FakeFont*>(font)->size : 12;
    int w = 0;
    for (int i = 0; i < count; ++i) {
        if (text[i] == u'\n') continue;
        w += text[i] == u'i' ? 2 : (text[i] >= 0x2E80 ? size : size / 2);
    }
    return w;
}
int TextHeight(void* font, const char16_t*, int) {
    return (font ? static_cast<FakeFont*>(font)->size : 12) + 4;
}
// Full coverage over the text's box.
uint8_t* DrawTextBitmap(const char*, int64_t width, int64_t height, void*) {
    if (width < 1 || height < 1) return nullptr;
    const int64_t stride = (width + 3) & ~int64_t{3};
    auto* image = static_cast<uint8_t*>(Mem_Calloc(static_cast<uint64_t>(stride * height), 1));
    if (image) Mem_Set(image, 0xFF, static_cast<uint64_t>(stride * height));
    return image;
}
int FontScale() {
    return 72;
}

void InstallFakeFonts() {
    ObjCBridge table = ObjC();
    table.FontCreate = FontCreate;
    table.FontRelease = FontRelease;
    table.GetTextWidth = TextWidth;
    table.GetTextHeight = TextHeight;
    table.DrawTextBitmap = DrawTextBitmap;
    table.GetFontScale = FontScale;
    ObjC_Install(table);
}

const char kTable[] =
    "0xf0,0x9f,0x98,0x8a;smile\n0x26,0x3a,0x0,0x0;sun\n0xd8,0x3d,0xde,0x04;grin\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    static CEngineState state;
    static bool ready = [] {
        InstallFakeFonts();
        state.m_pixmapPool = new CPixmapPool(&state);
        state.m_fontPool = new CFontPool(nullptr);
        state.m_screenRect = CanvasRect{0, 0, kCanvasW, kCanvasH};
        return true;
    }();
    (void)ready;
    static CCanvas* canvas = [] {
        auto* c = new CCanvas(&state);
        c->Create(kCanvasW, kCanvasH, kDeviceModeSoftware);
        return c;
    }();

    const uint8_t flags = data[0];
    const int64_t width = data[1];
    const uint64_t lineLimit = data[2] & 0xF;
    const int64_t scroll = data[2] >> 4;
    std::u16string units;
    for (size_t i = 3; i + 1 < size; i += 2)
        units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));

    // The same bytes as an emoticon table, and both face conversions.
    CFaceImagePool faces(&state);
    faces.LoadText(kTable, sizeof(kTable) - 1);
    faces.LoadText(reinterpret_cast<const char*>(data + 3), static_cast<int64_t>(size - 3));
    WChar* tagged = FaceTags_FromText(units.c_str(), &faces);
    Mem_Free(FaceTags_ToText(units.c_str(), &faces));
    if (tagged) Mem_Free(FaceTags_ToText(tagged, &faces));

    CBaseSprite* owner = CBaseSprite::Create(&state);
    owner->SetRect(0, 0, kCanvasW, kCanvasH);
    {
        CFormatText text(owner, 0xFF000000);
        text.m_multiLine = flags & 1;
        text.m_password = (flags >> 1) & 1;
        text.m_markup = !((flags >> 2) & 1);
        text.m_rightAnchored = (flags >> 3) & 1;
        text.m_shadow = (flags >> 4) & 1;
        text.m_shadowX = 1;
        text.m_shadowY = 1;
        text.m_caretOn = (flags >> 6) & 1;
        text.m_showLast = (flags >> 7) & 1;
        if (lineLimit) text.m_lineLimit = lineLimit;
        text.m_scrollOffset = scroll;
        text.SetFont(state.m_fontPool->GetFont(u"Sans", 10, 0, 0, 0));
        text.SetText(tagged ? tagged : units.c_str());
        text.Layout(width, 14);
        if ((flags >> 5) & 1) {
            text.EnableSelection(1);
            text.SetSelection(scroll, scroll + width / 8);
        }
        const int64_t length = text.GetDisplayLength();
        const int64_t sourceLength = static_cast<int64_t>(units.size());
        for (int64_t probe = 0; probe < 6; ++probe) {
            int64_t source = 0;
            const int64_t px = probe * width / 4 - 5;
            const int64_t py = probe * 9 - 3;
            const int64_t index = text.HitTest(0, 0, px, py, &source);
            int64_t x = 0, y = 0, h = 0;
            text.GetCharPos(index, &x, &y, &h);
            text.GetCharPos(probe * length / 4, &x, &y, &h);
            text.TouchNode(0, 0, px, py, probe & 1 ? kFormatTouchUp : kFormatTouchDown);
            int64_t status = 0;
            Mem_Free(text.RemoveRunAt(probe * (sourceLength + 1) / 5, &status));
            Mem_Free(text.RemoveRunAt(source + 1, &status));
        }
        canvas->ResetClip();
        text.Draw(canvas, 1, 1, width, 14, (flags & 0x40) ? length / 2 : -1, sourceLength / 2);
        canvas->SetClip(0, 10, kCanvasW, 8);
        text.Draw(canvas, 0, -20, width, 14, length, sourceLength);
        Mem_Free(text.GetSelectedText());
        CFormatText copy(text);
        copy.Draw(canvas, 2, 2, width, 14, 0, 0);
        text.BlinkCaret(1000);
    }
    Mem_Free(tagged);
    delete owner;
    state.m_pixmapPool->Clear();
    return 0;
}
