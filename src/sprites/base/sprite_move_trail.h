#pragma once
// The path of the pointer move being routed. When the frame's input turn
// ran out of budget, the moves still waiting merge into their latest
// (engine/input/input_queue.h): a page's handler hears the latest position,
// but an element that works move by move (a pattern lock, a free-hand
// canvas, a scratch card) takes every position the merged move took the
// place of, in order, before the move itself, so a drag draws and unlocks
// the same however it was merged. Each position has the clock value it
// arrived at, which such an element measures its moves by.
//
// The engine names the path while it routes a move; outside of that there
// is none and the time is the clock's. Main thread only.
#include <cstdint>

// A position of the path, in the screen pixels the engine routes.
struct SpriteTrailPoint {
    int64_t x;
    int64_t y;
    uint32_t ms;
};

// While it lives, the move routed at (x, y), arrived at ms, took the place
// of the positions given (oldest first; none for a move of its own). Scopes
// nest: a move a handler routes meanwhile has its own.
class SpriteMoveTrailScope {
public:
    SpriteMoveTrailScope(const SpriteTrailPoint* points, int64_t count, int64_t x, int64_t y,
                         uint32_t ms);
    ~SpriteMoveTrailScope();
    SpriteMoveTrailScope(const SpriteMoveTrailScope&) = delete;
    SpriteMoveTrailScope& operator=(const SpriteMoveTrailScope&) = delete;

private:
    const SpriteMoveTrailScope* outer_;
    const SpriteTrailPoint* points_;
    int64_t count_;
    int64_t x_;
    int64_t y_;
    uint32_t ms_;
    friend int64_t SpriteMoveTrail_Count();
    friend bool SpriteMoveTrail_At(int64_t, int64_t, int64_t, SpriteTrailPoint*);
    friend uint32_t SpriteMoveTrail_Time();
};

// The positions the move being routed took the place of; 0 outside a move.
int64_t SpriteMoveTrail_Count();
// Position i (0 the oldest) in the coordinates of an element that got the
// move at (ownX, ownY): the path moved by the same offset. False past the
// count.
bool SpriteMoveTrail_At(int64_t i, int64_t ownX, int64_t ownY, SpriteTrailPoint* out);
// When the move being routed arrived; the clock's time outside a move.
uint32_t SpriteMoveTrail_Time();

// For an element that works move by move and measures its moves by when
// they arrived, given the move at (x, y): step(x, y, ms) for every position
// the move took the place of, oldest first, in the element's coordinates,
// then for the move itself.
template <class Step>
void SpriteMoveTrail_Walk(int64_t x, int64_t y, Step&& step) {
    SpriteTrailPoint p;
    for (int64_t i = 0; SpriteMoveTrail_At(i, x, y, &p); ++i) step(p.x, p.y, p.ms);
    step(x, y, SpriteMoveTrail_Time());
}
