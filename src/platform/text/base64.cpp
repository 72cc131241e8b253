/*
 * Encodes bytes to padded Base64 text and decodes whole four-character groups back to bytes, each
 * into a new Mem_Alloc buffer with a trailing 0. Decoding relies on a 256-entry reverse table that
 * is built once on the first decode call. Every byte outside the alphabet, including "=", looks up
 * as 0 in that table, and padding is only recognised in the final group.
 */
#include "platform/text/base64.h"

#include "platform/base/mem.h"

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Bytes not in the alphabet keep the zero from the initializer, so they decode like "A".
struct DecodeTable {
    unsigned char value[256] = {};
    DecodeTable() {
        for (int i = 0; i < 64; ++i) value[static_cast<unsigned char>(kAlphabet[i])] = i;
    }
};
}  // namespace

char* Base64_Encode(const void* bytes, int64_t count) {
    if (count < 0) count = 0;
    const auto* in = static_cast<const unsigned char*>(bytes);
    // Rounds up to whole groups: 4 bytes give 2 groups, 8 characters and a 9-byte buffer with the
    // terminator.
    uint64_t groups = (static_cast<uint64_t>(count) + 2) / 3;
    auto* out = static_cast<char*>(Mem_Alloc(groups * 4 + 1));
    if (!out) return nullptr;
    char* p = out;
    for (int64_t i = 0; i < count; i += 3) {
        int64_t left = count - i;
        uint32_t v = uint32_t(in[i]) << 16;
        if (left > 1) v |= uint32_t(in[i + 1]) << 8;
        if (left > 2) v |= in[i + 2];
        *p++ = kAlphabet[(v >> 18) & 63];
        *p++ = kAlphabet[(v >> 12) & 63];
        *p++ = left > 1 ? kAlphabet[(v >> 6) & 63] : '=';
        *p++ = left > 2 ? kAlphabet[v & 63] : '=';
    }
    *p = 0;
    return out;
}

unsigned char* Base64_Decode(const char* text, int64_t length, int64_t* decodedLength) {
    static const DecodeTable table;
    if (length < 0 || !text) length = 0;
    // A trailing partial group is ignored: 6 characters decode only the first 4.
    int64_t groups = length / 4;
    auto* out = static_cast<unsigned char*>(Mem_Alloc(static_cast<uint64_t>(groups) * 3 + 1));
    if (!out) return nullptr;
    const auto* in = reinterpret_cast<const unsigned char*>(text);
    for (int64_t g = 0; g < groups; ++g) {
        const unsigned char* q = in + 4 * g;
        uint32_t v = (uint32_t(table.value[q[0]]) << 18) | (uint32_t(table.value[q[1]]) << 12) |
                     (uint32_t(table.value[q[2]]) << 6) | table.value[q[3]];
        out[3 * g] = static_cast<unsigned char>(v >> 16);
        out[3 * g + 1] = static_cast<unsigned char>(v >> 8);
        out[3 * g + 2] = static_cast<unsigned char>(v);
    }
    int64_t decoded = groups * 3;
    if (groups > 0) {
        const unsigned char* last = in + 4 * (groups - 1);
        // Each "=" in the last group drops one output byte: "QQ==" decodes to 3 - 2 = 1 byte.
        if (last[3] == '=') --decoded;
        if (last[2] == '=') --decoded;
    }
    out[decoded] = 0;
    if (decodedLength) *decodedLength = decoded;
    return out;
}
