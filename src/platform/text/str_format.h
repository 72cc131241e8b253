#pragma once
// printf-style formatting into caller buffers. The format is always the
// caller's own text, never text from outside (use "%s" for that).
#include <cstdarg>
#include <cstdint>

// Unbounded forms: the caller guarantees the room. Prefer the bounded ones.
int Str_Format(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
int Str_VFormat(char* buffer, const char* format, va_list values)
    __attribute__((format(printf, 2, 0)));

// Bounded forms: at most size bytes including the terminator; the result is
// the number of bytes written (never more than size - 1).
int Str_NFormat(char* buffer, uint64_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int Str_VNFormat(char* buffer, uint64_t size, const char* format, va_list values)
    __attribute__((format(printf, 3, 0)));
