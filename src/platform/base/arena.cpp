#include "platform/base/arena.h"

#include <cstddef>

#include "platform/base/mem.h"

namespace {
// Items hold pointers and doubles, so every allocation is aligned to the
// widest of them.
constexpr int64_t kAlign = 8;
// Refuse requests that could overflow the size arithmetic below.
constexpr int64_t kMaxRequest = int64_t(1) << 40;

struct ArenaBlock {
    ArenaBlock* next;
    unsigned char* data;
    int64_t capacity;
    int64_t used;
};
}  // namespace

struct Arena {
    alignas(kAlign) unsigned char firstData[kArenaFirstBlockSize];
    int64_t blockSize;
    ArenaBlock first;
    ArenaBlock* current;
};
static_assert(offsetof(Arena, firstData) == 0, "the first allocation must be the arena's address");
static_assert(sizeof(ArenaBlock) % kAlign == 0, "block data follows its record aligned");

Arena* Arena_Create(int64_t blockSize) {
    auto* arena = static_cast<Arena*>(Mem_Alloc(sizeof(Arena)));
    if (!arena) return nullptr;
    arena->blockSize = blockSize > kArenaFirstBlockSize ? blockSize : kArenaFirstBlockSize;
    if (arena->blockSize > kMaxRequest) arena->blockSize = kMaxRequest;
    arena->first = ArenaBlock{nullptr, arena->firstData, kArenaFirstBlockSize, 0};
    arena->current = &arena->first;
    return arena;
}

void* Arena_Alloc(Arena* arena, int64_t size) {
    if (!arena || size > kMaxRequest) return nullptr;
    int64_t rounded = size <= 0 ? kAlign : (size + kAlign - 1) & ~(kAlign - 1);
    ArenaBlock* block = arena->current;
    if (block->used + rounded > block->capacity) {
        int64_t capacity = rounded > arena->blockSize ? rounded : arena->blockSize;
        auto* added = static_cast<ArenaBlock*>(
            Mem_Alloc(sizeof(ArenaBlock) + static_cast<uint64_t>(capacity)));
        if (!added) return nullptr;
        added->next = nullptr;
        added->data = reinterpret_cast<unsigned char*>(added + 1);
        added->capacity = capacity;
        added->used = 0;
        block->next = added;
        arena->current = block = added;
    }
    void* result = block->data + block->used;
    block->used += rounded;
    return result;
}

void Arena_Free(Arena* arena) {
    if (!arena) return;
    ArenaBlock* block = arena->first.next;
    while (block) {
        ArenaBlock* next = block->next;
        Mem_Free(block);
        block = next;
    }
    Mem_Free(arena);
}
