#pragma once
// The background file search. A search lists every file below a real folder
// inside the application root (symbolic links are not followed), counts the
// files first, then hands each hit to the engine on the main thread, waiting
// until the hit was handled. Every search that is not cancelled ends with an
// answer of 100 percent: its last hit, or an empty-path answer when it found
// nothing or fewer files than it counted. A new search cancels the running
// one; hits of a cancelled search are dropped.

// Whether a file name matches a search extension ("jpg", ".jpg" or "*.jpg",
// ASCII case ignored; "", "*" and "*.*" match every file).
bool FileExplore_Matches(const char* name, const char* extension);
// Cancels any search and waits for its thread to end (process exit, tests).
void FileExplore_Shutdown();
