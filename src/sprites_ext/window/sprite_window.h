#pragma once
// CSpriteWindow (tag "window"): an element that can be opened. While open
// it punches its rectangle out of what lies under it (cleared to
// transparent on surfaces with alpha, to opaque black otherwise) and draws
// its children translucently at its body alpha; while closed its children
// draw as usual. Scripts open and close it through SetProperty_OpenWindow.
// Main thread only.
#include <cstdint>

#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class.h"

class CSpriteWindow : public CBaseSprite {
    SPRITE_CLASS(CSpriteWindow)
public:
    // Flags visible, active, enable and frame; closed, body alpha 128.
    explicit CSpriteWindow(CEngineState* engine);
    CSpriteWindow(const CSpriteWindow& source) = default;

    int OnDraw(CCanvas* canvas) override;

    int SetProperty_BodyAlpha(int64_t value, int apply);
    // 1 opens, 0 closes; with apply a change repaints.
    int SetProperty_OpenWindow(int64_t value, int apply);

    bool IsOpen() const { return m_open != 0; }

    uint16_t m_bodyAlpha = 128;  // its low byte is the children's canvas alpha while open
    uint16_t m_open = 0;         // 0 or 1
};
