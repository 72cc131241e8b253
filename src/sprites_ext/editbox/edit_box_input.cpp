// The edit box: native input requests, their callbacks, text operations
// and key editing.
#include <algorithm>
#include <string>

#include "graphics/core/engine_state.h"
#include "graphics/face/face_tags.h"
#include "graphics/font/font_handle.h"
#include "platform/base/mem.h"
#include "platform/port/sys_info.h"
#include "platform/text/str.h"
#include "sprites_ext/editbox/sprite_edit_box.h"

namespace {

// Key codes of the script constants.
enum : int64_t {
    kKeyEnter = 3,
    kKeyCancel = 4,
    kKeyLeft = 7,
    kKeyRight = 8,
    kKeyUp = 9,
    kKeyDown = 10,
    kKeyBackspace = 25,
    kKeyDelete = 26,
};

int64_t Clamp(int64_t value, int64_t low, int64_t high) {
    return value < low ? low : value > high ? high : value;
}

// Whether now is before with the n units behind the caret c removed (a
// forward delete, the desktop's Delete key) rather than the n units in
// front of it (a backspace, which wins when both read alike).
bool DeletedAfterCaret(const WChar* before, const WChar* now, int64_t nowLength, int64_t c,
                       int64_t n) {
    const int64_t length = WStr_Len(before);
    if (c < 0 || n <= 0 || c + n > length || nowLength != length - n) return false;
    auto without = [&](int64_t cut) {
        return std::equal(before, before + cut, now) &&
               std::equal(before + cut + n, before + length, now + cut);
    };
    if (c - n >= 0 && without(c - n)) return false;
    return without(c);
}

// A UTF-8 copy of the units (Mem_Free) made to its exact size, or null: a
// cut holds it beside the box's text and the selection's own copy.
char* Utf8Copy(const WChar* units) {
    const int64_t count = WStr_Len(units);
    const int64_t bytes = WStr_ToUtf8Buf(units, count, nullptr, 0);
    auto* copy = static_cast<char*>(Mem_Alloc(static_cast<uint64_t>(bytes) + 1));
    if (!copy) return nullptr;
    WStr_ToUtf8Buf(units, count, copy, bytes);
    copy[bytes] = 0;
    return copy;
}

// The box whose inline input the overlay shows, or null. There is one
// overlay: a box that opens its input takes it over from any other, whose
// own input is then lost (it ends with that box's text, never the overlay's).
CSpriteEditBox* g_overlayBox = nullptr;

void RepaintWithoutBox() {
    if (CEngineState* engine = CEngineState::PeekInstance()) engine->RequestFullRepaint();
}

}  // namespace

// ---- Helpers ----

void CSpriteEditBox::RequestFullRepaint() {
    if (m_engine) m_engine->RequestFullRepaint();
}

void CSpriteEditBox::ClampCarets() {
    const int64_t display = m_format.GetDisplayLength();
    if (m_caret != -1) m_caret = Clamp(m_caret, 0, display);
    if (m_nativeCaret != -1) m_nativeCaret = Clamp(m_nativeCaret, 0, TextLength());
    if (m_selecting) {
        m_selStart = Clamp(m_selStart, 0, display);
        m_selEnd = Clamp(m_selEnd, m_selStart, display);
        m_format.SetSelection(m_selStart, m_selEnd);
    }
}

void CSpriteEditBox::SyncNative() {
    if (!m_request) return;
    EditBox_SetText(m_text);
    EditBox_SetSelection(m_nativeCaret < 0 ? TextLength() : m_nativeCaret);
}

void CSpriteEditBox::Apply(const WChar* text) {
    CSpriteTextArea::SetText(text ? text : u"", 1);
    m_reportedLength = WStr_Len(text ? text : u"");
    FireTextChanged();
}

void CSpriteEditBox::HideInline() {
    if (m_kind != kEditKindInline || !m_request || m_inlineHidden) return;
    if (g_overlayBox != this) {
        // The overlay shows another box's input by now: hiding it would end
        // that one, with that box's text. This input ends here, the box
        // keeping its own text.
        DropLostInput();
        RequestFullRepaint();
        return;
    }
    g_overlayBox = nullptr;
    m_inlineHidden = 1;
    Mem_Free(m_textAtHide);
    m_textAtHide = WStr_Dup(m_text ? m_text : u"");
    EditBox_Show(m_request, 0);
}

bool CSpriteEditBox::ShowsOverlay() const {
    return g_overlayBox == this;
}

void CSpriteEditBox::ReleaseOverlay() {
    if (g_overlayBox == this) g_overlayBox = nullptr;
}

bool CSpriteEditBox::InlineInputLost() const {
    return m_kind == kEditKindInline && m_request && g_overlayBox != this;
}

void CSpriteEditBox::DropLostInput() {
    // Every change of that input reached the box as it was typed: the box
    // holds its text, and an end still on its way finds no request.
    EditBox_FreeInline(m_request);
    m_request = nullptr;
    m_inlineHidden = 0;
    m_textAtHide = static_cast<WChar*>(Mem_Free(m_textAtHide));
    m_editState &= static_cast<uint8_t>(~kTextAreaEditing);
}

void CSpriteEditBox::FinishInput() {
    EditRequest* request = m_request;
    m_request = nullptr;
    ReleaseOverlay();
    if (request) {
        if (m_kind == kEditKindInline) {
            EditBox_FreeInline(request);
            CBaseSprite::ReleaseCapture(this);
        } else if (m_kind == kEditKindSip) {
            EditBox_FreeAlt(request);
            FireTextChanged();
        } else {
            EditBox_Free(request);
        }
    }
    m_textAtHide = static_cast<WChar*>(Mem_Free(m_textAtHide));
    m_editState &= static_cast<uint8_t>(~kTextAreaEditing);
    RequestFullRepaint();
}

// Replaces display units [from, to) by the units given; the stored index
// behind the inserted units, or -1 when the text area did not take the new
// text (the page's memory or deadline): the box is then as it was.
static int64_t ReplaceDisplay(CSpriteTextArea* box, int64_t from, int64_t to, const WChar* units,
                              int64_t count) {
    const int64_t length = box->TextLength();
    const int64_t display = box->m_format.GetDisplayLength();
    from = Clamp(from, 0, display);
    to = Clamp(to, from, display);
    const int64_t begin = box->DisplayToSource(from);
    // The end of a range stops before tags that follow its last unit.
    int64_t end = to > from ? box->DisplayEndToSource(to) : begin;
    end = Clamp(end, begin, length);
    std::u16string head(box->m_text, static_cast<size_t>(begin));
    if (units && count > 0) head.append(units, static_cast<size_t>(count));
    // Only the inserted units can hold emoticons: the stored text has none.
    MemPtr<WChar> converted(FaceTags_FromText(head.c_str(), box->Faces()));
    if (converted) head = converted.get();
    const int64_t after = static_cast<int64_t>(head.size());
    head.append(box->m_text + end);
    if (box->CSpriteTextArea::SetText(head.c_str(), 1) == CSpriteTextArea::kTextNotTaken) return -1;
    return after;
}

// ---- Starting and ending ----

int CSpriteEditBox::StartEditInput() {
    if (m_request) return 1;
    if (m_engine && !m_engine->IsLiveSprite(this)) return 0;
    CBaseSprite::SetFocus(this);

    EditDescriptor d{};
    d.inputOptions = m_inputOptions;
    d.maxLength = m_maxSize;
    d.title = m_title;
    d.text = m_text;
    d.done = &CSpriteEditBox::OnDone;
    d.user = this;
    d.inputMethod = nullptr;
    d.change = &CSpriteEditBox::OnChange;
    d.keyboard = &CSpriteEditBox::OnKeyboard;
    d.layout.lineMode = StyleField(kTextAreaLineModeShift);
    int64_t screenX = 0, screenY = 0;
    GetScreenPos(&screenX, &screenY);
    if (m_autoUp) {
        d.layout.screenY = screenY;
        d.layout.width = m_rect.w;
        d.layout.height = m_rect.h;
    }
    // The input method's own window is placed over the box with or without
    // autoup.
    d.layout.placeX = screenX;
    d.layout.placeY = screenY;
    d.layout.placeWidth = m_rect.w;
    d.layout.placeHeight = m_rect.h;
    d.layout.password = IsPassword() ? 1 : 0;
    d.layout.returnType = m_returnType;

    m_caret = m_format.GetDisplayLength();
    m_nativeCaret = TextLength();
    if (m_kind == kEditKindInline) {
        m_request = EditBox_CreateInline(&d);
        if (m_request) {
            CBaseSprite::SetCapture(this);
            m_inlineHidden = 0;
            g_overlayBox = this;
            EditBox_Show(m_request, 1);
            EditBox_SetSelection(m_nativeCaret);
        }
    } else if (m_kind == kEditKindSip) {
        m_request = EditBox_CreateAlt(&d);
        if (m_request) EditDialog_OpenAlt(m_request);
    } else {
        m_request = EditBox_Create(&d);
        if (m_request) EditDialog_Open(m_request);
    }
    Invalidate(nullptr);
    return m_request ? 1 : 0;
}

int CSpriteEditBox::EndEditInput() {
    if (m_request && m_kind == kEditKindInline) {
        // The overlay answers later, through the main-thread queue.
        HideInline();
        RequestFullRepaint();
    }
    RelayoutText();
    CBaseSprite::ReleaseCapture(this);
    return 1;
}

void CSpriteEditBox::OpenThirdInput() {
    m_externalInput = 1;
    Invalidate(nullptr);
}

void CSpriteEditBox::CloseThirdInput() {
    m_externalInput = 0;
    Invalidate(nullptr);
}

int64_t CSpriteEditBox::SetThirdInputPos(int64_t position) {
    const int64_t length = m_format.GetDisplayLength();
    if (!m_externalInput || TextLength() == 0) return -1;
    m_caret = Clamp(position, 0, length);
    Invalidate(nullptr);
    return m_caret;
}

int64_t CSpriteEditBox::GetThirdInputPos() const {
    if (!m_externalInput) return -1;
    const int64_t length = m_format.GetDisplayLength();
    return m_caret != -1 && m_caret < length ? m_caret : length;
}

// ---- Text operations ----

int CSpriteEditBox::InsertText(const WChar* text) {
    if (!text || !text[0]) return 0;
    const int64_t room = m_maxSize - TextLength();
    const int64_t count = Clamp(WStr_Len(text), 0, room < 0 ? 0 : room);
    const int64_t display = m_format.GetDisplayLength();
    const int64_t at = m_caret < 0 || m_caret >= display ? display : m_caret;
    const int64_t after = ReplaceDisplay(this, at, at, text, count);
    if (after < 0) return kTextNotTaken;
    m_nativeCaret = after;
    m_caret = SourceToDisplay(m_nativeCaret);
    ClampCarets();
    SyncNative();
    m_reportedLength = TextLength();
    FireTextChanged();
    return 1;
}

int CSpriteEditBox::CutText() {
    if (IsPassword()) return 0;
    const int64_t length = m_format.GetDisplayLength();
    if (m_selEnd > length || m_selStart < 0 || m_selStart >= m_selEnd) return 0;
    MemPtr<WChar> selected(m_format.GetSelectedText());
    if (!selected) {
        // Nothing drawn since the selection was made: the units themselves.
        selected.reset(WStr_NDup(m_format.GetDisplayText() + m_selStart, m_selEnd - m_selStart));
    }
    // The text reaches the clipboard before it leaves the box, and the
    // clipboard's earlier text waits aside, made before anything changes, to
    // be put back should the box then not take its shorter text: a cut that
    // cannot be whole leaves the box and the clipboard as they were.
    if (!selected) return kTextNotTaken;
    MemPtr<char> kept;
    {
        MemPtr<char> cut(Utf8Copy(selected.get()));
        char* earlier = nullptr;
        if (!cut || !Sys_CopyClipboardUtf8(&earlier)) return kTextNotTaken;
        kept.reset(earlier);
        if (!Sys_PutClipboardUtf8(cut.get())) return kTextNotTaken;
    }
    const int64_t from = m_selStart, to = m_selEnd;
    if (ReplaceDisplay(this, from, to, nullptr, 0) < 0) {
        Sys_PutClipboardUtf8(kept.get());
        return kTextNotTaken;
    }
    Mem_Free(m_cutText);
    m_cutText = selected.release();

    if (m_caret >= to)
        m_caret -= to - from;
    else if (m_caret > from)
        m_caret = from;
    m_nativeCaret = m_caret < 0 ? -1 : DisplayToSource(m_caret);
    ClampCarets();
    SyncNative();
    m_reportedLength = TextLength();
    FireTextChanged();
    return 1;
}

// ---- Request callbacks ----

void CSpriteEditBox::OnDone(EditRequest* request, void* user, int64_t status, const WChar* text) {
    if (!IsLive(user)) {
        EditBox_Free(request);
        RepaintWithoutBox();
        return;
    }
    static_cast<CSpriteEditBox*>(user)->Done(status, text);
}

void CSpriteEditBox::OnChange(EditRequest* request, void* user, int64_t status, const WChar* text,
                              int64_t delta) {
    if (!IsLive(user)) {
        EditBox_Free(request);
        RepaintWithoutBox();
        return;
    }
    static_cast<CSpriteEditBox*>(user)->Change(status, text, delta);
}

void CSpriteEditBox::OnKeyboard(void* user, int64_t height) {
    if (!IsLive(user)) return;
    auto* box = static_cast<CSpriteEditBox*>(user);
    box->CallHandlerInt(kEditBoxHandlerOnKeyboardSizeChanged, height, 0);
}

int CSpriteEditBox::Done(int64_t status, const WChar* text) {
    if (status == 0) {
        CSpriteTextArea::SetText(text ? text : u"", 1);
        m_reportedLength = WStr_Len(text ? text : u"");
        FireTextChanged();
    }
    FinishInput();
    ClampCarets();
    if (!CBaseSprite::HasFocus(this)) CBaseSprite::SetFocus(this);
    return 1;
}

int CSpriteEditBox::Change(int64_t status, const WChar* text, int64_t delta) {
    const WChar* native = text ? text : u"";
    const int64_t nativeLength = WStr_Len(native);

    if (m_faceMaxSize > 0) {
        Mem_Free(m_displayText);
        m_displayText = FaceTags_ToText(m_text, Faces());
        const int64_t shown = m_displayText ? WStr_Len(m_displayText) : TextLength();
        if (delta >= 0 && shown >= m_faceMaxSize) {
            if (status == 2) {
                HideInline();
            } else {
                FinishInput();
            }
            return 1;
        }
    }
    if (status != 2) {
        // An end that was posted when the input was hidden is older than
        // any text set since: only the text it ended may take it.
        const bool current =
            !m_textAtHide || WStr_Cmp(m_textAtHide, m_text ? m_text : u"") == 0;
        if (status == 0 && current) Apply(native);
        FinishInput();
        // A shorter end text leaves no caret or selection past its end.
        ClampCarets();
        return 1;
    }

    const int64_t previousCaret = m_nativeCaret;
    m_nativeCaret += delta;
    m_format.SetCaretBlink(delta == 1 ? 1 : 0);
    if (delta < 0 && DeletedAfterCaret(m_text, native, nativeLength, previousCaret, -delta)) {
        // The caret stays; a tag whose first unit went goes whole.
        m_nativeCaret = previousCaret;
        MemPtr<WChar> without(RemoveTagAt(previousCaret + 1));
        if (without) {
            if (m_request) EditBox_SetText(without.get());
            Apply(without.get());
            if (m_request) EditBox_SetSelection(m_nativeCaret);
        } else {
            Apply(native);
        }
    } else if (delta < 0) {
        MemPtr<WChar> without(RemoveTagAt(m_nativeCaret));
        if (without) {
            // The edit broke a face tag: the whole tag goes.
            const int64_t n = m_nativeCaret + WStr_Len(without.get()) - nativeLength;
            if (TextLength() != 0 && TextLength() != nativeLength) {
                m_nativeCaret = n;
                if (m_request) EditBox_SetText(without.get());
                Apply(without.get());
            } else {
                m_nativeCaret = n + 1;
                Apply(native);
            }
            if (m_request) EditBox_SetSelection(m_nativeCaret);
        } else {
            Apply(native);
        }
    } else if (delta == 1 && TextLength() == nativeLength) {
        MemPtr<WChar> without(RemoveTagAt(m_nativeCaret));
        if (without) {
            m_nativeCaret = m_nativeCaret + nativeLength - WStr_Len(without.get()) - 1;
            if (m_request) EditBox_SetSelection(m_nativeCaret);
        }
        Apply(native);
    } else {
        if (CSpriteTextArea::SetText(native, 1)) {
            // Emoticons became face tags: the native editor takes the stored
            // text, its caret moved on by what the tags added.
            m_nativeCaret += TextLength() - nativeLength;
            ClampCarets();
            SyncNative();
        }
        m_reportedLength = TextLength();
        FireTextChanged();
    }
    // The caret shows where the native caret stands in the laid-out text,
    // however the edit changed the markup.
    ClampCarets();
    m_caret = SourceToDisplay(m_nativeCaret);
    RequestFullRepaint();
    return 1;
}

// ---- Keys of the dialog kinds ----

int CSpriteEditBox::EditKey(int64_t key) {
    const int64_t length = m_format.GetDisplayLength();
    int64_t caret = m_caret < 0 ? length : Clamp(m_caret, 0, length);
    switch (key) {
        case kKeyEnter:
        case kKeyCancel:
            if (m_kind == kEditKindSip) FinishInput();
            return 1;
        case kKeyLeft:
            if (caret > 0) m_caret = caret - 1;
            break;
        case kKeyRight:
            if (caret < length) m_caret = caret + 1;
            break;
        case kKeyUp:
        case kKeyDown:
            return 1;
        case kKeyBackspace:
            // A key whose edit the text did not take moves no caret.
            if (caret >= length && length > 0) {
                if (ReplaceDisplay(this, length - 1, length, nullptr, 0) >= 0) m_caret = length - 1;
            } else if (caret > 0) {
                if (ReplaceDisplay(this, caret - 1, caret, nullptr, 0) >= 0) m_caret = caret - 1;
            }
            break;
        case kKeyDelete:
            if (caret < length) ReplaceDisplay(this, caret, caret + 1, nullptr, 0);
            break;
        default:
            return 0;
    }
    m_nativeCaret = DisplayToSource(m_caret);
    ClampCarets();
    // An open inline input types on from the moved caret; the dialog kinds
    // take their caret from the box.
    if (m_kind == kEditKindInline) SyncNative();
    Invalidate(nullptr);
    return 1;
}

int CSpriteEditBox::OnKeyDown(int64_t key) {
    if (m_kind != kEditKindSip) return CSpriteTextArea::OnKeyDown(key);
    if (m_request) return EditKey(key);
    if (key == kKeyEnter) {
        StartEditInput();
        return 1;
    }
    return CSpriteTextArea::OnKeyDown(key);
}

int CSpriteEditBox::OnKeyUp(int64_t key) {
    if (m_kind == kEditKindSip) return CSpriteTextArea::OnKeyUp(key);
    if (key == kKeyEnter) {
        StartEditInput();
        return 1;
    }
    if (!m_request) return 0;
    return EditKey(key);
}

// ---- Input-method events of the dialog kinds ----

int64_t CSpriteEditBox::InputMethod(int64_t kind, const WChar* text, int64_t length, int64_t caret,
                                    const uint8_t* attributes) {
    const int64_t display = m_format.GetDisplayLength();
    const int64_t at = m_caret < 0 ? display : Clamp(m_caret, 0, display);
    int64_t result = 0;
    switch (kind) {
        case 0:
            if (text && length > 0) {
                const int64_t after = ReplaceDisplay(this, at, at, text, 1);
                if (after >= 0) {
                    m_nativeCaret = after;
                    m_caret = SourceToDisplay(m_nativeCaret);
                }
            }
            break;
        case 1: {
            const int64_t from = m_compositionLength > 0 ? m_compositionStart : at;
            const int64_t after = ReplaceDisplay(this, from, from + m_compositionLength, text,
                                                 text ? Clamp(length, 0, WStr_Len(text)) : 0);
            if (after >= 0) {
                m_nativeCaret = after;
                m_caret = SourceToDisplay(m_nativeCaret);
            }
            m_compositionLength = m_compositionCaret = 0;
            m_compositionAttributes = static_cast<uint8_t*>(Mem_Free(m_compositionAttributes));
            break;
        }
        case 2: {
            const int64_t from = m_compositionLength > 0 ? m_compositionStart : at;
            const int64_t count = text ? Clamp(length, 0, WStr_Len(text)) : 0;
            const int64_t before = m_format.GetDisplayLength();
            ReplaceDisplay(this, from, from + m_compositionLength, text, count);
            m_compositionStart = from;
            m_compositionLength = m_format.GetDisplayLength() - before + m_compositionLength;
            if (m_compositionLength < 0) m_compositionLength = 0;
            m_compositionCaret = Clamp(caret, 0, m_compositionLength);
            Mem_Free(m_compositionAttributes);
            m_compositionAttributes = nullptr;
            if (attributes && count > 0) {
                m_compositionAttributes = static_cast<uint8_t*>(Mem_Alloc(count));
                if (m_compositionAttributes) Mem_Copy(m_compositionAttributes, attributes, count);
            }
            m_caret = from;
            m_nativeCaret = DisplayToSource(from);
            int64_t sx = 0, sy = 0;
            GetScreenPos(&sx, &sy);
            int64_t width = 0;
            if (CFontHandle* font = GetFont())
                width = font->MeasureText(m_format.GetDisplayText(), from + m_compositionCaret);
            const int64_t x = m_caretOriginX + width + sx;
            const int64_t y = m_caretOriginY + sy + 2;
            result = (x & 0xFFFF) | ((y & 0xFFFF) << 16);
            break;
        }
        case 3:
            if (m_kind == kEditKindSip) FinishInput();
            break;
        default:
            return 0;
    }
    ClampCarets();
    Invalidate(nullptr);
    return result;
}
