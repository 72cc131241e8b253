#include "shell/services/contact_engine.h"

#include <algorithm>
#include <mutex>
#include <thread>

#include "platform/base/log.h"
#include "platform/text/str.h"
#include "platform/threads/hook.h"
#include "shell/bridge/objc_device.h"
#include "shell/start/host_state.h"
#include "shell/start/main_thread_queue.h"
#include "shell/start/shell_files.h"

namespace {

constexpr int kEventContacts = 272;
constexpr size_t kMaxBook = 8u << 20;

struct Engine {
    uint64_t count = 0;
    std::mutex lock;
    std::vector<std::thread> threads;
};

Engine& TheEngine() {
    static Engine engine;
    return engine;
}

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return fields;
}

// The upper-case initial of a last name; empty without one, or when the
// first unit stands for no printable ASCII letter or digit.
std::string Initial(const std::string& lastName) {
    if (lastName.empty()) return std::string();
    WChar first[2] = {0, 0};
    Str_Utf8ToWBuf(lastName.c_str(), static_cast<int64_t>(lastName.size()), first, 1);
    char c = objC_GetPinyinInitial(first[0]);
    Sys_Log(kLogDebug, "nickname =%c", c > 0x20 && c < 0x7F ? c : '?');
    if (c <= 0x20 || c >= 0x7F) return std::string();
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return std::string(1, c);
}

std::string WithoutDashes(const std::string& phone) {
    std::string out;
    for (char c : phone)
        if (c != '-') out += c;
    return out;
}

std::string ExportPath() {
    const char* root = Host_DocumentPath();
    return *root ? std::string(root) + "/contacts.txt" : std::string();
}

void Announce() { Hook_DispatchEvent(kEventContacts, 0, 0); }

// Runs on the export thread: only its own copies are touched.
void Export(std::string bookPath, std::string exportPath) {
    std::string text;
    ShellFile_Read(bookPath, &text, kMaxBook);  // no book: an empty export
    std::string out = ContactEngine_ExportText(ContactEngine_ParseBook(text));
    if (!exportPath.empty() && !ShellFile_WriteAtomic(exportPath, out, 0644))
        Sys_Log(kLogWarning, "contacts export could not be written");
    MainQueue_Post(Announce);
}

void JoinFinished(Engine& e) {
    // Threads are joined at the next request or at ContactEngine_Join.
    std::lock_guard<std::mutex> hold(e.lock);
    for (std::thread& t : e.threads)
        if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
    e.threads.clear();
}

}  // namespace

std::vector<ContactPerson> ContactEngine_ParseBook(const std::string& text) {
    std::vector<ContactPerson> people;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields = SplitTabs(line);
        ContactPerson person;
        person.lastName = fields[0];
        if (fields.size() > 1) person.firstName = fields[1];
        for (size_t i = 2; i < fields.size(); ++i)
            if (!fields[i].empty()) person.phones.push_back(fields[i]);
        people.push_back(std::move(person));
    }
    std::stable_sort(people.begin(), people.end(), [](const ContactPerson& a, const ContactPerson& b) {
        if (a.lastName != b.lastName) return a.lastName < b.lastName;
        return a.firstName < b.firstName;
    });
    return people;
}

std::string ContactEngine_ExportText(const std::vector<ContactPerson>& people) {
    std::string out;
    for (const ContactPerson& person : people) {
        std::string name = person.lastName + person.firstName;
        std::string initial = Initial(person.lastName);
        for (size_t k = 0; k < person.phones.size(); ++k) {
            std::string entry = person.phones.size() == 1 ? name : name + "/" + std::to_string(k + 1);
            out += entry + "\n" + WithoutDashes(person.phones[k]) + "\n" + initial + "\n";
        }
    }
    return out;
}

void objC_GetContacts() {
    Engine& e = TheEngine();
    std::string bookPath = Host_HomeFile("address_book.txt");
    std::string text;
    ShellFile_Read(bookPath, &text, kMaxBook);
    uint64_t people = ContactEngine_ParseBook(text).size();
    std::string exportPath = ExportPath();
    if (people == e.count && !exportPath.empty() && ShellFile_Exists(exportPath)) {
        Announce();
        return;
    }
    e.count = people;
    JoinFinished(e);
    try {
        std::lock_guard<std::mutex> hold(e.lock);
        e.threads.emplace_back(Export, bookPath, exportPath);
    } catch (...) {
        Sys_Log(kLogError, "contacts export thread could not start");
        MainQueue_Post(Announce);
    }
}

void ContactEngine_Join() { JoinFinished(TheEngine()); }

void ContactEngine_Reset() {
    ContactEngine_Join();
    TheEngine().count = 0;
}
