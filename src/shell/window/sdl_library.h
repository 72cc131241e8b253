#pragma once
// Opens the window library before the desktop window first calls it; false,
// said once with the reason, when it cannot be loaded.
bool SdlLibrary_Load();
// Whether it was opened (nothing of it can be open or running before).
bool SdlLibrary_IsOpen();
