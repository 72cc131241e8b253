// The button: construction, copies, attributes, the state machine of its
// eight visual states, text metrics and drawing.
#include "sprites/button/sprite_button.h"

#include <initializer_list>

#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"
#include "graphics/font/font_handle.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "sprites/base/sprite_property_list.h"
#include "sprites/label/sprite_text.h"

namespace {

constexpr char kNodePrefix[] = "node:";
// sizeof counts the terminator, so 6 - 1 gives the 5 characters that are compared.
constexpr int64_t kNodePrefixLength = sizeof(kNodePrefix) - 1;

// Clears the field, then ORs in the shifted value cut to the mask, so a value too wide for the
// field cannot reach other bits: mask 0x30, shift 4, value 5 gives 0x50 & 0x30 = 0x10.
void SetBits(uint32_t* word, uint32_t mask, uint32_t shift, uint32_t value) {
    *word = (*word & ~mask) | ((value << shift) & mask);
}

// Whether the entry is a list of attribute settings rather than a child.
bool IsPropertyList(const char* entry) {
    // An entry without a colon, or one that starts with "node:", names a child. For "node:a:b" the
    // child name is "a:b".
    return Str_Chr(entry, ':') && Str_NCmp(entry, kNodePrefix, kNodePrefixLength) != 0;
}

// The first given entry of a fallback chain, else normal.
uint32_t FirstGiven(char* const* entries, std::initializer_list<uint32_t> chain) {
    // The chain is tried in the order given. If no state in it has an entry, the answer is normal,
    // even when normal has no entry of its own.
    for (uint32_t i : chain) {
        if (entries[i]) return i;
    }
    return kButtonNormal;
}

}  // namespace

// ---- Construction ----

CSpriteButton::CSpriteButton(CEngineState* engine) : CSpriteImage(engine) {
    // The assignment replaces whatever flags the image constructor left, so a new button starts
    // visible, active, enabled and framed.
    m_flags = kSpriteFlagVisible | kSpriteFlagActive | kSpriteFlagEnable | kSpriteFlagFrame;
}

// The copy gets its own duplicates of every state entry and of the text. It keeps the source's
// measured text size. From the source word it takes only the alignment, mode and silent bits.
CSpriteButton::CSpriteButton(const CSpriteButton& source)
    : CSpriteImage(source),
      m_color(source.m_color),
      m_textLength(source.m_textLength),
      m_textWidth(source.m_textWidth),
      m_textHeight(source.m_textHeight) {
    for (uint32_t i = 0; i < kButtonStateCount; ++i)
        m_entries[i] = source.m_entries[i] ? Str_Dup(source.m_entries[i]) : nullptr;
    {
        // The block ends the no-charge scope before SpriteText_ChargeCopy charges the duplicate.
        MemNoCharge counted;  // in m_textCharge below
        if (source.m_text) m_text = WStr_Dup(source.m_text);
    }
    SpriteText_ChargeCopy(this, m_text);
    const uint32_t kept = kButtonHAlignMask | kButtonVAlignMask | kButtonModeMask | kButtonSilent;
    m_word = source.m_word & kept;
}

CSpriteButton::~CSpriteButton() {
    for (char* entry : m_entries) Mem_Free(entry);
    Mem_Free(m_text);
}

int CSpriteButton::GetHandlerCount() {
    return kButtonHandlerCount;
}

void CSpriteButton::SetMode(uint32_t mode) {
    SetBits(&m_word, kButtonModeMask, kButtonModeShift, mode);
}

void CSpriteButton::SetStateBits(uint32_t state) {
    SetBits(&m_word, kButtonStateMask, 0, state);
}

void CSpriteButton::SetClickCount(uint32_t count) {
    SetBits(&m_word, kButtonClickMask, kButtonClickShift, count);
}

// True in any of the three checked states, so a checked button that is focused or disabled still
// counts as checked.
bool CSpriteButton::IsChecked() const {
    const uint32_t s = State();
    return s == kButtonChecked || s == kButtonCheckedFocused || s == kButtonCheckedDisabled;
}

bool CSpriteButton::IsPressed() const {
    const uint32_t s = State();
    return s == kButtonPressed || s == kButtonPressedFocused;
}

// The element is cast without a check, so callers must pass a button. A nonzero flag asks for
// checked, zero asks for normal.
void CSpriteButton::SetChecked(CBaseSprite* element, int64_t flag) {
    auto* button = static_cast<CSpriteButton*>(element);
    button->SetState(flag ? kButtonChecked : kButtonNormal);
    button->Invalidate(nullptr);
}

// ---- States ----

int CSpriteButton::SetState(int64_t requested) {
    // shown is the state whose entry is applied. It can differ from the stored state bits, which
    // keep what was asked for.
    uint32_t shown;
    // A disabled button ignores requested: it stores checked or normal and shows the matching
    // disabled entry when one is given.
    if (!(m_flags & kSpriteFlagEnable)) {
        // A disabled button keeps only whether it is checked.
        if (IsChecked()) {
            SetStateBits(kButtonChecked);
            shown = m_entries[kButtonCheckedDisabled] ? kButtonCheckedDisabled : kButtonChecked;
        } else {
            SetStateBits(kButtonNormal);
            shown = m_entries[kButtonDisabled] ? kButtonDisabled : kButtonNormal;
        }
    } else {
        // Only the state field of requested is used; higher bits are dropped by the mask.
        const auto state = static_cast<uint32_t>(requested) & kButtonStateMask;
        SetStateBits(state);
        uint32_t wanted = state;
        // Focus turns normal, pressed and checked into their focused variants; any other requested
        // state is left as it is.
        if (HasFocus(this)) {
            if (wanted == kButtonNormal)
                wanted = kButtonFocused;
            else if (wanted == kButtonPressed)
                wanted = kButtonPressedFocused;
            else if (wanted == kButtonChecked)
                wanted = kButtonCheckedFocused;
        }
        switch (wanted) {
            case kButtonPressed:
                // For example, pressed without a pressed entry but with a focused entry shows the
                // focused one.
                shown = FirstGiven(m_entries, {kButtonPressed, kButtonFocused});
                break;
            case kButtonChecked:
            case kButtonFocused:
            case kButtonDisabled:
                // A focused, checked or disabled state without its own entry falls back to normal.
                shown = FirstGiven(m_entries, {wanted});
                break;
            case kButtonPressedFocused:
                // Pressed while focused, with no pressed-focused entry but with a pressed entry,
                // shows the pressed entry.
                shown =
                    FirstGiven(m_entries, {kButtonPressedFocused, kButtonPressed, kButtonFocused});
                break;
            case kButtonCheckedFocused:
            case kButtonCheckedDisabled:
                shown = FirstGiven(m_entries, {wanted, kButtonChecked});
                break;
            default:
                shown = kButtonNormal;
                break;
        }
    }
    // Every entry is visited, not only the shown one. Children named by the other states are then
    // hidden and disabled, and the shown state's child is made visible and enabled.
    for (uint32_t i = 0; i < kButtonStateCount; ++i) ApplyEntry(i, shown);
    Invalidate(nullptr);
    return 1;
}

void CSpriteButton::ApplyEntry(uint32_t i, uint32_t shown) {
    const char* entry = m_entries[i];
    if (!entry) return;
    // A property list is applied only for the shown state. Its settings stay in place when the
    // state later changes.
    if (IsPropertyList(entry)) {
        // Lists of other states are not undone.
        if (i == shown) Sprite_ApplyPropertyList(this, entry);
        return;
    }
    // The "node:" prefix is optional: "node:icon" and "icon" both look for the child named icon.
    const char* name =
        Str_NCmp(entry, kNodePrefix, kNodePrefixLength) == 0 ? entry + kNodePrefixLength : entry;
    CBaseSprite* child = FindChildByName(name, nullptr, 0);
    // A name that matches no child is skipped without error, for example before the children are
    // built.
    if (!child) return;
    const int64_t on = i == shown ? 1 : 0;
    child->SetVisible(on, 1);
    child->SetEnable(on);
}

// ---- Text ----

void CSpriteButton::UpdateTextMetrics() {
    SpriteText_Measure(GetFont(), m_text, &m_textWidth, &m_textHeight);
    m_textLength = -1;
    // The base call is chained so that child elements update their metrics as well.
    CSpriteImage::UpdateTextMetrics();
}

void CSpriteButton::AlignText() {
    SpriteText_AlignOffsets(HAlign(), VAlign(), m_rect.w, m_rect.h, m_textWidth, m_textHeight,
                            &m_textX, &m_textY);
}

void CSpriteButton::OnFontChanged(const SpriteFont* font) {
    // Measures again before passing the change on, so the text size follows the new inherited
    // font.
    UpdateTextMetrics();
    CSpriteImage::OnFontChanged(font);
}

// ---- Build ----

int CSpriteButton::BuildChildrenFinished() {
    // Applies the stored state again now that the children exist, so entries that name children
    // can find them.
    SetState(State());
    return CSpriteImage::BuildChildrenFinished();
}

int CSpriteButton::PropertySettingFinished() {
    // Order matters: the state is applied first, then the text is measured. A button with no width
    // or height is sized to its text. Alignment then uses that final rectangle.
    SetState(State());
    UpdateTextMetrics();
    if (m_rect.w == 0 || m_rect.h == 0) SetRect(m_rect.x, m_rect.y, m_textWidth, m_textHeight);
    AlignText();
    return CSpriteImage::PropertySettingFinished();
}

// ---- Drawing ----

int CSpriteButton::OnDraw(CCanvas* canvas) {
    // A null canvas draws nothing but still reports success.
    if (!canvas) return 1;
    // The picture as the image draws it, under its body alpha.
    const int64_t savedAlpha = canvas->m_alpha;
    // A body alpha of 0 leaves the canvas alpha as it is. The saved value is restored on both
    // return paths.
    if (GetBodyAlpha()) canvas->m_alpha = GetBodyAlpha();
    CanvasRect source;
    if (CPixmap* pixmap = GetPixmap(&source)) DrawPicture(canvas, pixmap, source);
    // In drop-down mode the picture and children are drawn, but no text.
    if (Mode() == kButtonModeDropDown) {
        CBaseSprite::OnDraw(canvas);
        canvas->m_alpha = savedAlpha;
        return 1;
    }
    CFontHandle* font = GetFont();
    // The previous font is restored only when this call replaced it.
    CFontHandle* oldFont = font ? canvas->SetFont(font) : nullptr;
    if (m_text && font) {
        const int64_t x = SpriteText_AlignX(HAlign(), m_rect.w, m_textWidth);
        const int64_t y = SpriteText_AlignY(VAlign(), m_rect.h, m_textHeight);
        Device_SetTextColor(canvas->GetDevice(), canvas->FilterColor(m_color));
        canvas->DrawText(static_cast<int32_t>(x), static_cast<int32_t>(y), m_text, -1, 0);
    }
    CBaseSprite::OnDraw(canvas);
    if (oldFont) canvas->SetFont(oldFont);
    canvas->m_alpha = savedAlpha;
    return 1;
}

void CSpriteButton::DrawContent(CCanvas* canvas) {
    // Draws only what the element base draws, without the button's picture or text.
    CBaseSprite::OnDraw(canvas);
}

// ---- Attributes ----

SPRITE_CLASS_DEFINE(CSpriteButton, CSpriteImage, "button")

const SpritePropertyEntry CSpriteButton::kPropertyTable[] = {
    {"text", kSpriteKindWText, SpriteAccessor(&CSpriteButton::SetProperty_Text), 0},
    {"h-align", kSpriteKindText, SpriteAccessor(&CSpriteButton::SetProperty_HAlign), 0},
    {"v-align", kSpriteKindText, SpriteAccessor(&CSpriteButton::SetProperty_VAlign), 0},
    {"color", kSpriteKindColor, SpriteAccessor(&CSpriteButton::SetProperty_Color), 0},
    {"normal", kSpriteKindText, SpriteAccessor(&CSpriteButton::SetProperty_Normal), 0},
    {"sel", kSpriteKindText, SpriteAccessor(&CSpriteButton::SetProperty_Sel), 0},
    {"checked", kSpriteKindText, SpriteAccessor(&CSpriteButton::SetProperty_Checked), 0},
    {"focus", kSpriteKindText, SpriteAccessor(&CSpriteButton::SetProperty_Focus), 0},
    {"disabled", kSpriteKindText, SpriteAccessor(&CSpriteButton::SetProperty_Disabled), 0},
    {"sel-focus", kSpriteKindText, SpriteAccessor(&CSpriteButton::SetProperty_SelFocus), 0},
    {"checked-focus", kSpriteKindText, SpriteAccessor(&CSpriteButton::SetProperty_CheckedFocus), 0},
    {"checked-disabled", kSpriteKindText,
     SpriteAccessor(&CSpriteButton::SetProperty_CheckedDisabled), 0},
    {"selected", kSpriteKindBool, SpriteAccessor(&CSpriteButton::SetProperty_Selected), 0},
    {"silent", kSpriteKindBool, SpriteAccessor(&CSpriteButton::SetProperty_Silent), 0},
    {"OnSelect", kSpriteKindText, SpriteAccessor(&CSpriteButton::SetProperty_OnSelect), 0},
    {"text", kSpriteKindWText, SpriteAccessor(&CSpriteButton::GetProperty_Text), 1},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

// A script's change shows at the next paint.
void CSpriteButton::Repaint(int apply) {
    // During a build apply is 0, so nothing is invalidated until a later call asks for it.
    if (apply) Invalidate(nullptr);
}

int CSpriteButton::SetProperty_Text(const WChar* text, int apply, int64_t length) {
    // When the replacement fails, the old text and its metrics stay as they were.
    if (!SpriteText_Replace(this, &m_text, text, length)) return 0;
    UpdateTextMetrics();
    Repaint(apply);
    return 1;
}

int CSpriteButton::SetProperty_HAlign(const char* text, int apply) {
    uint32_t code = HAlign();
    if (!SpriteText_ParseHAlign(text, &code)) return 0;
    SetBits(&m_word, kButtonHAlignMask, kButtonHAlignShift, code);
    // Horizontal alignment resets m_textLength to -1, as UpdateTextMetrics does; vertical
    // alignment does not.
    m_textLength = -1;
    Repaint(apply);
    return 1;
}

int CSpriteButton::SetProperty_VAlign(const char* text, int apply) {
    uint32_t code = VAlign();
    if (!SpriteText_ParseVAlign(text, &code)) return 0;
    SetBits(&m_word, kButtonVAlignMask, kButtonVAlignShift, code);
    Repaint(apply);
    return 1;
}

int CSpriteButton::SetProperty_Color(int64_t value, int apply) {
    m_color = static_cast<uint32_t>(value);
    Repaint(apply);
    return 1;
}

int CSpriteButton::SetEntry(uint32_t state, const char* text) {
    // A null text clears the entry. A copy that fails keeps the old entry and returns 0.
    char* copy = text ? Str_Dup(text) : nullptr;
    if (text && !copy) return 0;
    Mem_Free(m_entries[state]);
    m_entries[state] = copy;
    return 1;
}

int CSpriteButton::SetProperty_Normal(const char* text, int) {
    return SetEntry(kButtonNormal, text);
}

int CSpriteButton::SetProperty_Sel(const char* text, int) {
    return SetEntry(kButtonPressed, text);
}

int CSpriteButton::SetProperty_Checked(const char* text, int) {
    return SetEntry(kButtonChecked, text);
}

int CSpriteButton::SetProperty_Focus(const char* text, int) {
    return SetEntry(kButtonFocused, text);
}

int CSpriteButton::SetProperty_Disabled(const char* text, int) {
    return SetEntry(kButtonDisabled, text);
}

int CSpriteButton::SetProperty_SelFocus(const char* text, int) {
    return SetEntry(kButtonPressedFocused, text);
}

int CSpriteButton::SetProperty_CheckedFocus(const char* text, int) {
    return SetEntry(kButtonCheckedFocused, text);
}

int CSpriteButton::SetProperty_CheckedDisabled(const char* text, int) {
    return SetEntry(kButtonCheckedDisabled, text);
}

int CSpriteButton::SetProperty_Selected(int64_t value, int apply) {
    // Outside toggle mode the value is ignored, but the call still reports success.
    if (Mode() != kButtonModeToggle) return 1;
    // While the page is built, a false value leaves the state bits untouched. A true value stores
    // checked, which the SetState(State()) calls at the end of the build then show.
    if (apply) {
        SetState(value ? kButtonChecked : kButtonNormal);
    } else if (value) {
        // While the page is built no entry is applied until the build ends.
        SetStateBits(kButtonChecked);
    }
    return 1;
}

int CSpriteButton::SetProperty_Silent(int64_t value, int) {
    if (value)
        m_word |= kButtonSilent;
    else
        m_word &= ~kButtonSilent;
    return 1;
}

int CSpriteButton::SetProperty_OnSelect(const char* text, int) {
    // The handler's name is stored through the base, and its result is returned.
    return SetHandlerName(kHandlerOnSelect, text);
}

const WChar* CSpriteButton::GetProperty_Text(int) {
    return m_text;
}
