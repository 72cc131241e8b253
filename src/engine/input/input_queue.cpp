#include "engine/input/input_queue.h"

#include <cstddef>

namespace {
// The pointer code and the set kind of a move (engine.h, touch_set.h).
constexpr int32_t kPointerMoveCode = 7;
constexpr int64_t kSetMove = 7;

static_assert(offsetof(InputEvent, points) == offsetof(InputEvent, set) + sizeof(TouchSet),
              "a waiting set's points follow its header");

bool MergesAsPointerMove(const InputEvent& e) {
    return e.source == InputSource::kPointer && e.code == kPointerMoveCode;
}

bool MergesAsSetMove(const InputEvent& e) {
    return e.source == InputSource::kTouches && e.set.kind == kSetMove;
}

// Whether two sets hold the same fingers, in the same order.
bool SameFingers(const InputEvent& a, const InputEvent& b) {
    if (a.set.count != b.set.count) return false;
    for (int64_t i = 0; i < a.set.count; ++i)
        if (a.points[i].id != b.points[i].id) return false;
    return true;
}

// The moved place of a merge target once the entry at removed has gone.
int64_t AfterRemoval(int64_t place, int64_t removed) {
    if (place == removed) return -1;
    return place > removed ? place - 1 : place;
}
}  // namespace

bool InputEvent::IsMove() const {
    if (source == InputSource::kTouches) return set.kind == kSetMove;
    return source != InputSource::kKey && code == kPointerMoveCode;
}

bool InputQueue::Merge(const InputEvent& event) {
    if (MergesAsPointerMove(event) && pointerMove_ >= 0) {
        InputEvent& waiting = queue_.At(pointerMove_);
        if (waiting.app != event.app) return false;
        waiting.a = event.a;
        waiting.b = event.b;
        // The samples of both, the latest kInputSamples kept.
        for (int32_t i = 0; i < event.samples; ++i) {
            if (waiting.samples == kInputSamples) {
                for (int j = 1; j < kInputSamples; ++j) waiting.sample[j - 1] = waiting.sample[j];
                --waiting.samples;
            }
            waiting.sample[waiting.samples++] = event.sample[i];
        }
        return true;
    }
    if (MergesAsSetMove(event) && setMove_ >= 0) {
        InputEvent& waiting = queue_.At(setMove_);
        if (waiting.app != event.app || !SameFingers(waiting, event)) return false;
        waiting.set = event.set;
        for (int64_t i = 0; i < event.set.count; ++i) waiting.points[i] = event.points[i];
        return true;
    }
    return false;
}

bool InputQueue::Push(const InputEvent& event) {
    if (Merge(event)) return true;
    InputEvent entry = event;
    while (!queue_.Push(event.app, 0, std::move(entry))) {
        if (!DropOldestMove(event.app)) return false;
    }
    const int64_t place = queue_.Size() - 1;
    if (MergesAsPointerMove(event)) {
        pointerMove_ = place;
    } else if (MergesAsSetMove(event)) {
        // A set of other fingers starts a run of its own.
        setMove_ = place;
    } else {
        // Nothing merges across a discrete event: the moves before it are
        // heard before it, those after it after it.
        pointerMove_ = setMove_ = -1;
    }
    return true;
}

bool InputQueue::Pop(InputEvent* out) {
    if (!queue_.Pop(out)) return false;
    // A move being dispatched is no longer waiting: the next one waits anew.
    pointerMove_ = pointerMove_ > 0 ? pointerMove_ - 1 : -1;
    setMove_ = setMove_ > 0 ? setMove_ - 1 : -1;
    return true;
}

bool InputQueue::DropOldestMove(int32_t app) {
    int64_t found = -1;
    for (int64_t i = 0; i < queue_.Size() && found < 0; ++i) {
        const InputEvent& e = queue_.At(i);
        if (e.app == app && e.IsMove()) found = i;
    }
    if (found < 0) return false;
    int64_t place = 0;
    queue_.RemoveIf([&place, found](InputEvent&) { return place++ == found; });
    pointerMove_ = AfterRemoval(pointerMove_, found);
    setMove_ = AfterRemoval(setMove_, found);
    return true;
}

void InputQueue::Clear() {
    queue_.Clear();
    pointerMove_ = setMove_ = -1;
}
