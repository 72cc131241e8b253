/*
 * Runs up to two idle monitors, each a record whose function pointers carry its behaviour, so the
 * public calls only look up a slot and call through it. Feed and Poll set activitySeen or mark the
 * slot idle. Tick turns that into state changes against the millisecond tick: while counting, it
 * restarts the due time on activity and reports idle (0) once due passes; while idle, it waits for
 * activity, reports it (1) and starts counting again. Start must run first, because Feed, Poll and
 * Tick reach only slots whose active field is 1.
 */
#include "platform/time/idle_monitor.h"

#include "platform/time/clock.h"

namespace {
int64_t NotifyNothing(int64_t state, int64_t unused) { return state | unused; }

int64_t Now() { return static_cast<int64_t>(Sys_GetTickMs()); }

// The tick wraps every 49.7 days; comparing the signed 32-bit distance keeps
// "due" right across the wrap.
bool Reached(int64_t now, int64_t due) {
    // Example: with due 0xFFFFFFF0 and now 5, the distance is 21, so the period has ended even
    // though now is the smaller number.
    return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(due)) >= 0;
}

// Periods beyond a few thousand years mean "never"; the bound keeps the
// millisecond arithmetic from overflowing.
constexpr int64_t kLongestSeconds = int64_t{1} << 40;

int Start(IdleMonitor* m, int64_t seconds) {
    // Clamped to ±2^40 seconds so that the period in milliseconds stays far inside int64_t.
    if (seconds > kLongestSeconds) seconds = kLongestSeconds;
    if (seconds < -kLongestSeconds) seconds = -kLongestSeconds;
    m->self = m;
    m->active = 1;
    m->period = seconds * 1000;
    // Due is kept as a 64-bit sum, but Reached compares only its low 32 bits.
    m->due = Now() + m->period;
    m->state = kIdleStateCounting;
    return 1;
}

void Feed(IdleMonitor* m, int event, int kind) {
    // A slot in state 0, as slot 0 is before its first Start, ignores input.
    if (!m->active || !m->state) return;
    if (event == 258) {
        if (kind == 0) m->state = kIdleStateIdle;
        if (kind == 1 || kind == 2) m->activitySeen = 1;
    } else if (event == 257) {
        m->activitySeen = 1;
    } else if (event == 256) {
        m->state = kIdleStateIdle;
    }
}

int Poll(IdleMonitor* m, int64_t value) {
    if (m->state == kIdleStateCounting) {
        // While counting, any poll counts as activity and answers 0.
        m->activitySeen = 1;
        return 0;
    }
    if (m->state == kIdleStateIdle) {
        // While idle, the answer is 1, and only the values 0 and 1 also count as activity.
        if (value == 0 || value == 1) m->activitySeen = 1;
        return 1;
    }
    return 0;
}

void Notify(IdleMonitor* m, int64_t state) {
    if (m->notify) m->notify(state, 0);
}

void Tick(IdleMonitor* m) {
    if (m->state == kIdleStateIdle) {
        // The slot stays idle until activity is seen; the flag is cleared as the activity is
        // reported.
        if (!m->activitySeen) return;
        m->activitySeen = 0;
        m->due = Now() + m->period;
        m->state = kIdleStateCounting;
        Notify(m, 1);
    } else if (m->state == kIdleStateCounting) {
        if (m->activitySeen) {
            m->activitySeen = 0;
            m->due = Now() + m->period;
        } else if (Reached(Now(), m->due)) {
            Notify(m, 0);
            m->state = kIdleStateIdle;
        }
    }
}

// Inactive slots answer 0 whatever state they kept, because Stop leaves state as it was.
int GetState(IdleMonitor* m) { return m->active ? m->state : 0; }

void Stop(IdleMonitor* m) {
    m->self = nullptr;
    m->active = 0;
    // Period and due become -1, the stopped markers; state is not reset.
    m->period = -1;
    m->due = -1;
}

// Slot 0 is a working monitor that starts stopped; slot 1 is empty.
IdleMonitor g_slots[kIdleMonitorSlots] = {
    {nullptr, 0, -1, -1, 0, 0, NotifyNothing, Start, Feed, Poll, Tick, GetState, Stop},
    {},
};
}  // namespace

int IdleTimer_Start(int64_t seconds) { return IdleMonitor_Start(0, seconds); }

void IdleTimer_Stop() { IdleMonitor_Stop(0); }

IdleMonitor* IdleMonitor_Get(int index) {
    return index >= 0 && index < kIdleMonitorSlots ? &g_slots[index] : nullptr;
}

int IdleMonitor_Start(int index, int64_t seconds) {
    IdleMonitor* m = IdleMonitor_Get(index);
    // A slot without a start function, such as the zeroed slot 1, answers 0.
    return m && m->start ? m->start(m, seconds) : 0;
}

int IdleMonitor_State(int index) {
    IdleMonitor* m = IdleMonitor_Get(index);
    return m && m->getState ? m->getState(m) : 0;
}

int IdleMonitor_Stop(int index) {
    IdleMonitor* m = IdleMonitor_Get(index);
    if (!m || !m->stop) return 0;
    m->stop(m);
    return 1;
}

void IdleMonitor_Feed(int event, int kind) {
    for (IdleMonitor& m : g_slots)
        if (m.active == 1 && m.feed) m.feed(&m, event, kind);
}

int IdleMonitor_Poll(int64_t value) {
    int answer = 0;
    for (IdleMonitor& m : g_slots)
        if (m.active == 1 && m.poll) answer |= m.poll(&m, value);
    return answer;
}

void IdleMonitor_Tick() {
    for (IdleMonitor& m : g_slots)
        if (m.active == 1 && m.tick) m.tick(&m);
}
