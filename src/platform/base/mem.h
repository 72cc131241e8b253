#pragma once
// The engine's one allocator and the byte helpers around it.
//
// Blocks carry no header of their own, so a block from Mem_Alloc may be freed
// by a dependency that allocates through these functions and the other way
// round. Exhaustion is reported only by a null result; nothing here aborts.
#include <cstddef>
#include <cstdint>
#include <memory>

void* Mem_Alloc(uint64_t size);
void* Mem_Calloc(uint64_t count, uint64_t size);
void* Mem_Realloc(void* block, uint64_t size);
void* Mem_Free(void* block);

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
