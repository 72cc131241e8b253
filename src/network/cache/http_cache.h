#pragma once
// The HTTP cache of command answers: per local file (its UTF-8 virtual path)
// the validators a server gave (the "Last-Modified" text and the entity tag
// from the "cache-header" response header) and an expiry instant, plus the
// difference between the server's clock and the device's. The tables live in
// three small binary files on the cache drive, read when the network manager
// starts, written after each batch of changes (SaveChanged) and when it is
// destroyed, each time through a temporary file renamed over the old one, so
// a crash loses at most the batch in progress.
//
// Table file: a 4-byte little-endian magic, then records {8-byte key length,
// key bytes, 8-byte value length, value bytes} to the end of the file.
//
// Only the network worker thread uses the cache while the manager runs.
#include <cstdint>

#include "platform/base/base_class.h"
#include "platform/text/wstr.h"

class CHashTable;

extern const WChar kHttpCacheLastModifiedFile[];  // "CACHE:\lastmodified.dat"
extern const WChar kHttpCacheEntityTagFile[];     // "CACHE:\etag.dat"
extern const WChar kHttpCacheExpiryFile[];        // "CACHE:\maxage.dat"

constexpr uint32_t kHttpCacheLastModifiedMagic = 0xFF787873u;
constexpr uint32_t kHttpCacheEntityTagMagic = 0xFF787874u;
constexpr uint32_t kHttpCacheExpiryMagic = 0xFF787872u;

class CHttpCache : public BaseClass {
public:
    // Three empty tables and no skew, then the three files are loaded.
    CHttpCache();
    // Frees the tables without writing them (SaveAll writes them first).
    ~CHttpCache() override;
    CHttpCache(const CHttpCache&) = delete;
    CHttpCache& operator=(const CHttpCache&) = delete;

    // A missing, short, foreign or damaged file loads nothing more than the
    // whole records before the damage.
    void LoadLastModified();
    void LoadEntityTags();
    void LoadExpiry();
    // Each writes its file (through a temporary file renamed over the old
    // one, which stays when the write fails) and frees the table; 1 written.
    int SaveLastModified();
    int SaveEntityTags();
    int SaveExpiry();
    void SaveAll();
    // Writes the tables changed since the last save and keeps them; 1 when
    // every write succeeded (a failed one is tried again with the next batch).
    int SaveChanged();

    // Replace the entry of a path; a null text is ignored for entity tags
    // and last-modified texts alike (nothing would be sent for it).
    void SetLastModified(const char* path, const char* text);
    void SetEntityTag(const char* path, const char* text);
    // Expiry = skew + tick seconds + the decimal max-age (0 for null),
    // saturating at the 64-bit range.
    void SetExpiry(const char* path, const char* maxAge);
    void RemoveLastModified(const char* path);
    void RemoveEntityTag(const char* path);

    // The stored texts, or null; valid until the entry changes.
    const char* GetLastModified(const char* path) const;
    const char* GetEntityTag(const char* path) const;
    const char* GetExpiry(const char* path) const;

    // Sets the skew from an HTTP "Date" value while none is known; an
    // unparsable date (unknown month) leaves it unset.
    void SetSkewFromDate(const char* date);
    int64_t GetSkew() const { return m_skew; }

    int64_t m_skew = 0;  // server seconds since 2000 minus device tick seconds; 0 = unknown
    CHashTable* m_lastModified = nullptr;
    CHashTable* m_entityTags = nullptr;
    CHashTable* m_expiry = nullptr;

private:
    enum : int { kChangedLastModified = 1, kChangedEntityTags = 2, kChangedExpiry = 4 };
    int m_changed = 0;
};

// Reads the records of a table file's bytes into a text -> text table
// (values freed by the table): nothing unless the bytes begin with the magic;
// records with an empty key or value are skipped, a later record replaces an
// earlier one, and the walk stops at the first record that runs past the
// end. The number of records stored.
int64_t HttpCache_ParseTable(CHashTable* table, const unsigned char* data, int64_t size,
                             uint32_t magic);
// Seconds since 2000-01-01 00:00 of an HTTP date ("Sun, 06 Nov 1994
// 08:49:37 GMT"); -1 when the month is unknown. Dates before 2000 give 0.
int64_t HttpCache_ParseDate(const char* date);
