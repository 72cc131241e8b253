#include "engine/script/error_watch.h"

#include "engine/script/script_repeat.h"

namespace {
EngineErrorWatch g_watch = nullptr;
}  // namespace

EngineErrorWatch EngineErrors_SetWatch(EngineErrorWatch watch) {
    EngineErrorWatch previous = g_watch;
    g_watch = watch;
    return previous;
}

void EngineErrors_Note(const char* text) {
    if (!g_watch || !text || !*text) return;
    // Errors met again and again by one load of many items are told once
    // each, when the load ends.
    if (ScriptRepeat_Gather(text)) return;
    g_watch(text);
}
