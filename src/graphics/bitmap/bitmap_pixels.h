#pragma once
// Pixel access inside bitmap rows for the code of this layer: 16-bit words,
// 32-bit words and packed pixels of any depth (leftmost pixel in the highest
// bits of a byte).
#include <cstdint>
#include <cstring>

inline uint16_t LoadPixel16(const uint8_t* row, int64_t x) {
    uint16_t v;
    std::memcpy(&v, row + x * 2, 2);
    return v;
}
inline void StorePixel16(uint8_t* row, int64_t x, uint16_t v) { std::memcpy(row + x * 2, &v, 2); }

// A 32-bit pixel row; rows are 4-byte aligned, so word access is direct.
inline uint32_t* PixelRow32(uint8_t* pixels, int64_t stride, int64_t y) {
    return reinterpret_cast<uint32_t*>(pixels + y * stride);
}
inline const uint32_t* PixelRow32(const uint8_t* pixels, int64_t stride, int64_t y) {
    return reinterpret_cast<const uint32_t*>(pixels + y * stride);
}

// The value of pixel x in a row of the given depth (1, 2, 4, 8, 16, 24, 32).
inline uint32_t LoadPixelAnyDepth(const uint8_t* row, int64_t x, int depth) {
    switch (depth) {
        case 32: {
            uint32_t v;
            std::memcpy(&v, row + x * 4, 4);
            return v;
        }
        case 24:
            return row[x * 3] | (row[x * 3 + 1] << 8) | (static_cast<uint32_t>(row[x * 3 + 2]) << 16);
        case 16:
            return LoadPixel16(row, x);
        case 8:
            return row[x];
        default: {
            int64_t bit = x * depth;
            int shift = 8 - depth - static_cast<int>(bit & 7);
            return (row[bit >> 3] >> shift) & ((1u << depth) - 1);
        }
    }
}

inline void StorePixelAnyDepth(uint8_t* row, int64_t x, int depth, uint32_t v) {
    switch (depth) {
        case 32:
            std::memcpy(row + x * 4, &v, 4);
            return;
        case 24:
            row[x * 3] = static_cast<uint8_t>(v);
            row[x * 3 + 1] = static_cast<uint8_t>(v >> 8);
            row[x * 3 + 2] = static_cast<uint8_t>(v >> 16);
            return;
        case 16:
            StorePixel16(row, x, static_cast<uint16_t>(v));
            return;
        case 8:
            row[x] = static_cast<uint8_t>(v);
            return;
        default: {
            int64_t bit = x * depth;
            int shift = 8 - depth - static_cast<int>(bit & 7);
            uint8_t mask = static_cast<uint8_t>(((1u << depth) - 1) << shift);
            row[bit >> 3] = static_cast<uint8_t>((row[bit >> 3] & ~mask) | ((v << shift) & mask));
            return;
        }
    }
}
