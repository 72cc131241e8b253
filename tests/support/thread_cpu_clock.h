#pragma once
// Replaces the engine clock, for the life of the object, by the CPU time of
// the thread that makes it: a test of how a frame shares its time between
// kinds of work (page code, page builds, timers) keeps its proportions
// however busy the machine is, since only the thread's own work moves the
// clock, while every native step still costs what it really costs (a fake
// clock that steps per read sees only the steps that read it). Reads on
// other threads (the engine's watchdog, workers) see the time the owning
// thread read last. One at a time; the previous clock comes back on
// destruction.
#include <cstdint>

#include "platform/time/clock.h"

namespace testsupport {

class ThreadCpuClock {
public:
    // The clock starts at startUs (microseconds since 1970 UTC).
    explicit ThreadCpuClock(int64_t startUs);
    ~ThreadCpuClock();
    ThreadCpuClock(const ThreadCpuClock&) = delete;
    ThreadCpuClock& operator=(const ThreadCpuClock&) = delete;

private:
    SysClockFunction previous_;
};

}  // namespace testsupport
