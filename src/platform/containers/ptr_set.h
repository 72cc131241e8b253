#pragma once
// A set of pointers in one open-addressed block: linear probing, at most
// half full, removal by shifting the following run back (no tombstones). A
// membership test is a multiply and, nearly always, one or two slots read,
// which is what a check of every script handle needs.
#include <cstdint>

#include "platform/base/base_class.h"

class CPtrSet : public BaseClass {
public:
    CPtrSet() = default;
    ~CPtrSet() override;
    CPtrSet(const CPtrSet&) = delete;
    CPtrSet& operator=(const CPtrSet&) = delete;

    // 1 when added, 0 when already there, null, or out of memory.
    int Add(const void* p);
    // 1 when removed, 0 when it was not there.
    int Remove(const void* p);
    bool Contains(const void* p) const {
        if (!p || count_ == 0) return false;
        for (uint64_t i = SlotOf(p);; i = (i + 1) & mask_) {
            if (slots_[i] == p) return true;
            if (!slots_[i]) return false;
        }
    }
    // Asks the processor to bring in the slot where p's search starts, so a
    // walk over many pointers can ask a few ahead and not wait on each
    // lookup in a large set. No effect on the set.
    void Prefetch(const void* p) const {
        if (p && slots_) __builtin_prefetch(&slots_[SlotOf(p)]);
    }
    // Some member, or null when empty.
    const void* Any() const;
    int64_t GetCount() const { return static_cast<int64_t>(count_); }
    // The slots of the block (0 before the first add).
    uint64_t Slots() const { return slots_ ? mask_ + 1 : 0; }
    // A walk over the members from the last slot down to the first, a batch
    // at a time: *cursor holds how many slots are still to be read (start it
    // at Slots()). Copies up to max members into out and answers how many,
    // 0 once every slot is read. Removing members while the walk goes on
    // moves others only to lower slots, which the walk still reads, except
    // across the wrap from the first slot to the last; a member added (or a
    // growth of the block) meanwhile may be missed too. A walk that must see
    // every member walks again while the set holds any.
    int64_t Take(uint64_t* cursor, const void** out, int64_t max) const;
    // Slots read by the walks (Any and Take) in the set's life: what
    // emptying the set cost.
    uint64_t SlotsWalked() const { return walked_; }

private:
    uint64_t SlotOf(const void* p) const {
        // Fibonacci hashing of the address; the low bits of an allocation
        // carry no information.
        const uint64_t bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)) >> 4;
        return (bits * 0x9E3779B97F4A7C15ull) >> shift_;
    }
    bool Grow();

    const void** slots_ = nullptr;
    // Who the slots are charged to (mem.h): the set's maker.
    uint64_t payer_ = Mem_Payer();
    uint64_t mask_ = 0;    // capacity - 1
    uint32_t shift_ = 64;  // 64 - log2(capacity)
    uint64_t count_ = 0;
    mutable uint64_t walked_ = 0;
};
