#pragma once
// Bounds for values that pages and scripts hand the special elements: a
// number written in markup may be anything a 64-bit integer holds, while
// the elements keep it in a narrow field or pass it to a canvas that takes
// 32 bits. Out-of-range values stop at the field's ends instead of wrapping.
#include <cstdint>

#include "sprites/base/base_sprite.h"

inline int64_t SpriteExt_Clamp(int64_t value, int64_t low, int64_t high) {
    return value < low ? low : value > high ? high : value;
}

// A drawing alpha: 0..255.
inline int32_t SpriteExt_ClampAlpha(int64_t value) {
    return static_cast<int32_t>(SpriteExt_Clamp(value, 0, 255));
}

// An unsigned 16-bit field.
inline uint16_t SpriteExt_ClampWord(int64_t value) {
    return static_cast<uint16_t>(SpriteExt_Clamp(value, 0, 0xFFFF));
}

// A signed 16-bit field.
inline int16_t SpriteExt_ClampShort(int64_t value) {
    return static_cast<int16_t>(SpriteExt_Clamp(value, INT16_MIN, INT16_MAX));
}

// A coordinate or size for the canvas.
inline int32_t SpriteExt_ClampToInt32(int64_t value) {
    return static_cast<int32_t>(SpriteExt_Clamp(value, INT32_MIN, INT32_MAX));
}

// Stores a value in a 16-bit field; a change repaints the element when the
// setter runs on a live page (apply). 1: the attribute is taken either way.
inline int SpriteExt_SetWord(CBaseSprite* element, uint16_t* field, int64_t value, int apply) {
    const uint16_t next = SpriteExt_ClampWord(value);
    if (next == *field) return 1;
    *field = next;
    if (apply) element->Invalidate(nullptr);
    return 1;
}
