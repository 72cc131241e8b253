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
// texts, one last note says that more are not told.
void HostNotes_Once(const char* file, int line, const char* text);
// Forgets the texts told, of every teller (a new run of the host).
void HostNotes_Forget();

// The one set of texts told once in a run. Every teller of the host's log
// that tells each text once (the notes above, the engine's errors) keeps
// its texts in it, under one bound; a teller's texts are apart from
// another's, so the same words told by both are told by each.
enum HostNoteTeller { kHostNoteFiles = 0, kHostNoteEngineErrors, kHostNoteTellers };
// Different texts remembered, of all tellers together.
constexpr int kHostNotesRemembered = 1024;
// What a teller does with a text it is about to tell.
enum HostNoteFate {
    kHostNoteTell,      // the first time: told, and remembered
    kHostNoteQuiet,     // told before, or past the bound once the teller said so
    kHostNoteTellLast,  // past the bound: the teller's one last line says that
                        // more are not told
};
// Remembers the text for the teller and answers what to do with it.
HostNoteFate HostNotes_Remember(HostNoteTeller teller, const char* text);
