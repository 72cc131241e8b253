/*
 * Maps keys to values with chained buckets. The key kind chosen at construction decides how a
 * key's bucket is computed, how two keys compare, and whether the table stores and frees its own
 * copy of the key. Values go to the optional free callback when they are replaced or removed.
 * Buckets start in inline storage and grow fourfold when the count reaches a threshold; the
 * iteration functions walk the buckets in index order. CHashKey is a separate owned text key with
 * a cached CRC-32 hash.
 */
#include "platform/containers/hash_table.h"

#include "platform/text/crc32.h"
#include "platform/text/str.h"

// Frees a non-null block and answers 1 in every case.
int Mem_FreeCallback(void* pointer) {
    if (pointer) Mem_Free(pointer);
    return 1;
}

// ---- CHashKey -------------------------------------------------------------

CHashKey::CHashKey(const char* t, uint64_t h) { Set(t, h); }

CHashKey::CHashKey(const CHashKey& other) { Set(other.text, other.hash); }

CHashKey& CHashKey::operator=(const CHashKey& other) {
    if (this != &other) Set(other.text, other.hash);
    return *this;
}

CHashKey::~CHashKey() { Mem_Free(text); }

void CHashKey::Set(const char* t, uint64_t h) {
    // Copy before freeing: the new text may be the old one.
    char* copy = t ? Str_Dup(t) : nullptr;
    Mem_Free(text);
    text = copy;
    // A hash of 0 from the caller means none was given, so it is computed from the copy. A null
    // text always has hash 0.
    hash = copy ? (h ? h : Hash(copy)) : 0;
}

uint64_t CHashKey::Hash(const char* t) {
    if (!t) return 0;
    // CRC-32 of the bytes before the terminator, starting from 0.
    return Crc32_Update(0, t, Str_Len(t));
}

bool CHashKey::Equals(const char* t, uint64_t h) const {
    // As in Set, 0 means the hash is computed here. Comparing hashes first skips the text compare
    // for most mismatches, and two null texts are equal.
    if (!h) h = Hash(t);
    if (h != hash) return false;
    if (!t || !text) return !t && !text;
    return Str_Cmp(t, text) == 0;
}

// ---- CHashTable -----------------------------------------------------------

namespace {
constexpr uint32_t kMultiplier = 1103515245u;

// A kind of 5 or more is the number of 32-bit words in a key that is passed by its address.
bool IsWordsKind(int64_t kind) { return kind >= 5; }
// These kinds use the key pointer itself as the key, so null is a valid key for them only.
bool IsWordKind(int64_t kind) { return kind == CHashTable::kKeyWord || kind < 0; }
}  // namespace

CHashTable::CHashTable(int64_t keyKind, HashValueFree valueFree)
    : buckets_(inline_), keyKind_(keyKind), valueFree_(valueFree) {}

CHashTable* CHashTable::Create(int64_t keyKind, HashValueFree valueFree) {
    return new CHashTable(keyKind, valueFree);
}

CHashTable::~CHashTable() {
    RemoveAll();
    if (buckets_ != inline_) Mem_Free(buckets_);
}

uint64_t CHashTable::BucketOf(const void* key) const {
    uint64_t m = static_cast<uint64_t>(mask_);
    if (keyKind_ == kKeyText || keyKind_ == kKeyTextRef) {
        uint64_t h = 0;
        // Bytes count as signed: 0x80-0xFF add 0xFFFFFF80-0xFFFFFFFF.
        for (const char* p = static_cast<const char*>(key); *p; ++p)
            h = h * 9 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*p)));
        return h & m;
    }
    if (keyKind_ == kKeyWText || keyKind_ == kKeyWTextRef) {
        uint64_t h = 0;
        for (const WChar* p = static_cast<const WChar*>(key); *p; ++p) h = h * 9 + *p;
        return h & m;
    }
    uint32_t s;
    if (IsWordsKind(keyKind_)) {
        s = 0;
        const uint32_t* words = static_cast<const uint32_t*>(key);
        // Multi-word keys sum their words. Keys with the same sum share a bucket and are told
        // apart only by the byte compare in KeyEquals.
        for (int64_t i = 0; i < keyKind_; ++i) s += words[i];
    } else {
        s = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key));
    }
    uint32_t mixed = s * kMultiplier;
    // Takes the bits of the 32-bit product that lie above downShift_, rather than the lowest ones.
    // Rebuild lowers the shift as the mask widens.
    return (mixed >> downShift_) & m;
}

bool CHashTable::KeyEquals(const void* stored, const void* key) const {
    if (keyKind_ == kKeyText || keyKind_ == kKeyTextRef)
        return Str_Cmp(static_cast<const char*>(stored), static_cast<const char*>(key)) == 0;
    if (keyKind_ == kKeyWText || keyKind_ == kKeyWTextRef)
        return WStr_Cmp(static_cast<const WChar*>(stored), static_cast<const WChar*>(key)) == 0;
    if (IsWordsKind(keyKind_))
        return Mem_Compare(stored, key, static_cast<uint64_t>(keyKind_) * 4) == 0;
    return stored == key;
}

const void* CHashTable::CopyKey(const void* key) const {
    // kKeyText and kKeyWText store a duplicate. The Ref text kinds store the caller's text, which
    // must stay valid while the entry exists. Single-word kinds store the pointer value itself.
    if (keyKind_ == kKeyText) return Str_Dup(static_cast<const char*>(key));
    if (keyKind_ == kKeyWText) return WStr_Dup(static_cast<const WChar*>(key));
    if (IsWordsKind(keyKind_)) {
        uint64_t bytes = static_cast<uint64_t>(keyKind_) * 4;
        void* copy = Mem_Alloc(bytes);
        if (copy) Mem_Copy(copy, key, bytes);
        return copy;
    }
    return key;
}

void CHashTable::FreeKey(const void* stored) const {
    // Frees exactly the keys that CopyKey allocated.
    if (keyKind_ == kKeyText || keyKind_ == kKeyWText || IsWordsKind(keyKind_))
        Mem_Free(const_cast<void*>(stored));
}

void CHashTable::Release(void* value) const {
    if (value && valueFree_) valueFree_(value);
}

CHashTable::Entry* CHashTable::Find(const void* key) const {
    // Text kinds need a text to hash; a null one is never stored.
    if (!key && !IsWordKind(keyKind_)) return nullptr;
    for (Entry* e = buckets_[BucketOf(key)]; e; e = e->next)
        if (KeyEquals(e->key, key)) return e;
    return nullptr;
}

CHashTable::Entry* CHashTable::Insert(const void* key, void* value) {
    if (!key && !IsWordKind(keyKind_)) return nullptr;
    const void* stored = CopyKey(key);
    // A null copy of a non-null key means the duplicate could not be allocated.
    if (!stored && key) return nullptr;
    auto* e = static_cast<Entry*>(Mem_Alloc(sizeof(Entry)));
    if (!e) {
        FreeKey(stored);
        return nullptr;
    }
    uint64_t b = BucketOf(key);
    e->key = stored;
    e->value = value;
    // New entries go to the front of their chain and Insert does not check for an equal key.
    // Uniqueness comes from calling Find first, as SetAt and AddIfAbsent do.
    e->next = buckets_[b];
    buckets_[b] = e;
    ++count_;
    if (count_ >= threshold_) Rebuild();
    return e;
}

void CHashTable::Rebuild() {
    // The threshold grows by the same factor as the buckets, so the ratio of entries to buckets is
    // the same after each rebuild.
    int64_t newCount = bucketCount_ * 4;
    auto** fresh = static_cast<Entry**>(
        Mem_CallocFor(payer_, static_cast<uint64_t>(newCount), sizeof(Entry*)));
    // Without memory the table keeps its buckets; longer chains stay correct
    // and the next insertion tries again.
    if (!fresh) return;
    Entry** old = buckets_;
    int64_t oldCount = bucketCount_;
    buckets_ = fresh;
    bucketCount_ = newCount;
    threshold_ *= 4;
    downShift_ = downShift_ >= 2 ? downShift_ - 2 : 0;
    // Four times the buckets adds two bits to the mask, 3 becoming 15, which is why the shift
    // above drops by 2.
    mask_ = mask_ * 4 + 3;
    for (int64_t i = 0; i < oldCount; ++i) {
        Entry* e = old[i];
        while (e) {
            Entry* next = e->next;
            // The bucket is computed from the stored key. A text copy hashes like its original, so
            // each entry lands where Find will later look.
            uint64_t b = BucketOf(e->key);
            e->next = buckets_[b];
            buckets_[b] = e;
            e = next;
        }
    }
    // Inline bucket storage belongs to the object and is never freed.
    if (old != inline_) Mem_Free(old);
}

void* CHashTable::SetAt(const void* key, void* value) {
    Entry* e = Find(key);
    if (!e) {
        Insert(key, value);
        return nullptr;
    }
    void* old = e->value;
    e->value = value;
    // The replaced value is returned only when there is no callback to free it, and the caller
    // then owns it. A null or unchanged old value gives null.
    if (!old || old == value) return nullptr;
    if (valueFree_) {
        valueFree_(old);
        return nullptr;
    }
    return old;
}

const void* CHashTable::SetAtGetKey(const void* key, void* value) {
    Entry* e = Find(key);
    if (!e) {
        e = Insert(key, value);
        return e ? e->key : nullptr;
    }
    void* old = e->value;
    e->value = value;
    // Unlike SetAt, this never returns the old value; without a callback, Release does nothing
    // with it.
    if (old != value) Release(old);
    return e->key;
}

int CHashTable::AddIfAbsent(const void* key, void* value) {
    if (Find(key)) return 0;
    return Insert(key, value) ? 1 : 0;
}

void* CHashTable::Lookup(const void* key) const {
    Entry* e = Find(key);
    return e ? e->value : nullptr;
}

int CHashTable::RemoveKey(const void* key) {
    if (!key && !IsWordKind(keyKind_)) return 0;
    Entry** link = &buckets_[BucketOf(key)];
    while (*link && !KeyEquals((*link)->key, key)) link = &(*link)->next;
    Entry* e = *link;
    if (!e) return 0;
    // Unlinked before the callback runs, so a callback that touches the table
    // never meets the dying entry.
    *link = e->next;
    --count_;
    FreeKey(e->key);
    void* value = e->value;
    Mem_Free(e);
    Release(value);
    return 1;
}

void CHashTable::RemoveAll() {
    // Detach every chain first: callbacks may use the table again.
    Entry* chain = nullptr;
    for (int64_t i = 0; i < bucketCount_; ++i) {
        Entry* e = buckets_[i];
        buckets_[i] = nullptr;
        while (e) {
            Entry* next = e->next;
            e->next = chain;
            chain = e;
            e = next;
        }
    }
    // count_ is 0 before any callback runs, matching the already emptied buckets.
    count_ = 0;
    while (chain) {
        Entry* next = chain->next;
        FreeKey(chain->key);
        void* value = chain->value;
        Mem_Free(chain);
        Release(value);
        chain = next;
    }
}

int64_t CHashTable::GetCount() const { return count_; }

void CHashTable::FirstEntry(Iteration* iteration, CHashTable* table) {
    iteration->table = table;
    iteration->bucket = 0;
    iteration->next = nullptr;
}

void* CHashTable::NextEntry(Iteration* iteration, const void** key) {
    Entry* e = iteration->next;
    CHashTable* t = iteration->table;
    while (!e && t && iteration->bucket < t->bucketCount_) e = t->buckets_[iteration->bucket++];
    if (!e) {
        if (key) *key = nullptr;
        return nullptr;
    }
    // The following entry is saved now, so the next call resumes from it instead of reading it
    // through the entry just returned.
    iteration->next = e->next;
    if (key) *key = e->key;
    return e->value;
}
