#pragma once
// CSpriteScrollText (tag "scrolltext"): a one-line label whose text, when
// wider than the element and "scroll" is on, moves to the left "step"
// pixels every 100 ms, rests at both ends and starts again. It keeps the
// label's attributes, measuring and copy; it replaces the drawing (no
// postfix: the text moves instead of being cut) and the tick. It takes no
// input. Main thread only.
#include <cstdint>

#include "sprites/label/sprite_label.h"

class CSpriteScrollText : public CSpriteLabel {
    SPRITE_CLASS(CSpriteScrollText)
public:
    static constexpr uint32_t kStepMs = 100;
    // Steps of rest at each end.
    static constexpr int64_t kRestSteps = 16;

    // Visible, active and clipping; step 1, not scrolling.
    explicit CSpriteScrollText(CEngineState* engine);
    CSpriteScrollText(const CSpriteScrollText& source) = default;

    // A step while the text is wider than the element, then the base tick.
    void OnTick(uint32_t now) override;
    // The text at its place in the cycle (aligned when it fits), its shadow
    // first, then the children.
    int OnDraw(CCanvas* canvas) override;

    // The text in the canvas's current font: its shadow, then itself.
    void DrawShadowAndText(CCanvas* canvas);
    // Where the text starts along x for the position reached.
    int64_t TextX() const;
    // Where it starts along y.
    int64_t TextY() const;

    // ---- Attributes ----
    int SetProperty_Step(int64_t value, int apply);
    int SetProperty_Scroll(int64_t value, int apply);

    // ---- Fields, after the label's ----
    int64_t m_position = 0;  // pixels advanced since creation
    uint32_t m_lastStepTime = 0;
    uint16_t m_scroll = 0;
    int16_t m_step = 1;
};
