// The lenient JSON parser: trailing commas, unterminated strings and text
// after the value are accepted, as stored files and peers rely on. Every
// item and text of one parse comes from one arena.
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/base/arena.h"
#include "platform/base/work_meter.h"
#include "platform/json/json.h"
#include "platform/json/json_internal.h"
#include "platform/text/utf8_encode.h"

namespace {

// Texts from this length on get large arena blocks, to keep their number small.
constexpr int64_t kLargeText = 262144;
constexpr int64_t kSmallBlock = 8192;
constexpr int64_t kLargeBlock = 262144;
// Exponent digits beyond this change nothing (the power is already 0 or
// infinite) and would only overflow the count.
constexpr int kExponentCap = 100000;
// What making one value costs in a meter's units, besides its bytes.
constexpr uint64_t kValueUnits = 32;
// The meter is told at least every this many units (a long string is told
// before it is copied).
constexpr uint64_t kMeterEvery = 4096;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

const char* SkipSpace(const char* p) {
    while (*p && static_cast<unsigned char>(*p) <= 32) ++p;
    return p;
}

// Arena blocks are handed out in multiples of 8 bytes.
int64_t Rounded(int64_t size) { return (size + 7) / 8 * 8; }

struct Parser {
    Arena* arena;
    const char* errorAt;
    // The meter (may be null), where its count of the text has got to, and
    // what was made since it was last told.
    const WorkMeter* meter;
    const char* metered;
    uint64_t units = 0;
    int64_t bytes = 0;
    bool stopped = false;

    // Counts the text up to at and the work since; tells the meter when enough
    // has gathered (or now). false once the meter stopped the parse.
    bool Meter(const char* at, uint64_t more, bool now = false) {
        if (at > metered) {
            units += static_cast<uint64_t>(at - metered);
            metered = at;
        }
        units += more;
        if (!meter || (!now && units < kMeterEvery && bytes < static_cast<int64_t>(kMeterEvery)))
            return !stopped;
        stopped = stopped || !WorkMeter_Step(meter, units, bytes);
        units = 0;
        bytes = 0;
        return !stopped;
    }

    void* Alloc(int64_t size) {
        bytes += Rounded(size);
        return Arena_Alloc(arena, size);
    }

    JsonItem* NewItem() {
        auto* item = static_cast<JsonItem*>(Alloc(sizeof(JsonItem)));
        if (item) {
            memset(item, 0, sizeof(JsonItem));
            item->type = kJsonInArena;
        }
        return item;
    }

    const char* Fail(const char* at) {
        errorAt = at;
        return nullptr;
    }

    const char* Json_ParseValue(JsonItem* item, const char* p, int depth);
    const char* Number(JsonItem* item, const char* p);
    const char* Json_ParseString(char** out, const char* p);
    const char* Container(JsonItem* item, const char* p, int depth, bool object);
};

void SetType(JsonItem* item, JsonType type) {
    item->type = (item->type & ~kJsonTypeMask) | type;
}

const char* Parser::Json_ParseValue(JsonItem* item, const char* p, int depth) {
    if (!p) return nullptr;
    if (!Meter(p, kValueUnits)) return Fail(p);
    if (!strncmp(p, "null", 4)) {
        SetType(item, kJsonNull);
        return p + 4;
    }
    if (!strncmp(p, "false", 5)) {
        SetType(item, kJsonBool);
        item->integer = 0;
        return p + 5;
    }
    if (!strncmp(p, "true", 4)) {
        SetType(item, kJsonBool);
        item->integer = 1;
        return p + 4;
    }
    if (*p == '"') {
        SetType(item, kJsonString);
        return Json_ParseString(&item->string, p);
    }
    if (*p == '-' || IsDigit(*p)) return Number(item, p);
    if (*p == '[') return Container(item, p, depth, false);
    if (*p == '{') return Container(item, p, depth, true);
    return Fail(p);
}

// The value of sign, digits, fraction digits and exponent, correctly
// rounded (the nearest double, ties to even) and whatever the locale: the
// parts are copied into one plain decimal text for std::from_chars. Leading
// zeros of the integer part are dropped ("0123" reads as 123).
const char* Parser::Number(JsonItem* item, const char* p) {
    bool negative = *p == '-';
    if (negative) ++p;
    if (*p == '0') ++p;
    const char* integer = p;
    if (*p >= '1' && *p <= '9') {
        while (IsDigit(*p)) ++p;
    }
    const char* integerEnd = p;
    const char* fraction = p;
    const char* fractionEnd = p;
    if (*p == '.' && IsDigit(p[1])) {
        fraction = ++p;
        while (IsDigit(*p)) ++p;
        fractionEnd = p;
    }
    int exponent = 0;
    if (*p == 'e' || *p == 'E') {
        ++p;
        int exponentSign = 1;
        if (*p == '+') {
            ++p;
        } else if (*p == '-') {
            exponentSign = -1;
            ++p;
        }
        while (IsDigit(*p)) {
            if (exponent < kExponentCap) exponent = exponent * 10 + (*p - '0');
            ++p;
        }
        exponent *= exponentSign;
    }
    int64_t integerDigits = integerEnd - integer;
    int64_t fractionDigits = fractionEnd - fraction;
    // Most numbers fit the small buffer; long ones get a heap copy.
    char small[128];
    std::string large;
    int64_t needed = integerDigits + fractionDigits + 16;
    char* text = small;
    if (needed > static_cast<int64_t>(sizeof small)) {
        large.resize(static_cast<size_t>(needed));
        text = &large[0];
    }
    char* t = text;
    if (negative) *t++ = '-';
    if (integerDigits > 0) {
        memcpy(t, integer, static_cast<size_t>(integerDigits));
        t += integerDigits;
    } else {
        *t++ = '0';
    }
    if (fractionDigits > 0) {
        *t++ = '.';
        memcpy(t, fraction, static_cast<size_t>(fractionDigits));
        t += fractionDigits;
    }
    *t++ = 'e';
    std::to_chars_result e = std::to_chars(t, t + 12, exponent);
    t = e.ptr;
    double n = 0;
    std::from_chars_result read = std::from_chars(text, t, n);
    if (read.ec == std::errc::result_out_of_range) {
        // Beyond the doubles: infinity when the first significant digit
        // stands left of the point, else zero; signed either way.
        int64_t leadingZeros = 0;
        while (integerDigits == 0 && leadingZeros < fractionDigits && fraction[leadingZeros] == '0')
            ++leadingZeros;
        int64_t magnitude = (integerDigits > 0 ? integerDigits : -leadingZeros) + exponent;
        n = magnitude > 0 ? HUGE_VAL : 0.0;
        if (negative) n = -n;
    } else if (read.ec != std::errc()) {
        n = negative ? -0.0 : 0.0;
    }
    SetType(item, kJsonNumber);
    item->number = n;
    item->integer = JsonInternal_ClampInt(n);
    return p;
}

// Reads four hexadecimal digits from [p, end); 0 for a bad or missing digit.
unsigned Json_ParseHex4(const char* p, const char* end) {
    if (end - p < 4) return 0;
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
        char c = p[i];
        value <<= 4;
        if (c >= '0' && c <= '9')
            value |= c - '0';
        else if (c >= 'A' && c <= 'F')
            value |= c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            value |= c - 'a' + 10;
        else
            return 0;
    }
    return value;
}

// p is at the opening quote. The string ends at the closing quote or, when
// there is none, at the end of the text. No escape reads past that end, and
// the decoded text is never longer than its source, which sizes the copy.
const char* Parser::Json_ParseString(char** out, const char* p) {
    const char* s = p + 1;
    const char* end = s;
    while (*end && *end != '"') end += (*end == '\\' && end[1]) ? 2 : 1;
    // Read once to find its end, copied once more.
    if (!Meter(end, static_cast<uint64_t>(end - s), end - s >= static_cast<int64_t>(kMeterEvery)))
        return Fail(p);
    char* text = static_cast<char*>(Alloc(end - s + 1));
    if (!text) return Fail(p);
    char* o = text;
    while (s < end) {
        if (*s != '\\') {
            *o++ = *s++;
            continue;
        }
        if (++s >= end) break;  // a lone backslash at the very end
        char c = *s++;
        switch (c) {
            case 'b':
                *o++ = '\b';
                break;
            case 'f':
                *o++ = '\f';
                break;
            case 'n':
                *o++ = '\n';
                break;
            case 'r':
                *o++ = '\r';
                break;
            case 't':
                *o++ = '\t';
                break;
            case 'u': {
                unsigned cp = Json_ParseHex4(s, end);
                s = end - s < 4 ? end : s + 4;
                if (cp == 0 || (cp >= 0xDC00 && cp <= 0xDFFF)) break;  // dropped
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (end - s < 2 || s[0] != '\\' || s[1] != 'u') break;  // dropped
                    unsigned low = Json_ParseHex4(s + 2, end);
                    s = end - s < 6 ? end : s + 6;
                    if (low < 0xDC00 || low > 0xDFFF) break;  // both dropped
                    cp = 0x10000 + (((cp & 0x3FF) << 10) | (low & 0x3FF));
                }
                o += Utf8_Encode(cp, o);
                break;
            }
            default:
                *o++ = c;
                break;
        }
    }
    *o = 0;
    *out = text;
    return *end == '"' ? end + 1 : end;
}

// An array, or with object set an object whose members carry a string key
// and ":" before their value; a trailing comma is accepted in both.
const char* Parser::Container(JsonItem* item, const char* p, int depth, bool object) {
    SetType(item, object ? kJsonObject : kJsonArray);
    const char close = object ? '}' : ']';
    if (depth >= kJsonMaxDepth) return Fail(p);
    p = SkipSpace(p + 1);
    if (*p == close) return p + 1;
    JsonItem* last = nullptr;
    for (;;) {
        JsonItem* child = NewItem();
        if (!child) return Fail(p);
        JsonInternal_Link(item, last, child);
        last = child;
        p = SkipSpace(p);
        if (object) {
            if (*p != '"') return Fail(p);
            p = Json_ParseString(&child->key, p);
            if (!p) return nullptr;
            p = SkipSpace(p);
            if (*p != ':') return Fail(p);
            p = SkipSpace(p + 1);
        }
        p = Json_ParseValue(child, p, depth + 1);
        if (!p) return nullptr;
        p = SkipSpace(p);
        if (*p != ',') break;
        p = SkipSpace(p + 1);
        if (*p == close) return p + 1;
    }
    if (*p == close) return p + 1;
    return Fail(p);
}

}  // namespace

JsonItem* Json_ParseWithOptions(const char* text, const char** stop) {
    return Json_ParseMetered(text, stop, nullptr);
}

JsonItem* Json_ParseMetered(const char* text, const char** stop, const WorkMeter* meter) {
    if (stop) *stop = text;
    if (!text || !*text) return nullptr;
    int64_t length = static_cast<int64_t>(strlen(text));
    // Finding the length read the text once.
    if (!WorkMeter_Step(meter, static_cast<uint64_t>(length), 0)) return nullptr;
    Arena* arena = Arena_Create(length < kLargeText ? kSmallBlock : kLargeBlock);
    if (!arena) return nullptr;
    Parser parser{arena, text, meter, text};
    // The root is the arena's first allocation, so it stands for the arena.
    JsonItem* root = parser.NewItem();
    const char* end = root ? parser.Json_ParseValue(root, SkipSpace(text), 0) : nullptr;
    // What is left untold is told: the meter may stop the parse at its end.
    if (end && !parser.Meter(end, 0, true)) end = parser.Fail(end);
    if (!end) {
        if (stop) *stop = parser.errorAt;
        Arena_Free(arena);
        return nullptr;
    }
    if (stop) *stop = end;
    root->type |= kJsonArenaRoot;
    return root;
}

JsonItem* Json_ParseArena(const char* text) {
    return Json_ParseWithOptions(text, nullptr);
}
