/*
 * Checks the idle monitor in slot 0. IdleTimer_Start turns a period given in seconds into
 * milliseconds and sets a due tick. IdleMonitor_Tick reports idle through the slot's notify
 * callback once that tick is reached. Activity from Feed or Poll reports back and restarts the
 * period. Slot 0 is shared by the whole process, so the Idle fixture stops it, swaps its notify
 * for Note, which records each reported state into g_notified, and restores both afterwards. A
 * FakeClock drives Sys_GetTickMs, so due times are exact.
 */
#include "platform/time/idle_monitor.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/fake_clock.h"

using testsupport::FakeClock;

namespace {
// Cleared in SetUp, this holds the states passed to notify, in order, for the current test.
std::vector<int64_t> g_notified;
int64_t Note(int64_t state, int64_t) {
    g_notified.push_back(state);
    return 0;
}

// Slot 0 is process-wide: each test starts it stopped with a recording
// notification and puts the original back.
class Idle : public ::testing::Test {
protected:
    void SetUp() override {
        // Stopping first means a slot left running by an earlier test starts every test stopped.
        IdleTimer_Stop();
        g_notified.clear();
        // The original notify is saved before it is replaced, so TearDown can put it back.
        original_ = IdleMonitor_Get(0)->notify;
        IdleMonitor_Get(0)->notify = Note;
    }
    void TearDown() override {
        IdleTimer_Stop();
        IdleMonitor_Get(0)->notify = original_;
    }

    FakeClock clock_;
    IdleNotify original_ = nullptr;
};
}  // namespace

TEST_F(Idle, StartAndStopSetThePeriod) {
    IdleMonitor* m = IdleMonitor_Get(0);
    EXPECT_EQ(m->self, nullptr);
    EXPECT_EQ(m->period, -1);
    EXPECT_EQ(m->due, -1);
    EXPECT_EQ(IdleMonitor_State(0), 0);

    EXPECT_EQ(IdleTimer_Start(30), 1);
    EXPECT_EQ(m->self, m);
    EXPECT_EQ(m->active, 1);
    // 30 seconds become a 30000 ms period, and due is the current tick plus that period.
    EXPECT_EQ(m->period, 30000);
    EXPECT_EQ(m->due, static_cast<int64_t>(Sys_GetTickMs()) + 30000);
    EXPECT_EQ(IdleMonitor_State(0), kIdleStateCounting);

    IdleTimer_Stop();
    EXPECT_EQ(m->self, nullptr);
    EXPECT_EQ(m->active, 0);
    EXPECT_EQ(m->period, -1);
    EXPECT_EQ(m->due, -1);
    EXPECT_EQ(IdleMonitor_State(0), 0);
}

TEST_F(Idle, EmptySlotAndBadIndicesAnswerZero) {
    IdleMonitor* empty = IdleMonitor_Get(1);
    ASSERT_NE(empty, nullptr);
    // Slot 1 exists but is empty, while 2 and -1 are out of range. All three answer 0 to start,
    // state and stop.
    for (int index : {1, 2, -1}) {
        EXPECT_EQ(IdleMonitor_Start(index, 10), 0) << index;
        EXPECT_EQ(IdleMonitor_State(index), 0) << index;
        EXPECT_EQ(IdleMonitor_Stop(index), 0) << index;
    }
    EXPECT_EQ(IdleMonitor_Get(2), nullptr);
    // Feeding, polling and ticking pass the empty slot by.
    IdleTimer_Start(1);
    IdleMonitor_Feed(257, 0);
    EXPECT_EQ(IdleMonitor_Poll(0), 0);
    IdleMonitor_Tick();
    // Even with slot 0 running, feeding, polling and ticking leave slot 1 unchanged.
    EXPECT_EQ(empty->active, 0);
    EXPECT_EQ(empty->state, 0);
    EXPECT_EQ(empty->start, nullptr);
}

TEST_F(Idle, QuietPeriodReportsIdleThenActivityReportsBack) {
    IdleTimer_Start(2);
    // At 1999 ms into a 2000 ms period the slot is not yet due, so nothing is reported. One more
    // millisecond reaches the due tick.
    clock_.advance(1999);
    IdleMonitor_Tick();
    EXPECT_TRUE(g_notified.empty());
    clock_.advance(1);
    IdleMonitor_Tick();
    // Idle reaches notify as state 0; activity later reaches it as state 1.
    EXPECT_EQ(g_notified, std::vector<int64_t>{0});
    EXPECT_EQ(IdleMonitor_State(0), kIdleStateIdle);
    IdleMonitor_Tick();  // idle is reported once
    EXPECT_EQ(g_notified.size(), 1u);

    IdleMonitor_Feed(258, 1);  // activity
    IdleMonitor_Tick();
    EXPECT_EQ(g_notified, (std::vector<int64_t>{0, 1}));
    EXPECT_EQ(IdleMonitor_State(0), kIdleStateCounting);
    // Activity restarts counting, with a fresh due tick of now plus 2000 ms.
    EXPECT_EQ(IdleMonitor_Get(0)->due, static_cast<int64_t>(Sys_GetTickMs()) + 2000);
}

TEST_F(Idle, ActivityWhileCountingRestartsThePeriod) {
    IdleTimer_Start(1);
    clock_.advance(900);
    EXPECT_EQ(IdleMonitor_Poll(5), 0);  // a poll while counting counts as activity
    IdleMonitor_Tick();
    clock_.advance(900);
    // The poll at 900 ms restarted the period, so at 1800 ms nothing is due. The due tick is 1900
    // ms, reached after 100 ms more.
    IdleMonitor_Tick();
    EXPECT_TRUE(g_notified.empty());
    clock_.advance(100);
    IdleMonitor_Tick();
    EXPECT_EQ(g_notified, std::vector<int64_t>{0});
    EXPECT_EQ(IdleMonitor_Poll(7), 1);  // idle answers 1; 7 is no activity
    IdleMonitor_Tick();
    EXPECT_EQ(g_notified.size(), 1u);
    IdleMonitor_Feed(256, 0);  // idleness reported from outside: nothing new
    EXPECT_EQ(IdleMonitor_State(0), kIdleStateIdle);
}

TEST_F(Idle, DueTimeHoldsAcrossTheTickWrap) {
    clock_.setTickMs(0xFFFFFC00u);  // 1024 ms before the wrap
    IdleTimer_Start(2);
    // After 1500 ms the 32-bit tick has wrapped to 476, while 500 ms of the period remain, so
    // nothing may be reported yet.
    clock_.advance(1500);  // past the wrap, before the due time
    IdleMonitor_Tick();
    EXPECT_TRUE(g_notified.empty());
    clock_.advance(500);
    IdleMonitor_Tick();
    EXPECT_EQ(g_notified, std::vector<int64_t>{0});
}

TEST_F(Idle, StopBeforeAnyStartLeavesTheSlotStopped) {
    IdleTimer_Stop();
    EXPECT_EQ(IdleMonitor_Get(0)->period, -1);
    EXPECT_EQ(IdleMonitor_State(0), 0);
    IdleMonitor_Get(0)->state = kIdleStateCounting;  // left over from an earlier run
    IdleMonitor_Feed(258, 0);  // a stopped slot does not react
    EXPECT_EQ(IdleMonitor_Get(0)->state, kIdleStateCounting);
}
