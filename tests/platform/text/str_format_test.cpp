/*
 * Checks that the bounded formatter cuts at size minus one, writes a terminator and nothing past
 * the size, and that the unbounded formatter answers the written length.
 */
#include "platform/text/str_format.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(StrFormat, BoundedFormatCutsAndTerminates) {
    char buffer[8];
    memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(Str_NFormat(buffer, 5, "%s", "abcdefgh"), 4);
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(buffer[5], 'x');  // nothing written past the size
    EXPECT_EQ(Str_NFormat(buffer, sizeof buffer, "%d-%d", 12, 34), 5);
    EXPECT_STREQ(buffer, "12-34");
}

TEST(StrFormat, UnboundedFormatReturnsLength) {
    char buffer[32];
    EXPECT_EQ(Str_Format(buffer, "%02d:%02d", 7, 5), 5);
    EXPECT_STREQ(buffer, "07:05");
}
