// The blur element: softens what lies under it.
#include "sprites_ext/blur/sprite_gaussian.h"

#include "graphics/canvas/canvas.h"
#include "sprites_ext/attribute_values.h"

// Replaces the base flags with the visible flag alone.
CSpriteGaussian::CSpriteGaussian(CEngineState* engine) : CBaseSprite(engine) {
    m_flags = kSpriteFlagVisible;
}

int CSpriteGaussian::OnDraw(CCanvas* canvas) {
    if (!canvas) return 1;
    // Quality 0 skips the effect, but the children are still drawn through the base OnDraw below.
    if (m_quality != 0) {
        // The area is in the element's own coordinates, from its origin, at its current width and
        // height.
        const CanvasRect area{0, 0, m_rect.w, m_rect.h};
        canvas->RectEffect(&area, m_quality, m_light);
    }
    return CBaseSprite::OnDraw(canvas);
}

// ---- Attributes ----

SPRITE_CLASS_DEFINE(CSpriteGaussian, CBaseSprite, "gauss")

const SpritePropertyEntry CSpriteGaussian::kPropertyTable[] = {
    {"quality", kSpriteKindInt, SpriteAccessor(&CSpriteGaussian::SetProperty_Quality), 0},
    {"light", kSpriteKindInt, SpriteAccessor(&CSpriteGaussian::SetProperty_Light), 0},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

int CSpriteGaussian::SetProperty_Quality(int64_t value, int apply) {
    // Both setters hand their 16-bit field and the apply flag to SpriteExt_SetWord and return its
    // result unchanged.
    return SpriteExt_SetWord(this, &m_quality, value, apply);
}

int CSpriteGaussian::SetProperty_Light(int64_t value, int apply) {
    return SpriteExt_SetWord(this, &m_light, value, apply);
}
