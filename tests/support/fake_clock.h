#pragma once
// Replaces the engine clock for the life of the object, so tests drive time
// by hand instead of sleeping. Sys_Time, Sys_GetTickMs and Sys_GetTickUs all
// read it. One at a time; the previous clock comes back on destruction.
#include <cstdint>

#include "platform/time/clock.h"

namespace testsupport {

class FakeClock {
public:
    // 2026-12-10 21:49:17.000 UTC, an arbitrary fixed moment.
    static constexpr int64_t kDefaultStartUs = int64_t{1796939357} * 1000000;

    explicit FakeClock(int64_t startUs = kDefaultStartUs);
    ~FakeClock();
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    void advance(int64_t ms) { advanceUs(ms * 1000); }
    void advanceUs(int64_t us);
    // Microseconds since 1970 UTC.
    void set(int64_t us);
    int64_t nowUs() const;

    // The microsecond count whose Sys_GetTickMs is the given tick (for tests
    // near the 32-bit wrap), keeping the current upper bits.
    void setTickMs(uint32_t tick);
    // Every read on the calling thread moves the clock on by us afterwards
    // (0: it stands still), so code that waits on the clock in a loop sees
    // time pass; reads on other threads (the engine's watchdog, workers) see
    // the time without moving it.
    void stepPerRead(int64_t us);
    // From now on reads on the calling thread find the clock moved on by the
    // CPU time that thread has used since: a test of how a frame shares its
    // time between kinds of work keeps its proportions however busy the
    // machine is, while every native step costs what it really costs (steps
    // per read see only the work that reads the clock). Reads on other
    // threads see the time the calling thread read last.
    void followCpuTime();

private:
    SysClockFunction previous_;
};

}  // namespace testsupport
