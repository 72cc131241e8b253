#pragma once
// Blocks for the objects a page makes and frees by the tens of thousands: its
// elements and their handler tables. A freed block is kept, by size class,
// for the thread's next request of that class instead of going back to the
// heap. Without it a page freed in one piece lets the heap give its top back
// to the system, and the next page faults all that memory in again (a
// reload of a large page cost twice its first load).
//
// Blocks of the size rounded up to its class are carved in address order
// from slabs of that class (so a page's elements lie together, in the order
// they were made), or are single Mem_Alloc blocks when the limit has no room
// for another slab; sizes above the largest class go straight to Mem_Alloc.
// The blocks are never charged by default (mem.h): one a page frees serves
// another's next, and what they hold is counted otherwise (elements by
// count). The memory a thread keeps, slabs included, is bounded by the
// pool's limit;
// a slab goes back to the heap at a release once none of its blocks is in
// use. Under the address sanitizer the limit is 0 so a use after free is
// still caught.
#include <cstdint>

// The most block memory one thread keeps, unless set otherwise.
constexpr int64_t kMemPoolDefaultLimit = int64_t(48) << 20;
// Requests above this size are not pooled.
constexpr uint64_t kMemPoolLargestClass = 2048;

// Null when memory runs out; the contents are not zeroed.
void* MemPool_Alloc(uint64_t size);
// size: what was asked of MemPool_Alloc for this block. Null is ignored.
void MemPool_Free(void* block, uint64_t size);
// Gives back every block the calling thread keeps (blocks of a slab still in
// use stay with that slab, for its next requests, but are no longer counted
// as kept); returns the bytes of the blocks given back.
int64_t MemPool_Release();
// The bytes the calling thread keeps.
int64_t MemPool_KeptBytes();
// Sets the limit for every thread (bytes; 0 keeps nothing) and answers the
// previous one. Blocks already kept stay until taken or released.
int64_t MemPool_SetLimit(int64_t bytes);
