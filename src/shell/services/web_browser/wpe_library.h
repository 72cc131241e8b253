#pragma once
// Opens the web engine's libraries before the first web view; false, said
// once with the reason, when they cannot be loaded (no web view is made).
bool WpeLibrary_Load();
