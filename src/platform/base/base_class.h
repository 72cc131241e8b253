#pragma once
// Root of the engine's classes: every engine object lives in memory from the
// engine allocator. Allocation failure gives a null object (no exception).
#include <cstddef>
#include <new>

#include "platform/base/mem.h"

class BaseClass {
public:
    virtual ~BaseClass() = default;

    static void* operator new(std::size_t size) noexcept { return Mem_Alloc(size); }
    static void operator delete(void* block) noexcept { Mem_Free(block); }
    static void* operator new[](std::size_t size) noexcept { return Mem_Alloc(size); }
    static void operator delete[](void* block) noexcept { Mem_Free(block); }
    // Placement form, for objects built in storage the caller owns.
    static void* operator new(std::size_t, void* where) noexcept { return where; }
};
