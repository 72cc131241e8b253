#pragma once
// CSpriteSignalAndBattery (tag "battery-signal"): a phone-style status strip
// drawn from pictures the page supplies: a battery icon followed by a level
// bar, a signal icon followed by a level bar (both bars cut from one
// "degree" picture), and the clock as "HH:MM" in white.
//
// It polls the device's signal and battery state and the clock from its
// tick, at most once every two seconds, and repaints only when something it
// shows changed. While the device charges, the battery bar steps up one
// level per poll and starts again from empty after full. It takes no input
// and fires no events. Main thread only.
#include <cstdint>

#include "graphics/pixmap/pixmap_pool.h"
#include "platform/text/wstr.h"
#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class.h"

class CPixmap;

// A picture held through the image cache: the path the held picture
// belongs to, and a newer path waiting for its file to exist.
struct SignalImageSlot {
    CPixmapObserver observer;
    WChar* current = nullptr;  // owned
    WChar* pending = nullptr;  // owned
};

class CSpriteSignalAndBattery : public CBaseSprite {
    SPRITE_CLASS(CSpriteSignalAndBattery)
public:
    static constexpr int64_t kTimeUnits = 32;
    // Polls come at least this many seconds apart.
    static constexpr int64_t kPollSeconds = 2;

    // Flags visible and active; 4 level steps; nothing shown until the
    // first tick.
    explicit CSpriteSignalAndBattery(CEngineState* engine);
    // Settings, shown levels, clock text and paths; no pictures held yet.
    CSpriteSignalAndBattery(const CSpriteSignalAndBattery& source);
    CSpriteSignalAndBattery& operator=(const CSpriteSignalAndBattery&) = delete;
    // Gives back the held pictures, then frees the paths.
    ~CSpriteSignalAndBattery() override;

    // Battery group, signal group, clock, then the children.
    int OnDraw(CCanvas* canvas) override;
    // A poll when two seconds have passed (or the clock went back), then
    // the base tick.
    void OnTick(uint32_t now) override;

    // ---- Operations ----
    // Rebuilds the clock text when the minute changed since the last poll;
    // now becomes the last poll. 1 when the text changed.
    int UpdateTime(int64_t now);
    // Reads the signal and battery state into the shown levels; 1 when a
    // shown level changed (always while charging).
    int UpdateLevels();

    // ---- Attributes ----
    // Picture references: an empty text is refused (0).
    int SetProperty_ImageBattery(const char* text, int apply);
    int SetProperty_ImageSignal(const char* text, int apply);
    int SetProperty_ImageDegree(const char* text, int apply);
    // Hexadecimal; a negative count stands for none.
    int SetProperty_NumberDegree(int64_t value, int apply);
    int SetProperty_PositionBattery(const int64_t* values, int apply);
    int SetProperty_PositionSignal(const int64_t* values, int apply);
    int SetProperty_PositionTime(const int64_t* values, int apply);
    int SetProperty_SizeBattery(const int64_t* values, int apply);
    int SetProperty_SizeSignal(const int64_t* values, int apply);
    int SetProperty_SizeDegree(const int64_t* values, int apply);

    // The clock text as drawn.
    const WChar* GetTimeText() const { return m_timeText; }

    // ---- Fields ----
    SignalImageSlot m_signalImage;
    SignalImageSlot m_batteryImage;
    SignalImageSlot m_degreeImage;
    int64_t m_steps = 4;
    int64_t m_signalPos[2] = {};
    int64_t m_batteryPos[2] = {};
    int64_t m_timePos[2] = {};
    int64_t m_signalSize[2] = {};   // 0 in either part: natural size
    int64_t m_batterySize[2] = {};
    int64_t m_degreeSize[2] = {};   // the whole bar
    int64_t m_batteryShown = 0;     // percent, a multiple of the step width
    int64_t m_signalShown = 0;
    int64_t m_lastUpdate = 0;       // seconds since 1970 of the last poll
    WChar m_timeText[kTimeUnits] = {};

private:
    // A new picture reference into the slot's pending path.
    int SetSlotImage(SignalImageSlot* slot, const char* text);
    // Adopts a pending path whose file exists (or any when none is shown)
    // and holds the current path's picture in the cache.
    void AdoptImage(SignalImageSlot* slot);
    // The slot's picture with its pixels, loading them when missing; null
    // when there is none.
    CPixmap* LoadedPixmap(SignalImageSlot* slot);
    // One icon and its bar (level percent of the degree picture).
    void DrawGroup(CCanvas* canvas, SignalImageSlot* icon, const int64_t* pos,
                   const int64_t* size, int64_t level);
    void ReleaseSlot(SignalImageSlot* slot);
};
