// The place of a script error, read from its traceback for the host's note.
#include "engine/script/script_error_note.h"

#include <algorithm>
#include <cstring>

namespace {

// How the script library joins a message and its traceback (after the
// message's own blank, if any); each line of the traceback is a tab and a
// frame: "SOURCE:LINE: in ...", "SOURCE: in ..." or "[C]: in ...".
const char kTraceback[] = "\r\nstack traceback:\n";

struct Place {
    size_t source = 0;  // the length of "SOURCE"
    size_t length = 0;  // of "SOURCE:LINE", 0 for a frame with no line in a script
};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The place a frame's line (its tab taken off) names.
Place PlaceOf(const char* line, const char* end) {
    Place place;
    if (end - line >= 3 && std::memcmp(line, "[C]", 3) == 0) return place;
    for (const char* p = line; p < end; ++p) {
        if (*p != ':') continue;
        const char* q = p + 1;
        while (q < end && IsDigit(*q)) ++q;
        if (q > p + 1 && q < end && *q == ':') {
            place.source = static_cast<size_t>(p - line);
            place.length = static_cast<size_t>(q - line);
            return place;
        }
    }
    return place;
}

// Whether the text begins with "SOURCE:DIGITS:".
bool BeginsWithPlaceIn(const char* text, const char* end, const char* source, size_t length) {
    if (static_cast<size_t>(end - text) <= length || std::memcmp(text, source, length) != 0 ||
        text[length] != ':')
        return false;
    const char* p = text + length + 1;
    const char* digits = p;
    while (p < end && IsDigit(*p)) ++p;
    return p > digits && p < end && *p == ':';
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

void ScriptError_HostNote(const char* text, size_t length, char* note, size_t size) {
    if (!note || size == 0) return;
    note[0] = 0;
    if (!text) return;
    const char* end = text + length;
    const char* trace = std::search(text, end, kTraceback, kTraceback + sizeof kTraceback - 1);
    const char* first = nullptr;
    size_t firstLength = 0;
    bool placed = false;
    if (trace != end) {
        for (const char* line = trace + sizeof kTraceback - 1; line < end && *line == '\t';) {
            ++line;
            const char* next = std::find(line, end, '\n');
            const Place place = PlaceOf(line, next);
            if (place.length > 0) {
                if (!first) {
                    first = line;
                    firstLength = place.length;
                }
                placed = placed || BeginsWithPlaceIn(text, trace, line, place.source);
            }
            line = next == end ? end : next + 1;
        }
    }
    size_t at = 0;
    const size_t room = size - 1;
    if (first && !placed) {
        at += CopyWhole(note + at, room - at, first, firstLength);
        at += CopyWhole(note + at, room - at, ": ", 2);
    }
    at += CopyWhole(note + at, room - at, text, length);
    note[at] = 0;
}
