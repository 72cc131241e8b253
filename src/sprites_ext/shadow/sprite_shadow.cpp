// The shadow: a shade over the element's rectangle under its children.
#include "sprites_ext/shadow/sprite_shadow.h"

#include "graphics/canvas/canvas.h"
#include "sprites_ext/attribute_values.h"

CSpriteShadow::CSpriteShadow(CEngineState* engine) : CBaseSprite(engine) {
    m_flags = kSpriteFlagVisible | kSpriteFlagFrame;
}

int CSpriteShadow::OnDraw(CCanvas* canvas) {
    if (!canvas) return 1;
    const int64_t saved = canvas->m_alpha;
    // Only the low byte of the body alpha replaces the canvas alpha, both for the shade and for
    // the children, and the saved alpha is restored after them.
    if (m_bodyAlpha != 0) canvas->m_alpha = m_bodyAlpha & 0xFF;
    const int32_t w = SpriteExt_ClampToInt32(m_rect.w);
    const int32_t h = SpriteExt_ClampToInt32(m_rect.h);
    // Alpha 255 takes the plain fill and 1..254 blend through FillRectAlpha; at 0 no shade is
    // drawn, though the children are still drawn.
    if (m_alpha == 255) {
        canvas->FillRect(0, 0, w, h, m_color);
    } else if (m_alpha != 0) {
        const CanvasRect area{0, 0, w, h};
        canvas->FillRectAlpha(m_color, m_alpha, &area);
    }
    CBaseSprite::OnDraw(canvas);
    canvas->m_alpha = saved;
    return 1;
}

// ---- Attributes ----

SPRITE_CLASS_DEFINE(CSpriteShadow, CBaseSprite, "shadow")

const SpritePropertyEntry CSpriteShadow::kPropertyTable[] = {
    {"color", kSpriteKindColor, SpriteAccessor(&CSpriteShadow::SetProperty_Color), 0},
    {"alpha", kSpriteKindInt, SpriteAccessor(&CSpriteShadow::SetProperty_Alpha), 0},
    {"bodyalpha", kSpriteKindInt, SpriteAccessor(&CSpriteShadow::SetProperty_BodyAlpha), 0},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

int CSpriteShadow::SetProperty_Color(int64_t value, int) {
    m_color = static_cast<uint32_t>(value);
    return 1;
}

int CSpriteShadow::SetProperty_Alpha(int64_t value, int) {
    // SpriteExt_ClampAlpha bounds the value before it is narrowed to 16 bits, so a negative or
    // large input is not wrapped by the cast.
    m_alpha = static_cast<uint16_t>(SpriteExt_ClampAlpha(value));
    return 1;
}

int CSpriteShadow::SetProperty_BodyAlpha(int64_t value, int apply) {
    // Unlike colour and alpha, this setter hands the apply flag and the element on to
    // SpriteExt_SetWord.
    return SpriteExt_SetWord(this, &m_bodyAlpha, value, apply);
}
