/*
 * Turns platform touch contacts into two streams for the engine. In the first, contact zero drives
 * system pointer events (down, move, up and a delayed long press) with its position packed into 32
 * bits. In the second, each contact's key is mapped to one of a fixed number of slots and sent as
 * records in one reused touch set. A long press needs the same down's serial, the pressed flag
 * still set, and movement within the slop. Create must run first: every handler returns early
 * while there is no set.
 */
#include "shell/window/touch_input.h"

#include <cmath>
#include <cstdlib>

#include "platform/base/log.h"
#include "platform/base/mem.h"
#include "platform/containers/touch_set.h"
#include "platform/threads/hook.h"
#include "shell/start/host_timers.h"

namespace {

// The kPointer kinds go out as system events through Hook_DispatchSystem; the kKind ones fill the
// touch set's kind field.
constexpr int kPointerDown = 5;
constexpr int kPointerUp = 6;
constexpr int kPointerMove = 7;
constexpr int kPointerLongPress = 8;
constexpr int64_t kKindCancel = 0;
constexpr int64_t kKindDown = 5;
constexpr int64_t kKindUp = 6;
constexpr int64_t kKindMove = 7;
constexpr int64_t kPackedMax = 0xFFFF;

int64_t Clamp(int64_t v, int64_t low, int64_t high) { return v < low ? low : v > high ? high : v; }

}  // namespace

// Shared so that the long-press timer can hold a weak pointer: when the TouchInput is gone before
// the delay ends, lock fails and nothing is sent.
struct TouchInput::Press {
    bool pressed = false;
    int64_t xPoint = 0;
    int64_t yPoint = 0;
    // Which down a scheduled check belongs to.
    uint64_t serial = 0;
};

TouchInput::TouchInput() : press_(std::make_shared<Press>()) {}

TouchInput::~TouchInput() { Mem_Free(touchSet_); }

// Create can be called again; it frees the old set, frees every slot and clears the press, so a
// check still pending finds the press not pressed.
bool TouchInput::Create(int scale, int topOffset) {
    Mem_Free(touchSet_);
    touchSet_ = TouchSet_Create(0, kTouchSlots);
    if (!touchSet_) {
        Sys_Log(kLogError, "malloc touchpoints failed!");
        return false;
    }
    scale_ = scale < 1 ? 1 : scale;
    topOffset_ = topOffset < 0 ? 0 : topOffset;
    for (bool& used : used_) used = false;
    *press_ = Press{};
    return true;
}

// With scale 2 and topOffset 40, (10.7, 30.2) gives px = trunc(21.4) = 21 and py = trunc(60.4) -
// 40 = 20, packed as 21 | 20 << 16. A y above the offset packs as 0.
uint32_t TouchInput::PackedPosition(double x, double y) const {
    // Each half holds 0..65535: a position off the view's edge is held at
    // the edge rather than spilling into the other half.
    int64_t px = Clamp(static_cast<int64_t>(std::trunc(x * scale_)), 0, kPackedMax);
    int64_t py = Clamp(static_cast<int64_t>(std::trunc(y * scale_)) - topOffset_, 0, kPackedMax);
    return static_cast<uint32_t>(px | py << 16);
}

// The value is truncated before it is scaled, and no top offset applies: 10.7 at scale 2 gives 20
// here but 21 packed.
int64_t TouchInput::PointCoordinate(double v) const {
    return static_cast<int64_t>(std::trunc(v)) * scale_;
}

int TouchInput::SlotOf(int64_t key) const {
    for (int i = 0; i < kTouchSlots; ++i)
        if (used_[i] && keys_[i] == key) return i;
    return -1;
}

// One point per record: index 0 carries the slot, and the set is reused for every record.
void TouchInput::SendRecord(int64_t kind, int64_t x, int64_t y, int64_t slot) {
    touchSet_->kind = kind;
    touchSet_->count = 1;
    TouchSet_SetPoint(touchSet_, 0, slot, x, y);
    Hook_DispatchObject(touchSet_);
}

void TouchInput::Began(const TouchContact* touches, int count) {
    if (!touchSet_ || count <= 0) return;
    uint32_t packed = PackedPosition(touches[0].x, touches[0].y);
    Press& press = *press_;
    press.pressed = true;
    press.xPoint = packed & 0xFFFF;
    press.yPoint = packed >> 16;
    // Each down raises the serial, so a check scheduled by an earlier down no longer matches.
    uint64_t serial = ++press.serial;
    Hook_DispatchSystem(kPointerDown, packed, 0);
    std::weak_ptr<Press> weak = press_;
    HostTimers_After(kLongPressDelayMs, [weak, serial] {
        std::shared_ptr<Press> p = weak.lock();
        // Only the press that scheduled the check can turn into a long press.
        if (!p || !p->pressed || p->serial != serial) return;
        // The position sent is the one stored at the down, not the latest move.
        Hook_DispatchSystem(kPointerLongPress, p->xPoint | p->yPoint << 16, 0);
    });

    // With more contacts than slots, the pointer stream still gets the down but no record is sent
    // and no slot changes.
    if (count > kTouchSlots) return;
    for (int i = 0; i < count; ++i) {
        // A key that already holds a slot keeps it; otherwise the lowest free slot is taken. With
        // no free slot the contact is skipped.
        int slot = SlotOf(touches[i].key);
        for (int s = 0; slot < 0 && s < kTouchSlots; ++s)
            if (!used_[s]) slot = s;
        if (slot < 0) continue;
        used_[slot] = true;
        keys_[slot] = touches[i].key;
        SendRecord(kKindDown, PointCoordinate(touches[i].x), PointCoordinate(touches[i].y), slot);
    }
}

void TouchInput::Moved(const TouchContact* touches, int count) {
    if (!touchSet_ || count <= 0) return;
    uint32_t packed = PackedPosition(touches[0].x, touches[0].y);
    Press& press = *press_;
    int64_t x = packed & 0xFFFF, y = packed >> 16;
    // The slop is measured in packed units, which are scaled and offset. Once cleared, pressed
    // stays false for this press even if the touch comes back.
    if (std::llabs(x - press.xPoint) > kLongPressSlop || std::llabs(y - press.yPoint) > kLongPressSlop)
        press.pressed = false;
    Hook_DispatchSystem(kPointerMove, packed, 0);

    if (count > kTouchSlots) return;
    touchSet_->kind = kKindMove;
    // The set takes points only below its count: raise it first.
    touchSet_->count = count;
    // Contacts without a slot are skipped, so the points stay packed: with three contacts and an
    // unknown second key, written ends at 2 and the third contact sits at index 1.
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

void TouchInput::Ended(const TouchContact* touches, int count) {
    if (!touchSet_ || count <= 0) return;
    // Any end clears the press, whichever contact it is.
    press_->pressed = false;
    Hook_DispatchSystem(kPointerUp, PackedPosition(touches[0].x, touches[0].y), 0);

    if (count > kTouchSlots) return;
    for (int i = 0; i < count; ++i) {
        int slot = SlotOf(touches[i].key);
        if (slot < 0) continue;
        used_[slot] = false;
        SendRecord(kKindUp, PointCoordinate(touches[i].x), PointCoordinate(touches[i].y), slot);
    }
}

// Runs even for a count of 0, sending a cancel record with no points, and it always frees every
// slot.
void TouchInput::Cancelled(const TouchContact* touches, int count) {
    if (!touchSet_) return;
    press_->pressed = false;
    if (count > 0) Hook_DispatchSystem(kPointerUp, PackedPosition(touches[0].x, touches[0].y), 0);
    // The points of a cancel are not refilled: only the kind and count change.
    touchSet_->kind = kKindCancel;
    touchSet_->count = Clamp(count, 0, kTouchSlots);
    Hook_DispatchObject(touchSet_);
    for (bool& used : used_) used = false;
}

bool TouchInput::pressed() const { return press_->pressed; }

// False for a slot out of range or not in use; key may be null when only the question matters.
bool TouchInput::SlotKey(int slot, int64_t* key) const {
    if (slot < 0 || slot >= kTouchSlots || !used_[slot]) return false;
    if (key) *key = keys_[slot];
    return true;
}
