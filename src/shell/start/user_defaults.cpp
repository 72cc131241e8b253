/*
 * Keeps the user defaults as one process-wide map from key to text or number, filled lazily from a
 * JSON file in the current home folder. Every getter and setter goes through Loaded, which reads
 * the file again when the home folder changed or Reload cleared the flag. Each setter then
 * rewrites the whole file from the map. Members of other kinds in the file are dropped on reading,
 * so the next save leaves them out.
 */
#include "shell/start/user_defaults.h"

#include <map>

#include "shell/start/host_state.h"
#include "shell/start/shell_files.h"
#include "shell/start/shell_json.h"

namespace {

// A file over 256 KiB is not read, and the defaults start empty.
constexpr size_t kMaxFile = 256 * 1024;

struct Value {
    bool isText = true;
    std::string text;
    int64_t number = 0;
};

struct Defaults {
    bool loaded = false;
    std::string home;
    std::map<std::string, Value> values;
};

Defaults& Store() {
    static Defaults defaults;
    return defaults;
}

std::string FilePath() { return Host_HomeFile("UserDefaults.json"); }

// The flag is set even when reading or parsing fails, so a missing or broken file gives an empty
// map, which the next change writes over.
Defaults& Loaded() {
    Defaults& d = Store();
    if (d.loaded && d.home == Host_HomeFolder()) return d;
    d.values.clear();
    d.loaded = true;
    d.home = Host_HomeFolder();
    std::string text;
    ShellJsonValue root;
    if (!FilePath().empty() && ShellFile_Read(FilePath(), &text, kMaxFile) &&
        ShellJson_Parse(text, &root) && root.kind == ShellJsonValue::kObject) {
        for (const auto& member : root.members) {
            Value v;
            if (member.second.kind == ShellJsonValue::kString) {
                v.text = member.second.text;
            } else if (member.second.kind == ShellJsonValue::kNumber) {
                v.isText = false;
                v.number = member.second.number;
            } else {
                continue;
            }
            // With duplicate keys in the file, the last one wins, since each assignment replaces
            // the entry.
            d.values[member.first] = v;
        }
    }
    return d;
}

bool Save() {
    std::string path = FilePath();
    if (path.empty()) return false;
    std::string out = "{";
    bool first = true;
    // std::map iterates in key order, so the file is written sorted, for example {"a":"x","b":3}.
    for (const auto& entry : Store().values) {
        if (!first) out += ",";
        first = false;
        out += ShellJson_Quote(entry.first) + ":";
        out += entry.second.isText ? ShellJson_Quote(entry.second.text)
                                   : std::to_string(entry.second.number);
    }
    out += "}\n";
    return ShellFile_WriteAtomic(path, out, 0600);
}

}  // namespace

const std::string* UserDefaults_GetText(const std::string& key) {
    Defaults& d = Loaded();
    auto it = d.values.find(key);
    // The pointer points into the map and stays valid until that key is removed or the map is
    // cleared on a reload.
    return it != d.values.end() && it->second.isText ? &it->second.text : nullptr;
}

int64_t UserDefaults_GetNumber(const std::string& key, int64_t fallback) {
    Defaults& d = Loaded();
    auto it = d.values.find(key);
    return it != d.values.end() && !it->second.isText ? it->second.number : fallback;
}

bool UserDefaults_SetText(const std::string& key, const std::string& value) {
    Value v;
    v.text = value;
    Loaded().values[key] = v;
    return Save();
}

bool UserDefaults_SetNumber(const std::string& key, int64_t value) {
    Value v;
    v.isText = false;
    v.number = value;
    Loaded().values[key] = v;
    return Save();
}

bool UserDefaults_Remove(const std::string& key) {
    Loaded().values.erase(key);
    return Save();
}

// Only the flag is cleared; the map is emptied and read again on the next call through Loaded.
void UserDefaults_Reload() { Store().loaded = false; }
