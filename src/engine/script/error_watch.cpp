#include "engine/script/error_watch.h"

#include <mutex>

#include "engine/script/script_repeat.h"
#include "platform/base/host_notes.h"

namespace {

std::mutex g_lock;
EngineErrorWatch g_watch = nullptr;

}  // namespace

EngineErrorWatch EngineErrors_SetWatch(EngineErrorWatch watch) {
    std::lock_guard<std::mutex> hold(g_lock);
    EngineErrorWatch previous = g_watch;
    g_watch = watch;
    HostNotes_Forget();
    return previous;
}

void EngineErrors_Note(const char* text) {
    if (!text || !*text) return;
    // Errors met again and again by one load of many items are told once
    // each, when the load ends.
    if (g_watch && ScriptRepeat_Gather(text)) return;
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_watch) return;
    // The texts told are remembered with the host's notes, under their one
    // bound.
    switch (HostNotes_Remember(kHostNoteEngineErrors, text)) {
        case kHostNoteTell:
            g_watch(text);
            break;
        case kHostNoteTellLast:
            g_watch("more errors of the application's pages are not told");
            break;
        case kHostNoteQuiet:
            break;
    }
}
