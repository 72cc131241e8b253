#pragma once
// Frame animation: CSpriteAnimate (tag "animate") plays a timed sequence of
// its CSpriteAnimateFrame children (tag "animate-frame"). Each frame has a
// start time and a duration; on every tick the animation shows exactly the
// frames whose time window holds its current time and hides the others.
// With "loop" the time wraps at the animation's total length. A frame is a
// plain container: its own children are what is shown.
//
// Times below 80 in "delay" and "start" count in steps of 80 ms.
#include <cstdint>

#include "platform/containers/array.h"
#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class.h"

class CSpriteAnimate : public CBaseSprite {
    SPRITE_CLASS(CSpriteAnimate)
public:
    // Flags visible, active and mushroom: it gets ticks and has no hit test
    // of its own. Time, total length and last tick 0; no loop.
    explicit CSpriteAnimate(CEngineState* engine);
    // Time, total length, last tick and loop are copied; the frame list
    // starts empty and fills when the copy's children are built.
    CSpriteAnimate(const CSpriteAnimate& source);

    // The frame list goes; the frames belong to the element tree.
    ~CSpriteAnimate() override;
    // Shows the frames of the current time, then advances the time by the
    // ticks since the last one (only while visible in the tree).
    void OnTick(uint32_t now) override;
    // Collects the frame children (a frame without a size takes the bounds
    // of its children) and starts the clock.
    int BuildChildrenFinished() override;

    int64_t GetFrameCount() const { return m_frames.GetSize(); }
    CBaseSprite* GetFrame(int64_t i) const { return static_cast<CBaseSprite*>(m_frames.GetAt(i)); }

    int SetProperty_Loop(int64_t value, int apply);
    int SetProperty_Delay(int64_t value, int apply);

    // ---- Fields, in record order ----
    CPtrArray m_frames{128};  // the frame children in child order, not owned
    uint64_t m_time = 0;      // ms since the start of the sequence
    int64_t m_total = 0;      // ms ("delay")
    uint32_t m_lastTick = 0;  // clock of the previous tick or of the build
    bool m_loop = false;

private:
    // Whether the pointer still names a frame child of this animation: a
    // script may have removed (and so freed) a frame since the build.
    bool IsFrameChild(const CBaseSprite* frame) const;
};

class CSpriteAnimateFrame : public CBaseSprite {
    SPRITE_CLASS(CSpriteAnimateFrame)
public:
    // Flags visible only: a frame takes no input, gets no ticks and does
    // not clip. Start and duration 0.
    explicit CSpriteAnimateFrame(CEngineState* engine);
    CSpriteAnimateFrame(const CSpriteAnimateFrame& source) = default;

    int SetProperty_Start(int64_t value, int apply);
    int SetProperty_Delay(int64_t value, int apply);

    int64_t m_duration = 0;  // ms ("delay")
    int64_t m_start = 0;     // ms ("start")
};

// A time attribute in ms: values below 80 count in steps of 80 ms.
int64_t SpriteAnimate_TimeValue(int64_t value);
