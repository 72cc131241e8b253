/*
 * Keeps integer keys in chains hung from an array of heads that shares one allocation with the
 * header, and a key's chain is the key modulo the bucket count. Create sizes and zeroes the block,
 * Set adds, replaces or removes through one chain, Lookup walks one chain, and ForEach and Free
 * walk every chain in bucket order. Entries are allocated and freed here; values are only handed
 * back.
 */
#include "platform/containers/int_hash.h"

#include <cstddef>

#include "platform/base/mem.h"

namespace {
// Address of the first head, found by offset so the heads past the declared one-element array are
// reached through the block itself.
IntHashEntry** Heads(IntHash* table) {
    return reinterpret_cast<IntHashEntry**>(reinterpret_cast<char*>(table) +
                                            offsetof(IntHash, buckets));
}
IntHashEntry* const* Heads(const IntHash* table) {
    return reinterpret_cast<IntHashEntry* const*>(reinterpret_cast<const char*>(table) +
                                                  offsetof(IntHash, buckets));
}
}  // namespace

IntHash* IntHash_Create(uint64_t n) {
    if (n == 0) return nullptr;
    constexpr uint64_t head = offsetof(IntHash, buckets);
    // Rejects an n whose heads, plus the spare one, would overflow the byte count.
    if (n > (UINT64_MAX - head) / sizeof(IntHashEntry*) - 1) return nullptr;
    uint64_t bytes = head + (n + 1) * sizeof(IntHashEntry*);
    auto* table = static_cast<IntHash*>(Mem_Calloc(1, bytes));
    if (table) table->bucketCount = n;
    return table;
}

void IntHash_Free(IntHash* table) {
    if (!table) return;
    IntHashEntry** heads = Heads(table);
    for (uint64_t i = 0; i < table->bucketCount; ++i) {
        IntHashEntry* e = heads[i];
        while (e) {
            IntHashEntry* next = e->next;
            Mem_Free(e);
            e = next;
        }
    }
    Mem_Free(table);
}

void* IntHash_Lookup(const IntHash* table, uint64_t key) {
    if (!table) return nullptr;
    for (IntHashEntry* e = Heads(table)[key % table->bucketCount]; e; e = e->next)
        if (e->key == key) return e->value;
    return nullptr;
}

void* IntHash_Set(IntHash* table, uint64_t key, void* value) {
    if (!table) return nullptr;
    // link points at the pointer that holds the matching entry, or at the chain's final null link,
    // so unlinking and appending both write through it.
    IntHashEntry** link = &Heads(table)[key % table->bucketCount];
    while (*link && (*link)->key != key) link = &(*link)->next;
    IntHashEntry* e = *link;
    if (e) {
        void* old = e->value;
        if (value) {
            e->value = value;
        } else {
            *link = e->next;
            Mem_Free(e);
            --table->entryCount;
        }
        return old;
    }
    if (!value) return nullptr;
    e = static_cast<IntHashEntry*>(Mem_Alloc(sizeof(IntHashEntry)));
    if (!e) return nullptr;
    e->key = key;
    e->value = value;
    e->next = nullptr;
    *link = e;
    ++table->entryCount;
    return nullptr;
}

void IntHash_ForEach(IntHash* table, IntHashVisit visit, void* user) {
    if (!table || !visit) return;
    IntHashEntry** heads = Heads(table);
    for (uint64_t i = 0; i < table->bucketCount; ++i) {
        IntHashEntry* e = heads[i];
        while (e) {
            IntHashEntry* next = e->next;
            visit(e->key, e->value, user);
            e = next;
        }
    }
}
