/*
 * Holds the current clock as an atomic function pointer that defaults to gettimeofday in
 * microseconds, and derives seconds and 32-bit millisecond and microsecond ticks from it. A
 * second, optional pointer supplies the work clock; when it is unset, work time falls back to the
 * main clock.
 */
#include "platform/time/clock.h"

#include <sys/time.h>

#include <atomic>

namespace {
int64_t WallClock() {
    timeval now{};
    gettimeofday(&now, nullptr);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_usec;
}

// Atomic so that Sys_SetClock can swap the function while other threads read the time.
std::atomic<SysClockFunction> g_clock{WallClock};
std::atomic<SysClockFunction> g_workClock{nullptr};

int64_t NowUs() { return g_clock.load(std::memory_order_acquire)(); }

// Floor division, so times before 1970 still split into whole seconds.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }
}  // namespace

SysClockFunction Sys_SetClock(SysClockFunction clock) {
    // exchange returns the previous clock in the same step, so two concurrent setters never get
    // the same one back.
    return g_clock.exchange(clock ? clock : WallClock, std::memory_order_acq_rel);
}

// Example: -1500000 µs gives -2 seconds, because FloorDiv rounds toward minus infinity where plain
// division would give -1.
int64_t Sys_Time() { return FloorDiv(NowUs(), 1000000); }

// The casts keep only the low 32 bits of the millisecond count, which is what makes the tick wrap.
uint32_t Sys_GetTickMs() { return static_cast<uint32_t>(static_cast<uint64_t>(FloorDiv(NowUs(), 1000))); }

uint32_t Sys_GetTickUs() { return static_cast<uint32_t>(static_cast<uint64_t>(NowUs())); }

SysClockFunction Sys_SetWorkClock(SysClockFunction clock) {
    return g_workClock.exchange(clock, std::memory_order_acq_rel);
}

uint32_t Sys_GetWorkTickMs() {
    SysClockFunction work = g_workClock.load(std::memory_order_acquire);
    const int64_t us = work ? work() : NowUs();
    return static_cast<uint32_t>(static_cast<uint64_t>(FloorDiv(us, 1000)));
}

TickStamp* TickStamp::Init(int32_t newValue) {
    Reset(newValue);
    return this;
}

uint32_t TickStamp::Reset(int32_t newValue) {
    // A negative value keeps the stored one, but the tick is taken every time.
    if (newValue >= 0) value = newValue;
    tick = Sys_GetTickMs();
    return tick;
}

PlatformTimer* Timer_Create(int64_t, TimerCallback) { return nullptr; }

void Timer_Destroy(PlatformTimer* timer) {
    if (timer) timer->active = 0;
}
