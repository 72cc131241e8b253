#pragma once
// CSpriteShadow (tag "shadow"): shades its rectangle with a colour at an
// alpha, then draws its children; a body alpha may fade the whole element,
// the shade included. It takes no input and no ticks. Main thread only.
#include <cstdint>

#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class.h"

class CSpriteShadow : public CBaseSprite {
    SPRITE_CLASS(CSpriteShadow)
public:
    // Flags visible and frame; black at alpha 128, body alpha 0 (the
    // canvas's own).
    explicit CSpriteShadow(CEngineState* engine);
    CSpriteShadow(const CSpriteShadow& source) = default;

    // The shade over (0, 0, width, height), then the children.
    int OnDraw(CCanvas* canvas) override;

    // Colour and alpha change what the next paint shows; they ask for none.
    int SetProperty_Color(int64_t value, int apply);
    int SetProperty_Alpha(int64_t value, int apply);
    int SetProperty_BodyAlpha(int64_t value, int apply);

    uint32_t m_color = 0;       // ARGB; an alpha byte of 0 counts as opaque
    uint16_t m_alpha = 128;     // 0..255: 0 no shade, 255 an opaque fill
    uint16_t m_bodyAlpha = 0;   // its low byte replaces the canvas alpha; 0 none
};
