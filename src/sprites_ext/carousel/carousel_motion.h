#pragma once
// What the carousels read of the finger and the clock while they move.
#include <cstdint>

// The finger's signed speed on an axis (1 x, 0 y) in the engine's units
// (pixels x 1024 per ms); 0 when the engine gives none.
int64_t Carousel_TouchSpeed(int axis);
