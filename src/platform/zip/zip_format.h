#pragma once
// Little-endian fields and record layouts of the zip format, shared by the
// reader, the rewrite and the extraction. Internal to the platform layer.
#include <cstdint>

#include "platform/text/wstr.h"

struct unz_file;

namespace zipfmt {

constexpr uint32_t kLocalSignature = 0x04034B50;      // 50 4B 03 04
constexpr uint32_t kCentralSignature = 0x02014B50;    // 50 4B 01 02
constexpr uint32_t kEndSignature = 0x06054B50;        // 50 4B 05 06
constexpr uint32_t kContainerSignature = 0x08074B50;  // 50 4B 07 08, also the data descriptor's

constexpr int64_t kLocalSize = 30;
constexpr int64_t kCentralSize = 46;
constexpr int64_t kEndSize = 22;
constexpr int64_t kContainerSize = 20;

constexpr uint16_t kFlagEncrypted = 1;
constexpr uint16_t kFlagDescriptor = 8;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;
constexpr uint32_t kAttributeDirectory = 0x10;

inline uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t U32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline void Put16(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
inline void Put32(unsigned char* p, uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

// Deflate expands at most about 1032 to 1; a larger claimed size is damage.
inline bool PlausibleSizes(uint16_t method, uint32_t compressed, uint32_t uncompressed) {
    if (method == kMethodStored) return compressed == uncompressed;
    return static_cast<uint64_t>(uncompressed) <= static_cast<uint64_t>(compressed) * 1032 + 64;
}

}  // namespace zipfmt

// Reopens a reader's archive after its file was replaced; false when it
// cannot be read again or is no archive now (the reader then keeps the
// archive it had).
bool Zip_ReopenReader(unz_file* reader);
