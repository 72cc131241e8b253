/*
 * Registers a callback on the device event hook list for as long as the object lives. Each event
 * is stored with its code, both arguments and the id of the thread that delivered it. of() filters
 * the stored events by code.
 */
#include "support/event_recorder.h"

#include "platform/threads/hook.h"

namespace testsupport {

EventRecorder::EventRecorder() {
    entry_ = Hook_AddEvent(1000, [](void* user, int code, int64_t a, int64_t b) {
        static_cast<EventRecorder*>(user)->events_.push_back({code, a, b, std::this_thread::get_id()});
        return 0;
    }, this);
}

EventRecorder::~EventRecorder() { Hook_RemoveEvent(entry_); }

std::vector<std::pair<int64_t, int64_t>> EventRecorder::of(int code) const {
    std::vector<std::pair<int64_t, int64_t>> out;
    for (const RecordedEvent& e : events_)
        if (e.code == code) out.emplace_back(e.a, e.b);
    return out;
}

}  // namespace testsupport
