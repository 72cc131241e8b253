#pragma once
// Where the network cache keeps the file of a page, header file or template
// data address for the current application: "CACHE:\", the application's
// name and "\" (when one is set, at most 50 bytes of it), the MD5 digest of
// the address in lower-case hexadecimal and ".txt". Addresses of pictures
// are kept elsewhere by the image cache; the runtime never asks for them.
#include <cstdint>

#include "platform/wstr.h"

// 1 with the path in out, 0 for a null address or a path that does not fit.
int PageCachePath(const char* url, WChar* out, int64_t capacity);
// The same in UTF-8; the caller frees it (Mem_Free). Null on failure.
char* PageCachePathUtf8(const char* url);
