#include "platform/text/crc32.h"

namespace {
// Four tables so the inner loop consumes a 32-bit word per step.
struct Crc32Tables {
    uint32_t t[4][256];
    Crc32Tables() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; ++i)
            for (int k = 1; k < 4; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    }
};
const Crc32Tables kTables;
}  // namespace

uint32_t Crc32_Update(uint32_t crc, const void* bytes, int64_t count) {
    if (!bytes) return 0;
    const auto* p = static_cast<const unsigned char*>(bytes);
    const auto& t = kTables.t;
    uint32_t c = ~crc;
    while (count >= 4) {
        c ^= uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        c = t[3][c & 0xFF] ^ t[2][(c >> 8) & 0xFF] ^ t[1][(c >> 16) & 0xFF] ^ t[0][c >> 24];
        p += 4;
        count -= 4;
    }
    while (count-- > 0) c = t[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return ~c;
}
