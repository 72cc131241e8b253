#pragma once
// What page scripts may spend: the time of all page code run between two
// frames (handlers, timers, answers, page chunks together), and the memory
// one application's pages may hold together. Page code past the frame's time ends with a
// script error, reported as any other, and the timers still due wait for the
// next frame; an allocation past the ceiling fails, and the script sees "not
// enough memory". Either way the frame loop goes on. The host sets them at
// start; tests set them small.
#include <cstdint>

struct ScriptLimits {
    // The frame's whole budget: as much as one call had before, so a page
    // that does its heavy work in one call per frame is not cut.
    uint32_t callTimeMs = 3000;
    uint64_t stateMemoryBytes = uint64_t{256} << 20;
};

// Replaces the limits; a time of 0 or a ceiling of 0 is taken as the default.
void ScriptLimits_Set(const ScriptLimits& limits);
const ScriptLimits& ScriptLimits_Get();
