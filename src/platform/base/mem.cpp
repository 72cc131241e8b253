/*
 * Puts a 16-byte header before every block, recording the size asked and the payer it is charged
 * to, so a free or resize on any thread gives the right bytes back to the right payer. An
 * allocation charges its payer through the ledger hooks before touching the heap, and hands the
 * charge back if the heap then fails; a free gives the charge back only after the block is gone. A
 * zero-size request becomes a zeroed four-byte block. Set, Copy, Move and Compare skip the C
 * library call when the count is 0.
 */
#include "platform/base/mem.h"

#include <cstdlib>
#include <cstring>

namespace {
// A zero-byte request gives a zeroed block this large, so it reads as an empty
// string of either width.
constexpr uint64_t kEmptyBlock = 4;

// Before every block: its size as asked and who it is charged to. Sixteen
// bytes keep the block as aligned as the C library's.
struct alignas(16) Header {
    uint64_t size;
    uint64_t payer;
};
static_assert(sizeof(Header) == 16, "the header keeps blocks 16-byte aligned");

MemChargeHooks g_hooks{};
thread_local uint64_t t_payer = kMemNoPayer;

// Keeps the size plus the header within size_t, so the addition in NewBlock and Resize cannot
// wrap.
bool FitsSizeT(uint64_t size) { return size <= static_cast<uint64_t>(SIZE_MAX) - sizeof(Header); }

Header* HeaderOf(void* block) { return static_cast<Header*>(block) - 1; }

// Charging succeeds at once for a block of nobody's and whenever no take hook is set.
bool Take(uint64_t payer, uint64_t bytes) {
    return payer == kMemNoPayer || !g_hooks.take || g_hooks.take(payer, bytes);
}

void Give(uint64_t payer, uint64_t bytes) {
    if (payer != kMemNoPayer && g_hooks.give) g_hooks.give(payer, bytes);
}

// A new block of size bytes (zeroed when asked), charged to payer first.
void* NewBlock(uint64_t size, bool zeroed, uint64_t payer) {
    if (!FitsSizeT(size)) return nullptr;
    // The header is charged too: a 100-byte block takes 116 bytes from its payer.
    if (!Take(payer, Mem_ChargedBytes(size))) return nullptr;
    const size_t total = static_cast<size_t>(size) + sizeof(Header);
    auto* header = static_cast<Header*>(zeroed ? calloc(1, total) : malloc(total));
    if (!header) {
        // The charge taken above goes back, so a failed allocation leaves the ledger as it was.
        Give(payer, Mem_ChargedBytes(size));
        return nullptr;
    }
    header->size = size;
    header->payer = payer;
    return header + 1;
}

// Total bytes of count blocks of size, or false when they overflow.
bool Product(uint64_t count, uint64_t size, uint64_t* total) {
    // Precondition: size is nonzero; every caller handles a zero count or size before calling, so
    // the division never sees zero.
    if (count > UINT64_MAX / size) return false;
    *total = count * size;
    return true;
}

void* Resize(void* block, uint64_t size, uint64_t payer) {
    // A zero size resizes to the empty block rather than freeing it.
    if (size == 0) size = kEmptyBlock;
    // Only a null block uses the payer argument; an existing block is charged to the payer in its
    // header.
    if (!block) return NewBlock(size, false, payer);
    if (!FitsSizeT(size)) return nullptr;
    Header* header = HeaderOf(block);
    const uint64_t old = header->size;
    const uint64_t owner = header->payer;
    // Growth is charged to the block's owner before the block grows.
    if (size > old && !Take(owner, size - old)) return nullptr;
    auto* moved = static_cast<Header*>(realloc(header, static_cast<size_t>(size) + sizeof(Header)));
    if (!moved) {
        // realloc failing leaves the old block valid with its old charge, so only the growth
        // charge is undone.
        if (size > old) Give(owner, size - old);
        return nullptr;
    }
    moved->size = size;
    // Shrinking gives back the difference only after realloc succeeds; the header's share stays
    // charged until Mem_Free.
    if (size < old) Give(owner, old - size);
    return moved + 1;
}
}  // namespace

uint64_t Mem_ChargedBytes(uint64_t size) { return size + sizeof(Header); }

void Mem_SetChargeHooks(const MemChargeHooks& hooks) { g_hooks = hooks; }

uint64_t Mem_SwapPayer(uint64_t payer) {
    const uint64_t outer = t_payer;
    t_payer = payer;
    return outer;
}

uint64_t Mem_Payer() { return t_payer; }

void* Mem_Alloc(uint64_t size) {
    // An empty request still gets a zeroed block, charged to the thread's payer like any other.
    if (size == 0) return NewBlock(kEmptyBlock, true, t_payer);
    return NewBlock(size, false, t_payer);
}

void* Mem_Calloc(uint64_t count, uint64_t size) {
    uint64_t total = 0;
    if (count == 0 || size == 0) return NewBlock(kEmptyBlock, true, t_payer);
    // A count times size that overflows fails with null before anything is charged.
    if (!Product(count, size, &total)) return nullptr;
    return NewBlock(total, true, t_payer);
}

void* Mem_Realloc(void* block, uint64_t size) { return Resize(block, size, t_payer); }

void* Mem_Free(void* block) {
    if (!block) return nullptr;
    Header* header = HeaderOf(block);
    // Size and payer are read before free since the header goes with the block; the payer in the
    // header is credited, not the calling thread's.
    const uint64_t bytes = Mem_ChargedBytes(header->size);
    const uint64_t payer = header->payer;
    free(header);
    Give(payer, bytes);
    return nullptr;
}

void* Mem_AllocUncharged(uint64_t size) {
    // Only the empty block is zeroed; a sized request is left uninitialised, as with malloc.
    return NewBlock(size == 0 ? kEmptyBlock : size, size == 0, kMemNoPayer);
}

void* Mem_CallocUncharged(uint64_t count, uint64_t size) {
    uint64_t total = 0;
    if (count == 0 || size == 0) return NewBlock(kEmptyBlock, true, kMemNoPayer);
    if (!Product(count, size, &total)) return nullptr;
    return NewBlock(total, true, kMemNoPayer);
}

void* Mem_ReallocUncharged(void* block, uint64_t size) { return Resize(block, size, kMemNoPayer); }

void* Mem_CallocFor(uint64_t payer, uint64_t count, uint64_t size) {
    uint64_t total = 0;
    if (count == 0 || size == 0) return NewBlock(kEmptyBlock, true, payer);
    if (!Product(count, size, &total)) return nullptr;
    return NewBlock(total, true, payer);
}

void Mem_Set(void* destination, int value, uint64_t count) {
    if (count) memset(destination, value, static_cast<size_t>(count));
}

void Mem_Copy(void* destination, const void* source, uint64_t count) {
    if (count) memcpy(destination, source, static_cast<size_t>(count));
}

void* Mem_Move(void* destination, const void* source, uint64_t count) {
    if (count) memmove(destination, source, static_cast<size_t>(count));
    return destination;
}

int Mem_Compare(const void* a, const void* b, uint64_t count) {
    // A zero count compares equal without reading either pointer.
    if (!count) return 0;
    return memcmp(a, b, static_cast<size_t>(count));
}

void* Mem_Fill(void* destination, uint64_t destinationLength, const void* pattern,
               uint64_t patternLength) {
    auto* dst = static_cast<unsigned char*>(destination);
    // The first copy is one pattern, cut to the destination length; with an empty pattern or
    // destination nothing is copied and the destination is answered.
    uint64_t filled = destinationLength < patternLength ? destinationLength : patternLength;
    void* last = memcpy(dst, pattern, static_cast<size_t>(filled));
    if (filled == 0) return last;
    // The filled prefix doubles on each step.
    while (filled < destinationLength) {
        // Example: a 3-byte pattern into 10 bytes copies 3, then 3 more, then the last 4. The
        // answer is the start of the last copy made, not the destination, once the loop runs.
        uint64_t n = destinationLength - filled < filled ? destinationLength - filled : filled;
        last = memcpy(dst + filled, dst, static_cast<size_t>(n));
        filled += n;
    }
    return last;
}
