#pragma once
// CSpriteClip (tag "clip"): an image element that shows only a circular
// sector of its picture, from a start angle over a sweep angle: pie charts,
// circular progress indicators, clock hands. Every attribute and behaviour
// of the image element (source, style, alpha, body alpha, loading) stays;
// only the drawing differs, and it draws no children. Main thread only.
#include <cstdint>

#include "sprites/classes/sprite_class.h"
#include "sprites/image/sprite_image.h"

class CSpriteClip : public CSpriteImage {
    SPRITE_CLASS(CSpriteClip)
public:
    // Flags visible, active, enable and frame; the whole circle (start 0,
    // sweep 360); pictures are never kept as scaled copies.
    explicit CSpriteClip(CEngineState* engine);
    CSpriteClip(const CSpriteClip& source);

    // The sector of the picture placed by the image's style; nothing at all
    // with a sweep of 0 or without a picture.
    int OnDraw(CCanvas* canvas) override;

    // Where the picture goes inside the element for the image's style:
    // styles 1 (fit inside) and 3 (cover) scale and centre it, any other
    // fills the element. False when a fitting style has an empty source.
    bool SectorDestination(const CanvasRect& source, CanvasRect* destination);

    // Taken modulo 360 into 0..359.
    int SetProperty_StartAngle(int64_t value, int apply);
    // Kept with its sign when its magnitude is below 360, else 360.
    int SetProperty_SweepAngle(int64_t value, int apply);

    int32_t m_startAngle = 0;    // degrees, 0..359
    int32_t m_sweepAngle = 360;  // degrees, -359..360
};
