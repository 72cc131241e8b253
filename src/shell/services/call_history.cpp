#include "shell/services/call_history.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "shell/bridge/objc_device.h"
#include "shell/services/contact_engine.h"
#include "shell/start/host_state.h"

namespace {

const char kDomain[] = "CHCallHistoryErrorDomain";

int64_t Integer(const CHHistory& row, const char* column) {
    auto it = row.columns.find(column);
    return it == row.columns.end() ? -1 : std::strtoll(it->second.c_str(), nullptr, 10);
}

std::string Text(const CHHistory& row, const char* column) {
    auto it = row.columns.find(column);
    return it == row.columns.end() ? std::string() : it->second;
}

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
bool CHHistory::isOutgoing() const { return Text(*this, "flags") == "5"; }

bool CHHistory::date(int64_t* seconds) const {
    auto it = columns.find("date");
    if (it == columns.end()) return false;
    if (seconds) *seconds = std::strtoll(it->second.c_str(), nullptr, 10);
    return true;
}

bool CHCallHistory_Read(const std::string& databasePath, std::vector<CHHistory>* rows,
                        CHCallHistoryError* error) {
    if (rows) rows->clear();
    if (access(databasePath.c_str(), F_OK) != 0)
        return Fail(error, -3300, "Database file not exists.");
    if (access(databasePath.c_str(), R_OK) != 0)
        return Fail(error, -3300, "Database file not readable.");
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(databasePath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return Fail(error, -3300, "Failed to open database.");
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT * FROM call ORDER BY ROWID DESC;", -1, &statement,
                           nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return Fail(error, -3301, "Failed to execute statement.");
    }
    int columns = sqlite3_column_count(statement);
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        CHHistory row;
        for (int c = 0; c < columns; ++c) {
            const char* name = sqlite3_column_name(statement, c);
            const unsigned char* value = sqlite3_column_text(statement, c);
            if (name && value) row.columns[name] = reinterpret_cast<const char*>(value);
        }
        if (rows) rows->push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    if (step != SQLITE_DONE) return Fail(error, -3301, "Failed to execute statement.");
    return true;
}

std::string CHCallHistory_FormatDate(int64_t seconds) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    time_t t = static_cast<time_t>(seconds);
    struct tm local;
    if (!localtime_r(&t, &local)) return std::string();
    int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    char text[64];
    snprintf(text, sizeof text, "%s %d, %d, %d:%02d:%02d %s", kMonths[local.tm_mon], local.tm_mday,
             local.tm_year + 1900, hour, local.tm_min, local.tm_sec,
             local.tm_hour < 12 ? "AM" : "PM");
    return text;
}

std::string CHCallHistory_Text(const std::string& databasePath) {
    std::vector<CHHistory> rows;
    CHCallHistoryError error;
    std::string out;
    if (!CHCallHistory_Read(databasePath, &rows, &error)) return out;
    for (const CHHistory& row : rows) {
        int64_t seconds = 0;
        std::string date = row.date(&seconds) ? CHCallHistory_FormatDate(seconds) : "(null)";
        out += row.address() + "," + date + "|";
    }
    return out;
}

CHCallHistory* CHCallHistory::sharedInstance() {
    static CHCallHistory history;
    return &history;
}

std::string CHCallHistory::databasePath() const {
    return path_.empty() ? Host_HomeFile("call_history.db") : path_;
}

bool CHCallHistory::historiesWithError(std::vector<CHHistory>* rows,
                                       CHCallHistoryError* error) const {
    return CHCallHistory_Read(databasePath(), rows, error);
}

std::string CHCallHistory::historyText() const {
    std::string path = databasePath();
    return path.empty() ? std::string() : CHCallHistory_Text(path);
}

const char* objC_GetCallHistories() {
    static std::string text;
    text = ContactEngine::sharedInstance()->getCallHistories();
    return text.c_str();
}

int64_t objC_DeleteSingleCallHistory(int64_t value) { return value; }
void objC_DeleteAllCallHistories() {}
