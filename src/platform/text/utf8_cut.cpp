/*
 * Copies text into a fixed buffer, cutting back to the start of any character that the cut would
 * split.
 */
#include "platform/text/utf8_cut.h"

#include "platform/base/mem.h"
#include "platform/text/str.h"

int64_t Utf8_CopyCut(char* buffer, int64_t capacity, const char* text) {
    if (!buffer || capacity <= 0) return 0;
    if (!text) text = "";
    int64_t n = Str_Len(text);
    // With capacity 3 and "aé" (bytes 61 C3 A9), n becomes 2; text[2] is a continuation byte, so n
    // drops to 1 and only "a" is copied.
    if (n > capacity - 1) {
        n = capacity - 1;
        // Step back over continuation bytes to the start of the cut character.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    Mem_Copy(buffer, text, static_cast<uint64_t>(n));
    buffer[n] = 0;
    return n;
}

bool Utf8_Fits(const char* text, int64_t capacity) {
    return text && Str_Len(text) < capacity;
}
