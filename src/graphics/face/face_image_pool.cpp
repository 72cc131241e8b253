/*
 * Builds and searches the emoticon table. Load reads the configuration file whole through
 * LoadFile. LoadText splits it into lines, reads each line's hex key with ReadKey, and passes key
 * and name to AddEntry, which appends a zeroed heap entry holding a UTF-16 copy of the name. The
 * entries belong to the pool and are freed in its destructor. Every lookup scans in insertion
 * order and returns the first match, so where keys or names repeat the earlier line wins; the
 * returned pointers stay valid while the pool lives.
 */
#include "graphics/face/face_image_pool.h"

#include <string>

#include "platform/base/log.h"
#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "platform/text/str.h"

namespace {

constexpr int64_t kPointerGrowStep = 128;

// Value of one hex digit; -1 marks any other character, and ReadKey stops a number on that sign.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads "0x%x,0x%x,0x%x,0x%x" from [p, end) into the key bytes (the low
// byte of each number); numbers missing at the end stay 0. The count of
// numbers read.
int ReadKey(const char* p, const char* end, uint8_t key[4]) {
    int count = 0;
    while (count < 4) {
        while (p < end && (*p == ' ' || *p == '\t')) ++p;
        // A number must start with 0x or 0X and at least one hex digit; anything else, such as
        // "12" or a bare "0x", ends the key with the bytes read so far.
        if (end - p < 3 || p[0] != '0' || (p[1] != 'x' && p[1] != 'X') || HexDigit(p[2]) < 0) break;
        p += 2;
        uint32_t value = 0;
        // Overflow wraps in 32 bits, which keeps the low byte: "0x1F2" gives 0x1F2 and stores
        // 0xF2.
        while (p < end && HexDigit(*p) >= 0)
            value = value * 16 + static_cast<uint32_t>(HexDigit(*p++));
        key[count++] = static_cast<uint8_t>(value & 0xFF);
        while (p < end && (*p == ' ' || *p == '\t')) ++p;
        // Only a comma continues the key: "0x26 0x14" reads one byte and returns count 1.
        if (p >= end || *p != ',') break;
        ++p;
    }
    return count;
}

}  // namespace

const WChar CFaceImagePool::kConfPath[] = u"ORBITA:\\faceImage.conf";

CFaceImagePool::CFaceImagePool(CEngineState* engine)
    : CBaseObject(engine), m_entries(kPointerGrowStep) {}

CFaceImagePool::~CFaceImagePool() {
    // Walks from the last entry down and skips null slots; each entry and its name were allocated
    // in AddEntry.
    for (int64_t i = m_entries.GetSize(); i > 0; --i) {
        auto* entry = static_cast<FaceImageEntry*>(m_entries.GetAt(i - 1));
        if (!entry) continue;
        Mem_Free(entry->name);
        Mem_Free(entry);
    }
}

int64_t CFaceImagePool::Load() {
    return LoadFile(kConfPath);
}

int64_t CFaceImagePool::LoadFile(const WChar* path) {
    char* bytes = nullptr;
    const int64_t length = File_ReadAll(path, &bytes);
    // MemPtr takes the buffer, so it is freed on every return below, including the size refusal.
    MemPtr<char> owned(bytes);
    if (length <= 0 || !bytes) return 0;
    if (length > kMaxConfBytes) {
        Sys_Log(kLogWarning, "face image table of %lld bytes refused",
                static_cast<long long>(length));
        return 0;
    }
    return LoadText(bytes, length);
}

int64_t CFaceImagePool::LoadText(const char* text, int64_t length) {
    if (!text || length <= 0) return 0;
    int64_t added = 0;
    std::string name;
    const char* end = text + length;
    for (const char* line = text; line < end;) {
        const char* lineEnd = line;
        while (lineEnd < end && *lineEnd != '\n') ++lineEnd;
        const char* semicolon = line;
        while (semicolon < lineEnd && *semicolon != ';') ++semicolon;
        uint8_t key[4] = {0, 0, 0, 0};
        // The key is read only up to the ';', so hex digits in a name are never taken as key;
        // "0x26,0x14;sun" gives key 26 14 00 00 and name "sun".
        if (semicolon < lineEnd && ReadKey(line, semicolon, key) > 0) {
            name.clear();
            for (const char* p = semicolon + 1; p < lineEnd; ++p) {
                // A NUL would end the name early; a CR belongs to no name.
                if (*p != '\r' && *p != '\0') name.push_back(*p);
            }
            added += AddEntry(key, name.c_str());
        }
        // Steps past the LF; a last line without one ends the loop.
        line = lineEnd + 1;
    }
    return added;
}

int CFaceImagePool::AddEntry(const uint8_t key[4], const char* name) {
    if (!key || !name || !name[0]) return 0;
    // Calloc zeroes the whole entry, so the key bytes past those copied stay 0 and terminate the
    // key for FindByKey.
    auto* entry = static_cast<FaceImageEntry*>(Mem_Calloc(1, sizeof(FaceImageEntry)));
    if (!entry) return 0;
    Mem_Copy(entry->key, key, 4);
    entry->name = Str_Utf8ToWDup(name);
    // An Add result of 0 or less counts as failure; the entry and its name are freed so nothing is
    // left half added.
    if (!entry->name || m_entries.Add(entry) <= 0) {
        Mem_Free(entry->name);
        Mem_Free(entry);
        return 0;
    }
    return 1;
}

const WChar* CFaceImagePool::FindByKey(const char* key) const {
    if (!key || !key[0]) return nullptr;
    // At most four bytes before the NUL are compared, so a shorter query matches by prefix: a
    // one-byte query 0x26 matches the first key starting with 26.
    int64_t length = 0;
    while (length < 4 && key[length]) ++length;
    for (int64_t i = 0; i < m_entries.GetSize(); ++i) {
        const FaceImageEntry* entry = GetAt(i);
        if (Mem_Compare(entry->key, key, static_cast<uint64_t>(length)) == 0) return entry->name;
    }
    return nullptr;
}

const FaceImageEntry* CFaceImagePool::FindByName(const WChar* name) const {
    if (!name) return nullptr;
    const int64_t length = WStr_Len(name);
    for (int64_t i = 0; i < m_entries.GetSize(); ++i) {
        const FaceImageEntry* entry = GetAt(i);
        if (WStr_NCmp(entry->name, name, length) == 0) return entry;
    }
    return nullptr;
}

const FaceImageEntry* CFaceImagePool::FindByExactName(const WChar* name, int64_t length) const {
    if (!name || length <= 0) return nullptr;
    for (int64_t i = 0; i < m_entries.GetSize(); ++i) {
        const FaceImageEntry* entry = GetAt(i);
        // Both the length and the units must agree, so "sun" does not match an entry "sunny" the
        // way FindByName would.
        if (WStr_Len(entry->name) == length && WStr_NCmp(entry->name, name, length) == 0)
            return entry;
    }
    return nullptr;
}
