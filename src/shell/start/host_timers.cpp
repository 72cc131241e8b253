/*
 * Keeps one-shot tasks with absolute due ticks in one static vector. HostTimers_RunDue moves the
 * due tasks out before running any, so tasks they schedule wait for the next call.
 */
#include "shell/start/host_timers.h"

#include <algorithm>
#include <vector>

#include "platform/time/clock.h"

namespace {

struct Timer {
    uint32_t due;
    HostTimerTask task;
};

// In scheduling order.
std::vector<Timer>& All() {
    static std::vector<Timer> timers;
    return timers;
}

// Tick values wrap: a time is due once it lies less than half the range behind now.
bool IsDue(uint32_t due, uint32_t now) { return static_cast<int32_t>(now - due) >= 0; }

}  // namespace

void HostTimers_After(uint32_t delayMs, HostTimerTask task) {
    All().push_back({Sys_GetTickMs() + delayMs, std::move(task)});
}

int HostTimers_RunDue() {
    uint32_t now = Sys_GetTickMs();
    std::vector<Timer> due;
    std::vector<Timer> waiting;
    for (Timer& timer : All()) (IsDue(timer.due, now) ? due : waiting).push_back(std::move(timer));
    All() = std::move(waiting);
    // Sorting by signed distance from now keeps wrapped ticks in order: with now 5, due 0xFFFFFFFE
    // gives -7 and runs before due 3 (-2).
    std::stable_sort(due.begin(), due.end(), [now](const Timer& a, const Timer& b) {
        return static_cast<int32_t>(a.due - now) < static_cast<int32_t>(b.due - now);
    });
    for (Timer& timer : due) timer.task();
    return static_cast<int>(due.size());
}

int64_t HostTimers_Pending() { return static_cast<int64_t>(All().size()); }

void HostTimers_Reset() { All().clear(); }
