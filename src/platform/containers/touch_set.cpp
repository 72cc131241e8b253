/*
 * Lays a set out as a 24-byte header followed directly by its points in one zeroed block, with
 * nine spare point slots past count. SetPoint writes a point by index, Find and Compare look
 * points up by id through FindIn, and Compare tests coordinates with Apart.
 */
#include "platform/containers/touch_set.h"

#include "platform/base/mem.h"

static_assert(sizeof(TouchSet) == 24 && sizeof(TouchPoint) == 24, "three 64-bit words each");

namespace {
constexpr int64_t kSparePoints = 9;

const TouchPoint* FindIn(const TouchSet* set, int64_t id) {
    const TouchPoint* points = set->Points();
    // Searching backwards means the last point with a repeated id is the one found.
    for (int64_t i = set->count - 1; i >= 0; --i)
        if (points[i].id == id) return &points[i];
    return nullptr;
}

// |a - b| >= t without overflowing on extreme coordinates.
bool Apart(int64_t a, int64_t b, int64_t t) {
    // The larger minus the smaller, taken unsigned, is the exact distance even for coordinates at
    // opposite ends of the int64_t range.
    uint64_t d = a > b ? static_cast<uint64_t>(a) - static_cast<uint64_t>(b)
                       : static_cast<uint64_t>(b) - static_cast<uint64_t>(a);
    return d >= static_cast<uint64_t>(t);
}
}  // namespace

TouchSet* TouchSet_Create(int64_t kind, int64_t n) {
    if (n < 0 || n > (INT64_MAX / static_cast<int64_t>(sizeof(TouchPoint))) - kSparePoints - 1)
        return nullptr;
    uint64_t bytes = sizeof(TouchSet) + static_cast<uint64_t>(n + kSparePoints) * sizeof(TouchPoint);
    auto* set = static_cast<TouchSet*>(Mem_Calloc(1, bytes));
    if (!set) return nullptr;
    set->kind = kind;
    set->count = n;
    return set;
}

TouchPoint* TouchSet_SetPoint(TouchSet* set, int64_t index, int64_t id, int64_t x, int64_t y) {
    if (!set || index < 0 || index >= set->count) return nullptr;
    TouchPoint* p = &set->Points()[index];
    p->x = x;
    p->y = y;
    p->id = id;
    return p;
}

TouchPoint* TouchSet_Find(TouchSet* set, int64_t id) {
    if (!set) return nullptr;
    return const_cast<TouchPoint*>(FindIn(set, id));
}

int TouchSet_Compare(const TouchSet* a, const TouchSet* b, int64_t tolerance) {
    if (a == b) return 0;
    if (!a || !b || a->kind != b->kind || a->count != b->count) return 1;
    // A tolerance of 0 or below becomes 1, which demands equal coordinates.
    int64_t t = tolerance < 1 ? 1 : tolerance;
    const TouchPoint* points = a->Points();
    for (int64_t i = 0; i < a->count; ++i) {
        const TouchPoint* q = FindIn(b, points[i].id);
        if (!q || Apart(q->x, points[i].x, t) || Apart(q->y, points[i].y, t)) return 1;
    }
    return 0;
}
