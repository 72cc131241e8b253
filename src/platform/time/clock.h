#pragma once
// The engine's one clock. Every time-out, interval, timer and log stamp reads
// it through these functions, and tests replace it (Sys_SetClock) to drive
// time without sleeping. Platform timers do not exist here: frames come only
// from the shell.
#include <cstdint>

// Microseconds since 1970-01-01 00:00 UTC.
using SysClockFunction = int64_t (*)();

// Installs a clock and answers the previous one; null restores the real
// wall clock. Safe to call while other threads read the time.
SysClockFunction Sys_SetClock(SysClockFunction clock);

// Seconds since 1970-01-01 00:00 UTC.
int64_t Sys_Time();
// Wall-clock milliseconds truncated to 32 bits (wraps about every 49.7 days);
// users subtract in unsigned 32-bit arithmetic, which stays right across the wrap.
uint32_t Sys_GetTickMs();
// Wall-clock microseconds truncated to 32 bits.
uint32_t Sys_GetTickUs();

// How long the engine's own work takes: the script budget measures page
// code by it, and the script library's os.clock answers it. It is the clock
// above unless a host gives pages a time of its own and names another one
// for work (Sys_SetWorkClock): the headless
// run's clock stands still while page code runs and moves only between
// frames, so its pages repeat exactly, while their work is still measured
// on the machine's clock and cut at the budget a window's would be.
// Installs a work clock and answers the previous one (null when none was
// set); null makes work read the clock above again.
SysClockFunction Sys_SetWorkClock(SysClockFunction clock);
// Milliseconds of the work clock truncated to 32 bits.
uint32_t Sys_GetWorkTickMs();

// A value with the tick of its last reset.
struct TickStamp {
    int32_t value;
    uint32_t tick;

    // Store a non-negative value, and the current tick.
    TickStamp* Init(int32_t newValue);
    uint32_t Reset(int32_t newValue);
};

struct PlatformTimer {
    int64_t active;
};
using TimerCallback = void (*)(void* user);

// Always null: there are no periodic platform timers.
PlatformTimer* Timer_Create(int64_t intervalMs, TimerCallback callback);
// Clears the timer's active flag; null is ignored.
void Timer_Destroy(PlatformTimer* timer);
