#pragma once
// Watches for a period without user input and tells a notification function
// when the period ends (0) and when activity follows (1). Two slots; scripts
// start and stop slot 0, slot 1 is empty and answers every request with 0.
// Nothing in the engine feeds or ticks the monitor yet, and slot 0's
// notification does nothing, so starting and stopping only change its state.
#include <cstdint>

// (state value, 0) -> ignored.
using IdleNotify = int64_t (*)(int64_t state, int64_t unused);

struct IdleMonitor {
    IdleMonitor* self;  // the record while started, null when stopped
    int64_t active;
    int64_t period;  // milliseconds; -1 when stopped
    int64_t due;  // Sys_GetTickMs value at which the period ends; -1 when stopped
    int32_t state;  // 1 idle reported, 2 counting
    int32_t activitySeen;
    IdleNotify notify;
    int (*start)(IdleMonitor* monitor, int64_t seconds);
    void (*feed)(IdleMonitor* monitor, int event, int kind);
    int (*poll)(IdleMonitor* monitor, int64_t value);
    void (*tick)(IdleMonitor* monitor);
    int (*getState)(IdleMonitor* monitor);
    void (*stop)(IdleMonitor* monitor);
};

constexpr int kIdleMonitorSlots = 2;
constexpr int kIdleStateIdle = 1;
constexpr int kIdleStateCounting = 2;

// Starts slot 0 with a period in seconds; 1.
int IdleTimer_Start(int64_t seconds);
// Stops slot 0.
void IdleTimer_Stop();

// By slot index; 0 for an index other than 0 and 1 or an empty slot.
int IdleMonitor_Start(int index, int64_t seconds);
// The slot's state while it is active, else 0.
int IdleMonitor_State(int index);
int IdleMonitor_Stop(int index);

// Input to every active slot: event 258 with kind 0 reports idleness, kinds 1
// and 2 activity; 257 is activity; 256 idleness.
void IdleMonitor_Feed(int event, int kind);
// Polls every active slot; the answers joined with OR.
int IdleMonitor_Poll(int64_t value);
// Advances every active slot against Sys_GetTickMs.
void IdleMonitor_Tick();

// The slot record (index 0 or 1), null otherwise.
IdleMonitor* IdleMonitor_Get(int index);
