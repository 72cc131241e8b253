#pragma once
// Shared between the JSON tree, parser and printer; not for other callers.
#include <cstdint>

// A number's integer value: truncated toward zero, clamped to 32 bits, 0 for
// a value that is not a number.
int32_t JsonInternal_ClampInt(double value);
