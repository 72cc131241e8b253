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
};
