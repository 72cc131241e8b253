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

// A meter passed on to the book's reading that remembers whether it was the
// meter that stopped the read (not a missing or oversized file), and what
// memory it was told the book holds.
struct BookMeter {
    WorkMeter meter;
    const WorkMeter* outer;
    int64_t held;
    bool stopped;
};

bool BookStep(void* user, uint64_t units, int64_t bytes) {
    auto* book = static_cast<BookMeter*>(user);
    if (!WorkMeter_Step(book->outer, units, bytes)) {
        book->stopped = true;
        return false;
    }
    book->held += bytes;
    return true;
}

// The number of people of the book, counted without keeping them: the
// meter hears of the book's text as it is read (in blocks, its memory
// before it grows, given back when it goes) and of the counting's work.
// false when the meter stopped it. A book that cannot be read, or is larger
// than the bound, counts no one.
bool CountBookAt(const std::string& path, const WorkMeter* meter, uint64_t* people) {
    *people = 0;
    if (path.empty()) return true;
    BookMeter book{WorkMeter{BookStep, nullptr}, meter, 0, false};
    book.meter.user = &book;
    std::string text;
    bool stopped = false;
    if (ShellFile_ReadMetered(path, &text, kMaxBook, &book.meter))
        *people = VCard_Count(text, meter, &stopped);
    else
        stopped = book.stopped;
    if (book.held > 0) WorkMeter_Step(meter, 0, -book.held);
    return !stopped;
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

bool ContactEngine::getContactsAsync(const WorkMeter* meter) {
    std::string book = bookPath();
    uint64_t people = 0;
    if (!CountBookAt(book, meter, &people)) return false;
    std::string target = ExportPath();
    if (people == count_ && !target.empty() && ShellFile_Exists(target)) {
        Announce();
        return true;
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
    return true;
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

std::string ContactEngine::getCallHistories(const WorkMeter* meter, bool* stopped) {
    return CHCallHistory::sharedInstance()->historyText(meter, stopped);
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

bool objC_GetContactsMetered(const WorkMeter* meter) {
    return ContactEngine::sharedInstance()->getContactsAsync(meter);
}
