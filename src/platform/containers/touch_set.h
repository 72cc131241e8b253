#pragma once
// One multi-touch event from the shell: what happened and where every finger
// taking part is. The shell keeps one set of 10 points, refills it for each
// event and dispatches it as event 18 on the multi-touch hook list.
#include <cstdint>

struct TouchPoint {
    int64_t x;  // pixels from the drawing view's left edge
    int64_t y;
    int64_t id;  // the shell's slot number of the finger, 0..9
};

// Header of the block; the points follow it directly.
struct TouchSet {
    int64_t kind;  // 5 down, 6 up, 7 move, 0 cancelled
    int64_t reserved;
    int64_t count;  // valid points

    TouchPoint* Points() { return reinterpret_cast<TouchPoint*>(this + 1); }
    const TouchPoint* Points() const { return reinterpret_cast<const TouchPoint*>(this + 1); }
};

// The names the element and gesture code use for the same records.
using tagTouchPoints = TouchSet;
using tagTouchPt = TouchPoint;

// A zeroed set with room for n points plus 9 spare, kind and count = n; null
// when n is negative or no memory. Freed with Mem_Free.
TouchSet* TouchSet_Create(int64_t kind, int64_t n);
// Stores point index {x, y, id} (argument order id, x, y); the point, or null
// when the set is null or the index is outside 0..count-1.
TouchPoint* TouchSet_SetPoint(TouchSet* set, int64_t index, int64_t id, int64_t x, int64_t y);
// The point with that id, searching from the last valid point backwards.
TouchPoint* TouchSet_Find(TouchSet* set, int64_t id);
// 0 when both sets describe the same touch state (same kind, count and ids,
// every coordinate closer than the tolerance, at least 1), else 1.
int TouchSet_Compare(const TouchSet* a, const TouchSet* b, int64_t tolerance);
