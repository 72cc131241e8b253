// Invalidation and the geometry it shares with drawing: a changed rectangle
// travels up the tree, converted into each parent's coordinates and cut by
// every clipping ancestor, and reaches the engine's dirty rectangle at the
// page root. A hidden ancestor stops it: nothing under it is on screen.
#include <cstdint>

#include "graphics/core/engine_state.h"
#include "sprites/base/base_sprite.h"
#include "sprites/base/sprite_rect.h"

void CBaseSprite::Invalidate(const CanvasRect* rect) {
    // What changed may have changed where the element draws, whether or not
    // the change reaches the screen now.
    StaleDrawnExtent();
    CanvasRect r = rect ? *rect : m_rect;
    if (!FilterInvalidate(&r, this)) return;
    if (!(m_flags & kSpriteFlagFrame) && m_parent) {
        // A non-clipping element may draw anywhere in its parent: the parent
        // repaints as a whole.
        if (m_parent->m_flags & kSpriteFlagVisible) m_parent->Invalidate(nullptr);
        return;
    }
    CBaseSprite* child = this;
    for (CBaseSprite* p = m_parent; p; p = p->m_parent) {
        if (!(p->m_flags & kSpriteFlagVisible)) return;
        if (!p->FilterInvalidate(&r, child)) return;
        p->ChildToParent(&r.x, &r.y, child);
        if (p->m_flags & kSpriteFlagFrame) r = SpriteRect_Intersect(r, p->m_rect);
        child = p;
    }
    // Only the page on screen has a dirty rectangle to grow.
    if (m_engine && child == m_engine->m_pageRoot) m_engine->InvalidateRect(r);
}

int CBaseSprite::FilterInvalidate(CanvasRect*, CBaseSprite*) {
    return 1;
}

namespace {
// Page geometry can be anything a page wrote: sums saturate.
int64_t AddSaturated(int64_t a, int64_t b) {
    int64_t sum;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? INT64_MAX : INT64_MIN;
}
}  // namespace

void CBaseSprite::ChildToParent(int64_t* x, int64_t* y, CBaseSprite*) {
    if (x) *x = AddSaturated(*x, m_rect.x);
    if (y) *y = AddSaturated(*y, m_rect.y);
}

CanvasRect CBaseSprite::GetBoundRect() {
    if (m_flags & kSpriteFlagFrame) return m_rect;
    CanvasRect bound = m_rect;
    for (CBaseSprite* child = m_firstChild; child; child = child->m_nextSibling) {
        CanvasRect r = child->GetBoundRect();
        if (SpriteRect_IsEmpty(r)) continue;
        r.x += m_rect.x;
        r.y += m_rect.y;
        bound = SpriteRect_Union(bound, r);
    }
    return bound;
}

void CBaseSprite::GetScreenPos(int64_t* x, int64_t* y) {
    int64_t sx = m_rect.x;
    int64_t sy = m_rect.y;
    CBaseSprite* child = this;
    for (CBaseSprite* p = m_parent; p; p = p->m_parent) {
        p->ChildToParent(&sx, &sy, child);
        child = p;
    }
    if (x) *x = sx;
    if (y) *y = sy;
}

void CBaseSprite::ClipRectToAncestors(CanvasRect* rect) {
    if (!rect) return;
    CBaseSprite* child = this;
    for (CBaseSprite* p = m_parent; p; p = p->m_parent) {
        p->ChildToParent(&rect->x, &rect->y, child);
        if (p->m_flags & kSpriteFlagFrame) *rect = SpriteRect_Intersect(*rect, p->m_rect);
        child = p;
    }
}
