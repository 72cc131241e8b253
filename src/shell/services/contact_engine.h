#pragma once
// The address-book export. The address book is a vCard file (by default
// "<home>/Library/Contacts/contacts.vcf", or the file the launcher names).
// An export writes "contacts.txt" into the application root (three lines per
// phone number: entry name, number without "-", upper-case initial) on a
// background thread and then announces event 272 on the main thread.
// Overlapping exports run one after another in the order they were asked
// for, so the file always ends up holding the latest book.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/work_meter.h"
#include "shell/services/vcard_reader.h"

class ContactEngine {
public:
    static ContactEngine* sharedInstance();

    // The vCard file to read; empty: the default in the home folder.
    void setBookPath(const std::string& path);
    std::string bookPath() const;
    // The people of the book in the order the book holds them (empty
    // without a readable book).
    std::vector<ContactPerson> readBook() const;

    // Answers event 272 at once when the number of people is unchanged and
    // "contacts.txt" exists; otherwise starts an export. The people are
    // counted in this call: the meter (may be null) hears of the book's
    // memory and of the counting's work, and once it answers false nothing
    // is started and the answer is false.
    bool getContactsAsync(const WorkMeter* meter = nullptr);
    // The call-history text (see CHCallHistory), metered as its historyText.
    std::string getCallHistories(const WorkMeter* meter = nullptr, bool* stopped = nullptr);

    uint64_t count() const { return count_; }
    int64_t callHistoryCount() const { return callHistoryCount_; }
    void setCallHistoryCount(int64_t n) { callHistoryCount_ = n; }

    // Waits for every export thread to end (tests, shutdown).
    void join();
    // Back to the start: no count, the default book (tests).
    void reset();

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void getContacts(uint64_t ticket, std::string book, std::string target);
    void joinFinished(bool all);

    uint64_t count_ = 0;
    int64_t callHistoryCount_ = 0;
    std::string bookPath_;
    std::mutex lock_;  // workers_ and the ticket counters
    std::condition_variable turn_;
    uint64_t nextTicket_ = 0;
    uint64_t serving_ = 0;
    std::vector<Worker> workers_;
};

// People in the address book's name order (last name, then first name).
void ContactEngine_SortByName(std::vector<ContactPerson>* people);
// The "contacts.txt" text of those people.
std::string ContactEngine_ExportText(const std::vector<ContactPerson>& people);
// The phone number with every "-" removed.
std::string ContactEngine_WithoutDashes(const std::string& phone);
