#pragma once
// The animation module of the script library: the SpriteAct_ functions and
// SetSpritePropertyDelay, which make and drive property animations of page
// elements, and the TWEEN_ constants that name the easing curves.
#include "engine/script/script_modules.h"

// Opens 16 integer constants and 16 functions in a new script state; no
// init or exit step.
extern const ScriptModule kAnimationModule;
