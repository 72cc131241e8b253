#pragma once
// Shared between the JSON tree, parser and printer; not for other callers.
#include <cstdint>

struct JsonItem;

// A number's integer value: truncated toward zero, clamped to 32 bits, 0 for
// a value that is not a number.
int32_t JsonInternal_ClampInt(double value);

// Links child after last (or as parent's first child when last is null).
void JsonInternal_Link(JsonItem* parent, JsonItem* last, JsonItem* child);
