#pragma once
// Records what the shell's touch input sends while it lives: pointer events
// (code and unpacked position) from the pointer hook list, and a copy of each
// multi-touch record from the multi-touch hook list. Both lists stop there.
#include <cstdint>
#include <vector>

#include "platform/containers/touch_set.h"

struct HookEntry;

namespace testsupport {

struct PointerEvent {
    int code;
    int64_t x;
    int64_t y;
    bool operator==(const PointerEvent& o) const { return code == o.code && x == o.x && y == o.y; }
};

struct TouchRecord {
    int64_t kind;
    std::vector<TouchPoint> points;  // the valid points (at most 10 are copied)
};

class TouchRecorder {
public:
    TouchRecorder();
    ~TouchRecorder();
    TouchRecorder(const TouchRecorder&) = delete;
    TouchRecorder& operator=(const TouchRecorder&) = delete;

    void clear();
    std::vector<PointerEvent> pointers;
    std::vector<TouchRecord> records;

private:
    HookEntry* pointer_;
    HookEntry* object_;
};

}  // namespace testsupport
