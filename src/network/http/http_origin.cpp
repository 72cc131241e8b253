/*
 * Reads an absolute http or https address into an HttpOrigin, and tests a request's host, port and
 * TLS flag against one.
 */
#include "network/http/http_origin.h"

#include "platform/base/mem.h"
#include "platform/text/str.h"

bool HttpOrigin_Parse(const char* address, HttpOrigin* out) {
    if (!address || !out) return false;
    const char* rest;
    if (Str_NICmp(address, "http://", 7) == 0) {
        rest = address + 7;
        out->secure = 0;
    } else if (Str_NICmp(address, "https://", 8) == 0) {
        rest = address + 8;
        out->secure = 1;
    } else {
        return false;
    }
    const char* slash = Str_Chr(rest, '/');
    int64_t length = slash ? slash - rest : Str_Len(rest);
    // Cutting it would name another host: refused instead.
    if (length > kHttpMaxAuthority) return false;
    Mem_Copy(out->authority, rest, static_cast<uint64_t>(length));
    out->authority[length] = 0;
    Mem_Copy(out->host, out->authority, static_cast<uint64_t>(length) + 1);
    char* colon = Str_Chr(out->host, ':');
    if (colon) {
        *colon = 0;
        out->port = Str_ToInt(colon + 1);
    } else {
        out->port = out->secure ? 443 : 80;
    }
    out->path = slash;
    return true;
}

// A nonzero secure flag counts as 1, so any nonzero flag matches an https origin.
bool HttpOrigin_Is(const HttpOrigin& origin, const char* host, int64_t port, int64_t secure) {
    return host && origin.port == port && origin.secure == (secure ? 1 : 0) &&
           Str_ICmp(origin.host, host) == 0;
}
