/*
 * Implements the 8-bit string functions, most as thin wrappers over the strgen templates. It also
 * has byte-level helpers of its own: number parsing, hex output, tokenizing, splitting, and an
 * insertion sort and a binary search over fixed-size records. New strings come from Mem_Alloc
 * through strgen::Dup, and the in-place functions change the string they are given and return it.
 */
#include "platform/text/str.h"

#include <cstring>

#include "platform/base/mem.h"
#include "platform/text/str_generic.h"

bool Char_IsDigit(int c) { return c >= '0' && c <= '9'; }
bool Char_IsHex(int c) {
    return Char_IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
bool Char_IsAlnum(int c) { return Char_IsDigit(c) || Char_IsAlpha(c); }
bool Char_IsCntrl(int c) { return (c >= 0 && c < 32) || c == 127; }
bool Char_IsSpace(int c) { return c == ' ' || (c >= 9 && c <= 13); }
bool Char_IsAlpha(int c) { return Char_IsLower(c) || Char_IsUpper(c); }
bool Char_IsLower(int c) { return c >= 'a' && c <= 'z'; }
bool Char_IsUpper(int c) { return c >= 'A' && c <= 'Z'; }
int Char_Lwr(int c) { return Char_IsUpper(c) ? c + ('a' - 'A') : c; }

int64_t Str_Len(const char* s) { return strgen::Len(s); }
char* Str_Chr(const char* s, int c) { return strgen::Chr(s, c); }
char* Str_RChr(const char* s, int c) { return strgen::RChr(s, c); }
char* Str_Str(const char* h, const char* n) { return strgen::Find<char, false>(h, n, -1); }
char* Str_NStr(const char* h, const char* n, int64_t count) {
    // A negative count is treated as 0, which strgen::Find reads as a one-unit needle, so only the
    // needle's first unit is searched for.
    return strgen::Find<char, false>(h, n, count < 0 ? 0 : count);
}
char* Str_IStr(const char* h, const char* n) { return strgen::Find<char, true>(h, n, -1); }

char* Str_Cpy(char* d, const char* s) { return strgen::Cpy(d, s); }
char* Str_NCpy(char* d, const char* s, int64_t n) { return strgen::NCpy(d, s, n); }
// The destination must hold both strings and one terminator; the copy starts at the destination's
// current terminator.
char* Str_Cat(char* d, const char* s) {
    strgen::Cpy(d + strgen::Len(d), s);
    return d;
}
char* Str_Dup(const char* s) { return strgen::Dup(s, -1); }

void* Mem_BlobDup(const void* bytes, int64_t count) {
    // The bound keeps the length within the 32-bit prefix, which memcpy stores in host byte order;
    // the bytes follow it at offset 4.
    if (count < 0 || count > INT32_MAX) return nullptr;
    auto* block = static_cast<unsigned char*>(Mem_Alloc(4 + static_cast<uint64_t>(count)));
    if (!block) return nullptr;
    uint32_t length = static_cast<uint32_t>(count);
    memcpy(block, &length, 4);
    Mem_Copy(block + 4, bytes, static_cast<uint64_t>(count));
    return block;
}

int Str_Cmp(const char* a, const char* b) { return strgen::Cmp<char, false>(a, b, -1); }
int Str_NCmp(const char* a, const char* b, int64_t n) {
    return n <= 0 ? 0 : strgen::Cmp<char, false>(a, b, n);
}
int Str_ICmp(const char* a, const char* b) { return strgen::Cmp<char, true>(a, b, -1); }
int Str_NICmp(const char* a, const char* b, int64_t n) {
    return n <= 0 ? 0 : strgen::Cmp<char, true>(a, b, n);
}

int64_t Str_WebSchemeBytes(const char* text) {
    if (!text) return 0;
    if (Str_NICmp(text, "http://", 7) == 0) return 7;
    return Str_NICmp(text, "https://", 8) == 0 ? 8 : 0;
}

char* Str_Lwr(char* s) { return strgen::Lwr(s); }

char* Str_TrimRight(char* s) {
    // Only spaces are removed, not tabs or newlines, and a string of nothing but spaces becomes
    // empty.
    for (int64_t i = Str_Len(s) - 1; i >= 0 && s[i] == ' '; --i) s[i] = 0;
    return s;
}

char* Str_Trim(char* s) {
    Str_TrimRight(s);
    int64_t lead = 0;
    while (s[lead] == ' ') ++lead;
    // The move includes the terminator: for "  ab" the three bytes 'a', 'b' and 0 shift to the
    // start.
    if (lead) Mem_Move(s, s + lead, static_cast<uint64_t>(Str_Len(s + lead) + 1));
    return s;
}

char* Str_ReplaceChar(char* s, char from, char to) {
    for (char* p = s; *p; ++p)
        if (*p == from) *p = to;
    return s;
}

int64_t Str_ToL(const char* s, const char** end, int radix) { return strgen::ToL(s, end, radix); }
int Str_ToInt(const char* s) { return static_cast<int>(strgen::ToL<char>(s, nullptr, 10)); }

uint64_t Str_ToUL(const char* s, const char** end, int radix) {
    while (*s == ' ') ++s;
    // A leading '-' is refused rather than wrapped: the result is UINT64_MAX and end points at the
    // '-', so no digits count as read.
    if (*s == '-') {
        if (end) *end = s;
        return UINT64_MAX;
    }
    return static_cast<uint64_t>(strgen::ToL(s, end, radix));
}

namespace {
// Fraction digits that still change a double; later ones are read past.
constexpr int kFractionDigits = 20;
}  // namespace

// The sign is taken here and applied at the end, because the integer part of "-0.5" is 0 and would
// lose the sign; the fraction is added to the magnitude first.
double Str_ToD(const char* s, const char** end) {
    while (*s == ' ') ++s;
    bool negative = false;
    while (*s == '-') {
        negative = !negative;
        ++s;
    }
    const char* p = s;
    double value = static_cast<double>(Str_ToL(s, &p, 10));
    if (*p == '.') {
        ++p;
        if (Char_IsDigit(*p)) {
            // Leading fraction zeros are counted, not accumulated: in "2.05" zeros is 1 and the
            // fraction 5 over one digit gives 0.5, then one more division gives 0.05, for a result
            // of 2.05.
            int zeros = 0;
            while (*p == '0') {
                ++zeros;
                ++p;
            }
            // Accumulated as a double so long fractions cannot wrap. Digits
            // past what a double holds are read but not added: a fraction of
            // hundreds of digits would otherwise grow to infinity, which no
            // number of divisions brings back below 1.
            double fraction = 0;
            int digits = 0;
            while (Char_IsDigit(*p)) {
                if (digits < kFractionDigits) {
                    fraction = fraction * 10 + (*p - '0');
                    ++digits;
                }
                ++p;
            }
            // One division per digit read: dividing until the value is below
            // 1 would take one more when the digits round up to a power of
            // ten (0.99999999999999999 would read as 0.1).
            for (int i = 0; i < digits; ++i) fraction /= 10;
            while (zeros-- > 0 && fraction != 0) fraction /= 10;
            value += fraction;
        }
    }
    if (end) *end = p;
    return negative ? -value : value;
}

double Str_ToFloat(const char* s) { return Str_ToD(s, nullptr); }

char* Str_FromInt(int64_t value, char* buffer, int radix) {
    return strgen::FromInt(value, buffer, radix);
}

char* Str_HexEncode(const void* bytes, int64_t count, char* buffer) {
    static const char kDigits[] = "0123456789abcdef";
    const auto* in = static_cast<const unsigned char*>(bytes);
    for (int64_t i = 0; i < count; ++i) {
        buffer[2 * i] = kDigits[in[i] >> 4];
        buffer[2 * i + 1] = kDigits[in[i] & 15];
    }
    // The buffer needs 2 * count + 1 bytes; a negative count writes only the terminator.
    buffer[2 * (count < 0 ? 0 : count)] = 0;
    return buffer;
}

char* Str_Tok(char** cursor, const char* delimiters) {
    if (!cursor || !*cursor || !**cursor) return nullptr;
    char* p = *cursor;
    // Empty delimiters return the rest of the text as one token and leave the cursor where it was.
    if (!delimiters || !*delimiters) return p;
    while (*p && Str_Chr(delimiters, *p)) ++p;
    if (!*p) {
        *cursor = p;
        return nullptr;
    }
    char* token = p;
    while (*p && !Str_Chr(delimiters, *p)) ++p;
    // The delimiter that ends the token is overwritten with 0 and the cursor moves past it. At the
    // end of the text the cursor stays on the terminator, so the next call returns null.
    if (*p) *p++ = 0;
    *cursor = p;
    return token;
}

int64_t Str_SplitInts(const char* text, char delimiter, int* values, int64_t capacity) {
    if (!text || !*text || !values || capacity <= 0) return 0;
    int64_t stored = 0;
    const char* piece = text;
    while (stored < capacity) {
        // A 0 delimiter reads the whole text as one value. Str_ToL parses each piece up to its
        // first non-digit, so an empty piece gives 0: "1,,3," stores 1, 0 and 3, and the empty
        // piece after the last comma is not stored.
        const char* cut = delimiter ? Str_Chr(piece, delimiter) : nullptr;
        if (!cut) {
            if (*piece) values[stored++] = static_cast<int>(Str_ToL(piece, nullptr, 10));
            break;
        }
        values[stored++] = static_cast<int>(Str_ToL(piece, nullptr, 10));
        piece = cut + 1;
    }
    return stored;
}

void Sort_Insertion(void* base, int64_t count, int64_t size, RecordCompare compare,
                    void* context) {
    if (count < 2 || size <= 0) return;
    auto* records = static_cast<unsigned char*>(base);
    // If the one-record scratch cannot be allocated, the records are left as they are.
    MemPtr<unsigned char> saved(static_cast<unsigned char*>(Mem_Alloc(size)));
    if (!saved) return;
    // Each record j is placed into the sorted prefix [0, j). The search finds lo, the first record
    // not below record j, so a record equal to earlier ones goes before them, which leaves equal
    // records in reverse order.
    for (int64_t j = 1; j < count; ++j) {
        unsigned char* record = records + j * size;
        int64_t lo = 0, hi = j - 1;
        while (lo <= hi) {
            int64_t mid = (lo + hi) / 2;
            if (compare(records + mid * size, record, context) < 0) lo = mid + 1;
            else hi = mid - 1;
        }
        // When lo equals j, every earlier record is below record j, so it already stands in its
        // place.
        if (lo == j) continue;
        Mem_Copy(saved.get(), record, size);
        // Records [lo, j) shift up one place and overwrite record j, which is why record j was
        // saved first.
        Mem_Move(records + (lo + 1) * size, records + lo * size, (j - lo) * size);
        Mem_Copy(records + lo * size, saved.get(), size);
    }
}

void* Search_Binary(const void* key, const void* base, int64_t count, int64_t size,
                    RecordCompare compare, void* context) {
    if (count <= 0) return nullptr;
    const auto* records = static_cast<const unsigned char*>(base);
    // The records must be sorted ascending by the same comparison. The two end checks return null
    // at once for keys outside the range, and when several records are equal to the key, any one
    // of them may be returned.
    if (compare(key, records, context) < 0) return nullptr;
    if (compare(key, records + (count - 1) * size, context) > 0) return nullptr;
    int64_t lo = 0, hi = count - 1;
    while (lo <= hi) {
        int64_t mid = (lo + hi) / 2;
        int c = compare(key, records + mid * size, context);
        if (c < 0) hi = mid - 1;
        else if (c > 0) lo = mid + 1;
        else return const_cast<unsigned char*>(records + mid * size);
    }
    return nullptr;
}
