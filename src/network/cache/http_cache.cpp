/*
 * Keeps three text-to-text tables keyed by path, namely last-modified texts, entity tags and
 * expiry seconds, loaded by the constructor from their files and written back as a magic plus
 * length-prefixed records. LoadTable reads a file whole and hands it to HttpCache_ParseTable;
 * WriteTable serializes a table and replaces the file in one write. Setters and removers mark a
 * bit in m_changed so SaveChanged writes only the touched tables and keeps them, whereas the Save
 * methods write and then delete their table. SetExpiry stores absolute seconds using the skew that
 * SetSkewFromDate derives once from a server Date.
 */
#include "network/cache/http_cache.h"

#include <string>

#include "platform/base/mem.h"
#include "platform/containers/hash_table.h"
#include "platform/files/file.h"
#include "platform/files/std_file.h"
#include "platform/files/vfs.h"
#include "platform/text/str.h"
#include "platform/time/clock.h"
#include "platform/time/date_record.h"

const WChar kHttpCacheLastModifiedFile[] = u"CACHE:\\lastmodified.dat";
const WChar kHttpCacheEntityTagFile[] = u"CACHE:\\etag.dat";
const WChar kHttpCacheExpiryFile[] = u"CACHE:\\maxage.dat";

namespace {
// A table file is outside input: larger files are not read at all.
constexpr int64_t kTableFileLimit = 64LL << 20;

// The table frees its values with Mem_FreeCallback.
CHashTable* NewTable() {
    return CHashTable::Create(CHashTable::kKeyText, Mem_FreeCallback);
}

// Least significant byte first: the bytes 01 02 read with bytes 2 give 0x0201.
uint64_t ReadLe(const unsigned char* p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

void AppendLe(std::string* out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A copy of length bytes as a terminated text.
char* DupBytes(const unsigned char* bytes, uint64_t length) {
    // One byte more for the terminator.
    auto* text = static_cast<char*>(Mem_Alloc(length + 1));
    if (!text) return nullptr;
    Mem_Copy(text, bytes, length);
    text[length] = 0;
    return text;
}

void LoadTable(CHashTable* table, const WChar* path, uint32_t magic) {
    if (!table) return;
    FileHandle* file = File_Open(path, 0);
    if (!file) return;
    int64_t size = File_GetSize(file);
    MemPtr<unsigned char> data;
    // A file of 4 bytes or less, or above the limit, is ignored; a short read drops the whole
    // file, and entries already in the table stay.
    bool ok = size > 4 && size <= kTableFileLimit;
    if (ok) {
        data.reset(static_cast<unsigned char*>(Mem_Alloc(static_cast<uint64_t>(size))));
        int64_t got = 0;
        // File_Read may return fewer bytes than asked, so reading repeats until all bytes are in
        // or it returns 0 or less.
        while (data && got < size) {
            int64_t n = File_Read(file, data.get() + got, size - got);
            if (n <= 0) break;
            got += n;
        }
        ok = data && got == size;
    }
    File_Close(file);
    if (ok) HttpCache_ParseTable(table, data.get(), size, magic);
}

// Writes a table's file through a temporary file renamed over the old one.
int WriteTable(CHashTable* table, const WChar* path, uint32_t magic) {
    if (!table) return 0;
    std::string bytes;
    AppendLe(&bytes, magic, 4);
    CHashTable::Iteration it;
    CHashTable::FirstEntry(&it, table);
    const void* key = nullptr;
    while (void* value = CHashTable::NextEntry(&it, &key)) {
        const char* k = static_cast<const char*>(key);
        const char* v = static_cast<const char*>(value);
        uint64_t kl = static_cast<uint64_t>(Str_Len(k));
        uint64_t vl = static_cast<uint64_t>(Str_Len(v));
        AppendLe(&bytes, kl, 8);
        bytes.append(k, kl);
        AppendLe(&bytes, vl, 8);
        bytes.append(v, vl);
    }
    WChar real[kVfsPathUnits];
    if (!Vfs_ResolvePath(path, real, kVfsPathUnits)) return 0;
    Vfs_MakeDirs(real);
    // StdFile_ReplaceWith reports success as 0, which becomes 1 here.
    return StdFile_ReplaceWith(real, bytes.data(), static_cast<int64_t>(bytes.size())) == 0 ? 1 : 0;
}

int SaveTable(CHashTable** slot, const WChar* path, uint32_t magic) {
    int written = WriteTable(*slot, path, magic);
    // The table is deleted even when the write fails; with the slot null, later setters, removers
    // and lookups on it do nothing.
    delete *slot;
    *slot = nullptr;
    return written;
}

// True when the table changed.
bool SetText(CHashTable* table, const char* path, const char* text) {
    // Returns true whenever a copy is stored, even one equal to the old text; a null table, an
    // empty path, a null text or a failed copy stores nothing.
    if (!table || !path || !*path || !text) return false;
    char* copy = Str_Dup(text);
    if (!copy) return false;
    table->SetAt(path, copy);
    return true;
}

// The decimal seconds of a max-age text, saturating at the 64-bit range
// rather than wrapping (a server may send any number of digits).
int64_t MaxAgeSeconds(const char* text) {
    // Leading spaces and one minus sign are accepted and parsing stops at the first non-digit, so
    // "  120" gives 120, "-5" gives -5 and "12abc" gives 12.
    if (!text) return 0;
    while (*text == ' ') ++text;
    bool negative = *text == '-';
    if (negative) ++text;
    int64_t value = 0;
    for (; Char_IsDigit(static_cast<unsigned char>(*text)); ++text) {
        int digit = *text - '0';
        // The check comes before the multiply so value * 10 + digit never leaves the int64 range.
        if (value > (INT64_MAX - digit) / 10) return negative ? INT64_MIN : INT64_MAX;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

const char* Lookup(const CHashTable* table, const char* path) {
    return table && path ? static_cast<const char*>(table->Lookup(path)) : nullptr;
}

// Skips to just after the next occurrence of c; null when there is none.
const char* After(const char* p, char c) {
    p = p ? Str_Chr(p, c) : nullptr;
    return p ? p + 1 : nullptr;
}
}  // namespace

int64_t HttpCache_ParseDate(const char* date) {
    static const char kMonths[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The weekday is skipped up to the first space; "Sun, 06 Nov 1994 08:49:37 GMT" yields day 6,
    // month 11, year 1994 and 08:49:37, and missing fields after the month stay 0.
    const char* p = After(date, ' ');
    if (!p) return -1;
    DateRecord record{};
    record.day = static_cast<uint16_t>(Str_ToInt(p));
    p = After(p, ' ');
    if (!p) return -1;
    int month = 0;
    for (int i = 0; i < 12; ++i) {
        if (Str_NCmp(p, kMonths[i], 3) == 0) month = i + 1;
    }
    if (month == 0) return -1;
    record.month = static_cast<uint16_t>(month);
    p = After(p, ' ');
    if (p) record.year = static_cast<uint16_t>(Str_ToInt(p));
    p = After(p, ' ');
    if (p) record.hour = static_cast<uint16_t>(Str_ToInt(p));
    p = After(p, ':');
    if (p) record.minute = static_cast<uint16_t>(Str_ToInt(p));
    p = After(p, ':');
    if (p) record.second = static_cast<uint16_t>(Str_ToInt(p));
    return Date_RecordToSeconds(&record);
}

int64_t HttpCache_ParseTable(CHashTable* table, const unsigned char* data, int64_t size,
                             uint32_t magic) {
    // left counts the unread bytes, and each length is checked against left - 8 before the pointer
    // moves, so no record is read past the end.
    if (!table || !data || size <= 4 || ReadLe(data, 4) != magic) return 0;
    int64_t stored = 0;
    const unsigned char* p = data + 4;
    uint64_t left = static_cast<uint64_t>(size - 4);
    while (left >= 8) {
        uint64_t keyLength = ReadLe(p, 8);
        if (keyLength > left - 8) break;
        const unsigned char* key = p + 8;
        left -= 8 + keyLength;
        p += 8 + keyLength;
        if (left < 8) break;
        uint64_t valueLength = ReadLe(p, 8);
        if (valueLength > left - 8) break;
        const unsigned char* value = p + 8;
        left -= 8 + valueLength;
        p += 8 + valueLength;
        // A record with an empty key or value is passed over and the walk goes on; a failed copy
        // stops it.
        if (keyLength == 0 || valueLength == 0) continue;
        MemPtr<char> keyText(DupBytes(key, keyLength));
        char* valueText = DupBytes(value, valueLength);
        if (!keyText || !valueText) {
            Mem_Free(valueText);
            break;
        }
        table->SetAt(keyText.get(), valueText);
        ++stored;
    }
    return stored;
}

CHttpCache::CHttpCache()
    : m_lastModified(NewTable()), m_entityTags(NewTable()), m_expiry(NewTable()) {
    LoadLastModified();
    LoadEntityTags();
    LoadExpiry();
}

CHttpCache::~CHttpCache() {
    delete m_lastModified;
    delete m_entityTags;
    delete m_expiry;
}

void CHttpCache::LoadLastModified() {
    LoadTable(m_lastModified, kHttpCacheLastModifiedFile, kHttpCacheLastModifiedMagic);
}
void CHttpCache::LoadEntityTags() {
    LoadTable(m_entityTags, kHttpCacheEntityTagFile, kHttpCacheEntityTagMagic);
}
void CHttpCache::LoadExpiry() {
    LoadTable(m_expiry, kHttpCacheExpiryFile, kHttpCacheExpiryMagic);
}

int CHttpCache::SaveLastModified() {
    return SaveTable(&m_lastModified, kHttpCacheLastModifiedFile, kHttpCacheLastModifiedMagic);
}
int CHttpCache::SaveEntityTags() {
    return SaveTable(&m_entityTags, kHttpCacheEntityTagFile, kHttpCacheEntityTagMagic);
}
int CHttpCache::SaveExpiry() {
    return SaveTable(&m_expiry, kHttpCacheExpiryFile, kHttpCacheExpiryMagic);
}

// Writes and frees all three tables and clears every change mark even when a write failed;
// afterwards the cache holds no tables.
void CHttpCache::SaveAll() {
    SaveLastModified();
    SaveEntityTags();
    SaveExpiry();
    m_changed = 0;
}

int CHttpCache::SaveChanged() {
    int ok = 1;
    if ((m_changed & kChangedLastModified) &&
        !WriteTable(m_lastModified, kHttpCacheLastModifiedFile, kHttpCacheLastModifiedMagic))
        ok = 0;
    if ((m_changed & kChangedEntityTags) &&
        !WriteTable(m_entityTags, kHttpCacheEntityTagFile, kHttpCacheEntityTagMagic))
        ok = 0;
    if ((m_changed & kChangedExpiry) &&
        !WriteTable(m_expiry, kHttpCacheExpiryFile, kHttpCacheExpiryMagic))
        ok = 0;
    // A table that could not be written stays marked and goes with the next batch.
    if (ok) m_changed = 0;
    return ok;
}

void CHttpCache::SetLastModified(const char* path, const char* text) {
    if (SetText(m_lastModified, path, text)) m_changed |= kChangedLastModified;
}
void CHttpCache::SetEntityTag(const char* path, const char* text) {
    if (SetText(m_entityTags, path, text)) m_changed |= kChangedEntityTags;
}

void CHttpCache::SetExpiry(const char* path, const char* maxAge) {
    // A server's max-age is any number it likes: the sum saturates instead
    // of wrapping into the past.
    int64_t seconds = m_skew;
    // With skew 100, 50 tick seconds and max-age "3600" the expiry is 3750; an addition that
    // overflows saturates toward the sign of the term added.
    int64_t terms[] = {static_cast<int64_t>(Sys_GetTickMs() / 1000u), MaxAgeSeconds(maxAge)};
    for (int64_t term : terms) {
        if (__builtin_add_overflow(seconds, term, &seconds))
            seconds = term > 0 ? INT64_MAX : INT64_MIN;
    }
    char text[32];
    Str_FromInt(seconds, text, 10);
    if (SetText(m_expiry, path, text)) m_changed |= kChangedExpiry;
}

void CHttpCache::RemoveLastModified(const char* path) {
    // Only an actual removal marks the table as changed.
    if (m_lastModified && path && m_lastModified->RemoveKey(path))
        m_changed |= kChangedLastModified;
}
void CHttpCache::RemoveEntityTag(const char* path) {
    if (m_entityTags && path && m_entityTags->RemoveKey(path)) m_changed |= kChangedEntityTags;
}

const char* CHttpCache::GetLastModified(const char* path) const {
    return Lookup(m_lastModified, path);
}
const char* CHttpCache::GetEntityTag(const char* path) const { return Lookup(m_entityTags, path); }
const char* CHttpCache::GetExpiry(const char* path) const { return Lookup(m_expiry, path); }

void CHttpCache::SetSkewFromDate(const char* date) {
    // Because 0 means unknown, only the first usable Date sets the skew, and a skew that works out
    // to exactly 0 stays open for a later date; server seconds 1000 at tick second 400 give 600.
    if (m_skew != 0 || !date) return;
    int64_t server = HttpCache_ParseDate(date);
    if (server < 0) return;
    m_skew = server - static_cast<int64_t>(Sys_GetTickMs() / 1000u);
}
