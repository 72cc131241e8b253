#pragma once
// What one page script may spend: the time of one call from the engine into
// a script (a handler, a timer, a page's chunk), and the memory one script
// state may hold. A call past its time ends with a script error, reported as
// any other; an allocation past the ceiling fails, and the script sees "not
// enough memory". Either way the frame loop goes on. The host sets them at
// start; tests set them small.
#include <cstdint>

struct ScriptLimits {
    uint32_t callTimeMs = 3000;
    uint64_t stateMemoryBytes = uint64_t{256} << 20;
};

// Replaces the limits; a time of 0 or a ceiling of 0 is taken as the default.
void ScriptLimits_Set(const ScriptLimits& limits);
const ScriptLimits& ScriptLimits_Get();
