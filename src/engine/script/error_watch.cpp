#include "engine/script/error_watch.h"

#include <cstdint>
#include <mutex>

#include "engine/script/script_repeat.h"

namespace {

// Different errors remembered; a run that meets more is not told more.
constexpr int kRemembered = 1024;

std::mutex g_lock;
EngineErrorWatch g_watch = nullptr;
uint64_t g_told[kRemembered];
int g_count = 0;
bool g_full = false;

uint64_t Hash(const char* text) {
    uint64_t h = 14695981039346656037ull;
    for (const char* p = text; *p; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 1099511628211ull;
    return h;
}

}  // namespace

EngineErrorWatch EngineErrors_SetWatch(EngineErrorWatch watch) {
    std::lock_guard<std::mutex> hold(g_lock);
    EngineErrorWatch previous = g_watch;
    g_watch = watch;
    g_count = 0;
    g_full = false;
    return previous;
}

void EngineErrors_Note(const char* text) {
    if (!text || !*text) return;
    // Errors met again and again by one load of many items are told once
    // each, when the load ends.
    if (g_watch && ScriptRepeat_Gather(text)) return;
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_watch || g_full) return;
    const uint64_t key = Hash(text);
    for (int i = 0; i < g_count; ++i)
        if (g_told[i] == key) return;
    if (g_count == kRemembered) {
        g_full = true;
        g_watch("more errors of the application's pages are not told");
        return;
    }
    g_told[g_count++] = key;
    g_watch(text);
}
