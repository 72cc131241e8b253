#pragma once
// The drawing view's touch handling: the platform's touch callbacks become
// two streams for the engine, both sent at once from the callback.
//  - One pointer: events 5 down, 7 move, 6 up and 8 long press through the
//    pointer hook list, with the position packed as x | y << 16. The first
//    touch of a callback's set stands for the whole set.
//  - Multi-touch: a ten-slot table gives every finger a touch id (its slot);
//    the one reused point set goes out as event 18 through the multi-touch
//    hook list, one record per new or ended finger and one per move.
// A press held 0.5 s without moving more than 28 pixels in either axis
// reports a long press. Main thread only.
#include <cstdint>
#include <memory>

struct TouchSet;

// A finger as the platform reports it.
struct TouchContact {
    int64_t key;  // the same value from the finger's down to its up
    double x;     // location in the view, in points
    double y;
};

constexpr int kTouchSlots = 10;
constexpr uint32_t kLongPressDelayMs = 500;
constexpr int kLongPressSlop = 28;

class TouchInput {
public:
    TouchInput();
    ~TouchInput();
    TouchInput(const TouchInput&) = delete;
    TouchInput& operator=(const TouchInput&) = delete;

    // Makes the point set for ten fingers and clears the slot table. scale is
    // the integer screen scale (pixels per point); topOffset the pixels taken
    // off the pointer stream's y for a status bar the view lies under. False
    // (logged) when the set cannot be made.
    bool Create(int scale, int topOffset);

    // The four platform callbacks, each with the set of touches that changed.
    void Began(const TouchContact* touches, int count);
    void Moved(const TouchContact* touches, int count);
    void Ended(const TouchContact* touches, int count);
    void Cancelled(const TouchContact* touches, int count);

    // What tests look at: whether a long press is still possible, and the
    // finger key holding a slot (false when the slot is empty).
    bool pressed() const;
    bool SlotKey(int slot, int64_t* key) const;

    // The packed pointer position of a location in points.
    uint32_t PackedPosition(double x, double y) const;

private:
    struct Press;
    int SlotOf(int64_t key) const;
    void SendRecord(int64_t kind, int64_t x, int64_t y, int64_t slot);
    int64_t PointCoordinate(double v) const;

    TouchSet* touchSet_ = nullptr;
    int scale_ = 1;
    int topOffset_ = 0;
    bool used_[kTouchSlots] = {};
    int64_t keys_[kTouchSlots] = {};
    // Shared with the scheduled long-press checks, which may outlive the view.
    std::shared_ptr<Press> press_;
};
