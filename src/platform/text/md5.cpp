/*
 * Computes MD5 digests incrementally. Md5_Init sets the chaining state. Md5_Update keeps a 64-bit
 * count of bits, runs whole 64-byte blocks through Md5_Transform and holds any remainder in the
 * context buffer. Md5_Final pads to 56 bytes modulo 64, appends the original bit length and writes
 * the state out little-endian, then clears the context, so Md5_Init must be called again before
 * the context is reused. Md5_Buffer runs all of this for a single buffer.
 */
#include "platform/text/md5.h"

#include "platform/base/mem.h"

namespace {
// Shifts used are 4 to 23, so 32 - n never reaches 32.
uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Per-step shift amounts and sine-derived constants of the four rounds.
const int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                        5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                        4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                        6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
const uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
    0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
    0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
    0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
    0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
    0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
    0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
    0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
    0xeb86d391};
}  // namespace

void Md5_Init(Md5Context* c) {
    c->count[0] = c->count[1] = 0;
    c->state[0] = 0x67452301;
    c->state[1] = 0xefcdab89;
    c->state[2] = 0x98badcfe;
    c->state[3] = 0x10325476;
}

void Md5_Transform(uint32_t state[4], const unsigned char block[64]) {
    uint32_t x[16];
    // Message words are read little-endian whatever the host order.
    for (int i = 0; i < 16; ++i)
        x[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 |
               uint32_t(block[4 * i + 2]) << 16 | uint32_t(block[4 * i + 3]) << 24;
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        // Each round picks its own mixing function and message word order; for example step 17
        // uses word (5 * 17 + 1) & 15 = 6.
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (b & d) | (c & ~d);
            g = (5 * i + 1) & 15;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) & 15;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) & 15;
        }
        uint32_t next = b + Rotl(a + f + kSine[i] + x[g], kShift[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void Md5_Update(Md5Context* c, const void* bytes, uint64_t count) {
    const auto* in = static_cast<const unsigned char*>(bytes);
    // Bytes already buffered: after 70 bytes the count is 560 bits, and 560 >> 3 & 63 = 6.
    uint32_t index = (c->count[0] >> 3) & 0x3F;
    uint64_t bits = c->count[0] | (uint64_t(c->count[1]) << 32);
    // The bit count wraps modulo 2^64.
    bits += count << 3;
    c->count[0] = static_cast<uint32_t>(bits);
    c->count[1] = static_cast<uint32_t>(bits >> 32);
    uint64_t room = 64 - index, i = 0;
    // When the input completes the buffer, that block is processed, then whole blocks are read
    // straight from the input and only the tail is buffered.
    if (count >= room) {
        Mem_Copy(c->buffer + index, in, room);
        Md5_Transform(c->state, c->buffer);
        for (i = room; i + 63 < count; i += 64) Md5_Transform(c->state, in + i);
        index = 0;
    }
    Mem_Copy(c->buffer + index, in + i, count - i);
}

void Md5_Encode(unsigned char* output, const uint32_t* input, uint64_t count) {
    for (uint64_t i = 0, j = 0; j < count; ++i, j += 4) {
        output[j] = static_cast<unsigned char>(input[i]);
        output[j + 1] = static_cast<unsigned char>(input[i] >> 8);
        output[j + 2] = static_cast<unsigned char>(input[i] >> 16);
        output[j + 3] = static_cast<unsigned char>(input[i] >> 24);
    }
}

void Md5_Final(unsigned char digest[16], Md5Context* c) {
    unsigned char bits[8];
    // The length is captured before padding, since padding through Md5_Update advances the count.
    Md5_Encode(bits, c->count, 8);
    static const unsigned char kPadding[64] = {0x80};
    uint32_t index = (c->count[0] >> 3) & 0x3F;
    // Brings the buffer to 56 bytes: index 0 pads 56, and index 60 pads 60, giving 120, which is
    // 56 modulo 64.
    uint32_t padLength = index < 56 ? 56 - index : 120 - index;
    Md5_Update(c, kPadding, padLength);
    Md5_Update(c, bits, 8);
    Md5_Encode(digest, c->state, 16);
    Mem_Set(c, 0, sizeof *c);
}

int Md5_Buffer(const void* bytes, int64_t count, unsigned char digest[16]) {
    // Empty input writes no digest and answers 0.
    if (!bytes || count <= 0) return 0;
    Md5Context c;
    Md5_Init(&c);
    Md5_Update(&c, bytes, static_cast<uint64_t>(count));
    Md5_Final(digest, &c);
    return 1;
}
