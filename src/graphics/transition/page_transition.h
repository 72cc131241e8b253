#pragma once
// Page transitions: when a script asked for an effect and then changed
// pages, CCanvas::Present plays the change from the captured old page to
// the new one in up to 36 steps within 180 ms (500 ms for type 31), each
// step presented as it is drawn. Types 1 to 31 are effects; 0 and any
// other value present the new page at once.
//
// Steps are at least 10 ms apart: a step that finished early waits for the
// rest. The wait is replaceable so tests can move their clock instead.
#include <cstdint>

enum : int32_t {
    kTransitionTypeCount = 32,  // 0 to 31
    kTransitionMaxSteps = 36,
    kTransitionMinStepMs = 10,
    kTransitionDurationMs = 180,
    kTransitionLongDurationMs = 500,  // type 31
};

using TransitionSleep = void (*)(int64_t milliseconds);
// Installs the wait between steps and answers the previous one; null
// restores Sleep_Ms.
TransitionSleep Transition_SetSleep(TransitionSleep sleep);
