#pragma once
// The engine-wide page units: the global scale factor that turns page units
// into pixels, the design size that extendstyle codes measure against, and
// the page-scaling flag (set once a page or an application named a design
// size; until then "rect" values are taken as pixels). The page loader and
// the application start set them; elements read them at each use.
// Main thread only.
#include <cstdint>

// 1.0 at start.
float Sprite_GetScale();
void Sprite_SetScale(float scale);

// 480 x 800 at start.
float Sprite_GetDesignWidth();
float Sprite_GetDesignHeight();
void Sprite_SetDesignSize(float width, float height);

// The scale that font sizes follow, set with the page scale by the
// application start; 1.0 at start.
float Sprite_GetFontScale();
void Sprite_SetFontScale(float scale);

// 0 at start.
int Sprite_GetPageScaling();
void Sprite_SetPageScaling(int on);

// Back to the start values (scale 1.0, 480 x 800, page scaling off).
void Sprite_ResetScale();

// A value in page units times the scale as a 32-bit float, truncated toward
// zero (values beyond the 64-bit range stop at its ends).
int64_t Sprite_ScaleValue(int64_t value);

// A float value truncated toward zero into 64 bits: values beyond the range
// stop at its ends, and a value that is not a number gives 0.
int64_t Sprite_Truncate(double value);

// Geometry on values a page wrote, which may be anything a 64-bit number
// holds, is computed this wide and brought back by Sprite_Saturate, so no
// sum or product overflows on the way.
using SpriteWide = __int128;
int64_t Sprite_Saturate(SpriteWide value);
