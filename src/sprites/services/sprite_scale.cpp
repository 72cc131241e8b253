/*
 * Holds the engine-wide page scale, design size, page-scaling flag and font scale as file-level
 * values that start at 1.0, 480 x 800, off and 1.0. The setters store what they are given
 * unchecked, and Sprite_ResetScale restores all five. Sprite_ScaleValue multiplies in float and
 * clamps through Sprite_Truncate.
 */
#include "sprites/services/sprite_scale.h"

namespace {
float g_scale = 1.0f;
float g_designWidth = 480.0f;
float g_designHeight = 800.0f;
int g_pageScaling = 0;
float g_fontScale = 1.0f;
}  // namespace

float Sprite_GetScale() {
    return g_scale;
}
void Sprite_SetScale(float scale) {
    g_scale = scale;
}

float Sprite_GetDesignWidth() {
    return g_designWidth;
}
float Sprite_GetDesignHeight() {
    return g_designHeight;
}
void Sprite_SetDesignSize(float width, float height) {
    g_designWidth = width;
    g_designHeight = height;
}

float Sprite_GetFontScale() {
    return g_fontScale;
}
void Sprite_SetFontScale(float scale) {
    g_fontScale = scale;
}

int Sprite_GetPageScaling() {
    return g_pageScaling;
}
void Sprite_SetPageScaling(int on) {
    g_pageScaling = on;
}

void Sprite_ResetScale() {
    g_scale = 1.0f;
    g_designWidth = 480.0f;
    g_designHeight = 800.0f;
    g_pageScaling = 0;
    g_fontScale = 1.0f;
}

int64_t Sprite_ScaleValue(int64_t value) {
    // The product is a 32-bit float, so large values lose low digits first; 7 at scale 1.5 gives
    // 10.5, truncated to 10.
    return Sprite_Truncate(static_cast<float>(value) * g_scale);
}

int64_t Sprite_Truncate(double value) {
    // The float range is far wider than 64 bits; a cast outside it would be
    // undefined, so such values stop at the ends.
    if (!(value == value)) return 0;
    // This constant is 2^63 as a double. INT64_MAX itself rounds up to it, so anything at or above
    // it cannot be cast.
    if (value >= 9.2233720368547758e18) return INT64_MAX;
    if (value <= -9.2233720368547758e18) return INT64_MIN;
    return static_cast<int64_t>(value);
}

int64_t Sprite_Saturate(SpriteWide value) {
    if (value > INT64_MAX) return INT64_MAX;
    if (value < INT64_MIN) return INT64_MIN;
    return static_cast<int64_t>(value);
}
