/*
 * Stores pointers in a power-of-two slot array where null marks an empty slot; SlotOf's top bits
 * pick a pointer's home slot and probing moves forward with wrap-around. Add grows before the
 * array passes half full, Grow rehashes every member into a block twice the size, and Remove
 * shifts later run members back so Contains can stop at the first null.
 */
#include "platform/containers/ptr_set.h"

#include "platform/base/mem.h"

namespace {
constexpr uint64_t kFirstCapacity = 64;
}  // namespace

CPtrSet::~CPtrSet() { Mem_Free(slots_); }

bool CPtrSet::Grow() {
    const uint64_t capacity = slots_ ? (mask_ + 1) * 2 : kFirstCapacity;
    auto* fresh = static_cast<const void**>(Mem_CallocFor(payer_, capacity, sizeof(void*)));
    if (!fresh) return false;
    const void** old = slots_;
    const uint64_t oldCapacity = slots_ ? mask_ + 1 : 0;
    slots_ = fresh;
    mask_ = capacity - 1;
    // Capacity is a power of two, so shift_ keeps the top log2 bits of the product: 64 slots give
    // log2 6 and shift 58.
    uint32_t log2 = 0;
    while ((uint64_t{1} << log2) < capacity) ++log2;
    shift_ = 64 - log2;
    for (uint64_t k = 0; k < oldCapacity; ++k) {
        if (!old[k]) continue;
        uint64_t i = SlotOf(old[k]);
        while (slots_[i]) i = (i + 1) & mask_;
        slots_[i] = old[k];
    }
    Mem_Free(old);
    return true;
}

int CPtrSet::Add(const void* p) {
    if (!p || Contains(p)) return 0;
    // With 64 slots and 32 members, adding a 33rd needs 66 > 64 and doubles the block first.
    if (!slots_ || (count_ + 1) * 2 > mask_ + 1) {
        if (!Grow()) return 0;
    }
    uint64_t i = SlotOf(p);
    while (slots_[i]) i = (i + 1) & mask_;
    slots_[i] = p;
    ++count_;
    return 1;
}

int CPtrSet::Remove(const void* p) {
    if (!p || count_ == 0) return 0;
    uint64_t i = SlotOf(p);
    while (slots_[i] != p) {
        if (!slots_[i]) return 0;
        i = (i + 1) & mask_;
    }
    // Close the gap: a later member of the run moves back into it when its
    // home slot does not lie between the gap and where it stands.
    uint64_t gap = i;
    for (uint64_t j = (gap + 1) & mask_; slots_[j]; j = (j + 1) & mask_) {
        const uint64_t home = SlotOf(slots_[j]);
        // The run wraps when j is below gap; a member stays when its home lies cyclically after
        // the gap and at or before j. Gap 5, j 7: home 6 stays, home 4 moves into slot 5.
        const bool stays = gap <= j ? (gap < home && home <= j) : (gap < home || home <= j);
        if (stays) continue;
        slots_[gap] = slots_[j];
        gap = j;
    }
    slots_[gap] = nullptr;
    --count_;
    return 1;
}

const void* CPtrSet::Any() const {
    if (count_ == 0) return nullptr;
    for (uint64_t i = 0; i <= mask_; ++i) {
        ++walked_;
        if (slots_[i]) return slots_[i];
    }
    return nullptr;
}

int64_t CPtrSet::Take(uint64_t* cursor, const void** out, int64_t max) const {
    if (!cursor || !out || max <= 0) return 0;
    if (*cursor > Slots()) *cursor = Slots();
    int64_t taken = 0;
    while (*cursor > 0 && taken < max) {
        --*cursor;
        ++walked_;
        if (const void* p = slots_[*cursor]) out[taken++] = p;
    }
    return taken;
}
