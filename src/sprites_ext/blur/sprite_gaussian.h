#pragma once
// CSpriteGaussian (tag "gauss"): blurs what has been drawn under its
// rectangle, with a strength and a brightness, then draws its children on
// the blurred area. It is drawn only: no hit test, no ticks, no input.
// Main thread only.
#include <cstdint>

#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class.h"

class CSpriteGaussian : public CBaseSprite {
    SPRITE_CLASS(CSpriteGaussian)
public:
    // Flag visible only; quality 1, light 100.
    explicit CSpriteGaussian(CEngineState* engine);
    CSpriteGaussian(const CSpriteGaussian& source) = default;

    // The blur over (0, 0, width, height) when quality is not 0, then the
    // children.
    int OnDraw(CCanvas* canvas) override;

    int SetProperty_Quality(int64_t value, int apply);
    int SetProperty_Light(int64_t value, int apply);

    uint16_t m_quality = 1;  // blur strength; 0 no blur
    uint16_t m_light = 100;  // brightness of the blurred area in percent
};
