#include "platform/base/mem.h"

#include <cstdlib>
#include <cstring>

namespace {
// A zero-byte request gives a zeroed block this large, so it reads as an empty
// string of either width.
constexpr uint64_t kEmptyBlock = 4;

bool FitsSizeT(uint64_t size) { return size <= static_cast<uint64_t>(SIZE_MAX); }
}  // namespace

void* Mem_Alloc(uint64_t size) {
    if (size == 0) return calloc(1, kEmptyBlock);
    if (!FitsSizeT(size)) return nullptr;
    return malloc(static_cast<size_t>(size));
}

void* Mem_Calloc(uint64_t count, uint64_t size) {
    if (count == 0 || size == 0) return calloc(1, kEmptyBlock);
    if (count > UINT64_MAX / size) return nullptr;
    uint64_t total = count * size;
    if (!FitsSizeT(total)) return nullptr;
    return calloc(1, static_cast<size_t>(total));
}

void* Mem_Realloc(void* block, uint64_t size) {
    if (size == 0) size = kEmptyBlock;
    if (!FitsSizeT(size)) return nullptr;
    return realloc(block, static_cast<size_t>(size));
}

void* Mem_Free(void* block) {
    free(block);
    return nullptr;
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
    if (!count) return 0;
    return memcmp(a, b, static_cast<size_t>(count));
}

void* Mem_Fill(void* destination, uint64_t destinationLength, const void* pattern,
               uint64_t patternLength) {
    auto* dst = static_cast<unsigned char*>(destination);
    uint64_t filled = destinationLength < patternLength ? destinationLength : patternLength;
    void* last = memcpy(dst, pattern, static_cast<size_t>(filled));
    if (filled == 0) return last;
    // The filled prefix doubles on each step.
    while (filled < destinationLength) {
        uint64_t n = destinationLength - filled < filled ? destinationLength - filled : filled;
        last = memcpy(dst + filled, dst, static_cast<size_t>(n));
        filled += n;
    }
    return last;
}
