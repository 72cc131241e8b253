// The drawing view's touch handling.
#include <cmath>
#include <cstdlib>

#include "platform/base/log.h"
#include "platform/base/mem.h"
#include "platform/containers/touch_set.h"
#include "platform/threads/hook.h"
#include "shell/start/host_timers.h"
#include "shell/window/overlay_views.h"
#include "shell/window/zerith_view.h"

namespace {

// The pointer events and the point-set kinds share the numbers 5, 6 and 7 but go through different
// hook lists; a cancelled set has kind 0.
constexpr int kPointerDown = 5;
constexpr int kPointerUp = 6;
constexpr int kPointerMove = 7;
constexpr int kPointerLongPress = 8;
constexpr int64_t kKindCancel = 0;
constexpr int64_t kKindDown = 5;
constexpr int64_t kKindUp = 6;
constexpr int64_t kKindMove = 7;
// The largest value one half of a packed position holds.
constexpr int64_t kPackedMax = 0xFFFF;

int64_t Clamp(int64_t v, int64_t low, int64_t high) {
    return v < low ? low : v > high ? high : v;
}

}  // namespace

bool ZerithView::createTouchSet(int s, int topOffset) {
    // A repeated call frees the old set first; when the new one cannot be made touchSet_ stays
    // null and every touch callback returns at once.
    Mem_Free(touchSet_);
    touchSet_ = TouchSet_Create(0, kTouchSlots);
    if (!touchSet_) {
        Sys_Log(kLogError, "malloc touchpoints failed!");
        return false;
    }
    // A scale below 1 becomes 1 and a negative offset becomes 0.
    scale = s < 1 ? 1 : s;
    topOffset_ = topOffset < 0 ? 0 : topOffset;
    for (std::optional<int64_t>& slot : TouchIndex) slot.reset();
    pressed = false;
    xPoint = yPoint = 0;
    return true;
}

uint32_t ZerithView::PackedPosition(double x, double y) const {
    // Each half holds 0..65535: a position off the view's edge is held at
    // the edge rather than spilling into the other half.
    int64_t px = Clamp(static_cast<int64_t>(std::trunc(x * scale)), 0, kPackedMax);
    // Example: scale 2, offset 40, point (10.7, 30.2): x is 21, y is 60 - 40 = 20, packed 21 | 20
    // << 16 = 1310741.
    int64_t py = Clamp(static_cast<int64_t>(std::trunc(y * scale)) - topOffset_, 0, kPackedMax);
    return static_cast<uint32_t>(px | py << 16);
}

int64_t ZerithView::PointCoordinate(double v) const {
    // Unlike the packed position, this truncates before scaling and takes no offset and no clamp:
    // 10.7 at scale 2 gives 20, not 21.
    return static_cast<int64_t>(std::trunc(v)) * scale;
}

// Linear search of the ten slots; -1 when no slot holds the key.
int ZerithView::SlotOf(int64_t key) const {
    for (int i = 0; i < kTouchSlots; ++i)
        if (TouchIndex[i] && *TouchIndex[i] == key) return i;
    return -1;
}

void ZerithView::SendRecord(int64_t kind, int64_t x, int64_t y, int64_t slot) {
    // Every record overwrites the one shared set (kind, count 1, point 0), so each is dispatched
    // before the next is written.
    touchSet_->kind = kind;
    touchSet_->count = 1;
    TouchSet_SetPoint(touchSet_, 0, slot, x, y);
    Hook_DispatchObject(touchSet_);
}

bool ZerithView::touchOnOverlay(int phase, const TouchContact* touches, int count) {
    // The shell's views over the canvas (the web view, the map) lie above
    // this view: a touch that begins on one is theirs to its end.
    const double x = count > 0 ? touches[0].x * scale : 0;
    const double y = count > 0 ? touches[0].y * scale - topOffset_ : 0;
    return OverlayViews_RouteTouch(static_cast<OverlayTouch>(phase), x, y);
}

void ZerithView::touchLongPressed(uint64_t press) {
    // Only the press that scheduled the check can turn into a long press.
    if (!pressed || press != pressSerial_) return;
    // The position sent is the stored one of the down, not where the finger is now.
    Hook_DispatchSystem(kPointerLongPress, xPoint | yPoint << 16, 0);
}

void ZerithView::touchesBegan(const TouchContact* touches, int count) {
    if (!touchSet_ || count <= 0) return;
    if (touchOnOverlay(static_cast<int>(OverlayTouch::kDown), touches, count)) return;
    uint32_t packed = PackedPosition(touches[0].x, touches[0].y);
    pressed = true;
    xPoint = packed & 0xFFFF;
    yPoint = packed >> 16;
    // Each down takes a new serial, so a timer scheduled by an earlier down finds its serial stale
    // and reports nothing.
    uint64_t press = ++pressSerial_;
    Hook_DispatchSystem(kPointerDown, packed, 0);
    std::weak_ptr<ZerithView*> weak = self_;
    // The timer keeps only a weak handle: once the view is gone the lock fails and nothing runs.
    HostTimers_After(kLongPressDelayMs, [weak, press] {
        if (std::shared_ptr<ZerithView*> view = weak.lock()) (*view)->touchLongPressed(press);
    });

    // With more fingers than slots the multi-touch stream skips this callback; the pointer down
    // has already gone out.
    if (count > kTouchSlots) return;
    for (int i = 0; i < count; ++i) {
        int slot = SlotOf(touches[i].key);
        // A key already held keeps its slot; otherwise the search stops at the lowest free slot.
        for (int s = 0; slot < 0 && s < kTouchSlots; ++s)
            if (!TouchIndex[s]) slot = s;
        // All slots taken: this finger sends no record, and its later moves and up are skipped as
        // unknown keys.
        if (slot < 0) continue;
        TouchIndex[slot] = touches[i].key;
        SendRecord(kKindDown, PointCoordinate(touches[i].x), PointCoordinate(touches[i].y), slot);
    }
}

void ZerithView::touchesMoved(const TouchContact* touches, int count) {
    if (!touchSet_ || count <= 0) return;
    if (touchOnOverlay(static_cast<int>(OverlayTouch::kMove), touches, count)) return;
    uint32_t packed = PackedPosition(touches[0].x, touches[0].y);
    int64_t x = packed & 0xFFFF, y = packed >> 16;
    // Example: a down at x 100 and a move to 129 is 29 pixels away, past 28, so the long press is
    // ruled out until the next down.
    if (std::llabs(x - xPoint) > kLongPressSlop || std::llabs(y - yPoint) > kLongPressSlop)
        pressed = false;
    Hook_DispatchSystem(kPointerMove, packed, 0);

    if (count > kTouchSlots) return;
    touchSet_->kind = kKindMove;
    // The set takes points only below its count: raise it first.
    touchSet_->count = count;
    // Fingers without a slot are left out, so written may end below count; the count is lowered to
    // it before dispatch.
    int64_t written = 0;
    for (int i = 0; i < count; ++i) {
        int slot = SlotOf(touches[i].key);
        if (slot < 0) continue;
        TouchSet_SetPoint(touchSet_, written++, slot, PointCoordinate(touches[i].x),
                          PointCoordinate(touches[i].y));
    }
    touchSet_->count = written;
    Hook_DispatchObject(touchSet_);
}

void ZerithView::touchesEnded(const TouchContact* touches, int count) {
    if (!touchSet_ || count <= 0) return;
    if (touchOnOverlay(static_cast<int>(OverlayTouch::kUp), touches, count)) return;
    // Any up ends the long-press chance, even while other fingers stay down.
    pressed = false;
    Hook_DispatchSystem(kPointerUp, PackedPosition(touches[0].x, touches[0].y), 0);

    if (count > kTouchSlots) return;
    for (int i = 0; i < count; ++i) {
        int slot = SlotOf(touches[i].key);
        if (slot < 0) continue;
        // The slot is freed for the next down; an unknown key sends nothing.
        TouchIndex[slot].reset();
        SendRecord(kKindUp, PointCoordinate(touches[i].x), PointCoordinate(touches[i].y), slot);
    }
}

void ZerithView::touchesCancelled(const TouchContact* touches, int count) {
    // No count check: a cancel with no touches still clears the press, sends kind 0 and empties
    // the table, only without a pointer up.
    if (!touchSet_) return;
    if (touchOnOverlay(static_cast<int>(OverlayTouch::kCancel), touches, count)) return;
    pressed = false;
    if (count > 0) Hook_DispatchSystem(kPointerUp, PackedPosition(touches[0].x, touches[0].y), 0);
    // The points of a cancel are not refilled: only the kind and count change.
    touchSet_->kind = kKindCancel;
    // The count is held to 0..10; the points are whatever earlier records left in the set.
    touchSet_->count = Clamp(count, 0, kTouchSlots);
    Hook_DispatchObject(touchSet_);
    // Every slot is freed, not only those of the cancelled fingers.
    for (std::optional<int64_t>& slot : TouchIndex) slot.reset();
}
