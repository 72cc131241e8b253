#pragma once
// Work kept for later on an application's behalf: a navigation asked while
// another runs, a handler call that arrives once the frame's page code has
// spent its budget, a script timer. A page can ask for such work as often as
// it likes, so every entry is held by the queue that keeps it, charged to the
// application it is for (app_ledger.h) and counted against a number of
// entries each application may have waiting. What does not fit is refused
// when it is asked for, so that its caller answers its failure at once and
// nothing is dropped later.
//
// AppQuota is the admission alone (a count per application and the charge),
// for keepers that order their entries themselves (the timers keep theirs by
// due time, the request manager its resources by priority); it may be used
// from any thread. AppQueue is the first-in first-out ring most keepers
// need, each step of it constant in time; main thread only.
#include <cstdint>
#include <new>
#include <utility>

#include "graphics/core/app_ledger.h"
#include "platform/base/mem.h"

struct Mutex;

class AppQuota {
public:
    // perApp: the entries one application may have waiting (at least 1).
    explicit AppQuota(int64_t perApp);
    ~AppQuota();
    AppQuota(const AppQuota&) = delete;
    AppQuota& operator=(const AppQuota&) = delete;

    // Room for one entry of bytes for the application: false, and nothing
    // taken, when it has perApp entries waiting already or the bytes do not
    // fit under its ceiling (the whole ceiling, as its script memory: not
    // AppLedger_Charge's, which leaves room below it). Slots of no
    // application (negative) are counted together and charge nothing.
    bool Take(int32_t app, uint64_t bytes);
    // Gives back what Take took.
    void Give(int32_t app, uint64_t bytes);
    // Takes back what Give gave, for an entry that goes back to its keeper
    // as it was, nothing having run meanwhile (a call that could not be
    // made): it held its place before, so neither the bound nor the
    // ceiling is asked.
    void Restore(int32_t app, uint64_t bytes);
    int64_t Count(int32_t app) const;
    int64_t PerApp() const { return perApp_; }
    // Charges bytes of kept work to the application up to its whole
    // ceiling, as Take does; false, nothing charged, past it. A slot of no
    // application (negative) charges nothing. For a keeper that counts its
    // entries itself.
    static bool Charge(int32_t app, uint64_t bytes);
    // Whether the application may have one entry more waiting (its ceiling
    // is asked only by Take): a keeper refuses at once, before it makes
    // anything for the entry.
    bool Open(int32_t app) const { return Count(app) < perApp_; }

private:
    int64_t* Counter(int32_t app, bool grow);

    int64_t perApp_;
    Mutex* lock_;  // over the counts: entries may go on another thread
    int64_t* counts_ = nullptr;  // by slot + 1; [0] for every negative slot
    int64_t slots_ = 0;
};

// Moves the count entries of a ring of capacity slots, the oldest at head,
// into a new ring of size slots (size >= count), oldest first, and frees the
// old ring: the new one, or null with the old one as it was when the room
// cannot be had. Each slot is charged with its entry, never by default too
// (mem.h).
template <class Slot>
Slot* AppRing_Move(Slot* ring, int64_t capacity, int64_t head, int64_t count, int64_t size) {
    auto* moved =
        static_cast<Slot*>(Mem_AllocUncharged(static_cast<uint64_t>(size) * sizeof(Slot)));
    if (!moved) return nullptr;
    for (int64_t i = 0; i < count; ++i) {
        Slot& slot = ring[(head + i) % capacity];
        new (&moved[i]) Slot(std::move(slot));
        slot.~Slot();
    }
    Mem_Free(ring);
    return moved;
}

template <class T>
class AppQueue {
public:
    explicit AppQueue(int64_t perApp) : quota_(perApp) {}
    ~AppQueue() {
        Clear();
        Mem_Free(ring_);
    }
    AppQueue(const AppQueue&) = delete;
    AppQueue& operator=(const AppQueue&) = delete;

    // Appends the value for the application, charged its own size and the
    // bytes it holds besides (its copies of texts); false, with the value
    // left to the caller, when the quota or the ceiling refuses it.
    bool Push(int32_t app, uint64_t bytes, T&& value) {
        const uint64_t charge = EntryBytes() + bytes;
        if (!quota_.Take(app, charge)) return false;
        if (count_ == capacity_ && !Grow()) {
            quota_.Give(app, charge);
            return false;
        }
        new (&ring_[(head_ + count_) % capacity_]) Slot{std::move(value), app, charge};
        ++count_;
        return true;
    }

    bool Empty() const { return count_ == 0; }
    int64_t Size() const { return count_; }
    const AppQuota& Quota() const { return quota_; }
    // The oldest and the newest entry; the queue must not be empty.
    T& Front() { return ring_[head_].value; }
    const T& Front() const { return ring_[head_].value; }
    T& Back() { return ring_[(head_ + count_ - 1) % capacity_].value; }
    const T& Back() const { return ring_[(head_ + count_ - 1) % capacity_].value; }
    int32_t FrontApp() const { return ring_[head_].app; }
    // The entry i places after the oldest (0 is the oldest); i must be
    // below Size().
    T& At(int64_t i) { return ring_[(head_ + i) % capacity_].value; }

    // Moves the oldest entry out into *out and gives back its charge; false
    // when the queue is empty.
    bool Pop(T* out) {
        if (count_ == 0) return false;
        Slot& slot = ring_[head_];
        *out = std::move(slot.value);
        quota_.Give(slot.app, slot.bytes);
        slot.~Slot();
        head_ = (head_ + 1) % capacity_;
        --count_;
        return true;
    }

    // Calls visit(value) for every entry, oldest first.
    template <class Visit>
    void ForEach(Visit&& visit) {
        for (int64_t i = 0; i < count_; ++i) visit(ring_[(head_ + i) % capacity_].value);
    }

    // Destroys every entry drop(value) answers true for (an owner that goes
    // takes its entries with it), the others keeping their order; answers
    // how many went.
    template <class Drop>
    int64_t RemoveIf(Drop&& drop) {
        int64_t kept = 0;
        const int64_t count = count_;
        for (int64_t i = 0; i < count; ++i) {
            Slot& slot = ring_[(head_ + i) % capacity_];
            if (drop(slot.value)) {
                quota_.Give(slot.app, slot.bytes);
                slot.~Slot();
                continue;
            }
            if (kept != i) {
                Slot& to = ring_[(head_ + kept) % capacity_];
                new (&to) Slot(std::move(slot));
                slot.~Slot();
            }
            ++kept;
        }
        count_ = kept;
        return count - kept;
    }

    void Clear() {
        RemoveIf([](T&) { return true; });
        head_ = 0;
    }

    // What one entry costs its application beyond the bytes it holds: its
    // slot, and as much again for the ring's room to grow.
    static constexpr uint64_t EntryBytes() { return 2 * sizeof(Slot); }

private:
    struct Slot {
        T value;
        int32_t app;
        uint64_t bytes;
    };

    // Doubles the ring; the entries keep their order. Each slot is charged
    // with its entry (EntryBytes).
    bool Grow() {
        const int64_t capacity = capacity_ ? capacity_ * 2 : 16;
        Slot* ring = AppRing_Move(ring_, capacity_, head_, count_, capacity);
        if (!ring) return false;
        ring_ = ring;
        capacity_ = capacity;
        head_ = 0;
        return true;
    }

    Slot* ring_ = nullptr;
    int64_t capacity_ = 0;
    int64_t head_ = 0;
    int64_t count_ = 0;
    AppQuota quota_;
};
