/*
 * Keeps one list of appointments in memory for the current home folder, read lazily from a JSON
 * file there and written back whole on save. State pairs the list with the home folder it was read
 * for, and CalendarStore_Get rereads whenever that folder changes or CalendarStore_Reload has
 * cleared the loaded flag. CalendarStore_Save serializes whatever CalendarStore_Get hands back.
 */
#include "shell/services/calendar_store.h"

#include "shell/start/host_state.h"
#include "shell/start/shell_files.h"
#include "shell/start/shell_json.h"

namespace {

// The size cap, 4 MiB (4 << 20 bytes), passed to ShellFile_Read.
constexpr size_t kMaxStore = 4u << 20;

struct Loaded {
    bool loaded = false;
    std::string home;
    CalendarStore store;
};

Loaded& State() {
    static Loaded state;
    return state;
}

std::string StorePath() { return Host_HomeFile("calendar.json"); }

void Read(CalendarStore* store) {
    std::string text;
    ShellJsonValue root;
    // Each failure here returns early and leaves the store as it was: no path, an unreadable file,
    // text that does not parse, or a root that is not an object. The caller then sees an empty
    // list.
    if (StorePath().empty() || !ShellFile_Read(StorePath(), &text, kMaxStore) ||
        !ShellJson_Parse(text, &root) || root.kind != ShellJsonValue::kObject)
        return;
    if (const ShellJsonValue* notes = root.Find("appointments")) {
        for (const ShellJsonValue& item : notes->items) {
            // Entries that are not objects are skipped, not treated as errors.
            if (item.kind != ShellJsonValue::kObject) continue;
            Appointment a;
            a.id = item.Text("id");
            a.body = item.Text("body");
            a.link = item.Text("link");
            a.fireAt = item.Number("fireAt");
            store->appointments.push_back(a);
        }
    }
}

}  // namespace

CalendarStore& CalendarStore_Get() {
    Loaded& s = State();
    // A change of home folder replaces the list with the new folder's file, so edits not yet saved
    // for the old folder are dropped.
    if (!s.loaded || s.home != Host_HomeFolder()) {
        s.store = CalendarStore{};
        s.home = Host_HomeFolder();
        s.loaded = true;
        Read(&s.store);
    }
    return s.store;
}

bool CalendarStore_Save() {
    // Goes through CalendarStore_Get, so a home folder changed since the last read saves the
    // freshly read list of the new folder.
    const CalendarStore& store = CalendarStore_Get();
    std::string path = StorePath();
    if (path.empty()) return false;
    std::string out = "{\"appointments\":[";
    for (size_t i = 0; i < store.appointments.size(); ++i) {
        const Appointment& a = store.appointments[i];
        if (i) out += ",";
        out += "{\"id\":" + ShellJson_Quote(a.id) + ",\"body\":" + ShellJson_Quote(a.body) +
               ",\"link\":" + ShellJson_Quote(a.link) + ",\"fireAt\":" + std::to_string(a.fireAt) +
               "}";
    }
    out += "]}\n";
    return ShellFile_WriteAtomic(path, out, 0600);
}

// Only clears the flag; the next CalendarStore_Get rereads the file.
void CalendarStore_Reload() { State().loaded = false; }
