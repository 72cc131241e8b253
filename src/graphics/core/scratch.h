#pragma once
// Zeroed work buffers from the engine allocator for the drawing code, freed
// on scope exit. A null result means memory ran out; callers give up cleanly.
#include <cstdint>

#include "platform/base/mem.h"

template <class T>
MemPtr<T> Scratch_Alloc(int64_t count) {
    if (count < 0) return MemPtr<T>();
    return MemPtr<T>(static_cast<T*>(Mem_Calloc(static_cast<uint64_t>(count), sizeof(T))));
}
