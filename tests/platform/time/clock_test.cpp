/*
 * Checks that Sys_Time, Sys_GetTickMs and Sys_GetTickUs all read the clock installed through
 * Sys_SetClock. Here that clock is a FakeClock counting microseconds since the epoch. FakeClock is
 * in effect for its scope, and Sys_SetClock returns the clock it replaces, so a test can switch to
 * the wall clock and back. The millisecond tick is a uint32_t, so intervals are taken by unsigned
 * subtraction, which stays correct across the wrap.
 */
#include "platform/time/clock.h"

#include <gtest/gtest.h>

#include "support/fake_clock.h"

using testsupport::FakeClock;

TEST(Clock, EveryReadingComesFromTheInstalledClock) {
    // The time is 1234567890 seconds plus 987654 microseconds. That gives 1234567890987 whole
    // milliseconds and 1234567890987654 microseconds.
    FakeClock clock(int64_t{1234567890} * 1000000 + 987654);
    EXPECT_EQ(Sys_Time(), 1234567890);
    // Milliseconds and microseconds are the low 32 bits of the full counts.
    EXPECT_EQ(Sys_GetTickMs(), static_cast<uint32_t>(int64_t{1234567890987}));
    EXPECT_EQ(Sys_GetTickUs(), static_cast<uint32_t>(int64_t{1234567890987654}));
    uint32_t before = Sys_GetTickMs();
    clock.advance(250);
    EXPECT_EQ(Sys_GetTickMs() - before, 250u);
    clock.advanceUs(345);  // 654 + 345 us: still inside the same millisecond
    EXPECT_EQ(Sys_GetTickMs() - before, 250u);
    clock.advanceUs(1);
    EXPECT_EQ(Sys_GetTickMs() - before, 251u);
}

TEST(Clock, IntervalsStayRightAcrossTheWrap) {
    FakeClock clock;
    clock.setTickMs(0xFFFFFF00u);
    uint32_t start = Sys_GetTickMs();
    EXPECT_EQ(start, 0xFFFFFF00u);
    clock.advance(0x200);
    // 0xFFFFFF00 + 0x200 wraps to 0x100, which is below start, yet unsigned subtraction still
    // gives 0x200.
    EXPECT_LT(Sys_GetTickMs(), start);
    EXPECT_EQ(Sys_GetTickMs() - start, 0x200u);
}

TEST(Clock, RemovingTheFakeBringsTheWallClockBack) {
    SysClockFunction real;
    {
        FakeClock clock(0);
        EXPECT_EQ(Sys_Time(), 0);
        EXPECT_EQ(Sys_GetTickMs(), 0u);
        real = Sys_SetClock(nullptr);  // null restores the wall clock
        EXPECT_GT(Sys_Time(), 1600000000);
        Sys_SetClock(real);
        EXPECT_EQ(Sys_Time(), 0);
    }
    EXPECT_GT(Sys_Time(), 1600000000);
}

TEST(Clock, TimesBefore1970SplitIntoWholeSeconds) {
    FakeClock clock(-1500000);  // 1.5 s before the epoch
    // -1500000 us is -1.5 s. Whole seconds round down to -2, not toward zero.
    EXPECT_EQ(Sys_Time(), -2);
}

TEST(Clock, TickStampKeepsNonNegativeValues) {
    FakeClock clock;
    TickStamp stamp{};
    EXPECT_EQ(stamp.Init(5), &stamp);
    EXPECT_EQ(stamp.value, 5);
    EXPECT_EQ(stamp.tick, Sys_GetTickMs());
    clock.advance(40);
    // A negative value leaves the stored value at 5, but Reset still restamps the tick and returns
    // it.
    EXPECT_EQ(stamp.Reset(-1), Sys_GetTickMs());
    EXPECT_EQ(stamp.value, 5);
    stamp.Reset(0);
    EXPECT_EQ(stamp.value, 0);
}

TEST(Clock, PlatformTimersDoNotExist) {
    EXPECT_EQ(Timer_Create(16, nullptr), nullptr);
    // Timer_Create gives no timer, yet Timer_Destroy still clears the active flag of the record it
    // is given.
    PlatformTimer timer{1};
    Timer_Destroy(&timer);
    EXPECT_EQ(timer.active, 0);
    Timer_Destroy(nullptr);
}
