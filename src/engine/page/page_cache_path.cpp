/*
 * Resolves an address to its cache file path through the resource path of the current application,
 * in UTF-8 or in UTF-16.
 */
#include "engine/page/page_cache_path.h"

#include "engine/page/page_host.h"
#include "graphics/pixmap/resource_path.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"

char* PageCachePathUtf8(const char* url) {
    if (!url) return nullptr;
    CResourcePath resource(url, PageHost_CurrentAppName());
    const char* path = resource.GetCachePath();
    return path ? Str_Dup(path) : nullptr;
}

int PageCachePath(const char* url, WChar* out, int64_t capacity) {
    if (!out || capacity <= 0) return 0;
    MemPtr<char> path(PageCachePathUtf8(url));
    if (!path) return 0;
    int64_t length = Str_Len(path.get());
    // With no buffer this call only measures. A result of capacity units or more is refused
    // because the terminator needs one more unit.
    int64_t units = Str_Utf8ToWBuf(path.get(), length, nullptr, 0);
    if (units >= capacity) return 0;
    Str_Utf8ToWBuf(path.get(), length, out, units);
    out[units] = 0;
    return 1;
}
