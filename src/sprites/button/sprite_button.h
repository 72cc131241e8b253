#pragma once
// CSpriteButton (tag "button"): an image element with a text, a visual
// state out of eight and one of three behaviours: push (a click fires
// OnSelect, or OnDbClick for a second click within 200 ms when that handler
// is set), toggle (each press flips checked) and drop-down (a press opens,
// the next closes; the composite pickers build on it and override SetState).
//
// For each state a page names either a child shown only in that state
// ("node:name" or the bare name) or a list of attribute settings applied
// to the button when the state is entered ("alpha:128;rotate:90").
//
// CSpriteCheckbox (tag "checkbox") and CSpriteRadio (tag "radio") are
// toggle buttons: a checkbox reports every change through OnChecked; a
// radio works only inside a CSpriteGroup, which keeps one radio checked.
#include <cstdint>

#include "sprites/classes/sprite_class.h"
#include "sprites/image/sprite_image.h"

enum : int {
    kHandlerOnSelect = 35,
    kButtonHandlerCount = 36,
    kHandlerOnChecked = 36,
    kCheckboxHandlerCount = 37,
};

// The eight states (the low byte of the state word) and their entries.
enum : uint32_t {
    kButtonNormal = 0,
    kButtonPressed = 1,  // a drop-down: open
    kButtonChecked = 2,
    kButtonFocused = 3,
    kButtonDisabled = 4,
    kButtonPressedFocused = 5,
    kButtonCheckedFocused = 6,
    kButtonCheckedDisabled = 7,
    kButtonStateCount = 8,
};

// Behaviours.
enum : uint32_t {
    kButtonModePush = 0,
    kButtonModeToggle = 1,
    kButtonModeDropDown = 2,
};

// State word.
enum : uint32_t {
    kButtonStateMask = 0xFF,
    kButtonHAlignShift = 8,
    kButtonHAlignMask = 0x700,
    kButtonVAlignShift = 11,
    kButtonVAlignMask = 0x3800,
    kButtonModeShift = 14,
    kButtonModeMask = 0xC000,
    kButtonClickShift = 16,
    kButtonClickMask = 0x30000,
    kButtonKeyHeld = 0x40000,
    kButtonSilent = 0x80000,
    // Normal, text centred both ways, push, no click, not silent.
    kButtonDefaultWord = 0x2400,
};

// Click counts.
enum : uint32_t {
    kClickNone = 0,
    kClickFirst = 1,
    kClickSecond = 2,     // a second press inside the double-click time
    kClickLongPress = 3,  // a long press was taken: the release clicks nothing
};

class CSpriteButton : public CSpriteImage {
    SPRITE_CLASS(CSpriteButton)
public:
    // Flags visible, active, enable and frame; state word
    // kButtonDefaultWord; no text; text length -1.
    explicit CSpriteButton(CEngineState* engine);
    // Colour, text length and size, alignments, mode and silent copied;
    // text and state entries duplicated; state, click, key, offsets,
    // deferred click and press point start at 0.
    CSpriteButton(const CSpriteButton& source);

    ~CSpriteButton() override;
    // The picture, the text (except in drop-down mode), then the children.
    int OnDraw(CCanvas* canvas) override;
    // The children only.
    void DrawContent(CCanvas* canvas) override;
    int OnKeyDown(int64_t key) override;
    int OnKeyUp(int64_t key) override;
    int OnMouseDown(int64_t x, int64_t y) override;
    int OnMouseUp(int64_t x, int64_t y) override;
    int OnMouseMove(int64_t x, int64_t y) override;
    int OnMouseLongPress(int64_t x, int64_t y) override;
    // Fires a deferred click that is due, then the image's tick.
    void OnTick(uint32_t now) override;
    int OnSetFocus(int64_t a, int64_t b) override;
    int OnLostFocus(int64_t a, int64_t b) override;
    int OnSetEnable(int64_t value) override;
    int BuildChildrenFinished() override;
    int PropertySettingFinished() override;
    void OnFontChanged(const SpriteFont* font) override;
    void UpdateTextMetrics() override;
    int GetHandlerCount() override;

    // ---- Added operations, after the image's ----
    // Stores the state, picks the entry to show (through the focus and
    // disabled variants) and applies the state entries; 1. Subclasses
    // override it.
    virtual int SetState(int64_t state);
    // The OnSelect handler's answer; 0 without a handler or script host.
    virtual int FireSelect();

    // State 2, 6 or 7.
    bool IsChecked() const;
    // State 1 or 5.
    bool IsPressed() const;
    // SetState(checked or normal) through the virtual slot, then repaint.
    static void SetChecked(CBaseSprite* element, int64_t flag);
    // The text offsets for the centre, right and bottom alignments; left
    // and top leave them.
    void AlignText();

    uint32_t State() const { return m_word & kButtonStateMask; }
    uint32_t Mode() const { return (m_word & kButtonModeMask) >> kButtonModeShift; }
    void SetMode(uint32_t mode);
    uint32_t ClickCount() const { return (m_word & kButtonClickMask) >> kButtonClickShift; }
    uint32_t HAlign() const { return (m_word & kButtonHAlignMask) >> kButtonHAlignShift; }
    uint32_t VAlign() const { return (m_word & kButtonVAlignMask) >> kButtonVAlignShift; }

    // ---- Attributes ----
    int SetProperty_Text(const WChar* text, int apply, int64_t length);
    int SetProperty_HAlign(const char* text, int apply);
    int SetProperty_VAlign(const char* text, int apply);
    int SetProperty_Color(int64_t value, int apply);
    int SetProperty_Normal(const char* text, int apply);
    int SetProperty_Sel(const char* text, int apply);
    int SetProperty_Checked(const char* text, int apply);
    int SetProperty_Focus(const char* text, int apply);
    int SetProperty_Disabled(const char* text, int apply);
    int SetProperty_SelFocus(const char* text, int apply);
    int SetProperty_CheckedFocus(const char* text, int apply);
    int SetProperty_CheckedDisabled(const char* text, int apply);
    int SetProperty_Selected(int64_t value, int apply);
    int SetProperty_Silent(int64_t value, int apply);
    int SetProperty_OnSelect(const char* text, int apply);
    const WChar* GetProperty_Text(int flag);

    // ---- Fields, in record order ----
    char* m_entries[kButtonStateCount] = {};  // owned state entries, null when not given
    WChar* m_text = nullptr;                  // owned; null until set
    uint32_t m_color = 0;                     // text colour; alpha byte 0 draws opaque
    int64_t m_textLength = -1;                // -1: the whole text
    int64_t m_textX = 0;
    int64_t m_textY = 0;
    int64_t m_textWidth = 0;
    int64_t m_textHeight = 0;
    // Clock value (32 bits, kept in 64) at which a deferred single click
    // fires; 0 for none.
    uint64_t m_clickTime = 0;
    int64_t m_pressX = 0;  // the last press or move point
    int64_t m_pressY = 0;
    uint32_t m_word = kButtonDefaultWord;

protected:
    void SetStateBits(uint32_t state);
    void SetClickCount(uint32_t count);
    // The zoom box follows the finger; the button is drawn at once.
    int PanZoomBox(int64_t x, int64_t y);

private:
    int SetEntry(uint32_t state, const char* text);
    // Applies entry i: its child shown or hidden, or (the shown entry only)
    // its attribute list set on the button.
    void ApplyEntry(uint32_t i, uint32_t shown);
    // Whether (x, y) lies inside the element grown by the touch slop.
    bool InsideSlop(int64_t x, int64_t y);
    void Repaint(int apply);
};

class CSpriteCheckbox : public CSpriteButton {
    SPRITE_CLASS(CSpriteCheckbox)
public:
    // Toggle mode; flags visible and enable.
    explicit CSpriteCheckbox(CEngineState* engine);
    CSpriteCheckbox(const CSpriteCheckbox& source) = default;

    int GetHandlerCount() override;
    // The button's SetState; a change of checked calls OnChecked.
    int SetState(int64_t state) override;

    int SetProperty_OnChecked(const char* text, int apply);
};

class CSpriteRadio : public CSpriteButton {
    SPRITE_CLASS(CSpriteRadio)
public:
    // Toggle mode; flags visible and enable.
    explicit CSpriteRadio(CEngineState* engine);
    CSpriteRadio(const CSpriteRadio& source) = default;

    // Only inside a group (elsewhere nothing changes, 1). The selected
    // radio refuses to be unchecked (0); a radio that becomes checked
    // selects its index in the group.
    int SetState(int64_t state) override;
};
