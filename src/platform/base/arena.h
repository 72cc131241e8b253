#pragma once
// A bump allocator that hands out memory from a chain of blocks and gives
// it all back at once. Parsed JSON trees live in one, so a tree of any size
// costs a few large allocations and one release.
#include <cstdint>

struct Arena;

// The first block lives inside the arena record itself, so the very first
// allocation lies at the arena's own address (a parsed tree's root item
// stands for its arena).
constexpr int64_t kArenaFirstBlockSize = 8176;

// blockSize: size of the blocks added once the first is full (at least the
// first block's size). Null when memory runs out.
Arena* Arena_Create(int64_t blockSize);
// Memory aligned to 8 bytes, not zeroed; a size of 0 or less takes 8 bytes.
// Null when memory runs out or the size is absurd.
void* Arena_Alloc(Arena* arena, int64_t size);
// Frees every block and the record itself. Null is ignored.
void Arena_Free(Arena* arena);
