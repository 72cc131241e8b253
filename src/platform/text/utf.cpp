// UTF-8 <-> UTF-16 conversions. Bytes that do not form a sequence the engine
// understands are kept as single units 0x80-0xFF, so no input is lost.
#include "platform/base/mem.h"
#include "platform/text/str.h"

namespace {
bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }
}  // namespace

int64_t Str_Utf8ToWBuf(const char* bytes, int64_t count, WChar* buffer, int64_t capacity) {
    if (count < 1 || !bytes) return 0;
    const auto* in = reinterpret_cast<const unsigned char*>(bytes);
    int64_t i = 0, out = 0;
    // Conversion stops at count bytes or at the first 0 byte, whichever comes first. With a buffer
    // it also stops once capacity units are stored, and the result counts the units produced.
    while (i < count && in[i]) {
        if (buffer && out >= capacity) break;
        unsigned char lead = in[i];
        WChar unit;
        if (lead < 0x80) {
            unit = lead;
            i += 1;
        } else if ((lead & 0xE0) == 0xC0 && i + 1 < count && IsContinuation(in[i + 1])) {
            unit = static_cast<WChar>(((lead & 0x1F) << 6) | (in[i + 1] & 0x3F));
            i += 2;
        } else if ((lead & 0xF0) == 0xE0 && i + 2 < count && IsContinuation(in[i + 1]) &&
                   IsContinuation(in[i + 2])) {
            unit = static_cast<WChar>(((lead & 0x0F) << 12) | ((in[i + 1] & 0x3F) << 6) |
                                      (in[i + 2] & 0x3F));
            i += 3;
        } else {
            unit = lead;  // a stray byte stands for itself
            i += 1;
        }
        if (buffer) buffer[out] = unit;
        ++out;
    }
    return out;
}

int64_t WStr_ToUtf8Buf(const WChar* units, int64_t count, char* buffer, int64_t capacity) {
    if (count < 1 || !units) return 0;
    int64_t out = 0;
    for (int64_t i = 0; i < count && units[i]; ++i) {
        unsigned u = units[i];
        unsigned char seq[3];
        int n;
        if (u < 0x80) {
            seq[0] = static_cast<unsigned char>(u);
            n = 1;
        } else if (u < 0x800) {
            seq[0] = static_cast<unsigned char>(0xC0 | (u >> 6));
            seq[1] = static_cast<unsigned char>(0x80 | (u & 0x3F));
            n = 2;
        } else {
            seq[0] = static_cast<unsigned char>(0xE0 | (u >> 12));
            seq[1] = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
            seq[2] = static_cast<unsigned char>(0x80 | (u & 0x3F));
            n = 3;
        }
        if (buffer) {
            // A sequence that would not fit whole is dropped along with everything after it, so
            // the buffer never ends in part of a character.
            if (out + n > capacity) break;
            for (int k = 0; k < n; ++k) buffer[out + k] = static_cast<char>(seq[k]);
        }
        out += n;
    }
    return out;
}

WChar* Str_Utf8ToWDup(const char* text) {
    if (!text) return nullptr;
    int64_t n = Str_Len(text);
    // Each byte gives at most one unit, so n units hold the whole conversion; Mem_Calloc zeroes
    // the block, and the zero after the last unit is the terminator.
    auto* out = static_cast<WChar*>(Mem_Calloc(static_cast<uint64_t>(n) + 1, sizeof(WChar)));
    if (!out) return nullptr;
    Str_Utf8ToWBuf(text, n, out, n);
    return out;
}

char* WStr_ToUtf8Dup(const WChar* text) {
    if (!text) return nullptr;
    int64_t n = WStr_Len(text);
    // A unit encodes to at most three bytes, so 3n bytes hold any text, and the zeroed block
    // supplies the terminator.
    auto* out = static_cast<char*>(Mem_Calloc(3 * static_cast<uint64_t>(n) + 1, 1));
    if (!out) return nullptr;
    WStr_ToUtf8Buf(text, n, out, 3 * n);
    return out;
}
