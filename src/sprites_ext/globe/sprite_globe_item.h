#pragma once
// CSpriteGlobeItem (tag "globe-item"): a text label of a globe. Its text,
// colour and font are the label's; the globe blends the colour and font
// size from their front values to their back values by the item's depth,
// and keeps the item's place in its layout (a point on the sphere, or a
// lane and a place on the chute's track) in the item's position.
#include <cstdint>

#include "sprites/classes/sprite_class.h"
#include "sprites/label/sprite_label.h"

enum : int {
    kGlobeItemOnSelect = kSpriteBaseHandlerCount,  // 33
    kGlobeItemOnFocus = 34,
    kGlobeItemOnLostFocus = 35,
    kGlobeItemHandlerCount = 36,
};

class CSpriteGlobeItem : public CSpriteLabel {
    SPRITE_CLASS(CSpriteGlobeItem)
public:
    // Flags visible, active and enable; the label widens to its text.
    explicit CSpriteGlobeItem(CEngineState* engine);
    // The label's copy with the colours, position and font size.
    CSpriteGlobeItem(const CSpriteGlobeItem& source) = default;
    CSpriteGlobeItem& operator=(const CSpriteGlobeItem&) = delete;

    int GetHandlerCount() override;

    // Styles the item for a depth (0 front, 1 back): the colour blended
    // from the normal to the final colour (when either is set) at
    // colorDepth, the font size from the normal size to finalScale percent
    // of it at fontDepth (when a normal size is set).
    void SetDepth(double colorDepth, double fontDepth, int64_t finalScale);
    void SetDepth(double depth, int64_t finalScale) { SetDepth(depth, depth, finalScale); }
    int FireSelect();
    int FireFocus();
    int FireLostFocus();

    int SetProperty_NormalFontSize(const char* text, int apply);
    int SetProperty_NormalColor(int64_t value, int apply);
    int SetProperty_FinalColor(int64_t value, int apply);
    int SetProperty_OnSelect(const char* text, int apply);
    int SetProperty_OnFocus(const char* text, int apply);
    int SetProperty_OnLostFocus(const char* text, int apply);
    int64_t GetProperty_NormalFontSize(int flag);

    // Whether the item has a position yet (all zero: not placed).
    bool IsPlaced() const { return m_x != 0 || m_y != 0 || m_z != 0; }

    uint32_t m_normalColor = 0;  // RGB at the front
    uint32_t m_finalColor = 0;   // RGB at the back
    // Round: a point on the sphere. Chute: x the lane 1..99 (0 none yet),
    // y the place on the track, z 1 while shown.
    double m_x = 0, m_y = 0, m_z = 0;
    uint16_t m_normalFontSize = 0;  // 0: the font size is left alone
    uint16_t m_fontSizeKind = 0;
};
