// Pointer, multi-touch and swipe routing, and the per-frame tick walk.
//
// The engine hands every event to the page root; from there it travels down
// the tree. A child that holds the pointer capture gets everything; else the
// topmost enabled child under the point (or any enabled mushroom child) may
// take it, and the element's own handler comes last. Points reach each
// element relative to its own origin.
#include "graphics/core/engine_state.h"
#include "platform/base/mem.h"
#include "platform/containers/touch_set.h"
#include "sprites/base/base_sprite.h"
#include "sprites/base/sprite_gestures.h"
#include "sprites/services/sprite_scale.h"
#include "sprites/services/sprite_services.h"

namespace {

using PointerOp = int (CBaseSprite::*)(int64_t, int64_t);

// A point of the parent's in a child's own coordinates (page values may be
// anything a 64-bit number holds).
int64_t Into(int64_t point, int64_t origin) {
    return Sprite_Saturate(SpriteWide(point) - origin);
}

bool Inside(int64_t x, int64_t y, const CanvasRect& r) {
    return x >= r.x && SpriteWide(x) < SpriteWide(r.x) + r.w && y >= r.y &&
           SpriteWide(y) < SpriteWide(r.y) + r.h;
}

// The children's turn at a pointer event: the capture holder alone, else
// the children from the topmost down. 1 when some child consumed it.
int RouteToChildren(CBaseSprite* element, PointerOp op, int64_t x, int64_t y, bool* captured) {
    *captured = false;
    if (CBaseSprite* holder = element->m_capturedChild) {
        // The holder gets the event wherever the point is.
        *captured = true;
        return (holder->*op)(Into(x, holder->m_rect.x), Into(y, holder->m_rect.y));
    }
    CBaseSprite* last = element->m_firstChild;
    while (last && last->m_nextSibling) last = last->m_nextSibling;
    for (CBaseSprite* c = last; c; c = c->m_prevSibling) {
        if (!(c->m_flags & kSpriteFlagEnable)) continue;
        if (!(c->m_flags & kSpriteFlagMushroom) && !Inside(x, y, c->m_rect)) continue;
        if ((c->*op)(Into(x, c->m_rect.x), Into(y, c->m_rect.y))) return 1;
    }
    return 0;
}

// A copy of the set (only its valid points) with every point moved into the
// element's coordinates; null when out of memory.
TouchSet* RelativeCopy(CBaseSprite* element, const TouchSet* touches) {
    const int64_t count = touches->count > 0 ? touches->count : 0;
    TouchSet* copy = TouchSet_Create(touches->kind, count);
    if (!copy) return nullptr;
    copy->reserved = touches->reserved;
    int64_t sx = 0, sy = 0;
    element->GetScreenPos(&sx, &sy);
    const TouchPoint* in = touches->Points();
    TouchPoint* out = copy->Points();
    for (int64_t i = 0; i < count; ++i)
        out[i] = TouchPoint{Into(in[i].x, sx), Into(in[i].y, sy), in[i].id};
    return copy;
}

// The dual-touch handler that a set selects, or -1.
int DualHandlerFor(const TouchSet* touches) {
    if (touches->count == 3) {
        // A third finger coming or going turns the two-finger gesture around.
        if (touches->kind == 5) return kHandlerOnDualUp;
        if (touches->kind == 6) return kHandlerOnDualDown;
    } else if (touches->count == 2) {
        if (touches->kind == 5) return kHandlerOnDualDown;
        if (touches->kind == 6) return kHandlerOnDualUp;
        if (touches->kind == 7) return kHandlerOnDualMove;
    }
    return -1;
}

// Whether every one of the swipes moved further along x than along y, in
// the direction of sign (-1 left, 1 right).
bool AllSwipe(const SpriteSwipe* swipes, int64_t count, int sign) {
    for (int64_t i = 0; i < count; ++i) {
        const int64_t dx = swipes[i].endX - swipes[i].startX;
        const int64_t dy = swipes[i].endY - swipes[i].startY;
        const int64_t adx = dx < 0 ? -dx : dx;
        const int64_t ady = dy < 0 ? -dy : dy;
        if (adx <= ady) return false;
        if ((sign < 0 && dx >= 0) || (sign > 0 && dx <= 0)) return false;
    }
    return true;
}

// The swipe handlers of one finger count.
struct SwipeHandlers {
    int64_t fingers;
    int left;
    const char* leftName;
    int right;
    const char* rightName;
};

// Calls a handler when the last gesture was that many straight strokes all
// to the left or all to the right and that side's handler is set; false
// when neither applies.
bool TrySwipe(CBaseSprite* element, const SwipeHandlers& h, int* answer) {
    const bool left = element->GetHandlerName(h.left) != nullptr;
    const bool right = element->GetHandlerName(h.right) != nullptr;
    if (!left && !right) return false;
    SpriteSwipe swipes[kSpriteMaxSwipes];
    const int64_t n =
        SpriteGestures_GetStraightSwipes(element->GetEngine(), swipes, kSpriteMaxSwipes);
    if (n != h.fingers) return false;
    if (left && AllSwipe(swipes, n, -1)) {
        *answer = element->CallHandlerEventName(h.left, h.leftName, 0);
        return true;
    }
    if (right && AllSwipe(swipes, n, 1)) {
        *answer = element->CallHandlerEventName(h.right, h.rightName, 0);
        return true;
    }
    return false;
}

}  // namespace

// ---- Pointer routing ----

int CBaseSprite::OnMouseDown(int64_t x, int64_t y) {
    bool captured = false;
    const int taken = RouteToChildren(this, &CBaseSprite::OnMouseDown, x, y, &captured);
    if (captured) return taken;
    if (taken) return 1;
    return CallHandlerPoint(kHandlerOnMouseDown, x, y, 0) ? 1 : 0;
}

int CBaseSprite::OnMouseUp(int64_t x, int64_t y) {
    bool captured = false;
    const int taken = RouteToChildren(this, &CBaseSprite::OnMouseUp, x, y, &captured);
    if (captured) return taken;
    if (taken) return 1;
    if (CallHandlerPoint(kHandlerOnMouseUp, x, y, 0)) return 1;
    // A release nobody took focuses an element that asks for it.
    if (m_flags & kSpriteFlagAutoFocus) {
        SetFocus(this);
        Invalidate(nullptr);
    }
    return 0;
}

int CBaseSprite::OnMouseMove(int64_t x, int64_t y) {
    bool captured = false;
    const int taken = RouteToChildren(this, &CBaseSprite::OnMouseMove, x, y, &captured);
    if (captured) return taken;
    if (taken) return 1;
    return CallHandlerPoint(kHandlerOnMouseMove, x, y, 0) ? 1 : 0;
}

int CBaseSprite::OnMouseLongPress(int64_t x, int64_t y) {
    bool captured = false;
    const int taken = RouteToChildren(this, &CBaseSprite::OnMouseLongPress, x, y, &captured);
    if (captured) return taken;
    if (taken) return 1;
    return CallHandlerPoint(kHandlerOnMouseLongPress, x, y, 0) ? 1 : 0;
}

// ---- Multi-touch ----

int CBaseSprite::OnTouchEvent(const TouchSet* touches) {
    if (!touches) return 0;
    if (m_capturedChild) {
        const int taken = m_capturedChild->OnTouchEvent(touches);
        if (taken) return taken;
    }
    if (!GetScriptContext()) return 0;

    if (GetHandlerName(kHandlerOnTouchEvent)) {
        MemPtr<TouchSet> copy(RelativeCopy(this, touches));
        if (!copy) return 0;
        return CallHandlerTouch(kHandlerOnTouchEvent, copy.get(), 0);
    }

    const int id = DualHandlerFor(touches);
    if (id < 0 || !GetHandlerName(id)) return 0;
    MemPtr<TouchSet> copy(RelativeCopy(this, touches));
    if (!copy) return 0;

    // The two fingers of the gesture, by their position in the set: with a
    // third finger, the last two that are not the finger that changed.
    int64_t picked[2];
    int64_t found = 0;
    const TouchPoint* p = copy->Points();
    if (copy->count == 2) {
        picked[0] = 0;
        picked[1] = 1;
        found = 2;
    } else {
        for (int64_t i = copy->count - 1; i >= 0 && found < 2; --i) {
            if (p[i].id != copy->reserved) picked[found++] = i;
        }
    }
    if (found < 2) return 0;
    // Ordered by touch id; of two equal ids the later point goes first.
    int64_t a = picked[0] < picked[1] ? picked[0] : picked[1];
    int64_t b = picked[0] < picked[1] ? picked[1] : picked[0];
    if (p[b].id <= p[a].id) {
        const int64_t t = a;
        a = b;
        b = t;
    }
    return CallHandlerTwoPoints(id, p[a].x, p[a].y, p[b].x, p[b].y, 0);
}

// ---- Swipes ----

int CBaseSprite::OnGesture() {
    if (m_capturedChild && m_capturedChild->OnGesture()) return 0;
    if (!GetScriptContext()) return 0;
    static const SwipeHandlers kDouble{2, kHandlerOnGestureDoubleLeft, "OnGestureDoubleLeft",
                                       kHandlerOnGestureDoubleRight, "OnGestureDoubleRight"};
    static const SwipeHandlers kSingle{1, kHandlerOnGestureSingleLeft, "OnGestureSingleLeft",
                                       kHandlerOnGestureSingleRight, "OnGestureSingleRight"};
    int answer = 0;
    if (TrySwipe(this, kDouble, &answer) || TrySwipe(this, kSingle, &answer)) return answer;
    return 0;
}

// ---- Per-frame walk ----

void CBaseSprite::OnTick(uint32_t now) {
    // The controller of the page: every element that looked it up ticks
    // it, and it advances only once per time value.
    if (m_actCtrl && SpriteServices_Get().tickActCtrl)
        SpriteServices_Get().tickActCtrl(m_actCtrl, now);
    // Only subtrees holding an element that asked for frames: in the others
    // OnTick would do nothing (base_sprite_ticks.cpp).
    const int32_t own = m_tickReasons ? 1 : 0;
    for (CBaseSprite* child = m_tickCount > own ? m_firstChild : nullptr; child;) {
        // A child a handler removes keeps its sibling links until it is
        // deleted at the next script tick, so the walk can go on from it.
        CBaseSprite* next = child->m_nextSibling;
        if ((child->m_flags & kSpriteFlagActive) && child->m_tickCount > 0) {
            child->OnTick(now);
            next = child->m_nextSibling;
        }
        child = next;
    }
    CallHandlerSprite(kHandlerOnTick, 1);
    if (m_effect) StepEffect(now);
}

// ---- Defaults of the capture and drag protocol ----

void CBaseSprite::OnCaptureLost(CBaseSprite*) {}

int CBaseSprite::TakeOverDrag(int64_t, int64_t) {
    return 0;
}
