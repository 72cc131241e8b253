#pragma once
// CRC-32 with the reflected IEEE 802.3 polynomial; equal to zlib's crc32.
#include <cstdint>

// Continues crc (0 to start) over count bytes; null bytes give 0.
uint32_t Crc32_Update(uint32_t crc, const void* bytes, int64_t count);
