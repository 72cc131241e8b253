/*
 * Keeps the installed swipe source in one file-level pointer and forwards queries to it; a
 * capacity of zero or less also answers -1.
 */
#include "sprites/base/sprite_gestures.h"

namespace {
SpriteSwipeSource g_source = nullptr;
}  // namespace

SpriteSwipeSource SpriteGestures_SetSwipeSource(SpriteSwipeSource source) {
    SpriteSwipeSource previous = g_source;
    g_source = source;
    return previous;
}

int64_t SpriteGestures_GetStraightSwipes(CEngineState* engine, SpriteSwipe* out, int64_t capacity) {
    if (!g_source || !engine || !out || capacity <= 0) return -1;
    return g_source(engine, out, capacity);
}
