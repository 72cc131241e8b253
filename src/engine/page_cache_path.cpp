/*
 * Builds the cache file path of an address: "CACHE:\", the current application's name, and the
 * address's MD5 digest as 32 hex digits. PageCachePath converts that UTF-8 path to UTF-16 in a
 * buffer the caller supplies.
 */
#include "engine/page_cache_path.h"

#include "engine/page_host.h"
#include "platform/md5.h"
#include "platform/mem.h"
#include "platform/str.h"

namespace {
constexpr int64_t kAppNameBytes = 50;
}  // namespace

char* PageCachePathUtf8(const char* url) {
    if (!url) return nullptr;
    unsigned char digest[16] = {};
    if (!Md5_Buffer(url, Str_Len(url), digest) && *url) return nullptr;
    char hex[33] = {};
    Str_HexEncode(digest, 16, hex);
    const char* app = PageHost_CurrentAppName();
    int64_t appBytes = app ? Str_Len(app) : 0;
    if (appBytes > kAppNameBytes) appBytes = kAppNameBytes;
    // "CACHE:\" + app + "\" + 32 digits + ".txt" + terminator
    auto* path = static_cast<char*>(Mem_Alloc(static_cast<uint64_t>(7 + appBytes + 1 + 32 + 4 + 1)));
    if (!path) return nullptr;
    char* p = path;
    Mem_Copy(p, "CACHE:\\", 7);
    p += 7;
    if (appBytes) {
        Mem_Copy(p, app, static_cast<uint64_t>(appBytes));
        p += appBytes;
        *p++ = '\\';
    }
    Mem_Copy(p, hex, 32);
    p += 32;
    // Five bytes, so the terminator is copied too.
    Mem_Copy(p, ".txt", 5);
    return path;
}

int PageCachePath(const char* url, WChar* out, int64_t capacity) {
    if (!out || capacity <= 0) return 0;
    MemPtr<char> path(PageCachePathUtf8(url));
    if (!path) return 0;
    int64_t length = Str_Len(path.get());
    int64_t units = Str_Utf8ToWBuf(path.get(), length, nullptr, 0);
    // The terminator needs one more unit: a path of 48 units needs a capacity of at least 49.
    if (units >= capacity) return 0;
    Str_Utf8ToWBuf(path.get(), length, out, units);
    out[units] = 0;
    return 1;
}
