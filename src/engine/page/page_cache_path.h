#pragma once
// Where the network cache keeps the file of an address (a page, a header
// file, template data) for the current application: the image cache's
// resource path of the address.
#include <cstdint>

#include "platform/text/wstr.h"

// 1 with the path in out, 0 for a null address or a path that does not fit.
int PageCachePath(const char* url, WChar* out, int64_t capacity);
// The same in UTF-8; the caller frees it (Mem_Free). Null on failure.
char* PageCachePathUtf8(const char* url);
