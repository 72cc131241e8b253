/*
 * Wraps vsprintf and vsnprintf; the variadic forms gather their arguments and hand them to the
 * va_list forms.
 */
#include "platform/text/str_format.h"

#include <cstdio>

int Str_Format(char* buffer, const char* format, ...) {
    va_list values;
    va_start(values, format);
    int n = Str_VFormat(buffer, format, values);
    va_end(values);
    return n;
}

int Str_VFormat(char* buffer, const char* format, va_list values) {
    return vsprintf(buffer, format, values);
}

int Str_NFormat(char* buffer, uint64_t size, const char* format, ...) {
    va_list values;
    va_start(values, format);
    int n = Str_VNFormat(buffer, size, format, values);
    va_end(values);
    return n;
}

int Str_VNFormat(char* buffer, uint64_t size, const char* format, va_list values) {
    // Size 0 writes nothing, not even a terminator.
    if (size == 0) return 0;
    int n = vsnprintf(buffer, static_cast<size_t>(size), format, values);
    // An encoding error leaves an empty string rather than whatever vsnprintf stored.
    if (n < 0) {
        buffer[0] = 0;
        return 0;
    }
    // Report what was stored, not what would have been.
    if (static_cast<uint64_t>(n) >= size) n = static_cast<int>(size - 1);
    return n;
}
