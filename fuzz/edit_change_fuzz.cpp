// fuzz-layer: shell
// Typing into a live edit box through the shell's text-input overlay: the
// input is a list of steps (typed text, compositions, deletions, carets,
// selections cut, texts inserted, the return key, an end and a restart)
// applied to an inline edit box that holds face tags. After every step the
// box's caret, native caret and selection stay inside its texts and the
// overlay's caret inside its own; nothing reads or writes out of bounds.
//
// Step byte: low 3 bits the operation, high 5 bits its argument; texts are
// the argument's count of UTF-16 units (little-endian) that follow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "graphics/core/engine_state.h"
#include "graphics/face/face_image_pool.h"
#include "graphics/font/font_pool.h"
#include "platform/base/mem.h"
#include "platform/port/objc_bridge.h"
#include "platform/port/port_request.h"
#include "shell/bridge/objc_device.h"
#include "shell/start/main_thread_queue.h"
#include "shell/window/launcher_view_controller.h"
#include "sprites_ext/editbox/sprite_edit_box.h"

namespace {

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
    for (int i = 0; i < count; ++i) w += text[i] >= 0x2E80 ? size : size / 2;
    return w;
}
int TextHeight(void* font, const char16_t*, int) {
    return (font ? static_cast<FakeFont*>(font)->size : 12) + 4;
}
int FontScale() {
    return 72;
}

void Install() {
    ObjCBridge table{};
    table.FontCreate = FontCreate;
    table.FontRelease = FontRelease;
    table.GetTextWidth = TextWidth;
    table.GetTextHeight = TextHeight;
    table.GetFontScale = FontScale;
    table.StartEditInput = objC_StartEditInput;
    table.SetEditSelection = objC_SetEditSelection;
    table.SetEditText = objC_SetEditText;
    ObjC_Install(table);
}

const char kFaces[] = "0x26,0x3a,0x0,0x0;sun\n0xa9,0x0,0x0,0x0;copy\n";

void Check(const CSpriteEditBox* box, const LauncherViewController& overlay) {
    const int64_t display = box->m_format.GetDisplayLength();
    if (box->m_caret < -1 || box->m_caret > display) std::abort();
    if (box->m_nativeCaret < -1 || box->m_nativeCaret > box->TextLength()) std::abort();
    if (box->m_selecting &&
        (box->m_selStart < 0 || box->m_selStart > box->m_selEnd || box->m_selEnd > display))
        std::abort();
    if (overlay.caret() < 0 || overlay.caret() > static_cast<int64_t>(overlay.text().size()))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CEngineState state;
    static CFaceImagePool* faces = [] {
        Install();
        state.m_fontPool = new CFontPool(nullptr);
        state.m_screenRect = CanvasRect{0, 0, 240, 320};
        auto* pool = new CFaceImagePool(&state);
        pool->LoadText(kFaces, sizeof kFaces - 1);
        state.m_faceImages = pool;
        return pool;
    }();
    (void)faces;
    static LauncherViewController overlay;
    overlay.viewDidLoad();

    CBaseSprite* root = CBaseSprite::Create(&state);
    root->m_rect = CanvasRect{0, 0, 240, 320};
    root->m_flags2 |= kSpritePageRoot;
    auto* box = static_cast<CSpriteEditBox*>(CSpriteEditBox::Create(&state));
    root->AddChild(box);
    box->SetProperty("rect", "4,4,120,24", 0);
    box->SetProperty("max-size", "40", 0);
    box->SetProperty("multiline", size > 0 && (data[0] & 1) ? "1" : "0", 0);
    box->PropertySettingFinished();
    box->SetText(
        u"a\x263A"
        u"bc",
        1);
    box->StartEditInput();

    size_t i = 1;
    while (i < size) {
        const uint8_t step = data[i++];
        const int op = step & 7;
        const int arg = step >> 3;
        std::u16string units;
        if (op <= 1 || op == 5) {
            for (int k = 0; k < arg && i + 1 < size; ++k, i += 2)
                units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
        }
        switch (op) {
            case 0:
                overlay.insertText(units);
                break;
            case 1:
                overlay.setMarkedText(units);
                break;
            case 2:
                arg & 1 ? overlay.deleteForward() : overlay.deleteBackward();
                break;
            case 3:  // a tap inside the box at a fifth of its width per unit
                box->OnMouseDown(arg * 4, 10);
                box->OnMouseUp(arg * 4, 10);
                break;
            case 4: {  // a selection inside the shown text, then a cut
                const int64_t shown = box->m_format.GetDisplayLength();
                box->m_selecting = 1;
                box->m_selStart = (arg & 7) < shown ? (arg & 7) : shown;
                box->m_selEnd =
                    box->m_selStart + (arg >> 3) < shown ? box->m_selStart + (arg >> 3) : shown;
                box->m_format.EnableSelection(1);
                box->m_format.SetSelection(box->m_selStart, box->m_selEnd);
                box->CutText();
                break;
            }
            case 5:
                box->InsertText(units.c_str());
                break;
            case 6:
                overlay.insertText(u"\n");
                break;
            default:
                box->EndEditInput();
                MainQueue_Drain();
                box->StartEditInput();
                break;
        }
        Check(box, overlay);
    }
    delete box;
    MainQueue_Drain();
    delete root;
    overlay.viewDidUnload();
    return 0;
}
