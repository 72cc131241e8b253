/*
 * Tells the host each note once per run by remembering a hash of every told text, keyed also by
 * its teller, in one array bounded for all tellers together. One mutex guards the watch, the array
 * and the per-teller flags. HostNotes_Once formats outside the lock, then remembers the note and
 * calls the watch inside it. HostNotes_Forget starts a new run.
 */
#include "platform/base/host_notes.h"

#include <cstdint>
#include <cstdio>
#include <mutex>

namespace {

std::mutex g_lock;
HostNoteWatch g_watch = nullptr;
// The texts told, of every teller, by their hashes.
uint64_t g_told[kHostNotesRemembered];
int g_count = 0;
// Which tellers said, past the bound, that more are not told.
bool g_lastTold[kHostNoteTellers] = {};

// The teller comes first: the same words of two tellers are two texts.
uint64_t Key(HostNoteTeller teller, const char* text) {
    uint64_t h = (14695981039346656037ull ^ static_cast<uint64_t>(teller)) * 1099511628211ull;
    for (const char* p = text; *p; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 1099511628211ull;
    return h;
}

HostNoteFate RememberLocked(HostNoteTeller teller, const char* text) {
    if (teller < 0 || teller >= kHostNoteTellers) return kHostNoteQuiet;
    const uint64_t key = Key(teller, text);
    // A linear search over at most kHostNotesRemembered keys; two texts whose keys match count as
    // one text.
    for (int i = 0; i < g_count; ++i)
        if (g_told[i] == key) return kHostNoteQuiet;
    if (g_count == kHostNotesRemembered) {
        // Once the array is full nothing new is stored, so each teller answers TellLast only once
        // until HostNotes_Forget clears its flag.
        if (g_lastTold[teller]) return kHostNoteQuiet;
        g_lastTold[teller] = true;
        return kHostNoteTellLast;
    }
    g_told[g_count++] = key;
    return kHostNoteTell;
}

}  // namespace

HostNoteWatch HostNotes_SetWatch(HostNoteWatch watch) {
    std::lock_guard<std::mutex> hold(g_lock);
    HostNoteWatch previous = g_watch;
    g_watch = watch;
    return previous;
}

void HostNotes_Forget() {
    std::lock_guard<std::mutex> hold(g_lock);
    // Resetting the count is enough, since keys past it are never read.
    g_count = 0;
    for (bool& told : g_lastTold) told = false;
}

HostNoteFate HostNotes_Remember(HostNoteTeller teller, const char* text) {
    if (!text) return kHostNoteQuiet;
    std::lock_guard<std::mutex> hold(g_lock);
    return RememberLocked(teller, text);
}

void HostNotes_Once(const char* file, int line, const char* text) {
    if (!text || !*text) return;
    if (!file || !*file) file = "?";
    char note[1024];
    if (line > 0)
        snprintf(note, sizeof note, "%s:%d: %s", file, line, text);
    else
        snprintf(note, sizeof note, "%s: %s", file, text);
    std::lock_guard<std::mutex> hold(g_lock);
    // Without a watch nothing is remembered, so a note made before one is installed can still be
    // told later.
    if (!g_watch) return;
    switch (RememberLocked(kHostNoteFiles, note)) {
        case kHostNoteTell:
            // The watch runs with the lock held, so it must not call these functions again.
            g_watch(note);
            break;
        case kHostNoteTellLast:
            g_watch("more notes of mistakes in the application's files are not told");
            break;
        case kHostNoteQuiet:
            break;
    }
}
