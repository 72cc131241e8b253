#pragma once
// Chained hash table with text, UTF-16, one-word and n-word keys, and the
// hashed text key. The bucket rule, the growth rule and the iteration order
// are fixed: anything written by walking a table (saved key/value stores)
// comes out in that order, so files stay the same from run to run.
#include <cstdint>

#include "platform/base/base_class.h"
#include "platform/text/wstr.h"

// Receives a value that a table lets go of; the answer is ignored.
using HashValueFree = int (*)(void* value);

// Frees a non-null block with Mem_Free; 1. The callback for tables whose
// values are plain allocated blocks.
int Mem_FreeCallback(void* pointer);

// A text with its CRC-32, compared by hash first.
struct CHashKey {
    char* text = nullptr;  // private copy, or null
    uint64_t hash = 0;

    explicit CHashKey(const char* text = nullptr, uint64_t hash = 0);
    CHashKey(const CHashKey& other);
    CHashKey& operator=(const CHashKey& other);
    ~CHashKey();

    // Copies the text (null gives {null, 0}); a hash of 0 is computed.
    void Set(const char* text, uint64_t hash);
    // CRC-32 of the text's bytes without the terminator; 0 for null.
    static uint64_t Hash(const char* text);
    // Equal hashes, and both texts null or both equal; a hash of 0 is computed.
    bool Equals(const char* text, uint64_t hash) const;
};

class CHashTable : public BaseClass {
public:
    // Key kinds; any kind n >= 5 means an array of n 32-bit words (copied).
    enum : int64_t {
        kKeyText = 0,      // 8-bit text, copied
        kKeyWord = 1,      // a pointer or integer, stored as it is
        kKeyTextRef = 2,   // 8-bit text, the caller's pointer (kept alive by the caller)
        kKeyWText = 3,     // UTF-16 text, copied
        kKeyWTextRef = 4,  // UTF-16 text, the caller's pointer
    };

    struct Entry {
        Entry* next;
        const void* key;  // key copy, caller's pointer, or the key word itself
        void* value;
    };
    struct Iteration {
        CHashTable* table;
        int64_t bucket;  // next bucket to look at
        Entry* next;     // next entry of the current chain
    };

    CHashTable(int64_t keyKind, HashValueFree valueFree);
    static CHashTable* Create(int64_t keyKind, HashValueFree valueFree);
    ~CHashTable() override;
    CHashTable(const CHashTable&) = delete;
    CHashTable& operator=(const CHashTable&) = delete;

    virtual void RemoveAll();
    // Stores the value under the key. A replaced non-null value goes to the
    // free callback (result null) or, without one, back to the caller. Storing
    // the value a key already holds replaces nothing and answers null.
    virtual void* SetAt(const void* key, void* value);
    // 1 removed, 0 absent.
    virtual int RemoveKey(const void* key);
    virtual void* Lookup(const void* key) const;
    virtual int64_t GetCount() const;
    // As SetAt, but a replaced value without a callback is dropped; answers the
    // stored key (the copy for copying kinds), null when out of memory.
    virtual const void* SetAtGetKey(const void* key, void* value);
    // 1 inserted, 0 when the key is present (value untouched) or no memory.
    virtual int AddIfAbsent(const void* key, void* value);

    // Iteration: buckets in ascending order, each chain from its head. The
    // entry just returned may be removed before the next call.
    static void FirstEntry(Iteration* iteration, CHashTable* table);
    // The next value, its key written to key (may be null); null and a null
    // key at the end.
    static void* NextEntry(Iteration* iteration, const void** key);

    int64_t GetKeyKind() const { return keyKind_; }
    int64_t GetBucketCount() const { return bucketCount_; }
    int64_t GetMask() const { return mask_; }
    int64_t GetDownShift() const { return downShift_; }
    int64_t GetRebuildThreshold() const { return threshold_; }

private:
    uint64_t BucketOf(const void* key) const;
    bool KeyEquals(const void* stored, const void* key) const;
    const void* CopyKey(const void* key) const;
    void FreeKey(const void* stored) const;
    Entry* Find(const void* key) const;
    Entry* Insert(const void* key, void* value);
    void Rebuild();
    // Hands a value the table no longer holds to the callback.
    void Release(void* value) const;

    Entry** buckets_;
    Entry* inline_[4] = {};
    // Who the buckets are charged to (mem.h): the table's maker. An entry
    // is charged to whoever inserts it.
    uint64_t payer_ = Mem_Payer();
    int64_t count_ = 0;
    int64_t bucketCount_ = 4;
    int64_t threshold_ = 12;
    int64_t downShift_ = 28;
    int64_t mask_ = 3;
    int64_t keyKind_;
    HashValueFree valueFree_;
};
