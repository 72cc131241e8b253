#pragma once
// What page scripts may spend: the time of all page code run between two
// frames (handlers, timers, answers, page chunks together), and the memory
// one application's pages may hold together. Once the frame's time is spent
// the timers, answers and page loads still due wait for the next frame; a
// call already running may finish within the same time of its own, past
// which it ends with a script error, reported as any other. An allocation
// past the ceiling fails, and the script sees "not enough memory". Either
// way the frame loop goes on. The host sets them at start; tests set them
// small.
#include <cstdint>

struct ScriptLimits {
    // The frame's whole budget, and the most one call may take: a page that
    // does its heavy work in one call per frame is not cut.
    uint32_t callTimeMs = 3000;
    uint64_t stateMemoryBytes = uint64_t{256} << 20;
};

// Replaces the limits; a time of 0 or a ceiling of 0 is taken as the default.
void ScriptLimits_Set(const ScriptLimits& limits);
const ScriptLimits& ScriptLimits_Get();
