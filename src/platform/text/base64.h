#pragma once
// Base64 with the standard alphabet and "=" padding, no line breaks.
#include <cstdint>

// New NUL-terminated text; the caller frees it with Mem_Free.
char* Base64_Encode(const void* bytes, int64_t count);
// Decodes whole groups of four from the start; characters outside the
// alphabet (spaces, line breaks) decode as 0. New buffer with a 0 byte after
// the data; the caller frees it with Mem_Free.
unsigned char* Base64_Decode(const char* text, int64_t length, int64_t* decodedLength);
