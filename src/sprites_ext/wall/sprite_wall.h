#pragma once
// CSpriteWall (tag "wall"): a container that shows its children scaled by a
// percentage, anchored at one of nine points of its own rectangle or at its
// centre, optionally growing into that scale with a springy zoom, and able
// to mirror its children horizontally.
//
// It scales by laying its children out again under a temporarily changed
// global scale, so the children stay real, hit-testable elements at the
// scaled size rather than a picture of them. The rectangle the page gives
// the wall (every SetRect) is its base rectangle; the scaled rectangle is
// worked out from it and set directly. Main thread only.
#include <cstdint>

#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class.h"

enum : int {
    kHandlerOnAnimateEnd = kSpriteBaseHandlerCount,  // 33
    kWallHandlerCount = 34,
};

class CSpriteWall : public CBaseSprite {
    SPRITE_CLASS(CSpriteWall)
public:
    // The scale's bounds in percent and the anchor codes (0 centre, 1-9 the
    // points of the rectangle row by row).
    static constexpr int64_t kMinScale = 1;
    static constexpr int64_t kMaxScale = 10000;
    static constexpr int64_t kMaxAnchor = 9;
    // The 16-bit duration and elapsed fields stop here.
    static constexpr int64_t kMaxDuration = 0xFFFF;

    // Flags visible, active and enable; scale 100, anchor 0, no animation.
    explicit CSpriteWall(CEngineState* engine);
    CSpriteWall(const CSpriteWall& source) = default;

    // ---- Overrides of the element base ----
    // The page scale changed: the wall's own scale is applied again on top.
    void OnScaleChanged(int flag) override;
    // Advances a running animation (OnAnimateEnd once it ends), then the
    // base tick.
    void OnTick(uint32_t now) override;
    // The base SetRect; the new rectangle becomes the base rectangle.
    void SetRect(int64_t x, int64_t y, int64_t w, int64_t h) override;
    int GetHandlerCount() override;

    // ---- Operations ----
    // Starts the zoom from half the scale to the scale over duration ms
    // (at most 65535) and applies the first step at once.
    void Animate(int64_t duration);
    // Mirrors the children inside the wall's design rectangle, then applies
    // the scale. Twice restores the first layout.
    void Flip();
    // Sets the scaled rectangle and lays the children out at that scale.
    void ApplyScale();

    // ---- Attributes ----
    int SetProperty_Scale(int64_t value, int apply);
    int SetProperty_ScaleFrom(int64_t value, int apply);
    int SetProperty_OnAnimateEnd(const char* text, int apply);

    bool IsAnimating() const { return m_animStart != 0; }

    // ---- Fields, in record order ----
    CanvasRect m_base{};       // the rectangle before scaling
    uint32_t m_animStart = 0;  // tick when the animation started; 0 none
    uint16_t m_duration = 0;   // ms of the running animation
    uint16_t m_elapsed = 0;    // ms of it already run
    uint16_t m_scale = 100;    // percent, 1..10000
    uint8_t m_anchor = 0;      // 0..9
};
