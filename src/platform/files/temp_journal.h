#pragma once
// The journal of the engine's temporary files. Every temporary file made
// beside a file being replaced (or a package entry being worked on) inside
// the application root is noted in a journal of the process before it is
// made, then its file identity once it is made, and forgotten once it is
// renamed into place or removed. A run that ends at any point leaves its
// journal behind; the next start removes the temporary files it names.
//
// The start removes a named file only when it is the engine's own: below
// the application root (no ".." and no symbolic link on the way, the root
// itself as the shell gives it), named as the journal's process names its
// temporary files ("<target>~<process>.<count>", the target part empty for
// short names), a regular file, and either the file noted as made (same
// device and inode) or, for a name noted but not yet known as made, an empty
// file (nothing is written to a temporary file before it is known as made).
// Records that do not fit are ignored and logged. A name alone never marks a
// file as the engine's: pages may make files of any name, "notes~ff.1"
// included, and those are never in a journal.
//
// The journals live in kTempJournalFolder: one per process, named by the
// process id in hex, made once with room for many records and kept mapped
// while the process runs; records are copied in one after another (no
// system call, no rewrite and no flush per temporary file). When it is full
// the open records move to a new journal under the other of the names
// "<id>" and "<id>.1". A process that ends normally removes its journal
// when it names nothing. Pages cannot write there (protected_path.cpp), and
// the start reads only that folder, never the rest of the application root.
//
// Records, one after another, then zeros (numbers in lowercase hex; a path
// may hold any byte but NUL, its length says where it ends):
//   "n <id> <length> <path>\n"  a temporary file is about to be made at path
//   "m <id> <device> <inode>\n"  it was made, and this is the file
//   "d <id>\n"                  it was renamed into place or removed
#include "platform/text/wstr.h"

// Virtual folder of the journals.
extern const WChar kTempJournalFolder[];

// Notes the real UTF-8 path of a temporary file about to be made (nothing
// for a path outside the application root, or without one: no start would
// remove a file there). Best effort: when the journal cannot be made (a
// full disk), the file is simply not noted.
void TempJournal_Note(const char* path);
// The noted file was made with fd: its identity is noted, before anything
// is written to it.
void TempJournal_Made(const char* path, int fd);
// Forgets a temporary file that was renamed into place or removed (or never
// made).
void TempJournal_Forget(const char* path);
// Removes the temporary files that journals of processes no longer running
// name (each only while it is still the engine's own file, as above) and
// then those journals. A journal with this process's id that this process
// has not opened is an earlier run's (ids come back after a restart).
void TempJournal_RemoveLeftovers();
