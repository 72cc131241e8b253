#pragma once
// A bump allocator that hands out memory from a chain of blocks and gives
// it all back at once. Parsed JSON trees live in one, so a tree of any size
// costs a few large allocations and one release.
//
// Freed blocks of the usual sizes are kept by the thread that freed them
// for its next arenas (fresh memory costs a page fault per page on first
// touch, which made a parse several times slower than the parse itself).
// The cache is bounded: it never holds more than the largest amount the
// thread's recent arenas drew, nor more than kArenaCacheLimit bytes.
#include <cstdint>

struct Arena;

// The first block lives inside the arena record itself, so the very first
// allocation lies at the arena's own address (a parsed tree's root item
// stands for its arena).
constexpr int64_t kArenaFirstBlockSize = 8176;
// The most block memory one thread keeps for its next arenas.
constexpr int64_t kArenaCacheLimit = int64_t(32) << 20;

// blockSize: size of the blocks added once the first is full (at least the
// first block's size). Null when memory runs out.
Arena* Arena_Create(int64_t blockSize);
// As Arena_Create, for memory charged to someone while the arena lives (a
// page's parse, told to its meter): its blocks go back to the allocator when
// it is freed, never into the thread's cache, where no one is charged for
// them. It still takes blocks the cache keeps.
Arena* Arena_CreateUnkept(int64_t blockSize);
// Memory aligned to 8 bytes, not zeroed; a size of 0 or less takes 8 bytes.
// Null when memory runs out or the size is absurd.
void* Arena_Alloc(Arena* arena, int64_t size);
// Frees every block and the record itself (blocks of the arena's usual size
// may be kept for the thread's next arenas). Null is ignored.
void Arena_Free(Arena* arena);
// Gives back every block the calling thread keeps; returns the bytes freed.
int64_t Arena_ReleaseCache();
// The bytes of block memory the calling thread keeps.
int64_t Arena_CachedBytes();
