#pragma once
// The engine's one allocator and the byte helpers around it.
//
// Every block carries a small header of its own (its size and who it is
// charged to), so a block from these functions is freed by Mem_Free and
// never by the C library, and the other way round. Exhaustion is reported
// only by a null result; nothing here aborts.
//
// Charged by default: while a thread has a payer (the application whose
// page code or work runs on it, named by the layer that keeps the ledger
// through Mem_SwapPayer), every block allocated here is charged to that
// payer before it is made, and given back when it is freed, on whichever
// thread. A charge that does not fit makes the allocation fail (null), as
// exhaustion would. A block that grows stays its owner's: its growth is
// charged to the one it was charged to (none for a block of nobody's).
// Call sites whose memory is counted otherwise (an explicit charge of their
// own, a count of elements) or is the engine's own ask for it explicitly:
// the Uncharged flavour, or a MemNoCharge scope.
#include <cstddef>
#include <cstdint>
#include <memory>

void* Mem_Alloc(uint64_t size);
void* Mem_Calloc(uint64_t count, uint64_t size);
void* Mem_Realloc(void* block, uint64_t size);
void* Mem_Free(void* block);

// The same, charged to nobody whatever the thread's payer: a new block is
// nobody's; an existing block keeps its owner.
void* Mem_AllocUncharged(uint64_t size);
void* Mem_CallocUncharged(uint64_t count, uint64_t size);
void* Mem_ReallocUncharged(void* block, uint64_t size);

// Who a block is charged to: a payer of the ledger, or kMemNoPayer.
constexpr uint64_t kMemNoPayer = 0;
// A new zeroed block charged to the given payer, whatever the thread's: a
// container that grows by a new block (a hash table's buckets) keeps the
// owner it had when it was made (Mem_Payer then), as a block does.
void* Mem_CallocFor(uint64_t payer, uint64_t count, uint64_t size);
// The ledger's side of the default charge: take charges bytes to a payer
// (false when they do not fit), give hands them back. Either may be called
// on any thread. Null hooks charge nothing.
struct MemChargeHooks {
    bool (*take)(uint64_t payer, uint64_t bytes);
    void (*give)(uint64_t payer, uint64_t bytes);
};
void Mem_SetChargeHooks(const MemChargeHooks& hooks);
// Names the calling thread's payer; answers the one it replaces, for the
// caller to put back.
uint64_t Mem_SwapPayer(uint64_t payer);
uint64_t Mem_Payer();
// What the engine takes for a block of size bytes: the bytes and the header.
uint64_t Mem_ChargedBytes(uint64_t size);

// While it lives, nothing the thread allocates is charged: memory the
// engine keeps for itself (a table made on first use during page code), or
// memory its owner charges itself.
class MemNoCharge {
public:
    MemNoCharge() : outer_(Mem_SwapPayer(kMemNoPayer)) {}
    ~MemNoCharge() { Mem_SwapPayer(outer_); }
    MemNoCharge(const MemNoCharge&) = delete;
    MemNoCharge& operator=(const MemNoCharge&) = delete;

private:
    uint64_t outer_;
};

void Mem_Set(void* destination, int value, uint64_t count);
void Mem_Copy(void* destination, const void* source, uint64_t count);
void* Mem_Move(void* destination, const void* source, uint64_t count);
int Mem_Compare(const void* a, const void* b, uint64_t count);
void* Mem_Fill(void* destination, uint64_t destinationLength, const void* pattern,
               uint64_t patternLength);

// Owning pointer for blocks handed out by Mem_Alloc, for early-return safety
// inside a function. Never crosses an interface: callers get raw blocks.
struct MemDeleter {
    void operator()(void* block) const { Mem_Free(block); }
};
template <class T>
using MemPtr = std::unique_ptr<T, MemDeleter>;
