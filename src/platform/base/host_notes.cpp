#include "platform/base/host_notes.h"

#include <cstdint>
#include <cstdio>
#include <mutex>

namespace {

// Different notes remembered; a program that makes more is not told more.
constexpr int kRemembered = 512;

std::mutex g_lock;
HostNoteWatch g_watch = nullptr;
uint64_t g_told[kRemembered];
int g_count = 0;
bool g_full = false;

uint64_t Hash(const char* text, uint64_t h) {
    for (const char* p = text; *p; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 1099511628211ull;
    return h;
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
    g_count = 0;
    g_full = false;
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
    if (!g_watch || g_full) return;
    const uint64_t key = Hash(note, 14695981039346656037ull);
    for (int i = 0; i < g_count; ++i)
        if (g_told[i] == key) return;
    if (g_count == kRemembered) {
        g_full = true;
        g_watch("more notes of mistakes in the application's files are not told");
        return;
    }
    g_told[g_count++] = key;
    g_watch(note);
}
