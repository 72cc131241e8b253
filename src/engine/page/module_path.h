#pragma once
// "file://" paths of pages and scripts name files of the current
// application: they map into its folder on the "MODULE:\" drive, with "/"
// turned into "\". The mapped path never leaves that folder: a ".."
// component, a drive prefix or a path that does not fit is refused.
#include <cstdint>

#include "platform/text/wstr.h"

// For a path beginning with "file://" (ASCII case ignored): writes
// "MODULE:\", the current application's name and "\" (when a name is set),
// then the rest of the path with every "/" turned into "\", terminated;
// 1. A "file://" path that is refused leaves out empty (its first unit 0)
// and answers 0; so does any other path, whose output stays untouched.
int MapModulePath(const WChar* path, WChar* out, int64_t capacity);
// 0 for a null or empty path; otherwise the path as UTF-16, mapped.
int MapModulePathUtf8(const char* path, WChar* out, int64_t capacity);
// As MapModulePath with the application name given (UTF-8, may be null).
int MapModulePathForApp(const WChar* path, const char* appName, WChar* out, int64_t capacity);
