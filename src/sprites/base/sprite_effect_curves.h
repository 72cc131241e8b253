#pragma once
// The easing curves and directions of show, hide and move effects. Each
// curve is a pair of functions of the elapsed time t and the duration d;
// the effect steps pick one of the two and may turn it around (see
// base_sprite_effect.cpp). All curve arithmetic is in 32-bit floats.
#include <cstdint>

// Directions: 0 "none", 1 "left", 2 "right", 3 "top", 4 "bottom",
// 5 "deflate", 6 "inflate" (the last two move nothing).
constexpr int kSpriteEffectDirectionCount = 7;
// Curves: 0 "linear", 1 "cubic", 2 "sinusoidal", 3 "back", 4 "bounce",
// 5 "cubic_out", 6 "sinusoidal_out", 7 "back_out", 8 "bounce_out".
constexpr int kSpriteEffectCurveCount = 9;

// The index of a name (ASCII case ignored), or -1 for null or unlisted.
int SpriteEffect_DirectionFromName(const char* name);
int SpriteEffect_CurveFromName(const char* name);

// The first and second function of a curve (an index outside the table
// counts as "linear").
float SpriteEffect_CurveFirst(int curve, float t, float d);
float SpriteEffect_CurveSecond(int curve, float t, float d);

// The shapes the curves are made of, for p from 0 to 1: two cubic Bézier
// easings (sampled once into 256 points), the "back" ease-out with
// overshoot 1.70158 and the "bounce" ease-out.
float SpriteEffect_Bezier1(float p);
float SpriteEffect_Bezier2(float p);
float SpriteEffect_Back(float p);
float SpriteEffect_Bounce(float p);
