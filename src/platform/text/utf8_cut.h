#pragma once
// Copying UTF-8 into fixed buffers: a text too long for the buffer is cut
// before the first character that does not fit whole, so no buffer ever ends
// in half a character.
#include <cstdint>

// Copies text into buffer (capacity bytes, terminator included), cut as above;
// the bytes copied. Nothing is written for a null buffer or capacity 0.
int64_t Utf8_CopyCut(char* buffer, int64_t capacity, const char* text);
// Whether text fits whole into capacity bytes with its terminator.
bool Utf8_Fits(const char* text, int64_t capacity);
