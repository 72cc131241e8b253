#include "platform/base/arena.h"

#include <cstddef>

#include "platform/base/mem.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ARENA_POISONS 1
#endif
#endif
#if !defined(ARENA_POISONS) && defined(__SANITIZE_ADDRESS__)
#define ARENA_POISONS 1
#endif
#ifdef ARENA_POISONS
#include <sanitizer/asan_interface.h>
#endif

namespace {
// Items hold pointers and doubles, so every allocation is aligned to the
// widest of them.
constexpr int64_t kAlign = 8;
// Refuse requests that could overflow the size arithmetic below.
constexpr int64_t kMaxRequest = int64_t(1) << 40;
// Block sizes a thread keeps blocks of at once (arenas use one or two).
constexpr int kCacheSizes = 4;
// How many of the thread's last arenas decide how much the cache keeps.
constexpr int kRecentArenas = 8;

struct ArenaBlock {
    ArenaBlock* next;
    unsigned char* data;
    int64_t capacity;
    int64_t used;
};

// A kept block's data is out of bounds for the address sanitizer until an
// arena takes it again, so a tree used after its free is still reported.
void Poison(ArenaBlock* block) {
#ifdef ARENA_POISONS
    ASAN_POISON_MEMORY_REGION(block->data, static_cast<size_t>(block->capacity));
#else
    (void)block;
#endif
}

void Unpoison(ArenaBlock* block) {
#ifdef ARENA_POISONS
    ASAN_UNPOISON_MEMORY_REGION(block->data, static_cast<size_t>(block->capacity));
#else
    (void)block;
#endif
}

// Freed blocks the thread keeps for its next arenas, by block size. It
// keeps no more than the most its last kRecentArenas arenas drew in blocks
// of those sizes, so memory one large parse needed goes back once the
// following ones no longer need it.
class BlockCache {
public:
    ~BlockCache() {
        Trim(0);
        gone_ = true;
    }

    ArenaBlock* Take(int64_t capacity) {
        for (Shelf& shelf : shelves_) {
            if (shelf.capacity != capacity || !shelf.blocks) continue;
            ArenaBlock* block = shelf.blocks;
            shelf.blocks = block->next;
            bytes_ -= capacity;
            Unpoison(block);
            return block;
        }
        return nullptr;
    }

    // Keeps or frees the blocks of a chain; drawn is the memory the arena
    // took in blocks of its usual size, capacity.
    void Return(ArenaBlock* chain, int64_t capacity, int64_t drawn) {
        recent_[nextRecent_] = drawn;
        nextRecent_ = (nextRecent_ + 1) % kRecentArenas;
        int64_t limit = 0;
        for (int64_t r : recent_) limit = r > limit ? r : limit;
        if (limit > kArenaCacheLimit) limit = kArenaCacheLimit;
        Shelf* shelf = gone_ ? nullptr : ShelfFor(capacity);
        while (chain) {
            ArenaBlock* next = chain->next;
            if (shelf && chain->capacity == capacity && bytes_ + capacity <= limit) {
                Poison(chain);
                chain->next = shelf->blocks;
                shelf->blocks = chain;
                bytes_ += capacity;
            } else {
                Mem_Free(chain);
            }
            chain = next;
        }
        Trim(limit);
    }

    // Frees kept blocks until no more than limit bytes are kept.
    int64_t Trim(int64_t limit) {
        int64_t freed = 0;
        for (Shelf& shelf : shelves_) {
            while (bytes_ > limit && shelf.blocks) {
                ArenaBlock* block = shelf.blocks;
                shelf.blocks = block->next;
                bytes_ -= shelf.capacity;
                freed += shelf.capacity;
                Unpoison(block);
                Mem_Free(block);
            }
        }
        return freed;
    }

    int64_t bytes() const { return bytes_; }

private:
    struct Shelf {
        int64_t capacity = 0;
        ArenaBlock* blocks = nullptr;
    };

    // The shelf of blocks of this size, or an empty one taken for it; null
    // when every shelf holds blocks of other sizes.
    Shelf* ShelfFor(int64_t capacity) {
        Shelf* empty = nullptr;
        for (Shelf& shelf : shelves_) {
            if (shelf.capacity == capacity) return &shelf;
            if (!shelf.blocks && !empty) empty = &shelf;
        }
        if (empty) empty->capacity = capacity;
        return empty;
    }

    Shelf shelves_[kCacheSizes];
    int64_t bytes_ = 0;
    int64_t recent_[kRecentArenas] = {};
    int nextRecent_ = 0;
    // Set once the thread's cache is destroyed: later frees free at once.
    bool gone_ = false;
};

thread_local BlockCache t_blockCache;

}  // namespace

struct Arena {
    alignas(kAlign) unsigned char firstData[kArenaFirstBlockSize];
    int64_t blockSize;
    // Memory taken in blocks of blockSize, which decides what the thread's
    // cache keeps once the arena is freed.
    int64_t drawn;
    // Whether its blocks may stay with the thread once it is freed.
    bool keep;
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
    arena->drawn = 0;
    arena->keep = true;
    arena->first = ArenaBlock{nullptr, arena->firstData, kArenaFirstBlockSize, 0};
    arena->current = &arena->first;
    return arena;
}

Arena* Arena_CreateUnkept(int64_t blockSize) {
    Arena* arena = Arena_Create(blockSize);
    if (arena) arena->keep = false;
    return arena;
}

void* Arena_Alloc(Arena* arena, int64_t size) {
    if (!arena || size > kMaxRequest) return nullptr;
    int64_t rounded = size <= 0 ? kAlign : (size + kAlign - 1) & ~(kAlign - 1);
    ArenaBlock* block = arena->current;
    if (block->used + rounded > block->capacity) {
        int64_t capacity = rounded > arena->blockSize ? rounded : arena->blockSize;
        ArenaBlock* added = capacity == arena->blockSize ? t_blockCache.Take(capacity) : nullptr;
        if (!added) {
            added = static_cast<ArenaBlock*>(
                Mem_Alloc(sizeof(ArenaBlock) + static_cast<uint64_t>(capacity)));
            if (!added) return nullptr;
            added->data = reinterpret_cast<unsigned char*>(added + 1);
            added->capacity = capacity;
        }
        if (capacity == arena->blockSize) arena->drawn += capacity;
        added->next = nullptr;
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
    if (arena->keep) {
        t_blockCache.Return(arena->first.next, arena->blockSize, arena->drawn);
    } else {
        for (ArenaBlock* block = arena->first.next; block;) {
            ArenaBlock* next = block->next;
            Mem_Free(block);
            block = next;
        }
    }
    Mem_Free(arena);
}

int64_t Arena_ReleaseCache() {
    return t_blockCache.Trim(0);
}

int64_t Arena_CachedBytes() {
    return t_blockCache.bytes();
}
