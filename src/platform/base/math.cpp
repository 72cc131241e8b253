/*
 * Forwards each mathematics call unchanged to the C library, and draws pseudo-random numbers from
 * the C library's rand, seeded through srand.
 */
#include "platform/base/math.h"

#include <cmath>
#include <cstdlib>

double Math_Cos(double x) { return std::cos(x); }
double Math_Sin(double x) { return std::sin(x); }
double Math_Acos(double x) { return std::acos(x); }
double Math_Atan(double x) { return std::atan(x); }
double Math_Atan2(double y, double x) { return std::atan2(y, x); }
double Math_Exp(double x) { return std::exp(x); }
double Math_Log(double x) { return std::log(x); }
double Math_Log10(double x) { return std::log10(x); }
double Math_Pow(double base, double exponent) { return std::pow(base, exponent); }
double Math_Sqrt(double x) { return std::sqrt(x); }
double Math_Floor(double x) { return std::floor(x); }
double Math_Ceil(double x) { return std::ceil(x); }

void Math_Srand(uint32_t seed) { srand(seed); }
// The result lies in 0 .. RAND_MAX, widened to 64 bits, and follows the sequence that Math_Srand
// last seeded.
int64_t Math_Rand() { return static_cast<int64_t>(rand()); }
