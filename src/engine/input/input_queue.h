#pragma once
// Pointer, multi-touch and key events from the host wait here for the
// frame's input turn, so that a page's handlers run on the frame's budget
// like the rest of its page code instead of between frames on the budget of
// the frame that follows.
//
// The queue is bounded per application and each entry is charged to the
// application it arrived for (graphics/core/app_queue.h). While events wait,
// a move of the pointer, or a move of a finger set, takes the place of the
// move of the same pointer (the same fingers) that still waits undispatched,
// so that a page whose move handler is slower than its input costs frames,
// not seconds: the page hears the latest position. A discrete event (a
// press, a release, a long press, a cancel, a key) is never merged, and the
// moves on either side of it stay apart, so every event keeps its place in
// the order the user made them. Past the bound the application's oldest
// waiting moves make room first; only then is an event refused.
//
// Main thread only.
#include <cstdint>

#include "graphics/core/app_queue.h"
#include "platform/containers/touch_set.h"

// Where an event came from, which says how it is routed.
enum class InputSource : uint8_t {
    kPointer,         // the pointer hook: code, a = x | y << 16 (or x), b = value
    kPointerMessage,  // a pointer message of the message ring: code, a = x, b = y
    kTouches,         // the multi-touch hook: the set
    kKey,             // the key hook or a key message: code = kind, a = key code
};

// Points a waiting finger set holds: the shell's set has ten.
constexpr int kInputTouchPoints = 10;
// Speed samples a pointer move carries: as many as the finger speed reads.
constexpr int kInputSamples = 5;
// Events one application may have waiting.
constexpr int64_t kInputPerApp = 256;

// A pointer position and the clock value it arrived at.
struct InputSample {
    int32_t x;
    int32_t y;
    uint32_t ms;
};

struct InputEvent {
    InputSource source = InputSource::kPointer;
    int32_t code = 0;
    int64_t a = 0;
    int64_t b = 0;
    int32_t app = -1;  // the application it arrived for
    // A press or a move of the pointer hook: the positions the finger speed
    // is measured from, the latest last; a merged move carries those of the
    // moves it took the place of, so merging or waiting does not change the
    // measured speed.
    int32_t samples = 0;
    InputSample sample[kInputSamples] = {};
    // kTouches: the set, its points directly after its header.
    TouchSet set = {};
    TouchPoint points[kInputTouchPoints] = {};

    bool IsMove() const;
};

class InputQueue {
public:
    explicit InputQueue(int64_t perApp = kInputPerApp) : queue_(perApp) {}
    InputQueue(const InputQueue&) = delete;
    InputQueue& operator=(const InputQueue&) = delete;

    // Takes the event for its application (event.app): merged into the
    // waiting move it continues, else appended, the application's oldest
    // waiting moves giving their places when it has none left. False, and
    // nothing changed, when it is refused (no place, no memory).
    bool Push(const InputEvent& event);
    // The oldest event; false when none waits.
    bool Pop(InputEvent* out);
    int64_t Size() const { return queue_.Size(); }
    int64_t Count(int32_t app) const { return queue_.Quota().Count(app); }
    void Clear();

private:
    bool Merge(const InputEvent& event);
    // Removes the application's oldest waiting move; false when it has none.
    bool DropOldestMove(int32_t app);

    AppQueue<InputEvent> queue_;
    // The places (from the oldest) of the pointer move and of the move set
    // that a new move of the same kind may take the place of, or -1.
    int64_t pointerMove_ = -1;
    int64_t setMove_ = -1;
};
