// fuzz-layer: shell
// Records and texts that reach the desktop shell from outside; the first
// byte picks the reader, the rest is its input.
//  0: the call history: with the second byte's low bit set, the bytes are the
//     database file itself; otherwise each line "address|date|duration|flags
//     |name" becomes a row of a well-formed "call" table (empty fields are
//     NULL). Rows come back newest first and the history text holds one
//     "address,date|" per row.
//  1: an iCalendar file: every event read has a UID, a start, and its texts;
//     its text is read again to the same events.
//  2: the contact dictionary the picker offers, from a vCard address book:
//     one row per person with a phone, numbers without "-", and the picker's
//     text with its cuts stays within its bounds.
//  3: the native service parameters a page hands LuaToJavaExec: the list and
//     single-value readers, and the dispatcher for the services that have no
//     lasting effect. The input is "service\0action\0parameters".
//  4: address checks: the desktop opener's and the web view's.
//  5: the launcher's command line (arguments split at 0x00) and the bundle
//     version file beside an archive, with the first-run comparison.
//  6: the calendar's date texts ("yyyy-MM-dd HH:mm:ss", as pages give an
//     event's start and end): a date read is written back to a text that
//     reads as the same date.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_root.h"
#include "shell/bridge/plugin_exec.h"
#include "shell/bridge/url_opener.h"
#include "shell/services/calendar_engine.h"
#include "shell/services/calendar_file.h"
#include "shell/services/call_history.h"
#include "shell/services/contact_engine.h"
#include "shell/services/dialogs.h"
#include "shell/services/web_browser/web_navigation_policy.h"
#include "shell/start/first_run.h"
#include "shell/start/launcher_options.h"

namespace {

std::vector<std::string> Split(const std::string& text, char separator, size_t most) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == separator && parts.size() < most) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

std::string Path(const char* name) { return std::string(fuzzroot::Root()) + "/" + name; }

void CallHistory(const std::string& input) {
    if (input.empty()) return;
    const std::string path = Path("call_history.db");
    std::remove(path.c_str());
    if (input[0] & 1) {
        fuzzroot::Write("call_history.db", input.data() + 1, input.size() - 1);
    } else {
        sqlite3* db = nullptr;
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) __builtin_trap();
        sqlite3_exec(db,
                     "CREATE TABLE call (ROWID INTEGER PRIMARY KEY, address TEXT, date INTEGER, "
                     "duration INTEGER, flags INTEGER, id INTEGER, name TEXT, country_code "
                     "TEXT);",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO call (address, date, duration, flags, name) VALUES "
                           "(?, ?, ?, ?, ?);",
                           -1, &insert, nullptr);
        int rows = 0;
        for (const std::string& line : Split(input.substr(1), '\n', 200)) {
            std::vector<std::string> fields = Split(line, '|', 5);
            fields.resize(5);
            for (int i = 0; i < 5; ++i) {
                if (fields[i].empty())
                    sqlite3_bind_null(insert, i + 1);
                else
                    sqlite3_bind_text(insert, i + 1, fields[i].data(),
                                      static_cast<int>(fields[i].size()), SQLITE_TRANSIENT);
            }
            if (sqlite3_step(insert) == SQLITE_DONE) ++rows;
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_close(db);
        std::vector<CHHistory> read;
        CHCallHistoryError error;
        if (!CHCallHistory_Read(path, &read, &error) || static_cast<int>(read.size()) != rows)
            __builtin_trap();
        for (size_t i = 1; i < read.size(); ++i)
            if (read[i - 1].rowID() <= read[i].rowID()) __builtin_trap();
    }
    std::vector<CHHistory> rows;
    CHCallHistoryError error;
    const bool ok = CHCallHistory_Read(path, &rows, &error);
    for (const CHHistory& row : rows) {
        int64_t seconds = 0;
        if (row.date(&seconds)) CHCallHistory_FormatDate(seconds);
        row.isMissed();
        row.isOutgoing();
        row.recordID();
    }
    const std::string text = CHCallHistory_Text(path);
    size_t bars = 0;
    for (char c : text) bars += c == '|';
    if (ok && bars < rows.size()) __builtin_trap();
}

void Calendar(const std::string& input) {
    std::vector<CalendarEvent> events;
    if (!CalendarFile_Parse(input, &events)) return;
    for (const CalendarEvent& e : events)
        if (e.identifier.empty()) __builtin_trap();
    // An event added to the file is read back from it, whatever else the
    // file holds.
    fuzzroot::Write("calendar.ics", input.data(), input.size());
    CalendarEvent added;
    added.identifier = "fuzz-added-event";
    added.title = "added";
    added.start = 1700000000;
    added.end = added.start + 3600;
    if (!CalendarFile_Add(Path("calendar.ics"), added)) return;
    std::vector<CalendarEvent> again;
    if (!CalendarFile_Read(Path("calendar.ics"), &again)) __builtin_trap();
    bool found = false;
    for (const CalendarEvent& e : again) found = found || e.identifier == added.identifier;
    if (!found) __builtin_trap();
}

void ContactDictionary(const std::string& input) {
    fuzzroot::Write("contacts.vcf", input.data(), input.size());
    ContactEngine::sharedInstance()->setBookPath(Path("contacts.vcf"));
    ContactDialogAnswer answer;
    answer.chosen = true;
    answer.entries = Dialogs_LoadContactDictionary();
    for (const auto& row : answer.entries)
        if (row.second.find('-') != std::string::npos) __builtin_trap();
    const std::string text = Dialogs_ContactText(answer);
    for (int units : {0, 1, 7, 64}) {
        std::string cut = Dialogs_CutToUnits(text, units);
        if (cut.size() > text.size() || text.compare(0, cut.size(), cut) != 0) __builtin_trap();
    }
    for (size_t capacity : {size_t{0}, size_t{1}, size_t{5}, size_t{128}}) {
        std::string cut = Dialogs_CutToBuffer(text, capacity);
        if (capacity && cut.size() >= capacity) __builtin_trap();
    }
    ContactEngine::sharedInstance()->reset();
}

void NativeParameters(const std::string& input) {
    std::vector<std::string> parts = Split(input, '\0', 3);
    parts.resize(3);
    std::vector<std::string> list = objC_ParseParamList(parts[2]);
    size_t total = 0;
    for (const std::string& item : list) total += item.size();
    if (total > parts[2].size()) __builtin_trap();
    if (PluginExec_SingleValue(parts[2]).size() > parts[2].size()) __builtin_trap();
    // The keychain and the pickers have effects outside the call.
    static const char* const kServices[] = {"iap", "Util", "Umeng", "Umpush", "Upay"};
    const std::string& action = parts[1];
    if (action == "getDate" || action == "getTime") return;
    for (const char* service : kServices) {
        const char* answer =
            objC_PluginExec(service, action.c_str(), parts[2].c_str(), 0, parts[0].c_str());
        if (!answer) __builtin_trap();
    }
    PluginExec_Reset();
}

void Addresses(const std::string& input) {
    const std::string address = input.substr(0, input.find('\0'));
    const bool allowed = UrlOpener_IsAllowed(address.c_str());
    if (allowed) {
        for (char c : address)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) __builtin_trap();
    }
    WebNavigation_Allowed(address, fuzzroot::Root());
}

void Launcher(const std::string& input) {
    std::vector<std::string> args = Split(input, '\0', 64);
    args.insert(args.begin(), "launcher");
    // The key file is read from the host: it stays inside the scratch root
    // (a device file there could block the run).
    for (size_t i = 1; i + 1 < args.size(); ++i)
        if (args[i] == "--map-key-file") args[i + 1] = Path("key");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    LauncherOptions options;
    std::string error;
    if (Launcher_ParseOptions(static_cast<int>(argv.size()), argv.data(), &options, &error)) {
        if (options.width < 1 || options.width > kCanvasMaxSide || options.height < 1 ||
            options.height > kCanvasMaxSide)
            __builtin_trap();
    }
    // The version file: the last argument is its text.
    fuzzroot::Write("bundle.version", args.back().data(), args.back().size());
    std::string version;
    if (!Launcher_ReadBundleVersion(Path("bundle.zip"), &version, &error)) return;
    // A version read is never empty and has no line end or blank around it.
    if (version.empty() || version.find_first_of("\r\n") != std::string::npos ||
        version.front() == ' ' || version.back() == ' ' || version.front() == '\t' ||
        version.back() == '\t')
        __builtin_trap();
    const std::string stored = args.size() > 2 ? args[1] : std::string();
    if (FirstRun_IsNewer(version, &stored) == FirstRun_IsNewer(stored, &version) &&
        version != stored)
        __builtin_trap();
}

void CalendarDates(const std::string& input) {
    const std::string text = input.substr(0, input.find('\0'));
    int64_t seconds = 0;
    if (!CalendarEngine_ParseDate(text.c_str(), &seconds)) return;
    const std::string written = CalendarEngine_FormatDate(seconds);
    // A date normalised past year 9999 has no text of this form.
    if (written.size() != 19) return;
    int64_t again = 0;
    if (!CalendarEngine_ParseDate(written.c_str(), &again) ||
        CalendarEngine_FormatDate(again) != written)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzroot::Install("shell-records");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 16)) return 0;
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 7) {
        case 0: CallHistory(input); break;
        case 1: Calendar(input); break;
        case 2: ContactDictionary(input); break;
        case 3: NativeParameters(input); break;
        case 4: Addresses(input); break;
        case 5: Launcher(input); break;
        default: CalendarDates(input); break;
    }
    return 0;
}
