#include "engine/script/error_watch.h"

namespace {
EngineErrorWatch g_watch = nullptr;
}  // namespace

EngineErrorWatch EngineErrors_SetWatch(EngineErrorWatch watch) {
    EngineErrorWatch previous = g_watch;
    g_watch = watch;
    return previous;
}

void EngineErrors_Note(const char* text) {
    if (g_watch && text && *text) g_watch(text);
}
