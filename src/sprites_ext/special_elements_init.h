#pragma once
// Start-up of the special elements (wall, shadow, window, blur, sector
// clip, status indicator, video surface, pattern lock): installs their
// factories in the element class table in place of the element base's
// stand-ins. The shell calls it once before the engine boots; the tag
// registry reads the table at each creation. Main thread only.

// 1.
int SpecialElements_Init();
