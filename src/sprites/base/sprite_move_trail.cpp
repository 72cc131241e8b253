/*
 * Keeps the innermost live scope in g_scope: each constructor stacks itself over the previous one
 * and each destructor restores it, so scopes must end in reverse order. The free functions read
 * only that scope.
 */
#include "sprites/base/sprite_move_trail.h"

#include "platform/time/clock.h"

namespace {
const SpriteMoveTrailScope* g_scope = nullptr;
}  // namespace

SpriteMoveTrailScope::SpriteMoveTrailScope(const SpriteTrailPoint* points, int64_t count,
                                           int64_t x, int64_t y, uint32_t ms)
    : outer_(g_scope), points_(points), count_(points && count > 0 ? count : 0), x_(x), y_(y),
      ms_(ms) {
    g_scope = this;
}

SpriteMoveTrailScope::~SpriteMoveTrailScope() {
    g_scope = outer_;
}

int64_t SpriteMoveTrail_Count() {
    return g_scope ? g_scope->count_ : 0;
}

bool SpriteMoveTrail_At(int64_t i, int64_t ownX, int64_t ownY, SpriteTrailPoint* out) {
    if (!g_scope || !out || i < 0 || i >= g_scope->count_) return false;
    // Moves the point by the element's offset from the routed move: a point (10, 20), with the
    // move at (50, 50) and own (5, 5), comes out as (-35, -25).
    const SpriteTrailPoint& p = g_scope->points_[i];
    *out = SpriteTrailPoint{p.x + (ownX - g_scope->x_), p.y + (ownY - g_scope->y_), p.ms};
    return true;
}

uint32_t SpriteMoveTrail_Time() {
    return g_scope ? g_scope->ms_ : Sys_GetTickMs();
}
