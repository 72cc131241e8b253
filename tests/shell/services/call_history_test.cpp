// Call history from a two-row fixture database, opened read-only.
#include "shell/services/call_history.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include "platform/base/mem.h"
#include "platform/port/port_services.h"
#include "support/shell_home.h"
#include "support/time_zone.h"

namespace {

// Builds the two-row call table that the test reads back. Row 1 (10086) has date 1420070400,
// duration 0, flags 4 and id -1. Row 2 (13800138000) has date 1420117445, duration 75, flags 5 and
// id 3.
void MakeDatabase(const std::string& path) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const char* sql =
        "CREATE TABLE call (ROWID INTEGER PRIMARY KEY, address TEXT, date INTEGER, duration "
        "INTEGER, flags INTEGER, id INTEGER, name TEXT, country_code TEXT);"
        "INSERT INTO call VALUES (1, '10086', 1420070400, 0, 4, -1, 'A', '460');"
        "INSERT INTO call VALUES (2, '13800138000', 1420117445, 75, 5, 3, 'B', '460');";
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

}  // namespace

// CallHistory_Get takes no path, so it finds the database at call_history.db inside the home set
// up here. The time zone is pinned so that the formatted times do not depend on the machine.
TEST(CallHistory, TwoCallsNewestFirst) {
    testsupport::ScopedTimeZone zone("UTC0");
    testsupport::ShellHome home;
    std::string db = home.file("call_history.db");
    MakeDatabase(db);
    // Both reads must work without write permission on the file.
    chmod(db.c_str(), 0444);  // read-only access is enough
    char* text = CallHistory_Get();
    ASSERT_NE(text, nullptr);
    // Row 2 is listed first because its date is later. It is 47045 s (13:04:05) after row 1's
    // midnight, which prints as 1:04:05 PM. Each entry is the address, a comma, the date, then
    // '|'.
    EXPECT_STREQ(text, "13800138000,Jan 1, 2015, 1:04:05 PM|10086,Jan 1, 2015, 12:00:00 AM|");
    Mem_Free(text);

    std::vector<CHHistory> rows;
    CHCallHistoryError error;
    ASSERT_TRUE(CHCallHistory_Read(db, &rows, &error));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].rowID(), 2);
    EXPECT_TRUE(rows[0].isOutgoing());
    EXPECT_FALSE(rows[0].isMissed());
    EXPECT_TRUE(rows[1].isMissed());
    EXPECT_EQ(rows[1].duration(), 0);
    EXPECT_EQ(rows[0].countryCode(), "460");
    EXPECT_EQ(rows[0].recordID(), 3);
    EXPECT_EQ(rows[0].name(), "B");
    EXPECT_EQ(rows[1].recordID(), -1);
    CHHistory empty;
    EXPECT_EQ(empty.recordID(), -1);
    EXPECT_EQ(empty.rowID(), -1);
    EXPECT_EQ(empty.countryCode(), "");
    // DeleteOne answers the row it was given, yet neither delete removes anything, as the read
    // below shows.
    EXPECT_EQ(CallHistory_DeleteOne(5), 5);
    CallHistory_DeleteAll();
    ASSERT_TRUE(CHCallHistory_Read(db, &rows, &error));
    EXPECT_EQ(rows.size(), 2u);  // deleting is not possible
}

// A missing or unreadable database still yields an empty, non-null text from CallHistory_Get. The
// Read call fails, and for a missing file it fills in the -3300 error.
TEST(CallHistory, MissingOrBrokenDatabaseGivesEmptyText) {
    testsupport::ShellHome home;
    char* text = CallHistory_Get();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
    Mem_Free(text);
    std::vector<CHHistory> rows;
    CHCallHistoryError error;
    EXPECT_FALSE(CHCallHistory_Read(home.file("call_history.db"), &rows, &error));
    EXPECT_EQ(error.code, -3300);
    EXPECT_EQ(error.message, "Database file not exists.");
    EXPECT_EQ(error.domain, "CHCallHistoryErrorDomain");
    home.write("call_history.db", "not a database at all, just text that sqlite refuses");
    EXPECT_FALSE(CHCallHistory_Read(home.file("call_history.db"), &rows, &error));
    text = CallHistory_Get();
    EXPECT_STREQ(text, "");
    Mem_Free(text);
}
