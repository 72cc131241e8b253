#pragma once
// CSpriteLabel (tag "label"): one line of text in the element's inherited
// font, aligned inside its rectangle, with an optional drop shadow, an
// optional postfix that replaces the cut-off end of a text wider than the
// element (an ellipsis, say), and optional widening to the text width. Line
// breaks are shown as spaces.
//
// Composite text elements derive from it and reuse its construction, copy,
// destruction, class node and the "text" and "color" setters.
#include <cstdint>

#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class.h"
#include "sprites/label/line_cut.h"
#include "sprites/label/sprite_text.h"

class CFontHandle;
struct GfxDevice;

// Style word: shadow alpha, alignments, autoextend and shadow switch.
enum : uint32_t {
    kLabelShadowAlphaMask = 0xFF,
    kLabelHAlignShift = 8,
    kLabelHAlignMask = 0xFF00,
    kLabelVAlignShift = 16,
    kLabelVAlignMask = 0xFF0000,
    kLabelAutoExtendShift = 24,
    kLabelAutoExtendMask = 0x0F000000,
    kLabelShadowShift = 28,
    kLabelShadowMask = 0xF0000000,
    // Shadow alpha 255, left, top, no autoextend, no shadow.
    kLabelDefaultStyle = 0x200FF,
};

class CSpriteLabel : public CBaseSprite {
    SPRITE_CLASS(CSpriteLabel)
public:
    // Flags visible and frame; style word kLabelDefaultStyle; shadow offset
    // (1, 1); no text, no postfix.
    explicit CSpriteLabel(CEngineState* engine);
    // Colour, shadow, text size, visible length, postfix position and the
    // style word are copied; text and postfix duplicated; text offsets 0.
    CSpriteLabel(const CSpriteLabel& source);

    // The factory of the tag.

    ~CSpriteLabel() override;
    // The text (and its postfix) in the colour, after its shadow, then the
    // children.
    int OnDraw(CCanvas* canvas) override;
    // Draws the label itself.
    void DrawContent(CCanvas* canvas) override;
    // Measures the text; a label without a width or height takes the text's
    // size; aligns.
    int PropertySettingFinished() override;
    void OnFontChanged(const SpriteFont* font) override;
    void UpdateTextMetrics() override;
    // With autoextend the width never falls below the text width.
    void SetRect(int64_t x, int64_t y, int64_t w, int64_t h) override;

    // The text offsets for the centre, right and bottom alignments; left
    // and top leave them.
    void AlignText();
    // The stored text on one line: its breaks become spaces in the stored
    // text itself, once for each text set, so that a paint of a long text
    // does not walk it again. Answers its length in units (0 for none).
    int64_t OneLineText();

    uint32_t HAlign() const { return (m_style & kLabelHAlignMask) >> kLabelHAlignShift; }
    uint32_t VAlign() const { return (m_style & kLabelVAlignMask) >> kLabelVAlignShift; }
    bool AutoExtend() const { return (m_style & kLabelAutoExtendMask) != 0; }
    bool ShadowOn() const { return (m_style & kLabelShadowMask) != 0; }

    // ---- Attributes ----
    int SetProperty_Text(const WChar* text, int apply, int64_t length);
    int SetProperty_Autoextend(int64_t value, int apply);
    int SetProperty_Postfix(const WChar* text, int apply, int64_t length);
    int SetProperty_HAlign(const char* text, int apply);
    int SetProperty_VAlign(const char* text, int apply);
    int SetProperty_Color(int64_t value, int apply);
    int SetProperty_Shadow(int64_t value, int apply);
    int SetProperty_ShadowColor(int64_t value, int apply);
    int SetProperty_ShadowAlpha(int64_t value, int apply);
    int SetProperty_ShadowOffset(const int64_t* values, int apply);
    const WChar* GetProperty_Text(int flag);

    // ---- Fields, in record order ----
    WChar* m_text = nullptr;     // owned; null until set
    WChar* m_postfix = nullptr;  // owned; null until set
    uint32_t m_color = 0;        // ARGB; alpha byte 0 draws opaque
    int64_t m_textX = 0;
    int64_t m_textY = 0;
    int64_t m_shadowX = 1;
    int64_t m_shadowY = 1;
    uint32_t m_shadowColor = 0;  // RGB; its alpha byte is not used
    int64_t m_textWidth = 0;
    int64_t m_textHeight = 0;
    int64_t m_visibleLength = -1;  // characters drawn; -1 the whole text
    int64_t m_postfixX = 0;        // where the postfix starts
    uint32_t m_style = kLabelDefaultStyle;

private:
    // Widens the element to the text width when autoextend asks for it.
    void ExtendToText();
    void Repaint(int apply);

protected:
    // How many units of the text (length units on one line, in the font)
    // a draw at x (the device's origin not applied) leaves out, all of them
    // left of what shows, and their width.
    int64_t SkippedUnits(GfxDevice* device, CFontHandle* font, int64_t length, int64_t x,
                         int64_t* width);

private:
    // The length of the stored text once its breaks became spaces; -1
    // until then.
    int64_t m_oneLineLength = -1;
    // Where a paint of the text, moved far along its line, starts.
    CLineCut m_lineCut;
};
