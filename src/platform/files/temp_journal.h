#pragma once
// The journal of the engine's temporary files. Every temporary file made
// beside a file being replaced (or a package entry being worked on) is
// noted, by real path and file identity, in a small journal of the process,
// and forgotten once it is renamed into place or removed. A run that ends
// mid-way leaves its journal behind; the next start removes exactly the
// temporary files it names. A name alone never marks a file as the engine's:
// pages may make files of any name, "notes~ff.1" included.
//
// The journals live in kTempJournalFolder, one per process that is writing
// temporary files (removed when it writes none), named by the process id in
// hex. Pages cannot write there (protected_path.cpp), and the start reads
// only that folder, never the rest of the application root.
#include "platform/text/wstr.h"

// Virtual folder of the journals.
extern const WChar kTempJournalFolder[];

// Notes a new temporary file: its real UTF-8 path and the open descriptor
// it was made with. Best effort: without an application root, or when the
// journal cannot be written, the file is simply not noted.
void TempJournal_Add(const char* path, int fd);
// Forgets a temporary file that was renamed into place or removed.
void TempJournal_Forget(const char* path);
// Removes the temporary files that journals of processes no longer running
// name (each only while the same file is still at its path) and then those
// journals. A journal with this process's id that this process has not
// opened is an earlier run's (ids come back after a restart).
void TempJournal_RemoveLeftovers();
