// The place of a script error, noted as it is raised, for the host's note.
#include "engine/script/script_error_note.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// "SOURCE:LINE" of a short source name (at most LUA_IDSIZE bytes) and a line.
char g_place[LUA_IDSIZE + 24];
// The frames looked at: a message that names a place names one near the top
// (error's level), and a stack overflow's stack is long.
constexpr int kLevelsLooked = 64;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Whether the text begins with "SOURCE:DIGITS:".
bool BeginsWithPlaceIn(const char* text, size_t length, const char* source) {
    const size_t n = std::strlen(source);
    if (length <= n || std::memcmp(text, source, n) != 0 || text[n] != ':') return false;
    size_t at = n + 1;
    const size_t digits = at;
    while (at < length && IsDigit(text[at])) ++at;
    return at > digits && at < length && text[at] == ':';
}

// Copies up to room bytes of from into to, never ending inside a character.
size_t CopyWhole(char* to, size_t room, const char* from, size_t length) {
    size_t n = std::min(room, length);
    if (n < length)
        while (n > 0 && (static_cast<unsigned char>(from[n]) & 0xC0) == 0x80) --n;
    std::memcpy(to, from, n);
    return n;
}

}  // namespace

void ScriptError_NotePlace(lua_State* L) {
    g_place[0] = 0;
    size_t length = 0;
    const char* text = lua_type(L, 1) == LUA_TSTRING ? lua_tolstring(L, 1, &length) : nullptr;
    lua_Debug ar;
    char innermost[sizeof g_place] = "";
    for (int level = 1; level <= kLevelsLooked && lua_getstack(L, level, &ar); ++level) {
        if (!lua_getinfo(L, "Sl", &ar) || !ar.what || ar.what[0] == 'C') continue;
        if (text && BeginsWithPlaceIn(text, length, ar.short_src)) return;
        if (!innermost[0] && ar.currentline > 0)
            std::snprintf(innermost, sizeof innermost, "%s:%d", ar.short_src, ar.currentline);
    }
    std::memcpy(g_place, innermost, sizeof g_place);
}

const char* ScriptError_LastPlace() {
    return g_place;
}

void ScriptError_HostNote(const char* place, const char* text, size_t length, char* note,
                          size_t size) {
    if (!note || size == 0) return;
    note[0] = 0;
    if (!text) return;
    size_t at = 0;
    const size_t room = size - 1;
    if (place && *place) {
        at += CopyWhole(note + at, room - at, place, std::strlen(place));
        at += CopyWhole(note + at, room - at, ": ", 2);
    }
    at += CopyWhole(note + at, room - at, text, length);
    note[at] = 0;
}
