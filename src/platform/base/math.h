#pragma once
// Thin wrappers over the C mathematics library, and the engine's one source of
// pseudo-random numbers (seedable, main thread only).
#include <cstdint>

double Math_Cos(double x);
double Math_Sin(double x);
double Math_Acos(double x);
double Math_Atan(double x);
double Math_Atan2(double y, double x);
double Math_Exp(double x);
double Math_Log(double x);
double Math_Log10(double x);
double Math_Pow(double base, double exponent);
double Math_Sqrt(double x);
double Math_Floor(double x);
double Math_Ceil(double x);

void Math_Srand(uint32_t seed);
int64_t Math_Rand();
