#pragma once
// Integer hue/saturation/lightness conversions used to recolour bitmaps, and
// the byte-order helpers between ARGB words and 32-bit pixels in memory.
#include <cstdint>

// 0x00RRGGBB -> lightness in bits 0-7, saturation 8-15, hue 16-23 (0..255 for
// a full turn, so 85 is 120 degrees).
uint32_t Color_RgbToHsl(uint32_t rgb);
// The packed form above -> 0x00RRGGBB.
uint32_t Color_HslToRgb(uint32_t hsl);

// An ARGB word as a 32-bit pixel whose memory bytes are R, G, B, A (red and
// blue exchanged); the same exchange turns a pixel back into ARGB.
inline uint32_t Color_SwapRB(uint32_t word) {
    return (word & 0xFF00FF00u) | ((word >> 16) & 0xFFu) | ((word & 0xFFu) << 16);
}

// RGB565 fields widened to the top of a byte, and packed back.
inline void Color_Unpack565(uint16_t value, int* r, int* g, int* b) {
    *r = (value >> 11) << 3;
    *g = ((value >> 5) & 0x3F) << 2;
    *b = (value & 0x1F) << 3;
}
inline uint16_t Color_Pack565(int r, int g, int b) {
    return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}
