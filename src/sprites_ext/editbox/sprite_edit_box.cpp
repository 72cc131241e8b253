// The edit box: construction, copies, attributes and the text.
#include "sprites_ext/editbox/sprite_edit_box.h"

#include <unordered_set>

#include "engine/script/lua_port.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "sprites/image/sprite_image.h"

namespace {

// Every edit box alive: the request callbacks name their box by address.
std::unordered_set<const void*>& LiveBoxes() {
    // The set is a function-local static, so it exists before the first constructor inserts into
    // it. Each constructor adds the box's address and the destructor removes it, so IsLive answers
    // false for a box that has been destroyed.
    static std::unordered_set<const void*> boxes;
    return boxes;
}

// The return key a text names: of the words below, the last in their order
// that the text holds anywhere (1 to 6), 0 for none. A page may hand a text
// of megabytes: it is gone through once, every word looked for at each
// byte, and the frame's deadline is looked at as it goes; -1 when that
// stopped it.
int64_t ReturnTypeOf(const char* text) {
    // The position of a word in this list fixes its key: index i gives i + 1. Each kLengths entry
    // is the length of the word at the same index, and kCount is the number of words, so all three
    // must change together.
    static const char* const kKinds[] = {"go", "search", "join", "next", "send", "done"};
    static const int64_t kLengths[] = {2, 6, 4, 4, 4, 4};
    constexpr int64_t kCount = 6;
    // Bytes between two looks at the deadline, each about as many units of
    // work as the words looked for at it.
    constexpr int64_t kPiece = 4096;
    if (!text) return 0;
    int64_t found = 0;
    int64_t since = 0;
    // The scan ends at the terminating NUL, or as soon as found reaches 6, because "done" is last
    // and nothing can follow it. Words match anywhere: "ongoing" gives 1 through its "go". The
    // order of the list decides, not the order in the text: "search go" gives 2, because once
    // "search" is found the loop at 'g' starts at index 2.
    for (const char* p = text; *p && found < kCount; ++p) {
        // Only a word after the last one found can change the answer.
        for (int64_t i = found; i < kCount; ++i)
            if (*p == kKinds[i][0] && Str_NCmp(p, kKinds[i], kLengths[i]) == 0) found = i + 1;
        // Every kPiece bytes the work is reported as kPiece * kCount units. When LuaPort_WorkSpent
        // answers true, the scan gives up with -1, so the caller keeps its old value. A final
        // piece shorter than kPiece is never reported.
        if (++since == kPiece) {
            since = 0;
            if (LuaPort_WorkSpent(static_cast<size_t>(kPiece * kCount))) return -1;
        }
    }
    return found;
}

}  // namespace

// In the table below, "password" and "bpassword" share one setter, and the row of nulls ends the
// table.
SPRITE_CLASS_DEFINE(CSpriteEditBox, CSpriteTextArea, "edit")

const SpritePropertyEntry CSpriteEditBox::kPropertyTable[] = {
    {"option", kSpriteKindText, SpriteAccessor(&CSpriteEditBox::SetProperty_Option), 0},
    {"type", kSpriteKindText, SpriteAccessor(&CSpriteEditBox::SetProperty_Type), 0},
    {"title", kSpriteKindWText, SpriteAccessor(&CSpriteEditBox::SetProperty_Title), 0},
    {"max-size", kSpriteKindInt, SpriteAccessor(&CSpriteEditBox::SetProperty_MaxSize), 0},
    {"faceimage-max-size", kSpriteKindInt, SpriteAccessor(&CSpriteEditBox::SetProperty_FaceMaxSize),
     0},
    {"multiline", kSpriteKindBool, SpriteAccessor(&CSpriteEditBox::SetProperty_Multiline), 0},
    {"password", kSpriteKindBool, SpriteAccessor(&CSpriteEditBox::SetProperty_Password), 0},
    {"bpassword", kSpriteKindBool, SpriteAccessor(&CSpriteEditBox::SetProperty_Password), 0},
    {"direction", kSpriteKindText, SpriteAccessor(&CSpriteEditBox::SetProperty_Direction), 0},
    {"autoup", kSpriteKindBool, SpriteAccessor(&CSpriteEditBox::SetProperty_AutoUp), 0},
    {"returntype", kSpriteKindText, SpriteAccessor(&CSpriteEditBox::SetProperty_ReturnType), 0},
    {"src_paste", kSpriteKindText, SpriteAccessor(&CSpriteEditBox::SetProperty_SrcPaste), 0},
    {"src_cut", kSpriteKindText, SpriteAccessor(&CSpriteEditBox::SetProperty_SrcCut), 0},
    {"rect_paste", kSpriteKindRect, SpriteAccessor(&CSpriteEditBox::SetProperty_RectPaste), 0},
    {"rect_cut", kSpriteKindRect, SpriteAccessor(&CSpriteEditBox::SetProperty_RectCut), 0},
    {"OnTextChanged", kSpriteKindText, SpriteAccessor(&CSpriteEditBox::SetProperty_OnTextChanged),
     0},
    {"OnKeyboardSizeChanged", kSpriteKindText,
     SpriteAccessor(&CSpriteEditBox::SetProperty_OnKeyboardSizeChanged), 0},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

// A new box is single-line and scrolls horizontally, which matches the header's default
// m_direction of 1. Its address joins the live set only after the base and these settings are in
// place.
CSpriteEditBox::CSpriteEditBox(CEngineState* engine) : CSpriteTextArea(engine) {
    m_lineSpacing = 1.0f;
    m_flags |= kScrollHorizontal;
    SetMultiline(0);
    LiveBoxes().insert(this);
}

// Only settings are copied. The title is duplicated, so each box frees its own copy. The request,
// composition state, touch state and tool images start empty, so the copy opens no native input.
CSpriteEditBox::CSpriteEditBox(const CSpriteEditBox& source)
    : CSpriteTextArea(source),
      m_maxSize(source.m_maxSize),
      m_faceMaxSize(source.m_faceMaxSize),
      m_inputOptions(source.m_inputOptions),
      m_title(source.m_title ? WStr_Dup(source.m_title) : nullptr),
      m_returnType(source.m_returnType),
      m_kind(source.m_kind),
      m_direction(source.m_direction),
      m_autoUp(source.m_autoUp) {
    m_lineSpacing = source.m_lineSpacing;
    LiveBoxes().insert(this);
}

CSpriteEditBox::~CSpriteEditBox() {
    // The box leaves the live set before anything else, so from this point IsLive rejects its
    // address.
    LiveBoxes().erase(this);
    if (m_request) {
        EditRequest* request = m_request;
        // m_request is cleared before the request is freed, so nothing reached during the free
        // still finds a request attached to the box. The free function is chosen by the current
        // m_kind: inline, sip, or otherwise dialog.
        m_request = nullptr;
        if (m_kind == kEditKindInline) {
            // The overlay's last word is posted for later; the freed request
            // never hears it. An input another box took over is not the
            // overlay's to end.
            if (ShowsOverlay()) {
                EditBox_Show(request, 0);
                ReleaseOverlay();
            }
            EditBox_FreeInline(request);
        } else if (m_kind == kEditKindSip) {
            EditBox_FreeAlt(request);
        } else {
            EditBox_Free(request);
        }
    }
    Mem_Free(m_title);
    Mem_Free(m_compositionAttributes);
    Mem_Free(m_textAtHide);
    // Each pointer is set to null after it is freed.
    m_textAtHide = nullptr;
    m_title = nullptr;
    m_compositionAttributes = nullptr;
    delete m_pasteImage;
    delete m_cutImage;
    m_pasteImage = m_cutImage = nullptr;
}

bool CSpriteEditBox::IsLive(const void* element) {
    // A null address is never live. Only the address is checked, not the type behind it.
    return element && LiveBoxes().count(element) != 0;
}

int CSpriteEditBox::GetHandlerCount() {
    return kEditBoxHandlerCount;
}

int CSpriteEditBox::SetText(const WChar* text, int apply) {
    // A null text is compared as empty. An identical text returns 1 at once, so there is no
    // relayout and the native editor is not touched.
    const WChar* next = text ? text : u"";
    if (WStr_Cmp(next, m_text) == 0) return 1;
    if (CSpriteTextArea::SetText(text, apply) == kTextNotTaken) return kTextNotTaken;
    // With a request open, both carets move to the end. m_caret counts display units and
    // m_nativeCaret counts stored units, face tags included, so the two values can differ for the
    // same text. SyncNative then hands the new state to an inline input.
    if (m_request) {
        m_caret = m_format.GetDisplayLength();
        m_nativeCaret = TextLength();
        SyncNative();
    }
    return 1;
}

int CSpriteEditBox::SetCheckAllImage(const char* path) {
    // The default rect is applied only when this call creates the image, so an image that already
    // existed keeps its rect.
    const bool made = m_checkAllImage == nullptr;
    const int result = CSpriteTextArea::SetCheckAllImage(path);
    if (made && m_checkAllImage) m_checkAllImage->m_rect = CanvasRect{0, -75, 309, 85};
    return result;
}

WChar* CSpriteEditBox::GetSelectedText() {
    if (IsPassword()) return nullptr;
    return CSpriteTextArea::GetSelectedText();
}

void CSpriteEditBox::FireTextChanged() {
    // The length in m_reportedLength is passed as the handler's integer argument.
    CallHandlerInt(kEditBoxHandlerOnTextChanged, m_reportedLength, 0);
}

int CSpriteEditBox::OnLostFocus(int64_t a, int64_t b) {
    // The sip kind ends its input when focus leaves. The other kinds keep the text area's
    // handling.
    if (m_kind == kEditKindSip) {
        EndEditInput();
        return 1;
    }
    return CSpriteTextArea::OnLostFocus(a, b);
}

void CSpriteEditBox::OnCaptureLost(CBaseSprite* newHolder) {
    // The request stays: the overlay's end arrives through the queue.
    HideInline();
    CSpriteTextArea::OnCaptureLost(newHolder);
}

CSpriteImage* CSpriteEditBox::EnsureToolImage(CSpriteImage** slot) {
    // The image is created on first use, made a child of the box and sized automatically. Callers
    // compare the slot before the call to learn whether it was just made.
    if (*slot) return *slot;
    auto* image = static_cast<CSpriteImage*>(CSpriteImage::Create(m_engine));
    if (!image) return nullptr;
    image->SetParent(this);
    image->SetProperty_Style("autosize", 0);
    *slot = image;
    return image;
}

// ---- Attributes ----

int CSpriteEditBox::SetProperty_Option(const char* text, int) {
    static const char* const kWords[] = {"numeric", "english", "chinese", "all"};
    // The result is read as a bit mask, with bit i for kWords[i]. For example, "numeric english"
    // gives 3, which becomes Numeric|English. "all", or no known word, gives kEditOptionAll. A
    // negative result leaves the options unchanged.
    const int64_t found = SpriteProperty_FindWords(text, kWords, 4, false);
    if (found < 0) return 0;  // stopped at the deadline: the box keeps its options
    uint32_t options = 0;
    if (found & 1) options |= kEditOptionNumeric;
    if (found & 2) options |= kEditOptionEnglish;
    if (found & 4) options |= kEditOptionChinese;
    if ((found & 8) || options == 0) options = kEditOptionAll;
    m_inputOptions = options;
    return 1;
}

int CSpriteEditBox::SetProperty_Type(const char* text, int) {
    // Any text other than "sip" or "system", null included, selects the dialog kind, even though
    // the default is inline.
    if (text && Str_ICmp(text, "sip") == 0)
        m_kind = kEditKindSip;
    else if (text && Str_ICmp(text, "system") == 0)
        m_kind = kEditKindInline;
    else
        m_kind = kEditKindDialog;
    return 1;
}

int CSpriteEditBox::SetProperty_Title(const WChar* text, int, int64_t) {
    // A null title keeps the old one. The copy is made before the old title is freed, so a failed
    // copy also keeps it.
    if (!text) return 1;
    WChar* copy = WStr_Dup(text);
    if (!copy) return 0;
    Mem_Free(m_title);
    m_title = copy;
    return 1;
}

int CSpriteEditBox::SetProperty_MaxSize(int64_t value, int) {
    m_maxSize = value;
    return 1;
}

int CSpriteEditBox::SetProperty_FaceMaxSize(int64_t value, int) {
    m_faceMaxSize = value;
    return 1;
}

int CSpriteEditBox::SetProperty_Multiline(int64_t value, int) {
    SetMultiline(value);
    return 1;
}

int CSpriteEditBox::SetProperty_Password(int64_t value, int) {
    SetPasswordMode(value);
    return 1;
}

int CSpriteEditBox::SetProperty_Direction(const char* text, int) {
    // Only "horizontal", in any letter case, gives 1. Null or any other word gives 0, which also
    // clears the horizontal scroll flag.
    m_direction = text && Str_ICmp(text, "horizontal") == 0 ? 1 : 0;
    // The scroll bar runs along the same axis.
    if (m_direction)
        m_flags |= kScrollHorizontal;
    else
        m_flags &= ~kScrollHorizontal;
    return 1;
}

int CSpriteEditBox::SetProperty_AutoUp(int64_t value, int) {
    m_autoUp = value ? 1 : 0;
    return 1;
}

int CSpriteEditBox::SetProperty_ReturnType(const char* text, int) {
    const int64_t type = ReturnTypeOf(text);
    if (type < 0) return 0;  // stopped at the deadline: the box keeps its key
    // A text with none of the words yields 0 and keeps the current key, 6 by default, rather than
    // resetting it.
    if (type > 0) m_returnType = type;
    return 1;
}

int CSpriteEditBox::SetProperty_SrcPaste(const char* text, int) {
    // The default design rect is applied only when this call creates the image. If rect_paste came
    // first, it already created the image, so its rect stands.
    const bool made = m_pasteImage == nullptr;
    CSpriteImage* image = EnsureToolImage(&m_pasteImage);
    if (!image) return 0;
    const int64_t rect[4] = {0, -20, 40, 20};
    if (made) image->SetDesignRect(rect);
    return image->SetProperty_Src(text, 1);
}

int CSpriteEditBox::SetProperty_SrcCut(const char* text, int) {
    // The same order rule as for the paste image: a rect_cut given earlier is kept.
    const bool made = m_cutImage == nullptr;
    CSpriteImage* image = EnsureToolImage(&m_cutImage);
    if (!image) return 0;
    const int64_t rect[4] = {0, -20, 40, 20};
    if (made) image->SetDesignRect(rect);
    return image->SetProperty_Src(text, 1);
}

int CSpriteEditBox::SetProperty_RectPaste(const int64_t* values, int) {
    // Null values create no image and return 0.
    CSpriteImage* image = values ? EnsureToolImage(&m_pasteImage) : nullptr;
    return image ? image->SetDesignRect(values) : 0;
}

int CSpriteEditBox::SetProperty_RectCut(const int64_t* values, int) {
    CSpriteImage* image = values ? EnsureToolImage(&m_cutImage) : nullptr;
    return image ? image->SetDesignRect(values) : 0;
}

int CSpriteEditBox::SetProperty_OnTextChanged(const char* text, int) {
    // The stored name is what FireTextChanged later calls.
    return SetHandlerName(kEditBoxHandlerOnTextChanged, text);
}

int CSpriteEditBox::SetProperty_OnKeyboardSizeChanged(const char* text, int) {
    return SetHandlerName(kEditBoxHandlerOnKeyboardSizeChanged, text);
}
