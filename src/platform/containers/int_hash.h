#pragma once
// Integer-keyed hash table in one block: key mod bucket count picks the
// chain, new keys join the end of their chain. Values are never freed here.
#include <cstdint>

struct IntHashEntry {
    uint64_t key;
    void* value;
    IntHashEntry* next;
};

struct IntHash {
    uint64_t bucketCount;
    uint64_t entryCount;
    IntHashEntry* buckets[1];  // bucketCount heads plus one spare, allocated with the block
};

using IntHashVisit = void (*)(uint64_t key, void* value, void* user);

// A zeroed table of n buckets; null when n is 0 or no memory.
IntHash* IntHash_Create(uint64_t n);
// Frees every entry and the block (not the values).
void IntHash_Free(IntHash* table);
void* IntHash_Lookup(const IntHash* table, uint64_t key);
// Replaces an existing key's value and answers the old one; a null value
// removes the key (answering the old value). A new key with a value is
// appended to its chain (answer 0); a new key with null does nothing.
void* IntHash_Set(IntHash* table, uint64_t key, void* value);
// Visits every entry, bucket 0 first, each chain in order; the visitor may
// remove the entry it is given.
void IntHash_ForEach(IntHash* table, IntHashVisit visit, void* user);
