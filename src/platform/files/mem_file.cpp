#include "platform/files/mem_file.h"
#include "platform/threads/lock.h"

#include <atomic>
#include <climits>

#include "platform/base/mem.h"
#include "platform/files/std_file.h"
#include "platform/text/str.h"

namespace {

constexpr int kBuckets = 16;
const WChar kMemPrefix[] = u"KTMEM://";
constexpr int64_t kMemPrefixLength = 8;

MemFileNode* g_buckets[kBuckets];
// Numbers publications without taking the table lock; fetch_add gives each caller a distinct
// value.
std::atomic<int64_t> g_published{0};

// Guards the bucket lists: global lock 2.
Mutex* TableLock() { return Sys_GetMutex(2); }

bool IsMemName(const WChar* name) { return WStr_NICmp(name, kMemPrefix, kMemPrefixLength) == 0; }

// Published names ignore ASCII case; real paths keep theirs.
bool SameName(const WChar* a, const WChar* b) {
    return IsMemName(a) ? WStr_ICmp(a, b) == 0 : WStr_Cmp(a, b) == 0;
}

// Units differing only in ASCII case differ by 32, a multiple of 16, so both
// spellings of a name land in the same bucket.
int BucketOf(const WChar* name) {
    uint32_t h = 0;
    // For "ab": 97, then 97*9+98 = 971, and 971 % 16 = 11.
    for (; *name; ++name) h = h * 9 + *name;
    return static_cast<int>(h % kBuckets);
}

// The caller must hold TableLock. Insertion goes at the head, so the newest matching node is found
// first.
MemFileNode* FindLocked(const WChar* name) {
    for (MemFileNode* n = g_buckets[BucketOf(name)]; n; n = n->next)
        if (SameName(n->name, name)) return n;
    return nullptr;
}

MemFileNode* NewNode(const WChar* name) {
    // Calloc leaves data null, size 0, openCount 0, unlinked false and next null.
    auto* node = static_cast<MemFileNode*>(Mem_Calloc(1, sizeof(MemFileNode)));
    if (!node) return nullptr;
    node->name = WStr_Dup(name);
    if (!node->name) {
        Mem_Free(node);
        return nullptr;
    }
    node->state = kMemFileClean;
    return node;
}

// Nothing here checks for duplicates; callers look the name up first, or use a freshly numbered
// name.
void InsertLocked(MemFileNode* node) {
    int b = BucketOf(node->name);
    node->next = g_buckets[b];
    g_buckets[b] = node;
}

void UnlinkLocked(MemFileNode* node) {
    // Calling this again is harmless. The unlinked flag tells ReleaseReference to destroy the node
    // at its last handle.
    if (node->unlinked) return;
    for (MemFileNode** link = &g_buckets[BucketOf(node->name)]; *link; link = &(*link)->next) {
        if (*link == node) {
            *link = node->next;
            break;
        }
    }
    node->next = nullptr;
    node->unlinked = true;
}

void DestroyNode(MemFileNode* node) {
    Mem_Free(node->data);
    Mem_Free(node->name);
    Mem_Free(node);
}

// Writes a changed node to the real file of its name, through a temporary
// file so a failure keeps the old file. Published names are not files.
int WriteBack(MemFileNode* node) {
    // Returns success when there is nothing to write, so clean nodes and published names never
    // touch the disk.
    if (node->state != kMemFileChanged || IsMemName(node->name)) return 1;
    StdReplace replace;
    FILE* out = StdFile_BeginReplace(&replace, node->name, true);
    if (!out) return 0;
    // StdFile_Write returns -1 for zero bytes, so an empty node skips the write and the commit
    // leaves an empty file.
    if (node->size > 0 && StdFile_Write(out, node->data, node->size) != node->size) {
        StdFile_AbortReplace(&replace);
        return 0;
    }
    // On failure the state stays changed, so a later write-back can try again.
    if (!StdFile_CommitReplace(&replace)) return 0;
    node->state = kMemFileClean;
    return 1;
}

// Drops one open reference; an unlinked node goes with its last handle.
int ReleaseReference(MemFileNode* node) {
    int result = 1;
    // The lock is held across the write-back and the destroy, so no lookup can reach a node that
    // is being freed.
    CLock hold(TableLock());
    if (node->openCount > 0) --node->openCount;
    if (node->unlinked && node->openCount == 0) {
        result = WriteBack(node);
        DestroyNode(node);
    }
    return result;
}

MemFileHandle* OpenNode(MemFileNode* node, int flags) {
    auto* handle = static_cast<MemFileHandle*>(Mem_Calloc(1, sizeof(MemFileHandle)));
    if (!handle) return nullptr;
    handle->flags = flags;
    handle->node = node;
    ++node->openCount;
    // Flag 4 marks the node changed at open, so a close with writeBack writes the file even if
    // nothing was written.
    if (flags & 4) node->state = kMemFileChanged;
    return handle;
}

// Replaces a node's content with a buffer the node now owns.
void TakeBuffer(MemFileNode* node, unsigned char* data, int32_t size, int32_t capacity) {
    // The buffer is not freed when the same one is handed back. The new content counts as clean.
    if (node->data != data) Mem_Free(node->data);
    node->data = data;
    node->size = size;
    node->capacity = capacity;
    node->state = kMemFileClean;
}

}  // namespace

MemFileNode* MemFile_Find(const WChar* name) {
    if (!name) return nullptr;
    CLock hold(TableLock());
    return FindLocked(name);
}

MemFileNode* MemFile_GetOrCreate(const WChar* name) {
    // An empty name is refused, so no node has an empty name.
    if (!name || !*name) return nullptr;
    CLock hold(TableLock());
    MemFileNode* node = FindLocked(name);
    if (node) return node;
    node = NewNode(name);
    if (node) InsertLocked(node);
    return node;
}

const WChar* MemFile_Publish(void* data, int64_t length, int copy) {
    // Length must fit the int32 size field.
    if (!data || length <= 0 || length > INT32_MAX) return nullptr;
    WChar name[32];
    WChar digits[24];
    WStr_Cpy(name, kMemPrefix);
    WStr_Cat(name, WStr_FromInt(g_published.fetch_add(1) + 1, digits, 10));
    MemFileNode* node = NewNode(name);
    if (!node) return nullptr;
    auto* bytes = static_cast<unsigned char*>(data);
    if (copy) {
        // The copy's capacity equals its length, so the first write past the end reallocates.
        bytes = static_cast<unsigned char*>(Mem_Alloc(length));
        if (!bytes) {
            DestroyNode(node);
            return nullptr;
        }
        Mem_Copy(bytes, data, length);
    }
    TakeBuffer(node, bytes, static_cast<int32_t>(length), static_cast<int32_t>(length));
    // The node is complete before it is inserted. The returned name is owned by the node.
    CLock hold(TableLock());
    InsertLocked(node);
    return node->name;
}

void MemFile_Delete(const WChar* name) {
    // The prefix is matched here with case. MemFile_Remove then looks the node up ignoring case.
    if (name && WStr_NCmp(name, kMemPrefix, kMemPrefixLength) == 0) MemFile_Remove(name);
}

MemFileHandle* MemFile_Open(const WChar* name, int flags) {
    if (!name || !*name) return nullptr;
    CLock hold(TableLock());
    // Without flag 4, a missing name gives null.
    MemFileNode* node = (flags & 4) ? MemFile_GetOrCreate(name) : FindLocked(name);
    return node ? OpenNode(node, flags) : nullptr;
}

void MemFile_Close(MemFileHandle* handle, int writeBack) {
    if (!handle) return;
    if (MemFileNode* node = handle->node) {
        // Only the last handle writes back. WriteBack itself skips clean nodes.
        if (writeBack && node->openCount == 1) WriteBack(node);
        ReleaseReference(node);
    }
    Mem_Free(handle);
}

int64_t MemFile_Read(MemFileHandle* handle, void* buffer, int64_t n) {
    if (!handle || !handle->node || n < 0) return -1;
    if (n == 0) return 0;
    MemFileNode* node = handle->node;
    // A read at or past the end returns -1 rather than 0, which is how callers see the end.
    if (handle->position >= node->size) return -1;
    int64_t count = node->size - handle->position;
    if (count > n) count = n;
    Mem_Copy(buffer, node->data + handle->position, count);
    handle->position += static_cast<int32_t>(count);
    return count;
}

int MemFile_Getc(MemFileHandle* handle) {
    unsigned char c;
    return MemFile_Read(handle, &c, 1) == 1 ? c : -1;
}

int64_t MemFile_Write(MemFileHandle* handle, const void* data, int64_t n) {
    if (!handle || !handle->node || !data || n < 0) return -1;
    if (n == 0) return 0;
    MemFileNode* node = handle->node;
    int64_t end = static_cast<int64_t>(handle->position) + n;
    // Growth past int32 is refused before anything changes.
    if (end > INT32_MAX) return -1;
    if (end > node->capacity) {
        // Rounds up to a multiple of 1024: an end of 1500 gives 2048, and an end of 1024 stays
        // 1024.
        int64_t capacity = (end + 1023) / 1024 * 1024;
        // The clamp still leaves at least end bytes, since end is no more than INT32_MAX.
        if (capacity > INT32_MAX) capacity = INT32_MAX;
        void* grown = Mem_Realloc(node->data, capacity);
        if (!grown) return -1;
        node->data = static_cast<unsigned char*>(grown);
        node->capacity = static_cast<int32_t>(capacity);
    }
    if (end > node->size) node->size = static_cast<int32_t>(end);
    node->state = kMemFileChanged;
    Mem_Copy(node->data + handle->position, data, n);
    handle->position = static_cast<int32_t>(end);
    return n;
}

int64_t MemFile_GetSize(MemFileHandle* handle) {
    return handle && handle->node ? handle->node->size : -1;
}

int64_t MemFile_Tell(MemFileHandle* handle) {
    return handle && handle->node ? handle->position : -1;
}

int MemFile_Seek(MemFileHandle* handle, int64_t offset, int whence) {
    if (!handle || !handle->node) return 0;
    int64_t size = handle->node->size;
    // With size 100: offset 30 gives position 70; offset 150 gives position 0 and returns 0; a
    // negative offset gives 100.
    if (whence == 1) {
        // From the end the offset counts backwards.
        if (offset < 0) {
            handle->position = static_cast<int32_t>(size);
            return 1;
        }
        if (offset > size) {
            handle->position = 0;
            return 0;
        }
        handle->position = static_cast<int32_t>(size - offset);
        return 1;
    }
    int64_t target;
    if (whence == 0)
        target = offset;
    else if (whence == 2)
        target = handle->position + offset;
    else
        return 0;
    // A negative target fails at 0. A target past the end succeeds at the end: position 40 plus 80
    // with size 100 gives 100.
    if (target < 0) {
        handle->position = 0;
        return 0;
    }
    handle->position = static_cast<int32_t>(target > size ? size : target);
    return 1;
}

int MemFile_Exists(const WChar* name) { return MemFile_Find(name) ? 1 : 0; }

MemFileHandle* MemFile_LoadRealFile(const WChar* realPath, int flags) {
    FILE* in = StdFile_Open(realPath, flags);
    if (!in) return nullptr;
    int64_t size = StdFile_GetSize(in);
    unsigned char* data = nullptr;
    // Rounds up to a multiple of 4: a size of 10 gives 12. A size of 0 allocates nothing and
    // leaves capacity 0.
    int64_t capacity = (size + 3) / 4 * 4;
    bool ok = size >= 0 && capacity <= INT32_MAX;
    if (ok && size > 0) {
        data = static_cast<unsigned char*>(Mem_Alloc(capacity));
        ok = data && StdFile_Read(in, data, size) == size;
    }
    StdFile_Close(in);
    if (!ok) {
        Mem_Free(data);
        return nullptr;
    }
    CLock hold(TableLock());
    // The loaded bytes replace any earlier content of the node with that path, and the node is
    // clean.
    MemFileNode* node = MemFile_GetOrCreate(realPath);
    if (!node) {
        Mem_Free(data);
        return nullptr;
    }
    TakeBuffer(node, data, static_cast<int32_t>(size), static_cast<int32_t>(data ? capacity : 0));
    return OpenNode(node, flags);
}

MemFileHandle* MemFile_Adopt(const WChar* name, void* buffer, int64_t length) {
    // A null name makes MemFile_GetOrCreate return null; the buffer then stays the caller's.
    if (!buffer || length < 0 || length > INT32_MAX) return nullptr;
    CLock hold(TableLock());
    MemFileNode* node = MemFile_GetOrCreate(name);
    if (!node) return nullptr;
    auto size = static_cast<int32_t>(length);
    TakeBuffer(node, static_cast<unsigned char*>(buffer), size, size);
    return OpenNode(node, 0);
}

int MemFile_CloseAndDrop(MemFileHandle* handle) {
    if (!handle) return 0;
    int result = 1;
    if (MemFileNode* node = handle->node) {
        {
            CLock hold(TableLock());
            UnlinkLocked(node);
        }
        // While other handles remain, the node lives on unlinked and this returns 1.
        result = ReleaseReference(node);
    }
    Mem_Free(handle);
    return result;
}

int MemFile_Remove(const WChar* name) {
    if (!name) return 1;
    CLock hold(TableLock());
    MemFileNode* node = FindLocked(name);
    if (!node) return 1;
    UnlinkLocked(node);
    // The last handle's release destroys the node later, and that caller receives the write-back
    // result.
    if (node->openCount > 0) return 1;  // goes with its last handle
    int result = WriteBack(node);
    DestroyNode(node);
    return result;
}

int MemFile_HasNode(MemFileHandle* handle) { return handle && handle->node ? 1 : 0; }

const WChar* MemFileGuard_Publish(MemFileGuard* guard, void* bytes, int64_t length, int copy) {
    // A guard publishes once; a name it already holds refuses a second publication.
    if (!guard || guard->name[0]) return nullptr;
    const WChar* name = MemFile_Publish(bytes, length, copy);
    if (!name) return nullptr;
    // Published names are at most 27 units, so 31 units hold any of them.
    WStr_NCpy(guard->name, name, 31);
    return guard->name;
}

void MemFileGuard_Release(MemFileGuard* guard) {
    // The guard keeps its name after release, so a later publish through it is still refused.
    if (guard && guard->name[0]) MemFile_Delete(guard->name);
}
