#pragma once
// Notes for the host about mistakes in an application's own files that the
// engine passes over as it always did: a tag or attribute it does not know, a
// picture that is missing, a list item file that is not a page, JSON that
// does not parse. Only the host sees them (for its log); pages see nothing.
// A page that repeats a mistake in a loop must not flood the log, so each
// note is told once, and only so many different notes are remembered.
using HostNoteWatch = void (*)(const char* text);

// Installs the watch (null: none); answers the one before.
HostNoteWatch HostNotes_SetWatch(HostNoteWatch watch);
// Hands "FILE:LINE: TEXT" ("FILE: TEXT" when line is not above 0) to the
// watch the first time that note is made. Past the remembered number of
// notes, one last note says that more are not told.
void HostNotes_Once(const char* file, int line, const char* text);
// Forgets the notes told (a new run of the host).
void HostNotes_Forget();
