#pragma once
// CSpriteWindow (tag "window"): an element that can be opened. While open
// it punches its rectangle out of what lies under it (cleared to
// transparent on surfaces with alpha, to opaque black otherwise) and draws
// its children translucently at its body alpha; while closed its children
// draw as usual. Scripts open and close it through SetProperty_OpenWindow.
// Main thread only.
#include <cstdint>

#include "sprites/base/base_sprite.h"

class CSpriteWindow : public CBaseSprite {
public:
    // Flags visible, active, enable and frame; closed, body alpha 128.
    explicit CSpriteWindow(CEngineState* engine);
    CSpriteWindow(const CSpriteWindow& source) = default;

    static CBaseSprite* Create(CEngineState* engine);
    static const char* GetTag();

    const char* GetTagName() override;
    const SpriteClassNode* GetClassInfo() override;
    CBaseSprite* Clone() override;
    int OnDraw(CCanvas* canvas) override;

    static const SpriteClassInfo kClassInfo;
    static const SpriteClassNode kClassNode;
    static const SpritePropertyEntry kPropertyTable[];
    int SetProperty_BodyAlpha(int64_t value, int apply);
    // 1 opens, 0 closes; with apply a change repaints.
    int SetProperty_OpenWindow(int64_t value, int apply);

    bool IsOpen() const { return m_open != 0; }

    uint16_t m_bodyAlpha = 128;  // its low byte is the children's canvas alpha while open
    uint16_t m_open = 0;         // 0 or 1
};
