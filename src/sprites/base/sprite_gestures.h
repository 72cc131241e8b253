#pragma once
// What elements need of the engine's multi-touch recogniser: the straight
// strokes of the last gesture, from which the swipe handlers are chosen.
// The recogniser lives in the engine layer above, so the engine installs
// the source at start-up; without one there are never any swipes.
// Main thread only.
#include <cstdint>

class CEngineState;

// One straight stroke: where the finger went down and where it ended, in
// screen pixels.
struct SpriteSwipe {
    int64_t startX;
    int64_t startY;
    int64_t endX;
    int64_t endY;
};

// The recogniser follows at most this many fingers.
constexpr int64_t kSpriteMaxSwipes = 10;

// Fills out with up to capacity strokes of the engine's last gesture and
// answers their number, or -1 when not every finger drew a straight stroke
// (or the engine has no recogniser).
using SpriteSwipeSource = int64_t (*)(CEngineState* engine, SpriteSwipe* out, int64_t capacity);

// Installs the source (null: none) and answers the previous one.
SpriteSwipeSource SpriteGestures_SetSwipeSource(SpriteSwipeSource source);
// The installed source's answer; -1 without a source, engine or buffer.
int64_t SpriteGestures_GetStraightSwipes(CEngineState* engine, SpriteSwipe* out, int64_t capacity);
