#pragma once
// CTouchRound: the multi-touch recogniser. It follows up to ten fingers from
// the shell's touch sets, hands the page every significant change of the
// finger set (kind as the event had it) and keeps each finger's path, so that
// once the gesture is over it can say whether every finger drew a straight
// stroke (a swipe) and in which direction.
//
// A gesture begins with a down while no finger is tracked and ends when the
// last finger is lifted or the set is cancelled; the paths stay until the
// next gesture begins. Main thread only.
#include <cstdint>

#include "platform/base/base_class.h"
#include "platform/containers/array.h"
#include "platform/containers/touch_set.h"

class CEngineState;
class CPtrFall;

constexpr int kTouchTracks = 10;

// A point of a finger's path.
struct TouchPathPoint {
    int64_t x;
    int64_t y;
};

// One finger's path.
class CTouchRec : public CArray {
public:
    CTouchRec() : CArray(sizeof(TouchPathPoint), 128) {}
    const TouchPathPoint* PointAt(int64_t i) const {
        return static_cast<const TouchPathPoint*>(ElementAt(i));
    }
    int64_t m_fingerId = 0;
    int32_t m_inUse = 0;
};

// The straight strokes of the last gesture: first point, last point and
// direction (radians, 0 to 2 pi, screen coordinates) of each.
class CTouchBaseline : public BaseClass {
public:
    TouchPathPoint m_start[kTouchTracks] = {};
    TouchPathPoint m_end[kTouchTracks] = {};
    double m_angle[kTouchTracks] = {};
};

// A touch set with room for every tracked finger.
struct TouchSetStorage {
    TouchSet head;
    TouchPoint points[kTouchTracks];
};

class CTouchRound : public BaseClass {
public:
    explicit CTouchRound(CEngineState* engine);
    ~CTouchRound() override;
    CTouchRound(const CTouchRound&) = delete;
    CTouchRound& operator=(const CTouchRound&) = delete;

    // Empties every track and zeroes the current set, the largest count and
    // the baseline.
    void Reset();
    // Feeds one incoming set. The copy of the current set handed to the page
    // (owned by the recogniser, valid until the next call), or null when the
    // set did not change by at least the tolerance.
    TouchSet* OnTouch(const TouchSet* incoming);
    // The baseline when every finger of the gesture drew a straight stroke,
    // else null; the number of strokes through BaselineCount. Computed once
    // per change.
    const CTouchBaseline* GetStraightSwipes();
    int64_t BaselineCount() const { return m_baselineCount; }

    const TouchSet* CurrentSet() const { return &m_current.head; }
    int64_t LargestCount() const { return m_largestCount; }
    const CTouchRec& Track(int i) const { return m_tracks[i]; }

private:
    // The track of a finger: its own, else the first free one, else the tenth.
    CTouchRec* TrackFor(int64_t fingerId);
    // min(screen width, screen height) of the engine, or 0 without one.
    int64_t ScreenShortSide() const;
    void UpdatePositions(const TouchSet* incoming);
    void RemoveFinger(int64_t fingerId);

    CTouchRec m_tracks[kTouchTracks];
    TouchSetStorage m_current = {};
    int64_t m_largestCount = 0;
    CTouchBaseline m_baseline;
    int64_t m_baselineCount = 0;
    int32_t m_computed = 0;
    CPtrFall* m_output;
    CEngineState* m_engine;
};
