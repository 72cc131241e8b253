/*
 * Reads the "call" table of a SQLite file opened read-only, either into CHHistory rows that map
 * column names to text or straight into an "address,date|" string that reports to a work meter.
 * ForEachRow does the shared work: it opens the file, prepares the one fixed query, steps the rows
 * newest first (ROWID DESC) to a visitor, and finalizes and closes before it returns. The
 * CHCallHistory singleton picks the database path and passes the work on to these functions.
 * objC_GetCallHistories goes through ContactEngine and returns the text as a fresh Str_Dup copy.
 */
#include "shell/services/call_history.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/text/str.h"
#include "shell/bridge/objc_device.h"
#include "shell/services/contact_engine.h"
#include "shell/start/host_state.h"

namespace {

const char kDomain[] = "CHCallHistoryErrorDomain";

// A missing column gives -1, while a column holding text that is not a number gives 0 from
// strtoll.
int64_t Integer(const CHHistory& row, const char* column) {
    auto it = row.columns.find(column);
    return it == row.columns.end() ? -1 : std::strtoll(it->second.c_str(), nullptr, 10);
}

std::string Text(const CHHistory& row, const char* column) {
    auto it = row.columns.find(column);
    return it == row.columns.end() ? std::string() : it->second;
}

// Always returns false, so callers can write "return Fail(...)". error may be null, and then only
// the false is reported.
bool Fail(CHCallHistoryError* error, int64_t code, const char* message) {
    if (error) {
        error->domain = kDomain;
        error->code = code;
        error->message = message;
    }
    return false;
}

}  // namespace

int64_t CHHistory::rowID() const { return Integer(*this, "ROWID"); }
std::string CHHistory::address() const { return Text(*this, "address"); }
std::string CHHistory::countryCode() const { return Text(*this, "country_code"); }
std::string CHHistory::name() const { return Text(*this, "name"); }
int64_t CHHistory::recordID() const { return Integer(*this, "id"); }
std::string CHHistory::dateString() const { return Text(*this, "date"); }
int64_t CHHistory::duration() const { return Integer(*this, "duration"); }
// A call counts as outgoing only when the flags text is exactly "5"; any other value, or no flags
// column, counts as incoming.
bool CHHistory::isOutgoing() const { return Text(*this, "flags") == "5"; }

// Unlike Integer, this reports a missing column on its own; a date that is not a number still
// gives true with 0 seconds.
bool CHHistory::date(int64_t* seconds) const {
    auto it = columns.find("date");
    if (it == columns.end()) return false;
    if (seconds) *seconds = std::strtoll(it->second.c_str(), nullptr, 10);
    return true;
}

namespace {

// Runs "SELECT * FROM call ORDER BY ROWID DESC;" on the database and hands
// each result row to visit, which answers false to stop the walk (the
// walk's answer is then false, with no error). false with the error filled
// in on failure.
template <class Visit>
bool ForEachRow(const std::string& databasePath, CHCallHistoryError* error, Visit visit) {
    // Existence is checked before readability, so the two messages tell a missing file from an
    // unreadable one; both use code -3300.
    if (access(databasePath.c_str(), F_OK) != 0)
        return Fail(error, -3300, "Database file not exists.");
    if (access(databasePath.c_str(), R_OK) != 0)
        return Fail(error, -3300, "Database file not readable.");
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(databasePath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even when it fails, so the handle is closed here
        // as well.
        sqlite3_close(db);
        return Fail(error, -3300, "Failed to open database.");
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT * FROM call ORDER BY ROWID DESC;", -1, &statement,
                           nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return Fail(error, -3301, "Failed to execute statement.");
    }
    int step;
    bool going = true;
    while (going && (step = sqlite3_step(statement)) == SQLITE_ROW) going = visit(statement);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    // The visitor's stop is tested before step, because step is still SQLITE_ROW at that point and
    // would otherwise be reported as a statement failure.
    if (!going) return false;
    // Any step result other than SQLITE_DONE, including an error on the very first step, is
    // reported as a statement failure with code -3301.
    if (step != SQLITE_DONE) return Fail(error, -3301, "Failed to execute statement.");
    return true;
}

// The index of the last result column of that name (a row's dictionary
// keeps the last), or -1.
int ColumnIndex(sqlite3_stmt* statement, const char* name) {
    // Every column is scanned and the last match is kept, so duplicate names resolve the way
    // CHCallHistory_Read's map does, where later columns overwrite earlier ones.
    int found = -1;
    for (int c = 0; c < sqlite3_column_count(statement); ++c) {
        const char* column = sqlite3_column_name(statement, c);
        if (column && std::strcmp(column, name) == 0) found = c;
    }
    return found;
}

// What one row of the text costs in a meter's units besides its bytes.
constexpr uint64_t kRowUnits = 256;

}  // namespace

bool CHCallHistory_Read(const std::string& databasePath, std::vector<CHHistory>* rows,
                        CHCallHistoryError* error) {
    // Cleared before the walk, so rows from an earlier call never mix with this read.
    if (rows) rows->clear();
    return ForEachRow(databasePath, error, [rows](sqlite3_stmt* statement) {
        int columns = sqlite3_column_count(statement);
        CHHistory row;
        for (int c = 0; c < columns; ++c) {
            const char* name = sqlite3_column_name(statement, c);
            const unsigned char* value = sqlite3_column_text(statement, c);
            // SQL NULL values give no text and are left out of the map, so has() is false for them
            // and Integer returns -1.
            if (name && value) row.columns[name] = reinterpret_cast<const char*>(value);
        }
        if (rows) rows->push_back(std::move(row));
        return true;
    });
}

std::string CHCallHistory_FormatDate(int64_t seconds) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    time_t t = static_cast<time_t>(seconds);
    struct tm local;
    // A time localtime_r cannot convert gives an empty string.
    if (!localtime_r(&t, &local)) return std::string();
    // 12-hour clock: tm_hour 0 gives 12 AM, 12 gives 12 PM, and 15 gives 3 PM.
    int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    char text[64];
    snprintf(text, sizeof text, "%s %d, %d, %d:%02d:%02d %s", kMonths[local.tm_mon], local.tm_mday,
             local.tm_year + 1900, hour, local.tm_min, local.tm_sec,
             local.tm_hour < 12 ? "AM" : "PM");
    return text;
}

std::string CHCallHistory_Text(const std::string& databasePath, const WorkMeter* meter,
                               bool* stopped) {
    if (stopped) *stopped = false;
    CHCallHistoryError error;
    std::string out;
    // Row by row, without the rows: only the text is kept, and the meter
    // hears of each row's work and of the text's memory as it grows.
    int address = -1, date = -1;
    bool first = true;
    uint64_t told = 0;
    const bool whole = ForEachRow(databasePath, &error, [&](sqlite3_stmt* statement) {
        // The column indexes are looked up once, on the first row; every row comes from the same
        // statement, so they hold for the rest of the walk.
        if (first) {
            address = ColumnIndex(statement, "address");
            date = ColumnIndex(statement, "date");
            first = false;
        }
        const size_t before = out.size();
        const unsigned char* addressText =
            address >= 0 ? sqlite3_column_text(statement, address) : nullptr;
        if (addressText) out += reinterpret_cast<const char*>(addressText);
        out += ',';
        const unsigned char* dateText = date >= 0 ? sqlite3_column_text(statement, date) : nullptr;
        // A NULL address leaves nothing before the comma, and a NULL date prints "(null)". For
        // example, address "555" with a NULL date adds "555,(null)|".
        if (dateText)
            out += CHCallHistory_FormatDate(
                std::strtoll(reinterpret_cast<const char*>(dateText), nullptr, 10));
        else
            out += "(null)";
        out += '|';
        // Only capacity added since the last report counts as new memory, and told keeps the
        // running total. If capacity goes from 64 to 128, this row reports 64; a row that adds no
        // capacity reports 0.
        const uint64_t grown = out.capacity() > told ? out.capacity() - told : 0;
        told += grown;
        // The work for a row is 256 units plus the bytes it added, so a row adding 30 bytes costs
        // 286 units.
        if (WorkMeter_Step(meter, kRowUnits + (out.size() - before), static_cast<int64_t>(grown)))
            return true;
        if (stopped) *stopped = true;
        return false;
    });
    // A stop or a failure throws away the partial text, so callers get either the whole history or
    // an empty string.
    if (!whole) out.clear();
    return out;
}

// A function-local static, built on the first call.
CHCallHistory* CHCallHistory::sharedInstance() {
    static CHCallHistory history;
    return &history;
}

std::string CHCallHistory::databasePath() const {
    // Host_HomeFile may give an empty path; historyText checks for that before reading.
    return path_.empty() ? Host_HomeFile("call_history.db") : path_;
}

bool CHCallHistory::historiesWithError(std::vector<CHHistory>* rows,
                                       CHCallHistoryError* error) const {
    return CHCallHistory_Read(databasePath(), rows, error);
}

std::string CHCallHistory::historyText(const WorkMeter* meter, bool* stopped) const {
    if (stopped) *stopped = false;
    std::string path = databasePath();
    // With no path, the text is empty and the meter is never consulted.
    return path.empty() ? std::string() : CHCallHistory_Text(path, meter, stopped);
}

char* objC_GetCallHistories(const WorkMeter* meter) {
    bool stopped = false;
    std::string text = ContactEngine::sharedInstance()->getCallHistories(meter, &stopped);
    // A stop anywhere in the walk returns null, not a partial text.
    if (stopped) return nullptr;
    // Handed over as a block of the engine's own, told to the meter as the
    // copy it is; the shell keeps nothing of it.
    if (!WorkMeter_Step(meter, text.size(), static_cast<int64_t>(text.size() + 1))) return nullptr;
    return Str_Dup(text.c_str());
}

int64_t objC_DeleteSingleCallHistory(int64_t value) { return value; }
void objC_DeleteAllCallHistories() {}
