#include "platform/base/mem_pool.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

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

// Blocks are carved, in address order, from slabs of one size class each,
// so a page's elements lie together in the order they were made and the
// blocks kept between pages stay out of the heap's way: kept one by one
// among the page's strings they left the heap full of small holes, and
// everything allocated after a large page was freed got slower. A slab
// goes back to the heap once none of its blocks is in use, at a release.
// Without room for a slab under the limit, blocks are single heap blocks
// as before.
constexpr uint64_t kSlabBytes = uint64_t(256) << 10;

struct Slab {
    char* base;
    int64_t live;  // blocks handed out and not yet freed
};

// Every thread's slabs, by address: a block freed on a thread other than
// the one whose slab holds it is no heap block of its own and must not be
// given to the heap. Such a block stays in use in its slab (which then never
// goes back); only frees of blocks outside the thread's own slabs look here,
// and only while other threads have slabs.
std::mutex g_slabsLock;
std::vector<char*>* g_allSlabs = nullptr;  // never freed: frees may come at exit
std::atomic<int64_t> g_slabCount{0};

void RegisterSlab(char* base) {
    std::lock_guard<std::mutex> lock(g_slabsLock);
    if (!g_allSlabs) g_allSlabs = new std::vector<char*>();
    g_allSlabs->insert(std::upper_bound(g_allSlabs->begin(), g_allSlabs->end(), base), base);
    g_slabCount.fetch_add(1, std::memory_order_relaxed);
}

void ForgetSlab(char* base) {
    std::lock_guard<std::mutex> lock(g_slabsLock);
    auto it = std::lower_bound(g_allSlabs->begin(), g_allSlabs->end(), base);
    if (it != g_allSlabs->end() && *it == base) g_allSlabs->erase(it);
    g_slabCount.fetch_sub(1, std::memory_order_relaxed);
}

bool InAnySlab(const void* block) {
    std::lock_guard<std::mutex> lock(g_slabsLock);
    if (!g_allSlabs) return false;
    const auto* p = static_cast<const char*>(block);
    auto it = std::upper_bound(g_allSlabs->begin(), g_allSlabs->end(), p,
                               [](const char* a, char* b) { return a < b; });
    if (it == g_allSlabs->begin()) return false;
    --it;
    return p < *it + kSlabBytes;
}

class ThreadPool {
public:
    // Slabs whose blocks are still in use stay (frees after the end find
    // them); the rest go with the kept blocks.
    ~ThreadPool() {
        Release();
        gone_ = true;
    }

    void* Take(int index) {
        if (void* block = Pop(&heads_[index], index)) {
            bytes_ -= static_cast<int64_t>(ClassBytes(index));
            if (Slab* slab = SlabOf(block)) {
                ++slab->live;
            } else {
                singleBytes_ -= static_cast<int64_t>(ClassBytes(index));
            }
            return block;
        }
        if (void* block = Pop(&spare_[index], index)) {
            ++SlabOf(block)->live;
            return block;
        }
        return Carve(index);
    }

    // False when the block is not kept (the caller frees it). A block of a
    // slab is always kept: the slab counts against the limit already.
    bool Keep(void* block, int index) {
        const auto size = static_cast<int64_t>(ClassBytes(index));
        if (Slab* slab = SlabOf(block)) {
            --slab->live;
            if (gone_) return true;  // the slab stays until the process ends
            Push(&heads_[index], block, index);
            bytes_ += size;
            return true;
        }
        // Another thread's slab block: left where it is.
        if (g_slabCount.load(std::memory_order_relaxed) > slabCount_ && InAnySlab(block))
            return true;
        if (gone_ || slabBytes_ + singleBytes_ + size > g_limit.load(std::memory_order_relaxed))
            return false;
        Push(&heads_[index], block, index);
        bytes_ += size;
        singleBytes_ += size;
        return true;
    }

    int64_t Release() {
        const int64_t freed = bytes_;
        for (int i = 0; i < kClasses; ++i) {
            while (void* block = Pop(&heads_[i], i)) {
                if (SlabOf(block))
                    Push(&spare_[i], block, i);
                else
                    Mem_Free(block);
            }
        }
        bytes_ = 0;
        singleBytes_ = 0;
        FreeIdleSlabs();
        return freed;
    }

    int64_t bytes() const { return bytes_; }

private:
    static void Push(FreeBlock** head, void* block, int index) {
        auto* kept = static_cast<FreeBlock*>(block);
        kept->next = *head;
        *head = kept;
        Poison(block, ClassBytes(index));
    }

    static void* Pop(FreeBlock** head, int index) {
        FreeBlock* block = *head;
        if (!block) return nullptr;
        Unpoison(block, ClassBytes(index));
        *head = block->next;
        return block;
    }

    // The slab holding the block, or null for a single heap block.
    Slab* SlabOf(const void* block) {
        const auto* p = static_cast<const char*>(block);
        int64_t lo = 0, hi = slabCount_;
        while (lo < hi) {  // the first slab starting above p
            const int64_t mid = (lo + hi) / 2;
            if (slabs_[mid].base <= p)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo == 0) return nullptr;
        Slab* slab = &slabs_[lo - 1];
        return p < slab->base + kSlabBytes ? slab : nullptr;
    }

    // The next block of the class's slab, a new slab when that one is used
    // up and the limit has room, else null.
    void* Carve(int index) {
        const uint64_t size = ClassBytes(index);
        if (!cursor_[index] || cursor_[index] + size > end_[index]) {
            if (!NewSlab(index)) return nullptr;
        }
        char* block = cursor_[index];
        cursor_[index] += size;
        Unpoison(block, size);
        ++SlabOf(block)->live;
        return block;
    }

    bool NewSlab(int index) {
        const auto bytes = static_cast<int64_t>(kSlabBytes);
        if (gone_ || slabBytes_ + singleBytes_ + bytes > g_limit.load(std::memory_order_relaxed))
            return false;
        if (slabCount_ == slabCapacity_) {
            const int64_t capacity = slabCapacity_ ? slabCapacity_ * 2 : 16;
            auto* grown =
                static_cast<Slab*>(Mem_AllocUncharged(sizeof(Slab) * static_cast<uint64_t>(capacity)));
            if (!grown) return false;
            for (int64_t i = 0; i < slabCount_; ++i) grown[i] = slabs_[i];
            Mem_Free(slabs_);
            slabs_ = grown;
            slabCapacity_ = capacity;
        }
        auto* base = static_cast<char*>(Mem_AllocUncharged(kSlabBytes));
        if (!base) return false;
        int64_t at = slabCount_;
        while (at > 0 && slabs_[at - 1].base > base) {
            slabs_[at] = slabs_[at - 1];
            --at;
        }
        slabs_[at] = Slab{base, 0};
        ++slabCount_;
        RegisterSlab(base);
        slabBytes_ += bytes;
        // What is not carved yet is out of bounds like a kept block.
        Poison(base, kSlabBytes);
        cursor_[index] = base;
        end_[index] = base + kSlabBytes;
        return true;
    }

    // Gives the slabs none of whose blocks is in use back to the heap, with
    // their spare blocks and what was not carved of them.
    void FreeIdleSlabs() {
        int64_t idle = 0;
        for (int64_t i = 0; i < slabCount_; ++i) idle += slabs_[i].live == 0;
        if (idle == 0) return;
        for (int i = 0; i < kClasses; ++i) {
            FreeBlock* keep = nullptr;
            while (void* block = Pop(&spare_[i], i)) {
                if (SlabOf(block)->live != 0) Push(&keep, block, i);
            }
            spare_[i] = keep;
            if (cursor_[i] && SlabOf(end_[i] - 1)->live == 0) {
                cursor_[i] = nullptr;
                end_[i] = nullptr;
            }
        }
        int64_t kept = 0;
        for (int64_t i = 0; i < slabCount_; ++i) {
            if (slabs_[i].live == 0) {
                ForgetSlab(slabs_[i].base);
                Unpoison(slabs_[i].base, kSlabBytes);
                Mem_Free(slabs_[i].base);
                slabBytes_ -= static_cast<int64_t>(kSlabBytes);
            } else {
                slabs_[kept++] = slabs_[i];
            }
        }
        slabCount_ = kept;
        if (slabCount_ == 0) {
            Mem_Free(slabs_);
            slabs_ = nullptr;
            slabCapacity_ = 0;
        }
    }

    FreeBlock* heads_[kClasses] = {};  // kept blocks, counted in bytes_
    FreeBlock* spare_[kClasses] = {};  // free blocks of slabs in use after a release
    char* cursor_[kClasses] = {};      // the next block of the class's current slab
    char* end_[kClasses] = {};
    Slab* slabs_ = nullptr;  // by address
    int64_t slabCount_ = 0;
    int64_t slabCapacity_ = 0;
    int64_t bytes_ = 0;
    int64_t singleBytes_ = 0;  // the kept blocks that are single heap blocks
    int64_t slabBytes_ = 0;
    // Set once the thread's pool is destroyed: later frees free at once.
    bool gone_ = false;
};

thread_local ThreadPool t_pool;

}  // namespace

void* MemPool_Alloc(uint64_t size) {
    // The pool's blocks serve any page (a block one frees, another takes):
    // they are counted by what they hold (an element by the element count,
    // app_ledger.h), never charged by default.
    if (size > kMemPoolLargestClass) return Mem_AllocUncharged(size);
    const int index = ClassOf(size == 0 ? 1 : size);
    if (void* block = t_pool.Take(index)) return block;
    return Mem_AllocUncharged(ClassBytes(index));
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
