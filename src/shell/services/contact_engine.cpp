#include "shell/services/contact_engine.h"

#include <algorithm>

#include "platform/base/log.h"
#include "platform/text/str.h"
#include "platform/threads/hook.h"
#include "shell/bridge/objc_device.h"
#include "shell/services/call_history.h"
#include "shell/start/host_state.h"
#include "shell/start/main_thread_queue.h"
#include "shell/start/shell_files.h"

namespace {

constexpr int kEventContacts = 272;
constexpr size_t kMaxBook = 16u << 20;
const char kDefaultBook[] = "Library/Contacts/contacts.vcf";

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

std::string ExportPath() {
    const char* root = Host_DocumentPath();
    return *root ? std::string(root) + "/contacts.txt" : std::string();
}

void Announce() {
    Hook_DispatchEvent(kEventContacts, 0, 0);
}

std::vector<ContactPerson> ReadBookAt(const std::string& path) {
    std::string text;
    if (path.empty() || !ShellFile_Read(path, &text, kMaxBook)) return {};
    return VCard_Read(text);
}

}  // namespace

void ContactEngine_SortByName(std::vector<ContactPerson>* people) {
    std::stable_sort(people->begin(), people->end(),
                     [](const ContactPerson& a, const ContactPerson& b) {
                         if (a.lastName != b.lastName) return a.lastName < b.lastName;
                         return a.firstName < b.firstName;
                     });
}

std::string ContactEngine_WithoutDashes(const std::string& phone) {
    std::string out;
    for (char c : phone)
        if (c != '-') out += c;
    return out;
}

std::string ContactEngine_ExportText(const std::vector<ContactPerson>& people) {
    std::string out;
    for (const ContactPerson& person : people) {
        std::string name = person.lastName + person.firstName;
        std::string initial = Initial(person.lastName);
        for (size_t k = 0; k < person.phones.size(); ++k) {
            std::string entry =
                person.phones.size() == 1 ? name : name + "/" + std::to_string(k + 1);
            out += entry + "\n" + ContactEngine_WithoutDashes(person.phones[k]) + "\n" + initial +
                   "\n";
        }
    }
    return out;
}

ContactEngine* ContactEngine::sharedInstance() {
    static ContactEngine engine;
    return &engine;
}

void ContactEngine::setBookPath(const std::string& path) {
    bookPath_ = path;
}

std::string ContactEngine::bookPath() const {
    return bookPath_.empty() ? Host_HomeFile(kDefaultBook) : bookPath_;
}

std::vector<ContactPerson> ContactEngine::readBook() const {
    return ReadBookAt(bookPath());
}

void ContactEngine::getContactsAsync() {
    std::string book = bookPath();
    uint64_t people = ReadBookAt(book).size();
    std::string target = ExportPath();
    if (people == count_ && !target.empty() && ShellFile_Exists(target)) {
        Announce();
        return;
    }
    count_ = people;
    joinFinished(false);
    std::lock_guard<std::mutex> hold(lock_);
    uint64_t ticket = nextTicket_++;
    try {
        Worker worker;
        worker.done = std::make_shared<std::atomic<bool>>(false);
        auto done = worker.done;
        worker.thread = std::thread([this, ticket, book, target, done] {
            getContacts(ticket, book, target);
            done->store(true);
        });
        workers_.push_back(std::move(worker));
    } catch (...) {
        Sys_Log(kLogError, "contacts export thread could not start");
        ++serving_;  // the ticket is given up, so later exports are not held
        turn_.notify_all();
        MainQueue_Post(Announce);
    }
}

// Runs on the export thread: it touches only its own copies, the file and
// the ticket counters. Exports take turns by ticket, so a later request's
// export is the one that writes last.
void ContactEngine::getContacts(uint64_t ticket, std::string book, std::string target) {
    {
        std::unique_lock<std::mutex> hold(lock_);
        turn_.wait(hold, [&] { return serving_ == ticket; });
    }
    std::vector<ContactPerson> people = ReadBookAt(book);  // none: an empty export
    ContactEngine_SortByName(&people);
    std::string out = ContactEngine_ExportText(people);
    if (!target.empty() && !ShellFile_WriteAtomic(target, out, 0644))
        Sys_Log(kLogWarning, "contacts export could not be written");
    MainQueue_Post(Announce);
    std::lock_guard<std::mutex> hold(lock_);
    ++serving_;
    turn_.notify_all();
}

void ContactEngine::joinFinished(bool all) {
    std::vector<Worker> ending;
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (auto it = workers_.begin(); it != workers_.end();) {
            if (all || it->done->load()) {
                ending.push_back(std::move(*it));
                it = workers_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (Worker& w : ending)
        if (w.thread.joinable()) w.thread.join();
}

std::string ContactEngine::getCallHistories() {
    return CHCallHistory::sharedInstance()->historyText();
}

void ContactEngine::join() {
    joinFinished(true);
}

void ContactEngine::reset() {
    join();
    count_ = 0;
    callHistoryCount_ = 0;
    bookPath_.clear();
}

void objC_GetContacts() {
    ContactEngine::sharedInstance()->getContactsAsync();
}
