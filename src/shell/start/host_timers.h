#pragma once
// One-shot checks the shell schedules for later (the long-press check after a
// touch goes down). The frame loop runs the due ones once per frame, after the
// main-thread queue and before EngineTick, so they follow the engine clock
// (Sys_GetTickMs) and a test's virtual clock drives them too. Main thread only.
#include <cstdint>
#include <functional>

using HostTimerTask = std::function<void()>;

// Runs the task once delayMs milliseconds from now have passed.
void HostTimers_After(uint32_t delayMs, HostTimerTask task);
// Runs every task that is due, earliest first (a tie in scheduling order);
// tasks scheduled meanwhile wait for the next call. The number run.
int HostTimers_RunDue();
int64_t HostTimers_Pending();
// Drops every task (shutdown, tests).
void HostTimers_Reset();
