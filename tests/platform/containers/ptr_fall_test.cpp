/*
 * Checks CPtrFall: it gives a zeroed block of the asked size, and Backup returns one kept copy
 * that is refreshed from the block on each call.
 */
#include "platform/containers/ptr_fall.h"

#include <gtest/gtest.h>

TEST(PtrFall, BackupIsACopyMadeOnDemand) {
    CPtrFall fall(16);
    ASSERT_NE(fall.GetBlock(), nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(fall.GetBlock()[i], 0);
    fall.GetBlock()[3] = 42;
    CPtrFall* backup = fall.Backup();
    ASSERT_NE(backup, nullptr);
    EXPECT_EQ(backup->GetSize(), 16);
    EXPECT_EQ(backup->GetBlock()[3], 42);
    fall.GetBlock()[3] = 7;
    EXPECT_EQ(backup->GetBlock()[3], 42);  // a copy, not a view
    EXPECT_EQ(fall.Backup(), backup);      // reused and refreshed
    EXPECT_EQ(backup->GetBlock()[3], 7);

    // A negative size becomes zero rather than being refused.
    CPtrFall empty(-5);
    EXPECT_EQ(empty.GetSize(), 0);
}
