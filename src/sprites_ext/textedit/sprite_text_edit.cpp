// The rich-text editor: construction, the copy, the document as text and
// the attribute table.
#include "sprites_ext/textedit/sprite_text_edit.h"

#include "graphics/core/app_ledger.h"
#include "platform/base/mem.h"
#include "platform/containers/buffer.h"
#include "platform/text/str.h"
#include "platform/time/clock.h"
#include "sprites/services/sprite_services.h"
#include "sprites_ext/attribute_values.h"

namespace {

// Serialization grows its buffer in steps of this many bytes; it does not limit how long a written
// document can be.
constexpr int64_t kWriteGrowStep = 4096;
// Line heights beyond this mean nothing on a screen and could make the
// layout's running sums overflow.
constexpr int64_t kMaxLineHeight = 0xFFFF;

}  // namespace

// ---- Construction ----

CSpriteTextEdit::CSpriteTextEdit(CEngineState* engine) : CBaseSprite(engine) {
    // These are the default flags. Pressed and autoextend start off, so the height stays fixed
    // until "autoextend" is set.
    m_flags = kSpriteFlagVisible | kSpriteFlagActive | kSpriteFlagEnable | kSpriteFlagFrame |
              kTextEditMov | kTextEditWrap;
    // The editor owns this root and deletes it in the destructor, after clearing the two pointers
    // into its tree.
    m_root = new CTNode(kTNodeRoot, this);
    // Without its document's root the editor is not made (IsWhole).
    if (!m_root) m_partMissing = true;
    // Both ticks start at the same value, so the rolling's 64-bit clock begins at zero elapsed
    // time.
    m_tickLast = Sys_GetTickMs();
    m_tickNow = m_tickLast;
}

// Fields not listed here keep their defaults, so the copy has no caret, no caret node, no pressed
// link and no drag axis, and is scrolled to the top in the rolling phase.
CSpriteTextEdit::CSpriteTextEdit(const CSpriteTextEdit& source)
    : CBaseSprite(source),
      m_color(source.m_color),
      m_top(source.m_top),
      m_hAlign(source.m_hAlign),
      m_vAlign(source.m_vAlign),
      m_model(source.m_model),
      m_lineHeight(source.m_lineHeight),
      m_step(source.m_step),
      m_rollMode(source.m_rollMode),
      m_lastRollTime(source.m_lastRollTime),
      m_lastTouchX(source.m_lastTouchX),
      m_lastTouchY(source.m_lastTouchY),
      m_lastCaretDrawTime(source.m_lastCaretDrawTime),
      m_contentWidth(source.m_contentWidth),
      m_contentHeight(source.m_contentHeight),
      m_tickNow(source.m_tickNow),
      m_tickLast(source.m_tickLast) {
    // The flags come from the base's copy. The new element is not between a touch down and up, so
    // the pressed bit is cleared.
    m_flags &= ~kTextEditPressed;
    m_root = new CTNode(kTNodeRoot, this);
    // The copy's nodes are its own: the source's document is written out
    // and read back, picture elements made for the copy. A document that
    // does not fit twice leaves the copy not whole: it is refused rather
    // than made empty.
    MemPtr<char> text(m_root && source.m_root && source.m_root->m_firstChild
                          ? source.WriteDocument()
                          : nullptr);
    // An empty or missing source document never marks the copy. A source with children marks it
    // when writing fails (text is null) or reading back returns -1. For example, an out-of-memory
    // WriteDocument on a one-paragraph source leaves the copy not whole.
    if (!m_root || (source.m_root && source.m_root->m_firstChild &&
                    (!text || ParseInto(this, m_root, text.get()) < 0)))
        m_partMissing = true;
    // Laid out at its first drawing, once it has the parent whose font it
    // inherits.
    m_layoutPending = true;
}

// The caret and pressed-link pointers are cleared before the tree they point into is deleted.
CSpriteTextEdit::~CSpriteTextEdit() {
    m_caretNode = nullptr;
    m_pressedLink = nullptr;
    delete m_root;
    m_root = nullptr;
}

int CSpriteTextEdit::GetHandlerCount() {
    return kTextEditHandlerCount;
}

// ---- The document ----

char* CSpriteTextEdit::WriteDocument() const {
    CBuffer buffer(kWriteGrowStep);
    // With no root the buffer stays empty, so the result is an allocated empty string, not null.
    if (m_root && !m_root->Serialize(&buffer)) return nullptr;
    const int64_t length = buffer.GetLength();
    // The extra byte holds the terminating zero written below.
    char* text = static_cast<char*>(Mem_Alloc(length + 1));
    if (!text) return nullptr;
    if (length > 0) Mem_Copy(text, buffer.GetData(), length);
    text[length] = 0;
    return text;
}

// This only probes: the bytes are charged and given straight back, so a true answer reserves
// nothing for the allocations that follow.
bool CSpriteTextEdit::RoomFor(uint64_t bytes) {
    const int32_t app = AppLedger_Acting();
    if (!AppLedger_Charge(app, bytes)) return false;
    AppLedger_Uncharge(app, bytes);
    return true;
}

// The text is counted in pieces of about 64 KiB. The running page's spent callback is asked after
// each piece, and a true answer from it aborts the count.
int64_t CSpriteTextEdit::WideUnits(const char* text, int64_t bytes) {
    constexpr int64_t kPiece = 65536;
    const auto spent = SpriteServices_Get().workSpent;
    int64_t units = 0;
    for (int64_t at = 0; at < bytes;) {
        int64_t end = bytes - at > kPiece ? at + kPiece : bytes;
        // A character's bytes are counted in one piece.
        while (end < bytes && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
        units += Str_Utf8ToWBuf(text + at, end - at, nullptr, 0);
        if (spent && spent(static_cast<size_t>(end - at))) return -1;
        at = end;
    }
    return units;
}

// Steps run in this order: count, ask for room, parse into a separate root, and only then drop the
// old tree. Any failure before the swap leaves the document, caret and pressed link untouched.
bool CSpriteTextEdit::ReplaceDocument(const char* text) {
    if (!text) text = "";
    // The new document holds at least the text's characters, a wide unit
    // each, beside the old one until it is read.
    const int64_t units = WideUnits(text, Str_Len(text));
    // A count of N units asks for N + 1 wide characters. "abc" asks for room for 4 WChar. A
    // stopped count (-1) fails before the cast.
    if (units < 0 || !RoomFor((static_cast<uint64_t>(units) + 1) * sizeof(WChar))) return false;
    // This root lives on the stack only to collect the parsed children before they move to m_root.
    CTNode fresh(kTNodeRoot, this);
    if (ParseInto(this, &fresh, text) < 0) return false;
    // Both pointed into the tree that goes now.
    m_caretNode = nullptr;
    m_pressedLink = nullptr;
    m_caretHeight = 0;
    m_caretBlinkOn = false;
    // Each child is unlinked before it is deleted, so the loop always takes the current first
    // child.
    while (CTNode* child = m_root->m_firstChild) {
        child->Unlink();
        delete child;
    }
    // Cleared after the move, so the nodes are reached only from m_root once fresh goes out of
    // scope.
    m_root->m_firstChild = fresh.m_firstChild;
    fresh.m_firstChild = nullptr;
    // The children were parsed under fresh and must point to the lasting root instead.
    for (CTNode* child = m_root->m_firstChild; child; child = child->m_nextSibling)
        child->m_parent = m_root;
    // What was drawn of the old document says nothing of the new one.
    ++m_drawGeneration;
    return true;
}

// Only the scroll offsets change. The caller relays out or repaints if it needs to.
void CSpriteTextEdit::Reset() {
    m_scrollX = 0;
    m_scrollY = 0;
}

// ---- Element hooks ----

int CSpriteTextEdit::Layout(int64_t, _tagDISPPARAMS*) {
    // Scrolling returns to the top before the new layout, so an old offset cannot point past the
    // new content.
    m_scrollX = 0;
    m_scrollY = 0;
    Relayout();
    Invalidate(nullptr);
    return 1;
}

int CSpriteTextEdit::PropertySettingFinished() {
    Relayout();
    return CBaseSprite::PropertySettingFinished();
}

void CSpriteTextEdit::OnFontChanged(const SpriteFont* font) {
    Relayout();
    CBaseSprite::OnFontChanged(font);
    Invalidate(nullptr);
}

// Losing the capture ends the press as a touch up would, but no link is followed.
void CSpriteTextEdit::OnCaptureLost(CBaseSprite*) {
    m_flags &= ~kTextEditPressed;
}

// ---- Attributes ----

SPRITE_CLASS_DEFINE(CSpriteTextEdit, CBaseSprite, "textedit")

const SpritePropertyEntry CSpriteTextEdit::kPropertyTable[] = {
    {"text", kSpriteKindText, SpriteAccessor(&CSpriteTextEdit::SetProperty_Text), 0},
    {"model", kSpriteKindText, SpriteAccessor(&CSpriteTextEdit::SetProperty_Model), 0},
    {"color", kSpriteKindColor, SpriteAccessor(&CSpriteTextEdit::SetProperty_Color), 0},
    {"line-height", kSpriteKindScaled, SpriteAccessor(&CSpriteTextEdit::SetProperty_LineHeight), 0},
    {"top", kSpriteKindScaled, SpriteAccessor(&CSpriteTextEdit::SetProperty_Top), 0},
    {"step", kSpriteKindInt, SpriteAccessor(&CSpriteTextEdit::SetProperty_Step), 0},
    {"roll", kSpriteKindText, SpriteAccessor(&CSpriteTextEdit::SetProperty_Roll), 0},
    {"autoextend", kSpriteKindBool, SpriteAccessor(&CSpriteTextEdit::SetProperty_Autoextend), 0},
    {"mov", kSpriteKindBool, SpriteAccessor(&CSpriteTextEdit::SetProperty_Mov), 0},
    {"wrap", kSpriteKindBool, SpriteAccessor(&CSpriteTextEdit::SetProperty_Wrap), 0},
    {"h-align", kSpriteKindText, SpriteAccessor(&CSpriteTextEdit::SetProperty_HAlign), 0},
    {"v-align", kSpriteKindText, SpriteAccessor(&CSpriteTextEdit::SetProperty_VAlign), 0},
    {"OnUrl", kSpriteKindText, SpriteAccessor(&CSpriteTextEdit::SetProperty_OnUrl), 0},
    {"text", kSpriteKindText, SpriteAccessor(&CSpriteTextEdit::GetProperty_Text), 1},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

// On failure the old document stays and 0 is returned. A successful replace is laid out and
// repainted only when apply is set.
int CSpriteTextEdit::SetProperty_Text(const char* text, int apply) {
    if (!ReplaceDocument(text)) return 0;
    if (apply) {
        Relayout();
        Invalidate(nullptr);
    }
    return 1;
}

// An empty document reads as null here, while WriteDocument would give an empty string.
char* CSpriteTextEdit::GetProperty_Text(int) {
    if (!m_root || !m_root->m_firstChild) return nullptr;
    return WriteDocument();
}

// Null selects the text model. A name other than "edit" or "text" (case-insensitive) selects the
// third model rather than being rejected.
int CSpriteTextEdit::SetProperty_Model(const char* text, int apply) {
    if (!text) {
        m_model = kTextEditModelText;
    } else if (Str_ICmp(text, "edit") == 0) {
        m_model = kTextEditModelEdit;
    } else if (Str_ICmp(text, "text") == 0) {
        m_model = kTextEditModelText;
    } else {
        m_model = kTextEditModelOther;
    }
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteTextEdit::SetProperty_Color(int64_t value, int apply) {
    uint32_t color = static_cast<uint32_t>(value);
    // A zero alpha byte is read as opaque. For example, 0x00FF0000 becomes 0xFFFF0000, so a fully
    // transparent colour cannot be set here.
    if ((color >> 24) == 0) color |= 0xFF000000u;
    m_color = color;
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteTextEdit::SetProperty_LineHeight(int64_t value, int apply) {
    // The value is clamped to 0..0xFFFF. 0 means RootStyle uses the font's height.
    m_lineHeight = SpriteExt_Clamp(value, 0, kMaxLineHeight);
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteTextEdit::SetProperty_Top(int64_t value, int) {
    // The value is stored negated. INT64_MIN has no negation in int64_t, so it maps to INT64_MAX;
    // 10 is stored as -10.
    m_top = value == INT64_MIN ? INT64_MAX : -value;
    return 1;
}

int CSpriteTextEdit::SetProperty_Step(int64_t value, int apply) {
    m_step = value;
    // A positive step returns any scrolled position to the top (scroll offsets are 0 or negative).
    if (m_step > 0 && m_scrollY < 0) m_scrollY = 0;
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteTextEdit::SetProperty_Roll(const char* text, int) {
    // A null mode is refused with 0. Any unknown name turns rolling off.
    if (!text) return 0;
    if (Str_ICmp(text, "auto") == 0) {
        m_rollMode = kTextEditRollAuto;
    } else if (Str_ICmp(text, "loop") == 0) {
        m_rollMode = kTextEditRollLoop;
    } else {
        m_rollMode = kTextEditRollNone;
    }
    return 1;
}

int CSpriteTextEdit::SetProperty_Autoextend(int64_t value, int) {
    if (value) {
        m_flags |= kTextEditAutoExtend;
    } else {
        m_flags &= ~kTextEditAutoExtend;
    }
    return 1;
}

// No relayout is needed, because this flag only decides whether drags scroll.
int CSpriteTextEdit::SetProperty_Mov(int64_t value, int) {
    if (value) {
        m_flags |= kTextEditMov;
    } else {
        m_flags &= ~kTextEditMov;
    }
    return 1;
}

// Wrapping changes the line breaks, so the document is laid out again.
int CSpriteTextEdit::SetProperty_Wrap(int64_t value, int apply) {
    if (value) {
        m_flags |= kTextEditWrap;
    } else {
        m_flags &= ~kTextEditWrap;
    }
    if (apply) {
        Relayout();
        Invalidate(nullptr);
    }
    return 1;
}

// Null or an unknown name selects left alignment.
int CSpriteTextEdit::SetProperty_HAlign(const char* text, int apply) {
    if (text && Str_ICmp(text, "center") == 0) {
        m_hAlign = kTNodeAlignCenter;
    } else if (text && Str_ICmp(text, "right") == 0) {
        m_hAlign = kTNodeAlignRight;
    } else {
        m_hAlign = kTNodeAlignLeft;
    }
    if (apply) {
        Relayout();
        Invalidate(nullptr);
    }
    return 1;
}

int CSpriteTextEdit::SetProperty_VAlign(const char* text, int apply) {
    if (text && Str_ICmp(text, "center") == 0) {
        m_vAlign = kTNodeAlignMiddle;
    } else if (text && Str_ICmp(text, "top") == 0) {
        m_vAlign = kTNodeAlignTop;
    } else {
        // 64 is the bottom value listed beside m_vAlign. Vertical alignment needs only a repaint,
        // not a relayout.
        m_vAlign = 64;
    }
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteTextEdit::SetProperty_OnUrl(const char* text, int) {
    // The name is stored under the editor's own handler slot, which follows the base's handlers.
    return SetHandlerName(kTextEditHandlerOnUrl, text);
}
