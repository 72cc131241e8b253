#include "platform/base/mem_pool.h"

#include <atomic>
#include <cstddef>

#include "platform/base/mem.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MEM_POOL_POISONS 1
#endif
#endif
#if !defined(MEM_POOL_POISONS) && defined(__SANITIZE_ADDRESS__)
#define MEM_POOL_POISONS 1
#endif
#ifdef MEM_POOL_POISONS
#include <sanitizer/asan_interface.h>
#endif

namespace {

constexpr uint64_t kGranule = 16;
constexpr int kClasses = static_cast<int>(kMemPoolLargestClass / kGranule);

#ifdef MEM_POOL_POISONS
std::atomic<int64_t> g_limit{0};
#else
std::atomic<int64_t> g_limit{kMemPoolDefaultLimit};
#endif

// A kept block holds the link to the next one of its class.
struct FreeBlock {
    FreeBlock* next;
};

// Kept blocks are out of bounds for the address sanitizer until handed out.
void Poison(void* block, uint64_t size) {
#ifdef MEM_POOL_POISONS
    ASAN_POISON_MEMORY_REGION(block, static_cast<size_t>(size));
#else
    (void)block;
    (void)size;
#endif
}

void Unpoison(void* block, uint64_t size) {
#ifdef MEM_POOL_POISONS
    ASAN_UNPOISON_MEMORY_REGION(block, static_cast<size_t>(size));
#else
    (void)block;
    (void)size;
#endif
}

// Class index of a size (1 .. kMemPoolLargestClass): blocks of
// (index + 1) * kGranule bytes.
int ClassOf(uint64_t size) {
    return static_cast<int>((size + kGranule - 1) / kGranule) - 1;
}

uint64_t ClassBytes(int index) {
    return static_cast<uint64_t>(index + 1) * kGranule;
}

class ThreadPool {
public:
    ~ThreadPool() {
        Release();
        gone_ = true;
    }

    void* Take(int index) {
        FreeBlock* block = heads_[index];
        if (!block) return nullptr;
        Unpoison(block, ClassBytes(index));
        heads_[index] = block->next;
        bytes_ -= static_cast<int64_t>(ClassBytes(index));
        return block;
    }

    // False when the block is not kept (the caller frees it).
    bool Keep(void* block, int index) {
        const auto size = static_cast<int64_t>(ClassBytes(index));
        if (gone_ || bytes_ + size > g_limit.load(std::memory_order_relaxed)) return false;
        auto* kept = static_cast<FreeBlock*>(block);
        kept->next = heads_[index];
        heads_[index] = kept;
        bytes_ += size;
        Poison(block, ClassBytes(index));
        return true;
    }

    int64_t Release() {
        const int64_t freed = bytes_;
        for (int i = 0; i < kClasses; ++i) {
            while (void* block = Take(i)) Mem_Free(block);
        }
        return freed;
    }

    int64_t bytes() const { return bytes_; }

private:
    FreeBlock* heads_[kClasses] = {};
    int64_t bytes_ = 0;
    // Set once the thread's pool is destroyed: later frees free at once.
    bool gone_ = false;
};

thread_local ThreadPool t_pool;

}  // namespace

void* MemPool_Alloc(uint64_t size) {
    if (size > kMemPoolLargestClass) return Mem_Alloc(size);
    const int index = ClassOf(size == 0 ? 1 : size);
    if (void* block = t_pool.Take(index)) return block;
    return Mem_Alloc(ClassBytes(index));
}

void MemPool_Free(void* block, uint64_t size) {
    if (!block) return;
    if (size > kMemPoolLargestClass || !t_pool.Keep(block, ClassOf(size == 0 ? 1 : size))) {
        Mem_Free(block);
    }
}

int64_t MemPool_Release() {
    return t_pool.Release();
}

int64_t MemPool_KeptBytes() {
    return t_pool.bytes();
}

int64_t MemPool_SetLimit(int64_t bytes) {
    return g_limit.exchange(bytes < 0 ? 0 : bytes, std::memory_order_relaxed);
}
