// fuzz-layer: sprites_ext
// Rich text and lyrics as pages and servers hand them over. After one
// setting byte the input is split at 0x1E into a tagged document, a text to
// insert and a lyric text. The document goes through the rich-text
// editor's parser and comes back through its getter, which must read back
// to the same text; touches place a caret by a hit test, the second text is
// inserted there, and the editor lays out, scrolls, rolls and draws on a
// small software canvas. The lyric text is parsed into timed lines, fed
// times, dragged and drawn. Fonts are a stand-in for the shell's with
// simple known metrics. Nothing may read or write out of bounds, recurse
// without bound or divide by zero.
//
// Setting byte: bit 0 wrap, bit 1 edit model, bits 2-3 alignment, bit 4
// loop rolling, bit 5 a narrow editor, bit 6 a lyric without width, bit 7
// karaoke.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/canvas/canvas.h"
#include "graphics/core/engine_state.h"
#include "graphics/device/gfx_device.h"
#include "graphics/font/font_pool.h"
#include "graphics/pixmap/pixmap_pool.h"
#include "platform/base/mem.h"
#include "platform/port/objc_bridge.h"
#include "platform/time/clock.h"
#include "sprites/base/base_sprite.h"
#include "sprites_ext/lyric/sprite_lyric.h"
#include "sprites_ext/textedit/sprite_text_edit.h"

namespace {

constexpr int kCanvasW = 64;
constexpr int kCanvasH = 48;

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

std::vector<std::string> Split(const uint8_t* data, size_t size) {
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0x1E && parts.size() < 3)
            parts.emplace_back();
        else if (data[i] != 0)
            parts.back().push_back(static_cast<char>(data[i]));
    }
    parts.resize(3);
    return parts;
}

std::string Written(CSpriteTextEdit* edit) {
    SpritePropertyValue value = edit->GetProperty("text", 0);
    char* text = value.Utf8();
    std::string out = text ? text : "";
    Mem_Free(text);
    return out;
}

// The run's own clock: it moves only when the target says.
int64_t g_clockUs = int64_t{1700000000} * 1000000;
int64_t RunClock() {
    return g_clockUs;
}

void Drag(CBaseSprite* root, int64_t x, int64_t y1, int64_t y2, uint32_t* now) {
    root->OnMouseDown(x, y1);
    *now += 20;
    g_clockUs += 20000;
    root->OnTick(*now);
    root->OnMouseMove(x + 1, (y1 + y2) / 2);
    *now += 20;
    g_clockUs += 20000;
    root->OnTick(*now);
    root->OnMouseMove(x, y2);
    root->OnMouseUp(x, y2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static CEngineState state;
    static bool ready = [] {
        InstallFakeFonts();
        Sys_SetClock(RunClock);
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
    const std::vector<std::string> parts = Split(data + 1, size - 1);
    CBaseSprite* root = CBaseSprite::Create(&state);
    root->SetRect(0, 0, kCanvasW, kCanvasH);
    uint32_t now = 1000;

    auto* edit = static_cast<CSpriteTextEdit*>(CSpriteTextEdit::Create(&state));
    root->AddChild(edit);
    edit->SetRect(0, 0, (flags & 0x20) ? 9 : kCanvasW, 30);
    edit->SetProperty("wrap", (flags & 1) ? "1" : "0", 0);
    edit->SetProperty("model", (flags & 2) ? "edit" : "text", 0);
    const char* aligns[] = {"left", "center", "right", "left"};
    edit->SetProperty("h-align", aligns[(flags >> 2) & 3], 0);
    edit->SetProperty("v-align", aligns[(flags >> 2) & 3], 0);
    edit->SetProperty("roll", (flags & 0x10) ? "loop" : "auto", 0);
    edit->SetProperty("text", parts[0].c_str(), 0);
    edit->PropertySettingFinished();

    // The written document reads back as itself.
    const std::string written = Written(edit);
    edit->SetProperty("text", written.c_str(), 1);
    if (Written(edit) != written) std::abort();

    // A caret by a hit test, then the second text inserted there.
    for (int64_t probe = 0; probe < 4; ++probe) {
        const int64_t x = (probe * 23 + flags) % kCanvasW;
        const int64_t y = probe * 9 + 2;
        root->OnMouseDown(x, y);
        root->OnMouseUp(x, y);
        edit->InsertText(parts[1].c_str());
    }
    Written(edit);
    canvas->ResetClip();
    CBaseSprite::DrawThroughProtocol(root, canvas);
    Drag(root, 10, 40, 2, &now);
    for (int i = 0; i < 6; ++i) {
        now += 600;
        root->OnTick(now);
    }
    canvas->SetClip(0, 10, kCanvasW, 12);
    CBaseSprite::DrawThroughProtocol(root, canvas);
    CBaseSprite* copy = edit->Clone();
    delete copy;

    // The lyric text.
    auto* lyric = static_cast<CSpriteLyric*>(CSpriteLyric::Create(&state));
    root->AddChild(lyric);
    lyric->SetRect(0, 0, (flags & 0x40) ? 0 : kCanvasW, kCanvasH);
    lyric->SetProperty("font-step", "3", 0);
    lyric->SetProperty("h-align", "center", 0);
    lyric->SetProperty("step", (flags & 0x80) ? "1" : "0", 0);
    lyric->SetProperty("percent", "40", 0);
    lyric->SetProperty("text", parts[2].c_str(), 0);
    lyric->PropertySettingFinished();
    for (int64_t t : {int64_t{-1}, int64_t{0}, int64_t{5}, int64_t{65}, int64_t{100000}}) {
        lyric->SetCurTime(t);
        for (int i = 0; i < 3; ++i) {
            now += 16;
            root->OnTick(now);
        }
        canvas->ResetClip();
        CBaseSprite::DrawThroughProtocol(root, canvas);
    }
    Drag(root, 20, 40, 5, &now);
    lyric->SetProperty("select", "1", 1);
    lyric->SetProperty("h-align", "left", 1);
    canvas->ResetClip();
    CBaseSprite::DrawThroughProtocol(root, canvas);

    delete root;
    state.m_pixmapPool->Clear();
    return 0;
}
