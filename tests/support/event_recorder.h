#pragma once
// Records the device events dispatched on the event hook list while it
// lives, with the thread each arrived on.
#include <cstdint>
#include <thread>
#include <vector>

struct HookEntry;

namespace testsupport {

struct RecordedEvent {
    int code;
    int64_t a;
    int64_t b;
    std::thread::id thread;
};

class EventRecorder {
public:
    EventRecorder();
    ~EventRecorder();
    EventRecorder(const EventRecorder&) = delete;
    EventRecorder& operator=(const EventRecorder&) = delete;

    const std::vector<RecordedEvent>& events() const { return events_; }
    // The events of one code, as (a, b) pairs.
    std::vector<std::pair<int64_t, int64_t>> of(int code) const;

private:
    HookEntry* entry_;
    std::vector<RecordedEvent> events_;
};

}  // namespace testsupport
