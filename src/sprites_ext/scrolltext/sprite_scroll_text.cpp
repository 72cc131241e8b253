// The marquee: its steps, where the text stands in the cycle of rest, move
// and rest, and its drawing.
#include "sprites_ext/scrolltext/sprite_scroll_text.h"

#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"
#include "graphics/font/font_handle.h"
#include "sprites/label/sprite_text.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/attribute_values.h"
#include "sprites_ext/held_font.h"

CSpriteScrollText::CSpriteScrollText(CEngineState* engine) : CSpriteLabel(engine) {
    // The marquee is shown, active and framed from the start.
    m_flags = kSpriteFlagVisible | kSpriteFlagActive | kSpriteFlagFrame;
}

void CSpriteScrollText::OnTick(uint32_t now) {
    // The position advances by one step every kStepMs, but only while scrolling is on and the text
    // is wider than the box. The unsigned subtraction still works when the clock wraps.
    if (m_scroll && m_textWidth > m_rect.w && now - m_lastStepTime >= kStepMs) {
        m_lastStepTime = now;
        m_position = Sprite_Saturate(SpriteWide(m_position) + m_step);
        Invalidate(nullptr);
    }
    CBaseSprite::OnTick(now);
}

int64_t CSpriteScrollText::TextX() const {
    const int64_t width = m_rect.w;
    if (m_textWidth <= width) {
        switch (HAlign()) {
            case kTextAlignRight:
                return width - m_textWidth;
            case kTextAlignCenter:
                // Example: width 100 and text 41 give 29.
                return (width - m_textWidth - 1) / 2;
            default:
                return 0;
        }
    }
    // A step of 0 or less never moves the text (and would give a cycle
    // that is not positive).
    if (m_step <= 0) return 0;
    const int64_t overflow = m_textWidth - width;
    const int64_t rest = kRestSteps * m_step;
    // The text waits rest at the start, moves across the overflow, then waits rest at the end.
    // Example: overflow 50 and rest 20 give a cycle of 90. Positions 0 to 19 show x 0, 20 to 70
    // show 0 to -50, and the rest show -50.
    const int64_t cycle = overflow + 2 * rest;
    const int64_t p = m_position % cycle - rest;
    if (p < 0) return 0;
    if (p <= overflow) return -p;
    return -overflow;
}

int64_t CSpriteScrollText::TextY() const {
    switch (VAlign()) {
        case kTextAlignCenter:
            // Example: height 30 and text 20 give 6.
            return (m_rect.h - m_textHeight + 2) / 2;
        case kTextAlignBottom:
            return m_rect.h - m_textHeight;
        default:
            return 0;
    }
}

int CSpriteScrollText::OnDraw(CCanvas* canvas) {
    if (!m_text || !canvas || !canvas->GetDevice()) return CBaseSprite::OnDraw(canvas);
    CFontHandle* font = GetFont();
    if (!font) return CBaseSprite::OnDraw(canvas);
    // One line: breaks show as spaces, as in the label.
    OneLineText();
    {
        // The scope puts the canvas's previous font back when the block ends.
        CanvasFontScope previous(canvas);
        canvas->SetFont(font);
        DrawShadowAndText(canvas);
    }
    return CBaseSprite::OnDraw(canvas);
}

void CSpriteScrollText::DrawShadowAndText(CCanvas* canvas) {
    GfxDevice* device = canvas->GetDevice();
    const uint32_t savedColor = Device_GetTextColor(device);
    const int64_t x = TextX();
    const int64_t y = TextY();
    // A text moved far along its line is drawn from a place before which
    // nothing of it shows, as the label draws it, for the shadow too.
    const int64_t length = OneLineText();
    int64_t skippedWidth = 0;
    const int64_t skipped =
        SkippedUnits(device, canvas->GetFont(), length,
                     ShadowOn() && m_shadowX > 0 ? Sprite_Saturate(SpriteWide(x) + m_shadowX) : x,
                     &skippedWidth);
    const WChar* text = m_text + skipped;
    const int64_t drawn = length - skipped;
    if (ShadowOn() && drawn > 0) {
        uint32_t alpha = m_style & kLabelShadowAlphaMask;
        // A shadow alpha of 0 in the style means fully opaque.
        if (alpha == 0) alpha = 255;
        Device_SetTextColor(device,
                            canvas->FilterColor((alpha << 24) | (m_shadowColor & 0xFFFFFF)));
        canvas->DrawText(
            SpriteExt_ClampToInt32(Sprite_Saturate(SpriteWide(x) + m_shadowX + skippedWidth)),
            SpriteExt_ClampToInt32(Sprite_Saturate(SpriteWide(y) + m_shadowY)), text, drawn, 0);
    }
    Device_SetTextColor(device, canvas->FilterColor(m_color));
    if (drawn > 0)
        canvas->DrawText(SpriteExt_ClampToInt32(Sprite_Saturate(SpriteWide(x) + skippedWidth)),
                         SpriteExt_ClampToInt32(y), text, drawn, 0);
    // The device text colour saved at the start is restored, so other drawing keeps its colour.
    Device_SetTextColor(device, savedColor);
}

// ---- Attributes ----

SPRITE_CLASS_DEFINE(CSpriteScrollText, CSpriteLabel, "scrolltext")

const SpritePropertyEntry CSpriteScrollText::kPropertyTable[] = {
    {"step", kSpriteKindInt, SpriteAccessor(&CSpriteScrollText::SetProperty_Step), 0},
    {"scroll", kSpriteKindBool, SpriteAccessor(&CSpriteScrollText::SetProperty_Scroll), 0},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

int CSpriteScrollText::SetProperty_Step(int64_t value, int apply) {
    // A step of 0 or less keeps a wide text at the left edge, as TextX returns 0.
    m_step = SpriteExt_ClampShort(value);
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteScrollText::SetProperty_Scroll(int64_t value, int apply) {
    m_scroll = value ? 1 : 0;
    if (apply) Invalidate(nullptr);
    return 1;
}
